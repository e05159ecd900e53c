// The start field the tool draws when a level text asks for one ("start:
// <seed>"): every empty playing cell filled with a colour of the level, no
// line, a swap that makes one, the same file from the same text.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "KolvLevelData.h"
#include "LevelText.h"
#include "StartField.h"
#include "kolv_config.h"
#include "vask/core/QZBoardLayerDefinition.h"
#include "vask/core/QZPlist.h"
#include "vask/core/QZValue.h"

namespace {

std::string zeroRows(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
    return s;
}

// A 7 x 6 field at columns 5-11, rows 3-8, fed from row 2; `extra` adds
// header lines and layers.
std::string field(const std::string& header, const std::string& extra = "") {
    std::string map;
    for (int y = 0; y < KOLV_SIZE_Y; ++y)
        map += y >= 3 && y <= 8 ? "0 0 0 0 0 1 1 1 1 1 1 1 0 0 0 0 0\n" : "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
    return "mode: moves\n" + header + "\nlayer map\n" + map + "\nlayer emitters\n" + zeroRows(2) +
           "0 0 0 0 0 1 1 1 1 1 1 1 0 0 0 0 0\n" + zeroRows(9) + extra;
}

// A layer with one value at (x, y) and 0 elsewhere.
std::string oneCell(const char* name, int x, int y, int value) {
    std::string s = std::string("\nlayer ") + name + "\n";
    for (int row = 0; row < KOLV_SIZE_Y; ++row) {
        for (int col = 0; col < KOLV_SIZE_X; ++col) {
            if (col > 0) s += ' ';
            s += std::to_string(col == x && row == y ? value : 0);
        }
        s += '\n';
    }
    return s;
}

QZRef<QZBoardLayerDefinition> preplaced(const QZDictionary& level) {
    return QZBoardLayerDefinition::initWithBase64EncodedString(
        level.dictionaryForKey("options")->stringForKey("preplaced_balls")->str());
}

TEST(StartField, FillsEveryPlayingCellWithoutALineAndWithATurn) {
    const std::string text = field("prob 1: 1\nprob 2: 1\nprob 3: 1\nprob 4: 0\nprob 5: 1\ndelay 5: 3\nprob 52: 1\nstart: 7\n");
    std::string error;
    QZRef<QZDictionary> level = LevelTextToLevel(text, error);
    ASSERT_TRUE(level) << error;
    EXPECT_EQ(StartFieldFault(*level), "");
    auto balls = preplaced(*level);
    std::set<int> colours;
    for (int y = 0; y < KOLV_SIZE_Y; ++y)
        for (int x = 0; x < KOLV_SIZE_X; ++x) {
            const bool playing = x >= 5 && x <= 11 && y >= 3 && y <= 8;
            if (playing) colours.insert(balls->numberAtXAndY(x, y));
            else EXPECT_EQ(balls->numberAtXAndY(x, y), 0) << x << "," << y;
        }
    // Only the colours generated from the first move: no weight 0, no delayed
    // colour, no special ball.
    EXPECT_EQ(colours, (std::set<int>{1, 2, 3}));

    // A wide field in four colours: drawn cell by cell, no colour that would
    // close a line is taken (whole fields drawn at random nearly always hold one).
    std::string wide = "mode: moves\nprob 1: 1\nprob 2: 1\nprob 3: 1\nprob 4: 1\nstart: 1\n\nlayer map\n" + zeroRows(1);
    for (int y = 1; y < 10; ++y) wide += "0 0 1 1 1 1 1 1 1 1 1 1 1 1 1 0 0\n";
    wide += zeroRows(2);
    QZRef<QZDictionary> large = LevelTextToLevel(wide, error);
    ASSERT_TRUE(large) << error;
    EXPECT_EQ(StartFieldFault(*large), "");

    // Without the start line the field is left to the emitters.
    QZRef<QZDictionary> plain = LevelTextToLevel(field("prob 1: 1\nprob 2: 1\nprob 3: 1\n"), error);
    ASSERT_TRUE(plain) << error;
    EXPECT_NE(StartFieldFault(*plain), "");
}

TEST(StartField, TheSameTextGivesTheSameFileAndTheSeedChoosesTheField) {
    const std::string header = "prob 1: 1\nprob 2: 2\nprob 3: 1\nprob 4: 1\n";
    std::string error;
    QZRef<QZDictionary> a = LevelTextToLevel(field(header + "start: 11\n"), error);
    QZRef<QZDictionary> b = LevelTextToLevel(field(header + "start: 11\n"), error);
    QZRef<QZDictionary> c = LevelTextToLevel(field(header + "start: 12\n"), error);
    ASSERT_TRUE(a && b && c) << error;
    EXPECT_EQ(QZPlistWriteBytes(a), QZPlistWriteBytes(b));
    EXPECT_NE(QZPlistWriteBytes(a), QZPlistWriteBytes(c));
    EXPECT_EQ(StartFieldFault(*c), "");
}

// Crates stay empty, preplaced balls and their ice stay, and the drawn
// colours make no line with them; a wall between the only pair that could
// swap into a line leaves no turn.
TEST(StartField, KeepsWhatTheLevelPlacesAndCountsItsObstacles) {
    const std::string header = "prob 1: 1\nprob 2: 1\nprob 3: 1\nstart: 3\n";
    std::string layers = oneCell("crateTypes", 6, 4, 1) + oneCell("crateLevels", 6, 4, 1) +
                         oneCell("preplaced_balls", 8, 5, 2) + oneCell("freezes", 8, 5, 1);
    std::string error;
    QZRef<QZDictionary> level = LevelTextToLevel(field(header, layers), error);
    ASSERT_TRUE(level) << error;
    EXPECT_EQ(StartFieldFault(*level), "");
    auto balls = preplaced(*level);
    EXPECT_EQ(balls->numberAtXAndY(6, 4), 0) << "a crate holds no ball";
    EXPECT_EQ(balls->numberAtXAndY(8, 5), 2) << "the preplaced ball stays";

    // Two balls of colour 1 and a third beside them, a wall in between.
    auto grid = [&](int walls) {
        std::string map = "layer map\n" + zeroRows(5) + "0 0 0 0 0 1 1 1 1 0 0 0 0 0 0 0 0\n" + zeroRows(6);
        std::string pre = "layer preplaced_balls\n" + zeroRows(5) + "0 0 0 0 0 1 1 2 1 0 0 0 0 0 0 0 0\n" + zeroRows(6);
        std::string wall = oneCell("walls", 7, 5, walls);
        return "mode: moves\nprob 1: 1\nprob 2: 1\n\n" + map + "\n" + pre + (walls ? wall : "");
    };
    QZRef<QZDictionary> open = LevelTextToLevel(grid(0), error);
    ASSERT_TRUE(open) << error;
    EXPECT_EQ(StartFieldFault(*open), "") << "1 1 2 1: the last 1 swaps with the 2";
    QZRef<QZDictionary> walled = LevelTextToLevel(grid(2), error);
    ASSERT_TRUE(walled) << error;
    EXPECT_EQ(StartFieldFault(*walled), "no swap makes a line");
}

// A row of four cells in two colours: most fields without a line (1 2 1 2,
// 1 1 2 2, ...) offer no swap either; every seed still gives one that does.
TEST(StartField, EverySeedGivesATurnWhereFewFieldsHaveOne) {
    const std::string map = "layer map\n" + zeroRows(5) + "0 0 0 0 0 1 1 1 1 0 0 0 0 0 0 0 0\n" + zeroRows(6);
    for (int seed = 1; seed <= 40; ++seed) {
        std::string error;
        QZRef<QZDictionary> level =
            LevelTextToLevel("mode: moves\nprob 1: 1\nprob 2: 1\nstart: " + std::to_string(seed) + "\n\n" + map, error);
        ASSERT_TRUE(level) << error;
        EXPECT_EQ(StartFieldFault(*level), "") << "seed " << seed;
    }
}

TEST(StartField, ALevelThatCannotHaveOneIsRefusedByLine) {
    struct Case {
        std::string text;
        const char* expected;
    } cases[] = {
        {field("prob 1: 1\nstart: x\n"), "line 3: start is the seed"},
        {field("prob 1: 1\nstart: 1\nstart: 2\n"), "line 4: \"start\" is given twice"},
        {field("prob 52: 1\nprob 1: 0\nstart: 1\n"), "line 4: start field: the level generates no plain colour"},
        {field("prob 1: 1\nstart: 5\n"), "line 3: start field: no start field"},
        {field("prob 1: 1\nprob 2: 1\nstart: 5\n",
               "\nlayer preplaced_balls\n" + zeroRows(3) + "0 0 0 0 0 2 2 2 0 0 0 0 0 0 0 0 0\n" + zeroRows(8)),
         "line 4: start field: the preplaced balls already stand in a line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        std::string error;
        EXPECT_FALSE(LevelTextToLevel(c.text, error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

}  // namespace
