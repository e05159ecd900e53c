// The engine's table from object addresses to small values, held to a
// standard map over scripted and random runs of additions and removals.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "vask/core/QZPointerTable.h"

namespace {

// Keys are addresses in one array, so that many share a home place (the
// runs that removal must close up) and no key is null.
std::array<char, 4096> gKeys{};
// key(i) is the address of element i of gKeys, so i must lie in [0, 4096); the largest key number
// used here is 3999, from the 4000-key random run.
const void* key(int i) { return &gKeys[static_cast<std::size_t>(i)]; }

// One step of a run, applied in the same way to the table and to the model map.
struct Op {
    char what;  // '+' add (value = key number), '-' remove, 'c' clear keeping places
    int k;
};

// For '+', findOrAdd is given -1 as the value to make, and the number is then written through the
// returned reference. Adding key 1 twice yields -1 the first time and 1 the second.
void apply(QZPointerTable<int>& table, std::map<const void*, int>& model, const Op& op) {
    switch (op.what) {
        case '+': {
            const bool fresh = !model.count(key(op.k));
            int& v = table.findOrAdd(key(op.k), -1);
            EXPECT_EQ(v, fresh ? -1 : model[key(op.k)]) << "a new key gets the made value, an old one keeps its own";
            v = op.k;
            model[key(op.k)] = op.k;
            break;
        }
        // erase must report true only when the key was present, which is when the map removes
        // exactly one entry. Removing an absent key must give false.
        case '-': EXPECT_EQ(table.erase(key(op.k)), model.erase(key(op.k)) == 1); break;
        case 'c':
            table.clear();
            model.clear();
            break;
    }
}

// Absent keys below `keys` are looked up as well as present ones. A removal that strands a
// neighbour in its run, or leaves a removed key findable, fails here.
void expectSame(const QZPointerTable<int>& table, const std::map<const void*, int>& model, int keys,
                const std::string& where) {
    ASSERT_EQ(table.size(), model.size()) << where;
    // The table must stay at most half full: 300 keys need at least 600 places.
    EXPECT_LE(2 * table.size(), table.places()) << where << ": at most half full";
    for (int i = 0; i < keys; ++i) {
        const int* v = table.find(key(i));
        auto it = model.find(key(i));
        if (it == model.end()) {
            EXPECT_EQ(v, nullptr) << where << ": key " << i;
        } else {
            ASSERT_NE(v, nullptr) << where << ": key " << i;
            EXPECT_EQ(*v, it->second) << where << ": key " << i;
        }
    }
}

TEST(PointerTable, ScriptedRunsAgreeWithAMap) {
    struct Case {
        const char* name;
        std::vector<Op> ops;
    };
    std::vector<Op> growThenEmpty, alternate;
    // growThenEmpty adds 0..299, then removes the evens. The downward pass then removes all 300,
    // so its 150 even keys miss and erase must return false for them.
    for (int i = 0; i < 300; ++i) growThenEmpty.push_back({'+', i});
    for (int i = 0; i < 300; i += 2) growThenEmpty.push_back({'-', i});
    for (int i = 299; i >= 0; --i) growThenEmpty.push_back({'-', i});
    // In round i=5 this adds 5, re-adds 2 (overwriting its value with 2), then removes 1. Re-adds
    // often hit keys that are already present, and removals trail behind the adds.
    for (int i = 0; i < 200; ++i) {
        alternate.push_back({'+', i});
        alternate.push_back({'+', i / 2});
        alternate.push_back({'-', i / 3});
    }
    const std::vector<Case> cases = {
        {"nothing", {}},
        {"remove from empty", {{'-', 3}}},
        {"add twice keeps one", {{'+', 1}, {'+', 1}, {'-', 1}, {'-', 1}}},
        {"neighbours added and removed out of order", {{'+', 0}, {'+', 1}, {'+', 2}, {'+', 3}, {'-', 1}, {'-', 3}, {'+', 1}}},
        {"clear keeps nothing", {{'+', 5}, {'+', 6}, {'c', 0}, {'-', 5}, {'+', 6}}},
        {"grow past the first places, then empty", growThenEmpty},
        {"add and remove interleaved", alternate},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty table and model.
        QZPointerTable<int> table;
        std::map<const void*, int> model;
        for (std::size_t i = 0; i < c.ops.size(); ++i) {
            apply(table, model, c.ops[i]);
            // Checking 400 keys covers every key the cases use (0..299) plus keys that are never
            // added.
            expectSame(table, model, 400, std::string(c.name) + ", step " + std::to_string(i));
        }
        // Null is never added, so looking it up must find nothing, whatever the table holds.
        EXPECT_EQ(table.find(nullptr), nullptr) << c.name;
    }
}

// Long random runs over few keys: every removal closes up a run of places
// that other keys share.
TEST(PointerTable, RandomRunsAgreeWithAMap) {
    // The fixed seed makes every run repeat exactly.
    std::mt19937 rng(29);
    for (int keys : {8, 70, 700, 4000}) {
        QZPointerTable<int> table;
        std::map<const void*, int> model;
        for (int step = 0; step < 20000; ++step) {
            const int r = static_cast<int>(rng() % 100);
            // 55% adds, 44% removals and 1% clears, so each table grows toward its key count
            // between clears.
            const Op op{r < 55 ? '+' : (r < 99 ? '-' : 'c'), static_cast<int>(rng() % static_cast<unsigned>(keys))};
            apply(table, model, op);
            // The full comparison runs only every 97 steps, from step 0, to keep long runs cheap.
            if (step % 97 == 0) expectSame(table, model, keys, std::to_string(keys) + " keys, step " + std::to_string(step));
        }
        expectSame(table, model, keys, std::to_string(keys) + " keys, at the end");
    }
}

TEST(PointerTable, ClearWithPlacesSizesThePowerOfTwoAtOrAbove) {
    QZPointerTable<int> table;
    // A new table has no places until its first addition.
    EXPECT_EQ(table.places(), 0u);
    table.findOrAdd(key(1)) = 7;
    EXPECT_EQ(table.places(), QZPointerTable<int>::kMinPlaces);
    // clear(1000) drops every entry and sizes to 1024 places. placesFor, by contrast, gives 64 for
    // 16 and 128 for 17.
    table.clear(1000);
    EXPECT_EQ(table.places(), 1024u);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.find(key(1)), nullptr);
    EXPECT_EQ(QZPointerTable<int>::placesFor(0), 64u);
    EXPECT_EQ(QZPointerTable<int>::placesFor(16), 64u);
    EXPECT_EQ(QZPointerTable<int>::placesFor(17), 128u);
}

}  // namespace
