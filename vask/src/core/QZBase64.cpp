#include "vask/core/QZBase64.h"

#include <array>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0..63 for alphabet characters, -1 for others.
constexpr std::array<int8_t, 256> kValues = [] {
    std::array<int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int k = 0; k < 64; ++k) t[static_cast<unsigned char>(kAlphabet[k])] = static_cast<int8_t>(k);
    return t;
}();

// The value of a character in each place of a group of four, already
// shifted to its bits of the group's 24; a character outside the alphabet
// sets the top byte.
constexpr std::array<std::array<uint32_t, 256>, 4> kPlaced = [] {
    std::array<std::array<uint32_t, 256>, 4> t{};
    for (int place = 0; place < 4; ++place)
        for (int c = 0; c < 256; ++c)
            t[place][c] = kValues[c] < 0 ? 0xFF000000u : uint32_t(kValues[c]) << (18 - 6 * place);
    return t;
}();

#if defined(__x86_64__) || defined(__i386__)
// Sixteen characters at a time with byte shuffles (every x86-64 processor of
// the last fifteen years has them; checked once at run time).
__attribute__((target("ssse3"))) std::size_t decodeSixteensShuffled(const unsigned char* p, std::size_t n,
                                                                    uint8_t* out) {
    auto range = [](__m128i x, char lo, char hi) {
        return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(lo - 1))),
                             _mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>(hi + 1))));
    };
    // Each group's 24 bits sit in a 32-bit lane, last byte lowest: take the
    // three bytes of each lane first to last, four lanes one after another.
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    std::size_t written = 0;
    for (std::size_t i = 0; i + 16 <= n; i += 16, written += 12) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // Bytes of 0x80 and above are negative here and in no range.
        const __m128i upper = range(x, 'A', 'Z'), lower = range(x, 'a', 'z'), digit = range(x, '0', '9');
        const __m128i plus = _mm_cmpeq_epi8(x, _mm_set1_epi8('+')), slash = _mm_cmpeq_epi8(x, _mm_set1_epi8('/'));
        const __m128i valid = _mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(_mm_or_si128(digit, plus), slash));
        if (_mm_movemask_epi8(valid) != 0xFFFF) break;
        __m128i shift = _mm_and_si128(upper, _mm_set1_epi8(static_cast<char>(-'A')));
        shift = _mm_or_si128(shift, _mm_and_si128(lower, _mm_set1_epi8(static_cast<char>(26 - 'a'))));
        shift = _mm_or_si128(shift, _mm_and_si128(digit, _mm_set1_epi8(static_cast<char>(52 - '0'))));
        shift = _mm_or_si128(shift, _mm_and_si128(plus, _mm_set1_epi8(static_cast<char>(62 - '+'))));
        shift = _mm_or_si128(shift, _mm_and_si128(slash, _mm_set1_epi8(static_cast<char>(63 - '/'))));
        const __m128i v = _mm_add_epi8(x, shift);  // 0..63 in each byte
        // Pairs into 12 bits, then pairs of those into the group's 24.
        const __m128i pairs = _mm_maddubs_epi16(v, _mm_set1_epi16(0x0140));
        const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), _mm_shuffle_epi8(groups, order));
    }
    return written;
}

__attribute__((target("avx2"))) inline __m256i inRange(__m256i x, char lo, char hi) {
    return _mm256_and_si256(_mm256_cmpgt_epi8(x, _mm256_set1_epi8(static_cast<char>(lo - 1))),
                            _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(hi + 1)), x));
}

