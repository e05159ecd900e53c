/*
 * Builds printf-style text from QZFormatArg values, each holding an int, unsigned, real, text or
 * object. QZFormatList copies literal runs, parses each % directive itself and takes the next
 * argument in order. It converts that argument to the kind the conversion needs. Directives with
 * flags, width or precision go to snprintf, with any length modifier swapped for a 64-bit one. %@
 * and %s print any argument as text, objects by their description.
 */
#include "vask/core/QZFormat.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

// Reals truncate toward zero. Text is read as a leading decimal integer, 0 if it has none, and
// objects give 0.
int64_t QZFormatArg::asInt() const {
    switch (kind_) {
        case Kind::Int: return i_;
        case Kind::Unsigned: return static_cast<int64_t>(u_);
        case Kind::Real: return static_cast<int64_t>(d_);
        case Kind::Text: return std::strtoll(std::string(s_).c_str(), nullptr, 10);
        case Kind::Object: return 0;
    }
    return 0;
}

// Only unsigned args keep their full 64 bits; the rest go through asInt, so -1 becomes 2^64 - 1.
uint64_t QZFormatArg::asUnsigned() const {
    if (kind_ == Kind::Unsigned) return u_;
    return static_cast<uint64_t>(asInt());
}

double QZFormatArg::asReal() const {
    switch (kind_) {
        case Kind::Int: return static_cast<double>(i_);
        case Kind::Unsigned: return static_cast<double>(u_);
        case Kind::Real: return d_;
        case Kind::Text: return std::strtod(std::string(s_).c_str(), nullptr);
        case Kind::Object: return 0.0;
    }
    return 0.0;
}

// Reals use %g, so 1234567.0 prints as 1.23457e+06.
std::string QZFormatArg::asText() const {
    char buf[64];
    switch (kind_) {
        case Kind::Int: std::snprintf(buf, sizeof buf, "%" PRId64, i_); return buf;
        case Kind::Unsigned: std::snprintf(buf, sizeof buf, "%" PRIu64, u_); return buf;
        case Kind::Real: std::snprintf(buf, sizeof buf, "%g", d_); return buf;
        case Kind::Text: return std::string(s_);
        case Kind::Object: return o_ ? o_->description() : std::string("(null)");
    }
    return {};
}

namespace {

// Integers without flags, width or precision ("%i", "%lu"): the digits as
// printf writes them, without parsing a format.
template <class Int>
void appendPlain(std::string& out, Int v) {
    // 24 bytes hold any 64-bit integer with its sign, at most 20 characters.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace

std::string QZFormatList(std::string_view fmt, const QZFormatArg* args, std::size_t n) {
    std::string out;
    out.reserve(fmt.size() + 16);
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < fmt.size()) {
        // The literal run up to the next '%' goes in at once.
        const std::size_t pct = fmt.find('%', i);
        if (pct == std::string_view::npos) {
            out.append(fmt.substr(i));
            break;
        }
        out.append(fmt.substr(i, pct - i));
        i = pct;
        // A lone % at the very end is kept as is.
        if (i + 1 >= fmt.size()) {
            out.push_back('%');
            break;
        }
        if (fmt[i + 1] == '%') {
            out.push_back('%');
            i += 2;
            continue;
        }
        // %[flags][width][.precision][length]conversion; the printf form is
        // the text up to the length, which is left out.
        std::size_t j = i + 1;
        while (j < fmt.size() && std::string_view("-+ #0").find(fmt[j]) != std::string_view::npos) ++j;
        // Width takes at most three digits and precision at most two, so the printf form fits the
        // 24-byte buffer below. A further digit is read as the conversion, so "%1234d" is copied
        // out as written.
        int digits = 0;
        while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9' && digits < 3) ++j, ++digits;
        if (j < fmt.size() && fmt[j] == '.') {
            ++j;
            digits = 0;
            while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9' && digits < 2) ++j, ++digits;
        }
        const std::string_view spec = fmt.substr(i, j - i);
        // Plain means the spec is just "%": with no flags, width or precision, integers can skip
        // snprintf.
        const bool plain = spec.size() == 1;
        while (j < fmt.size() && (fmt[j] == 'l' || fmt[j] == 'h' || fmt[j] == 'q' || fmt[j] == 'z')) ++j;
        // A directive cut off by the end of the format, such as "%5", is copied literally.
        if (j >= fmt.size()) {
            out.append(fmt.substr(i));
            break;
        }
        const char conv = fmt[j];
        // Past the last argument a is null; the directive prints nothing, but next still advances.
        const QZFormatArg* a = next < n ? &args[next] : nullptr;
        // spec (at most 1 + 5 + 3 + 3 characters) with a printf conversion.
        auto printed = [&](std::string_view conversion, auto value) {
            char form[24];
            spec.copy(form, spec.size());
            conversion.copy(form + spec.size(), conversion.size());
            form[spec.size() + conversion.size()] = '\0';
            char buf[512];
            // Output longer than 511 characters is cut to what fits; a zero or negative result
            // appends nothing.
            int len = std::snprintf(buf, sizeof buf, form, value);
            if (len > 0) out.append(buf, std::min(static_cast<std::size_t>(len), sizeof buf - 1));
        };
        switch (conv) {
            case '@':
            case 's':
                // Text goes in directly; any width or precision given with %@ or %s is ignored.
                if (a && a->kind_ == QZFormatArg::Kind::Text)
                    out.append(a->s_);
                else if (a)
                    out += a->asText();
                ++next;
                break;
            case 'i':
            case 'd':
                if (a && plain)
                    appendPlain(out, a->asInt());
                else if (a)
                    printed(PRId64, a->asInt());
                ++next;
                break;
            case 'u':
            case 'x':
            case 'X':
            case 'o':
                if (a && plain && conv == 'u')
                    appendPlain(out, a->asUnsigned());
                else if (a)
                    printed(conv == 'u' ? PRIu64 : conv == 'x' ? PRIx64 : conv == 'X' ? PRIX64 : PRIo64,
                            a->asUnsigned());
                ++next;
                break;
            case 'f':
            case 'g':
            case 'e':
            case 'F':
            case 'G':
            case 'E':
                if (a) printed(std::string_view(&fmt[j], 1), a->asReal());
                ++next;
                break;
            case 'c':
                // %c writes the low byte of the integer value.
                if (a) out.push_back(static_cast<char>(a->asInt()));
                ++next;
                break;
            // An unknown conversion such as "%y" is copied out and uses no argument.
            default:
                // Not a conversion we know: keep the text as written.
                out.append(fmt.substr(i, j - i + 1));
                break;
        }
        i = j + 1;
    }
    return out;
}
