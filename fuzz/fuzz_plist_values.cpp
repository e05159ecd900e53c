// The property-list writer on values built straight from bytes: keys and
// strings of any bytes, numbers of any bits, dates of any second, containers
// nested past the limit. Every write either fails (and then for a reason the
// format names: keys that are one key once cleaned, nesting too deep, a date
// outside the years 0000 to 9999) or reads back as the value with its text
// cleaned, and writes the same bytes again.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_same_value.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlist.h"
#include "vask/core/QZValue.h"

namespace {

// The value the bytes describe. Each value starts with a kind byte; text
// and data are a length byte and that many bytes; numbers and dates are 8
// raw bytes; containers a count byte and their items.
class Builder {
public:
    Builder(const uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}

    QZRef<QZObject> value() {
        if (--budget_ < 0 || p_ == end_) return QZStr("");
        switch (byte() % 9) {
            case 0: return QZStr(bytes());
            case 1: return QZNum(static_cast<int64_t>(word()));
            case 2: return QZNumD(std::bit_cast<double>(word()));
            case 3: return QZBool(byte() & 1);
            case 4: {
                std::string b = bytes();
                return QZMake<QZData>(std::vector<uint8_t>(b.begin(), b.end()));
            }
            case 5: {
                // Mostly near the valid years, sometimes anywhere.
                int64_t s = static_cast<int64_t>(word());
                return QZMake<QZDate>(byte() & 1 ? s : s % 400'000'000'000);
            }
            case 6: {
                auto a = QZArray::array();
                for (int n = byte() % 8; n > 0; --n) a->addObject(value());
                return a;
            }
            case 7: {
                auto d = QZDictionary::dictionary();
                for (int n = byte() % 8; n > 0; --n) {
                    std::string key = bytes();
                    d->setObjectForKey(value(), key);
                }
                return d;
            }
            default: {  // a chain of arrays around one value, up to past the limit
                int links = (byte() << 8 | byte()) % (QZPlistMaxDepth + 4);
                budget_ -= links;
                QZRef<QZObject> v = value();
                for (int i = 0; i < links; ++i) {
                    auto a = QZArray::array();
                    a->addObject(v);
                    v = a;
                }
                return v;
            }
        }
    }

private:
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    uint64_t word() {
        uint64_t w = 0;
        for (int i = 0; i < 8; ++i) w = w << 8 | byte();
        return w;
    }
    std::string bytes() {
        std::size_t n = byte();
        n = std::min<std::size_t>(n, static_cast<std::size_t>(end_ - p_));
        std::string s(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return s;
    }

    const uint8_t* p_;
    const uint8_t* end_;
    int budget_ = 4000;
};

// The code point of the UTF-8 sequence at s[i] and its length, or length 0
// when the bytes there are not one (overlong forms and surrogates
// included). Written apart from the writer's own check on purpose.
std::size_t decodeUtf8(const std::string& s, std::size_t i, uint32_t& cp) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return 0;
    cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (b & 0x3F);
    }
    static const uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < shortest[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

bool isXmlChar(uint32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           cp >= 0x10000;
}

// What the writer promises for text: each byte that does not start a
// character XML can hold becomes U+FFFD.
std::string cleaned(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        uint32_t cp = 0;
        std::size_t n = decodeUtf8(s, i, cp);
        if (n == 0 || !isXmlChar(cp)) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s, i, n);
            i += n;
        }
    }
    return out;
}

constexpr int64_t kFirstSecond = -62167219200;  // 0000-01-01T00:00:00Z
constexpr int64_t kLastSecond = 253402300799;   // 9999-12-31T23:59:59Z

// The value as it must read back, or none when the write must fail.
QZRef<QZObject> promised(const QZObject* v, int depth) {
    if (auto* s = dynamic_cast<const QZString*>(v)) return QZStr(cleaned(s->str()));
    if (auto* d = dynamic_cast<const QZDate*>(v)) {
        int64_t t = d->secondsSince1970();
        return t >= kFirstSecond && t <= kLastSecond ? QZMake<QZDate>(t) : nullptr;
    }
    if (auto* a = dynamic_cast<const QZArray*>(v)) {
        if (depth + 1 > QZPlistMaxDepth) return nullptr;
        auto out = QZArray::array();
        for (const auto& item : a->items()) {
            QZRef<QZObject> p = promised(item.get(), depth + 1);
            if (!p) return nullptr;
            out->addObject(p);
        }
        return out;
    }
    if (auto* d = dynamic_cast<const QZDictionary*>(v)) {
        if (depth + 1 > QZPlistMaxDepth) return nullptr;
        auto out = QZDictionary::dictionary();
        for (const auto& [key, item] : d->entries()) {
            std::string k = cleaned(key);
            QZRef<QZObject> p = promised(item.get(), depth + 1);
            if (!p || out->hasKey(k)) return nullptr;  // two keys that are one once written
            out->setObjectForKey(p, k);
        }
        return out;
    }
    return const_cast<QZObject*>(v);  // numbers and data are written as they are
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QZSetLogSink([](std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    QZRef<QZObject> value = Builder(data, size).value();
    QZRef<QZObject> expected = promised(value, 0);
    std::string written = QZPlistWriteBytes(value);
    if (!expected) {
        if (!written.empty()) std::abort();  // wrote what cannot read back as promised
        return 0;
    }
    if (written.empty()) std::abort();  // refused a value it can write
    QZRef<QZObject> back = QZPlistReadBytes(written);
    if (!back || !QZFuzzSameValue(back, expected)) std::abort();
    if (QZPlistWriteBytes(back) != written) std::abort();
    return 0;
}
