// Type-safe formatting for the engine's format texts: "%@" (any object's
// description, or any argument's text), "%i" "%d" "%li" "%u" "%lu" "%ld"
// "%lld" "%x" "%X" with flags and width ("%02i", "%08X"), "%f" "%g" with
// precision ("%.2f"), "%s" and "%%". The format is always a literal of the
// code: data is only ever an argument. A specifier without an argument, or
// an argument of a kind the specifier cannot show, prints nothing for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "vask/core/QZObject.h"

class QZFormatArg {
public:
    enum class Kind { Int, Unsigned, Real, Text, Object };

    template <class T>
        requires(std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, bool>)
    QZFormatArg(T v) : kind_(Kind::Int), i_(v) {}
    template <class T>
        requires(std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>)
    QZFormatArg(T v) : kind_(Kind::Unsigned), u_(v) {}
    QZFormatArg(bool v) : kind_(Kind::Int), i_(v ? 1 : 0) {}
    QZFormatArg(double v) : kind_(Kind::Real), d_(v) {}
    QZFormatArg(float v) : kind_(Kind::Real), d_(v) {}
    QZFormatArg(const char* s) : kind_(Kind::Text), s_(s ? s : "") {}
    QZFormatArg(std::string_view s) : kind_(Kind::Text), s_(s) {}
    QZFormatArg(const std::string& s) : kind_(Kind::Text), s_(s) {}
    QZFormatArg(const QZObject* o) : kind_(Kind::Object), o_(o) {}
    template <class T>
    QZFormatArg(const QZRef<T>& o) : kind_(Kind::Object), o_(o.get()) {}

    Kind kind() const { return kind_; }
    int64_t asInt() const;
    uint64_t asUnsigned() const;
    double asReal() const;
    std::string asText() const;  // what "%@" shows

private:
    friend std::string QZFormatList(std::string_view fmt, const QZFormatArg* args, std::size_t n);
    Kind kind_;
    int64_t i_ = 0;
    uint64_t u_ = 0;
    double d_ = 0.0;
    std::string_view s_;
    const QZObject* o_ = nullptr;
};

std::string QZFormatList(std::string_view fmt, const QZFormatArg* args, std::size_t n);

template <class... Args>
std::string QZFormat(std::string_view fmt, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return QZFormatList(fmt, nullptr, 0);
    } else {
        const QZFormatArg list[] = {QZFormatArg(args)...};
        return QZFormatList(fmt, list, sizeof...(Args));
    }
}
