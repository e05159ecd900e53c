#include "QZBlendSpans.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QZ_HAVE_AVX2_PATH 1
#endif

#include "QZImageOps.h"
#include "vask/core/QZLog.h"

namespace qz_platform {
namespace {

// "Source over" onto an opaque pixel: the general blend comes down to one
// weighted mean per channel and an opaque result, with the same numbers.
inline void blendOntoOpaque(uint8_t* dst, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    const uint32_t inv = 255 - a;
    dst[0] = static_cast<uint8_t>(div255(r * a + dst[0] * inv));
    dst[1] = static_cast<uint8_t>(div255(g * a + dst[1] * inv));
    dst[2] = static_cast<uint8_t>(div255(b * a + dst[2] * inv));
}

// One texel (tinted already) onto one canvas pixel.
inline void blendTexel(uint8_t* dst, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    if (a == 0) return;
    if (dst[3] == 255)
        blendOntoOpaque(dst, r, g, b, a);
    else
        blendPixel(dst, r, g, b, a);
}

inline void blendTinted(uint8_t* dst, const uint8_t* s, const Tint& t) {
    if (s[3] == 0) return;
    if (t.white)
        blendTexel(dst, s[0], s[1], s[2], s[3]);
    else
        blendTexel(dst, div255(s[0] * t.r), div255(s[1] * t.g), div255(s[2] * t.b), div255(s[3] * t.a));
}

inline uint32_t load32(const void* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

#if defined(__SSE2__)
// Four pixels at once, in 16-bit lanes: two pixels per register.
struct Blend4 {
    __m128i zero = _mm_setzero_si128();
    __m128i k127 = _mm_set1_epi16(127);
    __m128i k255 = _mm_set1_epi16(255);
    __m128i kDiv = _mm_set1_epi16(static_cast<short>(0x8081));
    __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    __m128i tint;  // the colour's channels, twice

    explicit Blend4(const Tint& t)
        : tint(_mm_setr_epi16(static_cast<short>(t.r), static_cast<short>(t.g), static_cast<short>(t.b),
                              static_cast<short>(t.a), static_cast<short>(t.r), static_cast<short>(t.g),
                              static_cast<short>(t.b), static_cast<short>(t.a))) {}

    __m128i div255(__m128i v) const { return _mm_srli_epi16(_mm_mulhi_epu16(_mm_add_epi16(v, k127), kDiv), 7); }
    // s over the opaque d, two pixels.
    __m128i over(__m128i s, __m128i d, bool white) const {
        if (!white) s = div255(_mm_mullo_epi16(s, tint));
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
        return div255(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, _mm_sub_epi16(k255, a))));
    }
    // Four texels over four opaque canvas pixels; the result is opaque.
    __m128i over4(__m128i s, __m128i d, bool white) const {
        const __m128i lo = over(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), white);
        const __m128i hi = over(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), white);
        return _mm_or_si128(_mm_packus_epi16(lo, hi), opaque);
    }
    // Four pixels (or texels) all opaque.
    bool allOpaque(__m128i d) const {
        return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(d, opaque), opaque)) == 0xFFFF;
    }
    bool allClear(__m128i s) const {
        return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, opaque), zero)) == 0xFFFF;
    }
};

// Tinted texels side by side, four at a time; gives the pixels done.
int blendSpanSSE2(uint8_t* dst, const uint32_t* texels, int n) {
    const Blend4 b4(Tint{255, 255, 255, 255, true});
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i));
        if (b4.allClear(s)) continue;
        uint8_t* d4 = dst + i * 4;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d4));
        if (b4.allOpaque(d)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d4), b4.over4(s, d, true));
        } else {
            for (int k = 0; k < 4; ++k) {
                const uint8_t* t = reinterpret_cast<const uint8_t*>(texels + i + k);
                blendTexel(d4 + k * 4, t[0], t[1], t[2], t[3]);
            }
        }
    }
    return i;
}
#endif

