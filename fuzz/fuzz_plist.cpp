// The property-list reader on any bytes; whatever it reads must write, read
// back equal, and write the same bytes again.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vask/core/QZLog.h"
#include "vask/core/QZPlist.h"
#include "vask/core/QZValue.h"

namespace {
// Like QZValueEquals, but reals compare bit for bit (NaN equals NaN of the
// same sign, 0 and -0 differ).
bool same(const QZObject* a, const QZObject* b) {
    auto* x = dynamic_cast<const QZNumber*>(a);
    auto* y = dynamic_cast<const QZNumber*>(b);
    if (x && y && x->isReal() && y->isReal()) {
        double dx = x->doubleValue(), dy = y->doubleValue();
        if (std::isnan(dx) || std::isnan(dy)) return std::isnan(dx) && std::isnan(dy) && std::signbit(dx) == std::signbit(dy);
        return std::bit_cast<uint64_t>(dx) == std::bit_cast<uint64_t>(dy);
    }
    auto* ax = dynamic_cast<const QZArray*>(a);
    auto* ay = dynamic_cast<const QZArray*>(b);
    if (ax || ay) {
        if (!ax || !ay || ax->count() != ay->count()) return false;
        for (std::size_t i = 0; i < ax->count(); ++i)
            if (!same(ax->objectAtIndex(i), ay->objectAtIndex(i))) return false;
        return true;
    }
    auto* dx = dynamic_cast<const QZDictionary*>(a);
    auto* dy = dynamic_cast<const QZDictionary*>(b);
    if (dx || dy) {
        if (!dx || !dy || dx->count() != dy->count()) return false;
        for (auto& [k, v] : dx->entries())
            if (!same(v.get(), dy->objectForKey(k))) return false;
        return true;
    }
    return QZValueEquals(a, b);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QZSetLogSink([](std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    QZRef<QZObject> value = QZPlistReadBytes(bytes);
    if (!value) return 0;
    std::string written = QZPlistWriteBytes(value);
    if (written.empty()) std::abort();  // everything read can be written
    QZRef<QZObject> back = QZPlistReadBytes(written);
    if (!back || !same(value, back)) std::abort();
    if (QZPlistWriteBytes(back) != written) std::abort();
    return 0;
}
