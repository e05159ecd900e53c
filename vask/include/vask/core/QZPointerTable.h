// A table from object addresses to small values, for the engine's one
// thread: the action manager's targets and the scheduler's chains of
// entries by target.
//
// Open addressing with linear probing over a power of two places (64 at
// least), at most half full: an insertion that would pass half doubles the
// places at least, to a quarter full at most. Removal moves the later places
// of a run back, so no tombstones are left. A value's address stays valid
// until the table next grows, is cleared or has a key removed; values are
// copied when the places change, so keep them small (an index, a list head).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

template <class V>
class QZPointerTable {
public:
    static constexpr std::size_t kMinPlaces = 64;

    // The places for `keys` keys: a quarter full at most, a power of two.
    static std::size_t placesFor(std::size_t keys) {
        std::size_t places = kMinPlaces;
        while (places < 4 * keys) places *= 2;
        return places;
    }

    // The key's value, or none (never for the null key).
    V* find(const void* key) {
        if (!key || places_.empty()) return nullptr;
        const std::size_t mask = places_.size() - 1;
        for (std::size_t h = home(key, mask);; h = (h + 1) & mask) {
            if (places_[h].key == key) return &places_[h].value;
            if (!places_[h].key) return nullptr;
        }
    }
    const V* find(const void* key) const { return const_cast<QZPointerTable*>(this)->find(key); }

    // The key's value; when the key is new it is added with `made`. The key
    // must not be null.
    V& findOrAdd(const void* key, const V& made = V{}) {
        if (2 * (used_ + 1) > places_.size()) regrow(std::max(2 * places_.size(), placesFor(used_ + 1)));
        const std::size_t mask = places_.size() - 1;
        std::size_t h = home(key, mask);
        while (places_[h].key && places_[h].key != key) h = (h + 1) & mask;
        if (!places_[h].key) {
            places_[h] = Place{key, made};
            ++used_;
        }
        return places_[h].value;
    }

    // Removes the key; false when it was not there.
    bool erase(const void* key) {
        if (!key || places_.empty()) return false;
        const std::size_t mask = places_.size() - 1;
        std::size_t h = home(key, mask);
        while (places_[h].key != key) {
            if (!places_[h].key) return false;
            h = (h + 1) & mask;
        }
        // A later place of the run whose home is not between the freed place
        // and itself moves back into the freed place.
        for (std::size_t j = (h + 1) & mask; places_[j].key; j = (j + 1) & mask) {
            const std::size_t k = home(places_[j].key, mask);
            const bool stays = h <= j ? (h < k && k <= j) : (h < k || k <= j);
            if (stays) continue;
            places_[h] = places_[j];
            h = j;
        }
        places_[h] = Place{};
        --used_;
        return true;
    }

    // Empties the table. With `places`, the table then has the power of two
    // places at or above it (64 at least); without, it keeps its places.
    void clear(std::size_t places = 0) {
        if (places) {
            std::size_t p = kMinPlaces;
            while (p < places) p *= 2;
            places_.assign(p, Place{});
        } else {
            places_.assign(places_.size(), Place{});
        }
        used_ = 0;
    }

    std::size_t size() const { return used_; }
    std::size_t places() const { return places_.size(); }

private:
    struct Place {
        const void* key = nullptr;  // null: a free place
        V value{};
    };
    static std::size_t home(const void* key, std::size_t mask) {
        const uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h >> 32) & mask;
    }
    void regrow(std::size_t places) {
        std::vector<Place> old(places);
        old.swap(places_);
        const std::size_t mask = places_.size() - 1;
        for (const Place& p : old) {
            if (!p.key) continue;
            std::size_t h = home(p.key, mask);
            while (places_[h].key) h = (h + 1) & mask;
            places_[h] = p;
        }
    }

    std::vector<Place> places_;
    std::size_t used_ = 0;
};