#if defined(QZ_HAVE_AVX2_PATH)
#define QZ_AVX2 __attribute__((target("avx2")))
QZ_AVX2 inline __m256i div255x16(__m256i v) {
    const __m256i k127 = _mm256_set1_epi16(127), kDiv = _mm256_set1_epi16(static_cast<short>(0x8081));
    return _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(v, k127), kDiv), 7);
}

// s over the opaque d in 16-bit lanes: two pixels in each 128-bit half.
QZ_AVX2 inline __m256i over8(__m256i s, __m256i d) {
    // Copies each pixel's alpha word into its four channel words.
    const __m256i alphas = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,  //
                                            6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    const __m256i a = _mm256_shuffle_epi8(s, alphas);
    const __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    return div255x16(_mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, inv)));
}

// Eight texels onto eight canvas pixels: the same numbers as the four-pixel
// path where the canvas is opaque (known for the whole canvas, or checked
// here), the one-pixel blend elsewhere.
template <bool kOpaqueCanvas>
QZ_AVX2 inline void blend8(uint8_t* d8, const uint32_t* texels) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d8));
    if (!kOpaqueCanvas) {
        const __m256i sa = _mm256_and_si256(s, opaque);
        if (_mm256_testz_si256(sa, sa)) return;  // all clear
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(d, opaque), opaque)) != -1) {
            for (int k = 0; k < 8; ++k) {
                const uint8_t* t = reinterpret_cast<const uint8_t*>(texels + k);
                blendTexel(d8 + k * 4, t[0], t[1], t[2], t[3]);
            }
            return;
        }
    }
    const __m256i lo = over8(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero));
    const __m256i hi = over8(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d8), _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque));
}

QZ_AVX2 int blendSpanAVX2(uint8_t* dst, const uint32_t* texels, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) blend8<false>(dst + i * 4, texels + i);
    return i;
}

// A whole picture in one call: runs are copied and blended in place, eight
// pixels at a time, the few pixels left at a run's end one by one.
constexpr std::size_t kWideBlock = 32;

// Four pixels of one half (16-bit lanes) from their weighed texels. The
// alpha word of each weighed texel holds 255 − a: copied into the pixel's
// four words it weighs the canvas; the alpha it gives is set opaque after.
QZ_AVX2 inline __m256i weighedHalf(__m256i d, const uint16_t* w) {
    const __m256i alphas = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,  //
                                            6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    const __m256i sa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
    const __m256i inv = _mm256_shuffle_epi8(sa, alphas);
    const __m256i v = _mm256_add_epi16(sa, _mm256_mullo_epi16(d, inv));
    return _mm256_srli_epi16(_mm256_mulhi_epu16(v, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

// Eight texels weighed ahead (wideBlocks) onto eight opaque canvas pixels.
QZ_AVX2 inline void blendWeighed8(uint8_t* d8, const uint16_t* w) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d8));
    const __m256i lo = weighedHalf(_mm256_unpacklo_epi8(d, zero), w);
    const __m256i hi = weighedHalf(_mm256_unpackhi_epi8(d, zero), w + 16);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d8),
                        _mm256_or_si256(_mm256_packus_epi16(lo, hi), _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
}

// The pixels s to e (exclusive) of a blend run that the part cuts: its
// whole blocks inside the part eight at a time, the others pixel by pixel.
template <bool kOpaqueCanvas>
QZ_AVX2 void blendRunPart(uint8_t* dst, const uint32_t* row, const Run run, int s, int e, const uint16_t*& wide) {
    int i = 0;
    for (; i + 8 <= run.length; i += 8) {
        const int b0 = run.start + i, b1 = b0 + 8;
        const uint16_t* w = wide;
        if (wide) wide += kWideBlock;
        if (b1 <= s || b0 >= e) continue;
        if (b0 >= s && b1 <= e) {
            if (w)
                blendWeighed8(dst + b0 * 4, w);
            else
                blend8<kOpaqueCanvas>(dst + b0 * 4, row + b0);
            continue;
        }
        for (int x = std::max(b0, s); x < std::min(b1, e); ++x) {
            const uint8_t* px = reinterpret_cast<const uint8_t*>(row + x);
            blendTexel(dst + x * 4, px[0], px[1], px[2], px[3]);
        }
    }
    for (int x = std::max(run.start + i, s); x < e; ++x) {
        const uint8_t* px = reinterpret_cast<const uint8_t*>(row + x);
        blendTexel(dst + x * 4, px[0], px[1], px[2], px[3]);
    }
}

