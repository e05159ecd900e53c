#include "vask/core/QZFormat.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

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

std::string QZFormatList(std::string_view fmt, const QZFormatArg* args, std::size_t n) {
    std::string out;
    out.reserve(fmt.size() + 16);
    std::size_t next = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        char c = fmt[i];
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        if (i + 1 >= fmt.size()) {
            out.push_back('%');
            break;
        }
        if (fmt[i + 1] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        // %[flags][width][.precision][length]conversion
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
        while (j < fmt.size() && (fmt[j] == 'l' || fmt[j] == 'h' || fmt[j] == 'q' || fmt[j] == 'z')) ++j;
        if (j >= fmt.size()) {
            out.append(fmt.substr(i));
            break;
        }
        char conv = fmt[j];
        const QZFormatArg* a = next < n ? &args[next] : nullptr;
        char buf[512];
        switch (conv) {
            case '@':
            case 's':
                if (a) out += a->asText();
                ++next;
                break;
            case 'i':
            case 'd':
                if (a) {
                    spec += PRId64;
                    std::snprintf(buf, sizeof buf, spec.c_str(), a->asInt());
                    out += buf;
                }
                ++next;
                break;
            case 'u':
            case 'x':
            case 'X':
            case 'o':
                if (a) {
                    spec += (conv == 'u' ? PRIu64 : conv == 'x' ? PRIx64 : conv == 'X' ? PRIX64 : PRIo64);
                    std::snprintf(buf, sizeof buf, spec.c_str(), a->asUnsigned());
                    out += buf;
                }
                ++next;
                break;
            case 'f':
            case 'g':
            case 'e':
            case 'F':
            case 'G':
            case 'E':
                if (a) {
                    spec.push_back(conv);
                    std::snprintf(buf, sizeof buf, spec.c_str(), a->asReal());
                    out += buf;
                }
                ++next;
                break;
            case 'c':
                if (a) out.push_back(static_cast<char>(a->asInt()));
                ++next;
                break;
            default:
                // Not a conversion we know: keep the text as written.
                out.append(fmt.substr(i, j - i + 1));
                break;
        }
        i = j;
    }
    return out;
}
