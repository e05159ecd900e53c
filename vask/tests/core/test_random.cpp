// The engine generator and the scriptable process standard generator.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <vector>

#include "vask/core/QZRandom.h"
#include "vask/core/QZValue.h"

namespace {
std::vector<int> draws(int n, int a, int b) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(QZRandI(a, b));
    return out;
}

QZRef<QZArray> numbers(int n) {
    auto a = QZArray::array();
    for (int i = 0; i < n; ++i) a->addObject(QZNum(i));
    return a;
}

std::vector<int64_t> contents(QZArray* a) {
    std::vector<int64_t> out;
    for (const auto& o : a->items()) out.push_back(dynamic_cast<QZNumber*>(o.get())->int64Value());
    return out;
}
}  // namespace

// The generator's numbers are part of saved games (a jigsaw deal is stored as
// a state): a change of algorithm must not go unnoticed.
TEST(EngineRandom, GoldenValuesForFixedStates) {
    QZSrand(1234567u);
    std::vector<uint32_t> raw;
    for (int i = 0; i < 5; ++i) raw.push_back(static_cast<uint32_t>(QZRandI(INT_MIN, INT_MAX)) ^ 0x80000000u);
    EXPECT_EQ(raw, (std::vector<uint32_t>{2609054897u, 822258138u, 1879104571u, 1448600872u, 541308696u}));
    EXPECT_EQ(QZSeed(), 569129040u);

    QZSrand(0);
    EXPECT_EQ(draws(8, 0, 99), (std::vector<int>{38, 47, 56, 44, 16, 85, 75, 82}));

    QZSrand(42);
    EXPECT_FLOAT_EQ(QZRandF(0.0f, 1.0f), 0.601103723f);
    EXPECT_FLOAT_EQ(QZRandF(0.0f, 1.0f), 0.448290557f);
}

TEST(EngineRandom, BoundsAreBothIncluded) {
    QZSrand(99);
    std::set<int> seen;
    for (int v : draws(2000, 1, 6)) {
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 6);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 6u);
    // Swapped bounds, a single value, negative ranges and the widest range.
    for (int v : draws(500, 5, -5)) {
        ASSERT_GE(v, -5);
        ASSERT_LE(v, 5);
    }
    EXPECT_EQ(QZRandI(3, 3), 3);
    EXPECT_EQ(QZRandI(INT_MAX, INT_MAX), INT_MAX);
    for (int v : draws(100, -3, -1)) {
        ASSERT_GE(v, -3);
        ASSERT_LE(v, -1);
    }
    draws(100, INT_MIN, INT_MAX);

    for (int i = 0; i < 2000; ++i) {
        float f = QZRandF(15.0f, 25.0f);
        ASSERT_GE(f, 15.0f);
        ASSERT_LT(f, 25.0f);
    }
    EXPECT_EQ(QZRandF(2.0f, 2.0f), 2.0f);
    float down = QZRandF(1.0f, -1.0f);
    EXPECT_LE(down, 1.0f);
    EXPECT_GT(down, -1.0f);
}

TEST(EngineRandom, SavedStateReplaysDrawsAndShuffles) {
    QZSrand(7);
    QZRandI(0, 10);
    const uint32_t saved = QZSeed();
    const auto first = draws(20, 0, 1000);
    auto a = numbers(24);
    ShuffleArray(a);

    QZSrand(saved);
    EXPECT_EQ(draws(20, 0, 1000), first);
    auto b = numbers(24);
    ShuffleArray(b);
    EXPECT_EQ(contents(a), contents(b));

    // A shuffle is a permutation and, for 24 items, not the identity.
    auto sorted = contents(a);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, contents(numbers(24)));
    EXPECT_NE(contents(a), contents(numbers(24)));

    // Jigsaw part 7 deals with the fixed state 1234567.
    QZSrand(1234567u);
    auto c = numbers(24);
    ShuffleArray(c);
    QZSrand(1234567u);
    auto d = numbers(24);
    ShuffleArray(d);
    EXPECT_EQ(contents(c), contents(d));
}

TEST(EngineRandom, ShuffleOfNothingOrOneItem) {
    ShuffleArray(nullptr);
    auto one = numbers(1);
    const uint32_t before = QZSeed();
    ShuffleArray(one);
    EXPECT_EQ(contents(one), (std::vector<int64_t>{0}));
    EXPECT_EQ(QZSeed(), before) << "nothing to shuffle draws nothing";
}

TEST(StandardRandom, TestsCanScriptTheSource) {
    std::vector<int> script{4, 0, 17};
    std::size_t next = 0;
    auto old = QZSetStdRandSource([&] { return script[next++ % script.size()]; });
    EXPECT_FALSE(old);
    EXPECT_EQ(QZStdRand(), 4);
    EXPECT_EQ(QZStdRand(), 0);
    EXPECT_EQ(QZStdRand(), 17);
    QZSetStdRandSource(nullptr);

    // Back on rand(): same seed, same numbers, in range.
    std::srand(5);
    const int r1 = QZStdRand();
    std::srand(5);
    EXPECT_EQ(std::rand(), r1);
    EXPECT_GE(r1, 0);
    EXPECT_LE(r1, RAND_MAX);
}