template <bool kOpaqueCanvas>
QZ_AVX2 void drawRunsAVX2(uint8_t* dst, std::size_t dstStride, const RunPicture& p, const RunPart& part) {
    const bool useWide = kOpaqueCanvas && p.wide;
    const uint16_t* wide = useWide ? p.wide + p.wideRows[part.row0] : nullptr;
    dst += part.row0 * dstStride;
    for (std::size_t r = part.row0; r < part.row1; ++r, dst += dstStride) {
        const uint32_t* row = p.texels + r * p.texelStride;
        for (uint32_t k = p.rowRuns[r]; k < p.rowRuns[r + 1]; ++k) {
            const Run run = p.runs[k];
            const int s = std::max<int>(run.start, part.col0), e = std::min(run.start + run.length, part.col1);
            if (s > run.start || e < run.start + run.length) {  // cut by the part
                if (run.kind == RunKind::copy && s < e)
                    std::memcpy(dst + s * 4, row + s, static_cast<std::size_t>(e - s) * 4u);
                else if (run.kind == RunKind::blend)
                    blendRunPart<kOpaqueCanvas>(dst, row, run, s, e, wide);
                continue;
            }
            uint8_t* d = dst + run.start * 4;
            const uint32_t* t = row + run.start;
            int i = 0;
            if (run.kind == RunKind::copy) {
                for (; i + 8 <= run.length; i += 8)
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i * 4),
                                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + i)));
                std::memcpy(d + i * 4, t + i, (run.length - i) * 4u);
            } else if (run.kind == RunKind::blend) {
                if (wide)
                    for (; i + 8 <= run.length; i += 8, wide += kWideBlock) blendWeighed8(d + i * 4, wide);
                for (; i + 8 <= run.length; i += 8) blend8<kOpaqueCanvas>(d + i * 4, t + i);
                for (; i < run.length; ++i) {
                    const uint8_t* px = reinterpret_cast<const uint8_t*>(t + i);
                    blendTexel(d + i * 4, px[0], px[1], px[2], px[3]);
                }
            }
        }
    }
}

// The whole picture onto an opaque canvas: the whole blocks of each kind
// straight from their lists (no run is looked at), then the pixels past the
// last whole block of each row one by one. A draw touches each pixel once,
// so the order does not change a byte.
QZ_AVX2 void drawWholeAVX2(uint8_t* dst, std::size_t dstStride, const RunPicture& p) {
    const WholeBlocks& w = *p.whole;
    for (const uint32_t at : w.copies) {
        const std::size_t row = at >> 16, col = at & 0xFFFF;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + row * dstStride + col * 4),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.texels + row * p.texelStride + col)));
    }
    const uint16_t* weighed = p.wide;
    for (const uint32_t at : w.blends) {
        const std::size_t row = at >> 16, col = at & 0xFFFF;
        blendWeighed8(dst + row * dstStride + col * 4, weighed);
        weighed += kWideBlock;
    }
    const std::size_t tail = p.texelStride & ~std::size_t{7};
    if (tail == p.texelStride) return;
    for (std::size_t r = 0; r < p.rows; ++r)
        for (std::size_t x = tail; x < p.texelStride; ++x) {
            const uint8_t* px = reinterpret_cast<const uint8_t*>(p.texels + r * p.texelStride + x);
            blendTexel(dst + r * dstStride + x * 4, px[0], px[1], px[2], px[3]);
        }
}

