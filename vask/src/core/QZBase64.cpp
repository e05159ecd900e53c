#include "vask/core/QZBase64.h"

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0..63 for alphabet characters, -1 for others.
int valueOf(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}  // namespace

std::string QZBase64Encode(const uint8_t* bytes, std::size_t length) {
    std::string out;
    if (!bytes || length == 0) return out;
    out.reserve((length + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    std::size_t rest = length - i;
    if (rest) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (rest == 2) v |= uint32_t(bytes[i + 1]) << 8;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

bool QZBase64Decode(std::string_view text, std::vector<uint8_t>& out) {
    out.clear();
    out.reserve(text.size() / 4 * 3);
    int quad[4];
    int filled = 0;   // characters in the current group of four
    int padding = 0;  // "=" seen so far (only the last group may hold them)
    for (unsigned char c : text) {
        if (isBlank(c)) continue;
        if (padding > 0 && filled == 0) {  // text after a padded group
            out.clear();
            return false;
        }
        if (c == '=') {
            // "xx==" or "xxx=": padding only in the third and fourth places.
            if (filled < 2) {
                out.clear();
                return false;
            }
            ++padding;
            quad[filled++] = 0;
        } else {
            int v = valueOf(c);
            if (v < 0 || padding > 0) {
                out.clear();
                return false;
            }
            quad[filled++] = v;
        }
        if (filled == 4) {
            uint32_t v = (uint32_t(quad[0]) << 18) | (uint32_t(quad[1]) << 12) | (uint32_t(quad[2]) << 6) |
                         uint32_t(quad[3]);
            if (padding == 0) {
                out.push_back(uint8_t(v >> 16));
                out.push_back(uint8_t(v >> 8));
                out.push_back(uint8_t(v));
            } else if (padding == 1) {
                if (v & 0xFF) {  // bits the padding drops must be zero
                    out.clear();
                    return false;
                }
                out.push_back(uint8_t(v >> 16));
                out.push_back(uint8_t(v >> 8));
            } else {
                if (v & 0xFFFF) {
                    out.clear();
                    return false;
                }
                out.push_back(uint8_t(v >> 16));
            }
            filled = 0;
        }
    }
    if (filled != 0) {
        out.clear();
        return false;
    }
    return true;
}