// The same steps thirty-two characters at a time, each half of the register
// giving twelve bytes; the last run of sixteen goes through the steps above.
__attribute__((target("avx2"))) std::size_t decodeThirtyTwosShuffled(const unsigned char* p, std::size_t n,
                                                                     uint8_t* out) {
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                           2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    std::size_t i = 0, written = 0;
    for (; i + 32 <= n; i += 32, written += 24) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i upper = inRange(x, 'A', 'Z'), lower = inRange(x, 'a', 'z'), digit = inRange(x, '0', '9');
        const __m256i plus = _mm256_cmpeq_epi8(x, _mm256_set1_epi8('+'));
        const __m256i slash = _mm256_cmpeq_epi8(x, _mm256_set1_epi8('/'));
        const __m256i valid =
            _mm256_or_si256(_mm256_or_si256(upper, lower), _mm256_or_si256(_mm256_or_si256(digit, plus), slash));
        if (_mm256_movemask_epi8(valid) != -1) break;
        __m256i shift = _mm256_and_si256(upper, _mm256_set1_epi8(static_cast<char>(-'A')));
        shift = _mm256_or_si256(shift, _mm256_and_si256(lower, _mm256_set1_epi8(static_cast<char>(26 - 'a'))));
        shift = _mm256_or_si256(shift, _mm256_and_si256(digit, _mm256_set1_epi8(static_cast<char>(52 - '0'))));
        shift = _mm256_or_si256(shift, _mm256_and_si256(plus, _mm256_set1_epi8(static_cast<char>(62 - '+'))));
        shift = _mm256_or_si256(shift, _mm256_and_si256(slash, _mm256_set1_epi8(static_cast<char>(63 - '/'))));
        const __m256i v = _mm256_add_epi8(x, shift);
        const __m256i pairs = _mm256_maddubs_epi16(v, _mm256_set1_epi16(0x0140));
        const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
        const __m256i bytes = _mm256_shuffle_epi8(groups, order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written), _mm256_castsi256_si128(bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + written + 12), _mm256_extracti128_si256(bytes, 1));
    }
    return written + decodeSixteensShuffled(p + i, n - i, out + written);
}
#endif

// Decodes runs of sixteen alphabet characters (four groups) at the start of
// p[0..n) into out, thirty-two at a time where the processor can, and
// answers the bytes written (a multiple of twelve; what is left goes group
// by group). Each sixteen are written as sixteen bytes, the last four
// overwritten by the next (out has room to spare).
std::size_t decodeSixteens(const unsigned char* p, std::size_t n, uint8_t* out) {
#if defined(__x86_64__) || defined(__i386__)
    static const int width = __builtin_cpu_supports("avx2") ? 32 : __builtin_cpu_supports("ssse3") ? 16 : 0;
    if (width == 32) return decodeThirtyTwosShuffled(p, n, out);
    if (width == 16) return decodeSixteensShuffled(p, n, out);
#endif
    (void)p;
    (void)n;
    (void)out;
    return 0;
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
    // Every four characters give at most three bytes; written in place and
    // cut to size at the end. The wide stores below write up to sixteen
    // bytes past what they keep.
    out.resize(text.size() / 4 * 3 + 16);
    uint8_t* o = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    int quad[4];
    int filled = 0;   // characters in the current group of four
    int padding = 0;  // "=" seen so far (only the last group may hold them)
    while (i < n) {
        // Groups of four alphabet characters: three bytes each at once (what
        // the steps below would give them), sixteen characters at a time
        // where the processor can, then group by group. Each group is stored
        // as four bytes, the fourth overwritten by the next.
        if (filled == 0 && padding == 0) {
            const std::size_t wide = decodeSixteens(p + i, n - i, o);
            i += wide / 3 * 4;
            o += wide;
            for (; i + 4 <= n; i += 4, o += 3) {
                const uint32_t v =
                    kPlaced[0][p[i]] | kPlaced[1][p[i + 1]] | kPlaced[2][p[i + 2]] | kPlaced[3][p[i + 3]];
                if (v >> 24) break;
                const uint8_t group[4] = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 0};
                std::memcpy(o, group, 4);
            }
            if (i == n) break;
        }
        const unsigned char c = p[i++];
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
            int v = kValues[c];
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
                *o++ = uint8_t(v >> 16);
                *o++ = uint8_t(v >> 8);
                *o++ = uint8_t(v);
            } else if (padding == 1) {
                if (v & 0xFF) {  // bits the padding drops must be zero
                    out.clear();
                    return false;
                }
                *o++ = uint8_t(v >> 16);
                *o++ = uint8_t(v >> 8);
            } else {
                if (v & 0xFFFF) {
                    out.clear();
                    return false;
                }
                *o++ = uint8_t(v >> 16);
            }
            filled = 0;
        }
    }
    if (filled != 0) {
        out.clear();
        return false;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return true;
}