#endif

BlendPath widestOfThisProcessor() {
#if defined(QZ_HAVE_AVX2_PATH)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return BlendPath::avx2;
#endif
#if defined(__SSE2__)
    return BlendPath::sse2;
#else
    return BlendPath::scalar;
#endif
}

// QZ_BLEND_PATH, narrowed to what the processor runs; a name no path has is
// logged and the widest path used.
BlendPath pathOfTheSetting(BlendPath widest) {
    const char* asked = std::getenv("QZ_BLEND_PATH");
    if (!asked || !*asked) return widest;
    static constexpr struct {
        const char* name;
        BlendPath path;
    } kNames[] = {{"scalar", BlendPath::scalar}, {"sse2", BlendPath::sse2}, {"avx2", BlendPath::avx2}};
    for (const auto& n : kNames)
        if (std::strcmp(asked, n.name) == 0) return std::min(n.path, widest);
    QZLog("QZ_BLEND_PATH=\"%s\" names no blend path (scalar, sse2, avx2); the widest is used", asked);
    return widest;
}

struct PathChoice {
    BlendPath widest, used;
};
PathChoice& pathChoice() {
    static PathChoice choice = [] {
        const BlendPath widest = widestOfThisProcessor();
        return PathChoice{widest, pathOfTheSetting(widest)};
    }();
    return choice;
}
[[maybe_unused]] inline bool useAVX2() { return pathChoice().used == BlendPath::avx2; }
[[maybe_unused]] inline bool useSSE2() { return pathChoice().used >= BlendPath::sse2; }

}  // namespace

BlendPath widestBlendPath() { return pathChoice().widest; }
BlendPath blendPath() { return pathChoice().used; }
BlendPath setBlendPath(BlendPath path) {
    PathChoice& c = pathChoice();
    c.used = std::min(path, c.widest);
    return c.used;
}

uint32_t tintTexel(const uint8_t* s, const Tint& t) {
    if (t.white) return load32(s);
    const uint8_t px[4] = {static_cast<uint8_t>(div255(s[0] * t.r)), static_cast<uint8_t>(div255(s[1] * t.g)),
                           static_cast<uint8_t>(div255(s[2] * t.b)), static_cast<uint8_t>(div255(s[3] * t.a))};
    return load32(px);
}

void tintRow(uint32_t* out, const uint8_t* row, const int* cols, int n, const Tint& tint) {
    int i = 0;
    if (tint.white) {
        for (; i < n; ++i) out[i] = load32(row + cols[i] * 4);
        return;
    }
#if defined(__SSE2__)
    if (useSSE2()) {
        const Blend4 b4(tint);
        for (; i + 4 <= n; i += 4) {
            const __m128i s = _mm_setr_epi32(static_cast<int>(load32(row + cols[i] * 4)),
                                             static_cast<int>(load32(row + cols[i + 1] * 4)),
                                             static_cast<int>(load32(row + cols[i + 2] * 4)),
                                             static_cast<int>(load32(row + cols[i + 3] * 4)));
            const __m128i lo = b4.div255(_mm_mullo_epi16(_mm_unpacklo_epi8(s, b4.zero), b4.tint));
            const __m128i hi = b4.div255(_mm_mullo_epi16(_mm_unpackhi_epi8(s, b4.zero), b4.tint));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
        }
    }
#endif
    for (; i < n; ++i) out[i] = tintTexel(row + cols[i] * 4, tint);
}

