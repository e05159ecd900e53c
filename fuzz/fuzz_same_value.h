// Shared by the property-list fuzz targets: value equality for round trips.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "vask/core/QZValue.h"

// Like QZValueEquals, but reals compare bit for bit (NaN equals NaN of the
// same sign, 0 and -0 differ).
inline bool QZFuzzSameValue(const QZObject* a, const QZObject* b) {
    auto* x = dynamic_cast<const QZNumber*>(a);
    auto* y = dynamic_cast<const QZNumber*>(b);
    if (x && y && x->isReal() && y->isReal()) {
        double dx = x->doubleValue(), dy = y->doubleValue();
        if (std::isnan(dx) || std::isnan(dy))
            return std::isnan(dx) && std::isnan(dy) && std::signbit(dx) == std::signbit(dy);
        return std::bit_cast<uint64_t>(dx) == std::bit_cast<uint64_t>(dy);
    }
    auto* ax = dynamic_cast<const QZArray*>(a);
    auto* ay = dynamic_cast<const QZArray*>(b);
    if (ax || ay) {
        if (!ax || !ay || ax->count() != ay->count()) return false;
        for (std::size_t i = 0; i < ax->count(); ++i)
            if (!QZFuzzSameValue(ax->objectAtIndex(i), ay->objectAtIndex(i))) return false;
        return true;
    }
    auto* dx = dynamic_cast<const QZDictionary*>(a);
    auto* dy = dynamic_cast<const QZDictionary*>(b);
    if (dx || dy) {
        if (!dx || !dy || dx->count() != dy->count()) return false;
        for (auto& [k, v] : dx->entries())
            if (!dy->hasKey(k) || !QZFuzzSameValue(v.get(), dy->objectForKey(k))) return false;
        return true;
    }
    return QZValueEquals(a, b);
}
