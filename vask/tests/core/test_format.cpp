/*
 * Checks QZFormatList against a slow reference formatter, using random format texts built from
 * pieces and random argument lists. The reference walks the text one character at a time. For each
 * specifier it collects the flags, at most three width digits and at most two precision digits,
 * drops any length letters, and hands the rest to snprintf with a 64-bit conversion. Unknown
 * conversions and specifiers cut off at the end are copied as literal text. Every known conversion
 * uses up an argument slot even when no argument is left, and then it prints nothing.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "vask/core/QZFormat.h"
#include "vask/core/QZValue.h"

namespace {

// A character-at-a-time formatter with the same rules: every format text goes
// through printf's own parser, so the formatter's shortcuts are held to it.
std::string plainFormat(std::string_view fmt, const std::vector<QZFormatArg>& args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            out.push_back(fmt[i]);
            continue;
        }
        // A lone '%' at the very end is written out as is.
        if (i + 1 >= fmt.size()) {
            out.push_back('%');
            break;
        }
        if (fmt[i + 1] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::string spec = "%";
        while (j < fmt.size() && std::string_view("-+ #0").find(fmt[j]) != std::string_view::npos)
            spec.push_back(fmt[j++]);
        int digits = 0;
        while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9' && digits < 3) spec.push_back(fmt[j++]), ++digits;
        if (j < fmt.size() && fmt[j] == '.') {
            spec.push_back(fmt[j++]);
            digits = 0;
            while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9' && digits < 2) spec.push_back(fmt[j++]), ++digits;
        }
        while (j < fmt.size() && std::string_view("lhqz").find(fmt[j]) != std::string_view::npos) ++j;
        // A specifier that runs off the end, such as "%5", "%l", "%." or "%-", is copied with the
        // rest of the text.
        if (j >= fmt.size()) {
            out.append(fmt.substr(i));
            break;
        }
        char conv = fmt[j];
        // When the arguments run out this is null. The conversion still advances next, and it
        // prints nothing.
        const QZFormatArg* a = next < args.size() ? &args[next] : nullptr;
        char buf[512];
        if (conv == '@' || conv == 's') {
            if (a) out += a->asText();
            ++next;
        } else if (conv == 'i' || conv == 'd') {
            // Any length letters from the text were dropped above, and PRId64 is appended, so
            // every signed conversion prints the full 64-bit asInt value.
            if (a) std::snprintf(buf, sizeof buf, (spec + PRId64).c_str(), a->asInt()), out += buf;
            ++next;
        } else if (std::string_view("uxXo").find(conv) != std::string_view::npos) {
            const char* c = conv == 'u' ? PRIu64 : conv == 'x' ? PRIx64 : conv == 'X' ? PRIX64 : PRIo64;
            if (a) std::snprintf(buf, sizeof buf, (spec + c).c_str(), a->asUnsigned()), out += buf;
            ++next;
        } else if (std::string_view("fgeFGE").find(conv) != std::string_view::npos) {
            if (a) std::snprintf(buf, sizeof buf, (spec + conv).c_str(), a->asReal()), out += buf;
            ++next;
        } else if (conv == 'c') {
            // %c writes only the low byte of asInt, so int8 65 prints 'A'.
            if (a) out.push_back(static_cast<char>(a->asInt()));
            ++next;
        } else {
            // An unknown conversion letter such as %q or %y is copied literally and uses up no
            // argument.
            out.append(fmt.substr(i, j - i + 1));
        }
        i = j;
    }
    return out;
}

TEST(QZFormatTest, WritesWhatAPlainCharacterByCharacterFormatterWrites) {
    // The fixed seed makes a failing round repeat. Each round joins 0 to 5 pieces and passes 0 to
    // 4 arguments.
    std::mt19937 rng(20261217);
    auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const std::vector<std::string> pieces = {
        "data/effects/remove_ball", ".xml", " ", "a", "", "%", "%%", "%@", "%s", "%i", "%d", "%li", "%lld", "%u",
        "%lu", "%zu", "%x", "%X", "%o", "%02i", "%-5d", "%+i", "% i", "%08X", "%#x", "%1234i", "%.2f", "%g",
        "%e", "%10.3f", "%.123f", "%c", "%q", "%y", "%5", "%l", "%.", "%-", "longer literal text with no specifier"};
    QZRef<QZNumber> number = QZNumber::numberWithInt(-7);
    const std::string longText(600, 'z');
    // The pool covers the edges: INT64_MIN, UINT64_MAX, 1e300, text that starts with digits, text
    // longer than the reference's 512-byte buffer, an object, a null object, a bool and an int8.
    const std::vector<QZFormatArg> pool = {
        QZFormatArg(0), QZFormatArg(-1), QZFormatArg(int64_t{-9223372036854775807} - 1), QZFormatArg(42u),
        QZFormatArg(uint64_t{18446744073709551615u}), QZFormatArg(3.25), QZFormatArg(-0.5f), QZFormatArg(1e300),
        QZFormatArg("12abc"), QZFormatArg(std::string_view("x")), QZFormatArg(longText),
        QZFormatArg(static_cast<const QZObject*>(number.get())), QZFormatArg(static_cast<const QZObject*>(nullptr)),
        QZFormatArg(true), QZFormatArg(static_cast<int8_t>(65))};
    for (int round = 0; round < 4000; ++round) {
        std::string fmt;
        for (std::size_t k = pick(6); k > 0; --k) fmt += pieces[pick(pieces.size())];
        std::vector<QZFormatArg> args;
        for (std::size_t k = pick(5); k > 0; --k) args.push_back(pool[pick(pool.size())]);
        ASSERT_EQ(QZFormatList(fmt, args.data(), args.size()), plainFormat(fmt, args)) << "format: " << fmt;
    }
}

}  // namespace