void blendRow(uint8_t* dst, const uint8_t* row, const int* cols, int n, const Tint& tint) {
    int i = 0;
#if defined(__SSE2__)
    if (useSSE2()) {
        const Blend4 b4(tint);
        for (; i + 4 <= n; i += 4, dst += 16) {
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
            __m128i s;
            // Four texels side by side (an unscaled draw; off the pixel grid the
            // float map may repeat one texel and skip the next).
            if (cols[i + 1] == cols[i] + 1 && cols[i + 2] == cols[i] + 2 && cols[i + 3] == cols[i] + 3)
                s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + cols[i] * 4));
            else
                s = _mm_setr_epi32(static_cast<int>(load32(row + cols[i] * 4)), static_cast<int>(load32(row + cols[i + 1] * 4)),
                                   static_cast<int>(load32(row + cols[i + 2] * 4)), static_cast<int>(load32(row + cols[i + 3] * 4)));
            if (b4.allClear(s)) continue;
            if (tint.white && b4.allOpaque(s)) {  // opaque texels replace the pixels
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), s);
            } else if (b4.allOpaque(d)) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), b4.over4(s, d, tint.white));
            } else {
                for (int k = 0; k < 4; ++k) blendTinted(dst + k * 4, row + cols[i + k] * 4, tint);
            }
        }
    }
#endif
    for (; i < n; ++i, dst += 4) blendTinted(dst, row + cols[i] * 4, tint);
}

#if defined(QZ_HAVE_AVX2_PATH)
namespace {
QZ_AVX2 std::size_t fillWordsAVX2(uint8_t* dst, std::size_t n, uint32_t word) {
    const __m256i v = _mm256_set1_epi32(static_cast<int>(word));
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i * 4), v);
    return i;
}
}  // namespace
#endif

void fillWords(uint8_t* dst, std::size_t n, uint32_t word) {
    std::size_t i = 0;
#if defined(QZ_HAVE_AVX2_PATH)
    if (useAVX2()) i = fillWordsAVX2(dst, n, word);
#endif
    uint32_t chunk[256];
    std::fill(std::begin(chunk), std::end(chunk), word);
    for (std::size_t count; i < n; i += count) {
        count = std::min<std::size_t>(256, n - i);
        std::memcpy(dst + i * 4, chunk, count * 4);
    }
}

void blendSpan(uint8_t* dst, const uint32_t* texels, int n) {
    int i = 0;
#if defined(QZ_HAVE_AVX2_PATH)
    if (useAVX2()) i = blendSpanAVX2(dst, texels, n);
#endif
#if defined(__SSE2__)
    if (useSSE2()) i += blendSpanSSE2(dst + i * 4, texels + i, n - i);
#endif
    for (; i < n; ++i) {
        const uint8_t* t = reinterpret_cast<const uint8_t*>(texels + i);
        blendTexel(dst + i * 4, t[0], t[1], t[2], t[3]);
    }
}

}  // namespace qz_platform

namespace qz_platform {

void drawRuns(uint8_t* dst, std::size_t dstStride, const RunPicture& p, const RunPart& part) {
#if defined(QZ_HAVE_AVX2_PATH)
    if (useAVX2()) {
        const bool whole = part.row0 == 0 && part.row1 == p.rows && part.col0 == 0 &&
                           static_cast<std::size_t>(part.col1) == p.texelStride;
        if (p.opaqueCanvas && whole && p.whole && (p.wide || p.whole->blends.empty()))
            drawWholeAVX2(dst, dstStride, p);
        else if (p.opaqueCanvas)
            drawRunsAVX2<true>(dst, dstStride, p, part);
        else
            drawRunsAVX2<false>(dst, dstStride, p, part);
        return;
    }
#endif
    dst += part.row0 * dstStride;
    for (std::size_t r = part.row0; r < part.row1; ++r, dst += dstStride) {
        const uint32_t* row = p.texels + r * p.texelStride;
        for (uint32_t k = p.rowRuns[r]; k < p.rowRuns[r + 1]; ++k) {
            const Run& run = p.runs[k];
            const int s = std::max<int>(run.start, part.col0), e = std::min(run.start + run.length, part.col1);
            if (s >= e) continue;
            if (run.kind == RunKind::copy)
                std::memcpy(dst + s * 4, row + s, static_cast<std::size_t>(e - s) * 4u);
            else if (run.kind == RunKind::blend)
                blendSpan(dst + s * 4, row + s, e - s);
        }
    }
}

}  // namespace qz_platform

