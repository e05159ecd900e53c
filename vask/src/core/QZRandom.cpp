/*
 * Draws pseudo-random integers, floats and array shuffles from one 32-bit state, which is seeded
 * once from std::random_device and can be read back or reset for repeatable runs. A separate hook
 * lets a caller replace the std::rand source that QZStdRand uses.
 */
#include "vask/core/QZRandom.h"

#include <cmath>
#include <cstdlib>
#include <random>
#include <utility>

#include "vask/core/QZValue.h"

namespace {
uint32_t initialState() {
    std::random_device rd;
    return static_cast<uint32_t>(rd());
}

uint32_t& state() {
    static uint32_t s = initialState();
    return s;
}

// Each draw advances the shared state by a fixed step and then mixes the result, so calling
// QZSrand with a given value replays the same sequence.
uint32_t next32() {
    uint32_t z = (state() += 0x6D2B79F5u);
    z = (z ^ (z >> 15)) * (z | 1u);
    z ^= z + (z ^ (z >> 7)) * (z | 61u);
    return z ^ (z >> 14);
}

std::function<int()>& stdSource() {
    static std::function<int()> source;
    return source;
}
}  // namespace

int QZRandI(int a, int b) {
    if (a > b) std::swap(a, b);
    // The bounds are swapped first, so QZRandI(6, 1) draws like QZRandI(1, 6). The 64-bit
    // arithmetic keeps INT_MIN..INT_MAX, a range of 2^32, from overflowing.
    const uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(b) - a) + 1;  // 1 .. 2^32
    uint32_t r = next32();
    // The full INT_MIN..INT_MAX range maps each draw straight onto a value, with no rejection.
    if (range == (uint64_t{1} << 32)) return static_cast<int>(static_cast<int64_t>(a) + r);
    // Rejection keeps every value equally likely.
    const uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % range);
    while (r >= limit) r = next32();
    // For a range of 6, the limit is 2^32 - 4, so the four highest draws are redrawn before r % 6
    // is added to a.
    return static_cast<int>(static_cast<int64_t>(a) + static_cast<int64_t>(r % range));
}

float QZRandF(float a, float b) {
    // Dividing by 2^32 keeps unit below 1. QZRandF(a, a) returns a.
    const double unit = next32() / 4294967296.0;  // [0, 1)
    float v = static_cast<float>(a + (static_cast<double>(b) - a) * unit);
    // Rounding to float can land on b itself; keep the upper bound open.
    if (a != b && v == b) v = std::nextafter(b, a);
    return v;
}

// Returns the current state, not the first seed. Passing it to QZSrand replays the draws that
// follow, not the ones already made.
uint32_t QZSeed() {
    return state();
}

void QZSrand(uint32_t s) {
    state() = s;
}

// Walks from the last slot down and swaps each slot with one drawn from 0..i, so the resulting
// order depends on the shared state. A null array, or one with fewer than two items, is left
// alone.
void ShuffleArray(QZArray* array) {
    if (!array || array->count() < 2) return;
    for (std::size_t i = array->count() - 1; i > 0; --i) {
        const auto j = static_cast<std::size_t>(QZRandI(0, static_cast<int>(i)));
        if (j == i) continue;
        // Both references are held across the two replacements, so the first replace cannot free
        // the object that the second one puts back.
        QZRef<QZObject> a = array->objectAtIndex(i);
        QZRef<QZObject> b = array->objectAtIndex(j);
        array->replaceObjectAtIndex(i, b);
        array->replaceObjectAtIndex(j, a);
    }
}

int QZStdRand() {
    auto& source = stdSource();
    return source ? source() : std::rand();
}

// Returns the source it replaces, so a caller can put it back. An empty function makes QZStdRand
// fall back to std::rand.
std::function<int()> QZSetStdRandSource(std::function<int()> source) {
    return std::exchange(stdSource(), std::move(source));
}