namespace qz_platform {

namespace {

// Rows are split in blocks of this many texels (the wide blend's width).
constexpr int kBlock = 8;

// Skip when every texel is clear, copy when every one is opaque, else blend
// (the same numbers: a clear texel leaves the pixel, an opaque one replaces it).
RunKind kindOf(const uint32_t* texels, int n) {
    bool clear = true, opaque = true;
    for (int i = 0; i < n; ++i) {
        const uint32_t a = texels[i] >> 24;  // RGBA bytes read as a little-endian word
        clear = clear && a == 0;
        opaque = opaque && a == 255;
    }
    return clear ? RunKind::skip : opaque ? RunKind::copy : RunKind::blend;
}

}  // namespace

void splitRow(const uint32_t* texels, int n, std::vector<Run>& out) {
    const std::size_t first = out.size();
    for (int i = 0; i < n; i += kBlock) {
        const int len = std::min(kBlock, n - i);
        const RunKind kind = kindOf(texels + i, len);
        if (out.size() > first && out.back().kind == kind)
            out.back().length = static_cast<uint16_t>(out.back().length + len);
        else
            out.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(len), kind});
    }
}

std::vector<uint16_t> wideBlocks(const RunPicture& p, std::vector<uint32_t>& rowStarts) {
    std::vector<uint16_t> out;
    rowStarts.clear();
#if defined(QZ_HAVE_AVX2_PATH)
    if (!useAVX2()) return out;
    // The wide path's lane order: the low half holds pixels 0, 1, 4, 5, the
    // high half pixels 2, 3, 6, 7 (bytes unpacked within each 128-bit lane).
    static constexpr int kLow[4] = {0, 1, 4, 5}, kHigh[4] = {2, 3, 6, 7};
    for (std::size_t r = 0; r < p.rows; ++r) {
        rowStarts.push_back(static_cast<uint32_t>(out.size()));
        const uint32_t* row = p.texels + r * p.texelStride;
        for (uint32_t k = p.rowRuns[r]; k < p.rowRuns[r + 1]; ++k) {
            const Run& run = p.runs[k];
            if (run.kind != RunKind::blend) continue;
            for (int i = 0; i + 8 <= run.length; i += 8) {
                const uint32_t* t = row + run.start + i;
                const std::size_t at = out.size();
                out.resize(at + kWideBlock);
                for (int half = 0; half < 2; ++half)
                    for (int slot = 0; slot < 4; ++slot) {
                        const uint8_t* px = reinterpret_cast<const uint8_t*>(t + (half ? kHigh : kLow)[slot]);
                        const uint32_t a = px[3];
                        for (int c = 0; c < 3; ++c)
                            out[at + half * 16 + slot * 4 + c] = static_cast<uint16_t>(px[c] * a + 127);
                        out[at + half * 16 + slot * 4 + 3] = static_cast<uint16_t>(255 - a);
                    }
            }
        }
    }
    rowStarts.push_back(static_cast<uint32_t>(out.size()));
#else
    (void)p;
#endif
    return out;
}

WholeBlocks wholeBlocks(const RunPicture& p) {
    WholeBlocks out;
    for (std::size_t r = 0; r < p.rows; ++r)
        for (uint32_t k = p.rowRuns[r]; k < p.rowRuns[r + 1]; ++k) {
            const Run& run = p.runs[k];
            if (run.kind == RunKind::skip) continue;
            std::vector<uint32_t>& list = run.kind == RunKind::copy ? out.copies : out.blends;
            for (int i = 0; i + 8 <= run.length; i += 8)
                list.push_back(static_cast<uint32_t>(r << 16) | static_cast<uint32_t>(run.start + i));
        }
    return out;
}

}  // namespace qz_platform
