/*
 * Level files are read here: a property list whose options dictionary holds the mode and one
 * Base64 grid per layer key, and whose objectives array lists what the level asks for. A fresh
 * level has defaults and no data, while a read level fills each layer at KOLV_SIZE_X by
 * KOLV_SIZE_Y. Unreadable files, broken layers and layers of the wrong size fall back to an empty
 * level or to all-zero grids with a log line, not to a failure. Test files go to a scratch folder
 * per test under the build tree.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KolvLevelData.h"
#include "kolv_config.h"
#include "vask/core/QZBase64.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlist.h"
#include "vask/services/QZResourceManager.h"
#include "vask/core/QZValue.h"

namespace {

// A level made ahead of time that uses every layer; several tests read it by this absolute path.
const std::string kFixture = std::string(QZ_SOURCE_DIR) + "/libkolv/tests/fixtures/levels/all_layers.xml";

// A scratch folder of its own for each test.
std::string scratchDir() {
    // Wipes and recreates a folder named after the running test, so leftovers from earlier runs
    // never show; each call wipes it again, so writeLevel keeps only the latest file.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path dir =
        std::filesystem::path(QZ_BINARY_DIR) / "test-scratch" / "level_data" / info->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

std::string writeLevel(const std::string& name, const QZObject* root) {
    std::string path = scratchDir() + "/" + name;
    // EXPECT rather than ASSERT: a failed write is reported and the path still returned, so the
    // read that follows fails as an unreadable file.
    EXPECT_TRUE(QZPlistWriteFile(path, root));
    return path;
}

bool isAllZero17x12(const QZBoardLayerDefinition* layer) {
    // A null layer or any other size counts as not empty, so the check also proves the fallback
    // grid has the level's size.
    if (!layer || layer->width() != KOLV_SIZE_X || layer->height() != KOLV_SIZE_Y) return false;
    for (int y = 0; y < KOLV_SIZE_Y; ++y)
        for (int x = 0; x < KOLV_SIZE_X; ++x)
            if (layer->numberAtXAndY(x, y) != 0) return false;
    return true;
}

int nonZeroCells(const QZBoardLayerDefinition* layer) {
    int n = 0;
    for (int y = 0; y < layer->height(); ++y)
        for (int x = 0; x < layer->width(); ++x) n += layer->numberAtXAndY(x, y) != 0;
    return n;
}

// What a level that could not be read must look like: no data, relax mode, no objectives and every
// layer a zero grid.
void expectEmptyLevel(const KolvLevelData& level) {
    EXPECT_FALSE(level.data());
    EXPECT_EQ(level.mode(), "relax");
    EXPECT_EQ(level.objectives()->count(), 0u);
    for (const char* key : KolvLevelData::kLayerKeys) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(isAllZero17x12(level.layerForKey(key)));
    }
}

// Before a file is read the layers themselves are absent, unlike after a failed read, which leaves
// zero grids; limits default to 30 moves and 120 seconds.
TEST(LevelData, DefaultsBeforeAnyFile) {
    auto level = QZMake<KolvLevelData>();
    EXPECT_EQ(level->levelFilename(), "");
    EXPECT_FALSE(level->data());
    EXPECT_EQ(level->mode(), "relax");
    EXPECT_EQ(level->movesLimit(), 30u);
    EXPECT_FLOAT_EQ(level->timeLimit(), 120.0f);
    EXPECT_FALSE(level->mapData());
    EXPECT_FALSE(level->snowData());
    ASSERT_TRUE(level->objectives());
    EXPECT_EQ(level->objectives()->count(), 0u);
}

// The fixture is the text level all_layers.txt converted by leveltool; the
// tool's own test compares every cell with the text. Here: what the board
// reads from it.
TEST(LevelData, ReadsTheFixtureLevel) {
    // The mode comes from the file as moves, and cells hold values besides 0 and 1, such as -1 on
    // plates and 77 among preplaced balls.
    auto level = KolvLevelData::levelDataWithLevelFilename(kFixture);
    ASSERT_TRUE(level->data());
    EXPECT_EQ(level->levelFilename(), kFixture);
    EXPECT_EQ(level->mode(), "moves");

    struct Cell {
        const char* layer;
        int x, y, value;
    } cells[] = {
        {"map", 0, 0, 0},           {"map", 2, 0, 1},          {"map", 8, 5, 0},
        {"plates", 0, 0, -1},       {"plates", 8, 6, -1},      {"plates", 6, 8, 2},
        {"plates", 3, 7, 1},        {"plates", 2, 2, 0},       {"crateTypes", 3, 3, 1},
        {"crateTypes", 12, 3, 2},   {"crateLevels", 13, 3, 2}, {"preplaced_balls", 2, 5, 77},
        {"preplaced_balls", 2, 1, 5}, {"emitters", 2, 0, 1},   {"emitters", 1, 0, 0},
        {"locks", 5, 9, 2},         {"locks", 5, 4, 1},        {"freezes", 4, 2, 1},
        {"walls", 1, 1, 9},         {"walls", 3, 10, 12},      {"vine", 4, 11, 1},
        {"hidden", 12, 6, 1},       {"snow", 6, 3, 1},         {"snow", 16, 11, 0},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(std::string(c.layer) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(level->layerForKey(c.layer)->numberAtXAndY(c.x, c.y), c.value);
    }
    // Every layer is used, and the named getters give the layers by key.
    const std::vector<QZRef<QZBoardLayerDefinition>> getters = {
        level->mapData(),   level->platesData(), level->crateTypesData(), level->crateLevelsData(),
        level->pballsData(), level->emittersData(), level->locksData(),   level->freezesData(),
        level->wallsData(), level->vineData(),   level->hiddenData(),     level->snowData()};
    // The getters are listed in kLayerKeys order, so index i pairs each with its key; each must
    // return the same grid object, at full size, with some cell set.
    for (std::size_t i = 0; i < getters.size(); ++i) {
        SCOPED_TRACE(KolvLevelData::kLayerKeys[i]);
        EXPECT_EQ(getters[i].get(), level->layerForKey(KolvLevelData::kLayerKeys[i]).get());
        EXPECT_EQ(getters[i]->width(), KOLV_SIZE_X);
        EXPECT_EQ(getters[i]->height(), KOLV_SIZE_Y);
        EXPECT_GT(nonZeroCells(getters[i]), 0);
    }

    // Objectives keep file order, and the plates and score objectives carry ballType 0.
    ASSERT_EQ(level->objectives()->count(), 3u);
    struct Objective {
        const char* type;
        unsigned ballType, count;
    } expected[] = {{"balls", 3, 20}, {"plates", 0, 12}, {"score", 0, 5000}};
    for (std::size_t i = 0; i < 3; ++i) {
        auto* o = level->objectives()->objectAtIndexAs<KolvLevelObjective>(i);
        ASSERT_TRUE(o);
        EXPECT_EQ(o->type(), expected[i].type);
        EXPECT_EQ(o->ballType(), expected[i].ballType);
        EXPECT_EQ(o->count(), expected[i].count);
    }
}

// Dumping each read layer must give back the file's string exactly, and decoding that string the
// same cells, so the encoding round-trips both ways.
TEST(LevelData, ReencodingTheLayersGivesTheSameGrids) {
    auto level = KolvLevelData::levelDataWithLevelFilename(kFixture);
    const QZDictionary* options = level->data()->dictionaryForKey("options");
    ASSERT_TRUE(options);
    for (const char* key : KolvLevelData::kLayerKeys) {
        SCOPED_TRACE(key);
        QZRef<QZBoardLayerDefinition> layer = level->layerForKey(key);
        std::string text = layer->dumpAsBase64String();
        EXPECT_EQ(text, options->stringForKey(key)->str());
        auto again = QZBoardLayerDefinition::initWithBase64EncodedString(text);
        ASSERT_EQ(again->width(), KOLV_SIZE_X);
        ASSERT_EQ(again->height(), KOLV_SIZE_Y);
        for (int y = 0; y < KOLV_SIZE_Y; ++y)
            for (int x = 0; x < KOLV_SIZE_X; ++x)
                ASSERT_EQ(again->numberAtXAndY(x, y), layer->numberAtXAndY(x, y)) << x << "," << y;
    }
}

TEST(LevelData, StarsForAResult) {
    struct Case {
        const char* mode;  // nullptr: the level file has no mode
        float limit;
        float result;
        int stars;
    } cases[] = {
        {"timer", 120, 60.0f, 3},  {"timer", 120, 60.5f, 2}, {"timer", 120, 90.0f, 2},
        {"timer", 120, 90.1f, 1},  {"timer", 120, 0.0f, 3},  {"moves", 30, 0, 3},
        {"moves", 30, 15, 3},      {"moves", 30, 15.9f, 3},  {"moves", 30, 16, 2},
        {"moves", 30, 22, 2},      {"moves", 30, 23, 1},     {"moves", 25, 12, 3},
        {"moves", 25, 13, 2},      {"moves", 25, 18, 2},     {"moves", 25, 19, 1},
        {"moves", 30, 1e30f, 1},   {"relax", 30, 1000, 3},   {nullptr, 30, 1000, 3},
        {nullptr, 30, 0, 3},       {"other", 30, 1000, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode ? c.mode : "(absent)") + " limit " + std::to_string(c.limit) +
                     " result " + std::to_string(c.result));
        auto options = QZDictionary::dictionary();
        if (c.mode) options->setString("mode", c.mode);
        auto root = QZDictionary::dictionary();
        root->setObjectForKey(options, "options");
        auto level = KolvLevelData::levelDataWithLevelFilename(writeLevel("stars.xml", root));
        // The limit is set after reading and the mode comes from the file. Timer with 120: 60
        // still earns 3, 60.5 earns 2, 90 earns 2, 90.1 earns 1. Moves with 30: 15 and 15.9 earn
        // 3, 16 and 22 earn 2, 23 earns 1, and so does 1e30. Relax, a missing mode or an unknown
        // one give 3 whatever the result.
        level->setTimeLimit(c.limit);
        level->setMovesLimit(static_cast<unsigned>(c.limit));
        EXPECT_EQ(level->starsWithResult(c.result), c.stars);
    }
}

TEST(LevelData, ObjectiveLookupAppendsWhatIsMissing) {
    auto level = KolvLevelData::levelDataWithLevelFilename(kFixture);
    QZRef<QZArray> list = level->objectives();

    // Existing objectives are found in place, ball type 3 at 0, plates at 1 and score at 2, and
    // nothing is added.
    QZRef<KolvLevelObjective> balls = level->objectiveForBallType(3);
    EXPECT_EQ(balls.get(), list->objectAtIndex(0));
    EXPECT_EQ(level->objectiveForPlates().get(), list->objectAtIndex(1));
    EXPECT_EQ(level->objectiveForScore().get(), list->objectAtIndex(2));
    EXPECT_EQ(list->count(), 3u);

    // A ball type with no objective gets a new zero-count one appended at the end, and asking
    // again returns that same object.
    QZRef<KolvLevelObjective> red = level->objectiveForBallType(4);
    ASSERT_EQ(list->count(), 4u);
    EXPECT_EQ(red.get(), list->objectAtIndex(3));
    EXPECT_EQ(red->type(), "balls");
    EXPECT_EQ(red->ballType(), 4u);
    EXPECT_EQ(red->count(), 0u);
    EXPECT_EQ(level->objectiveForBallType(4).get(), red.get());

    // A level without a file starts with no objectives, so the lookups append, each kind only
    // once.
    auto empty = QZMake<KolvLevelData>();
    QZRef<KolvLevelObjective> plates = empty->objectiveForPlates();
    ASSERT_EQ(empty->objectives()->count(), 1u);
    EXPECT_EQ(plates->type(), "plates");
    EXPECT_EQ(plates->count(), 0u);
    EXPECT_EQ(empty->objectiveForPlates().get(), plates.get());
    EXPECT_EQ(empty->objectives()->count(), 1u);
    QZRef<KolvLevelObjective> score = empty->objectiveForScore();
    EXPECT_EQ(score->type(), "score");
    EXPECT_EQ(empty->objectives()->count(), 2u);
}

TEST(LevelData, LimitsAndModeStayOutOfTheFileData) {
    auto level = KolvLevelData::levelDataWithLevelFilename(kFixture);
    // The deep copy is taken before the setters, so the comparison proves they leave the file data
    // untouched.
    QZRef<QZObject> before = QZValueDeepCopy(level->data());
    level->setTimeLimit(45.0f);
    level->setMovesLimit(12);
    level->setMode("timer");
    EXPECT_FLOAT_EQ(level->timeLimit(), 45.0f);
    EXPECT_EQ(level->movesLimit(), 12u);
    EXPECT_EQ(level->mode(), "timer");
    EXPECT_TRUE(QZValueEquals(before, level->data()));
}

TEST(LevelData, OnlyAMapGivesZeroLayersForTheRest) {
    auto map = QZBoardLayerDefinition::initWithWidthHeight(KOLV_SIZE_X, KOLV_SIZE_Y);
    // Every map cell is set to 1 so the map alone has content; the options carry no mode and there
    // are no objectives.
    map->fillWithNumber(1);
    auto options = QZDictionary::dictionary();
    options->setString("map", map->dumpAsBase64String());
    auto root = QZDictionary::dictionary();
    root->setObjectForKey(options, "options");
    auto level = KolvLevelData::levelDataWithLevelFilename(writeLevel("map_only.xml", root));
    EXPECT_EQ(level->mode(), "relax");
    EXPECT_EQ(nonZeroCells(level->mapData()), KOLV_SIZE_X * KOLV_SIZE_Y);
    // kLayerKeys starts with map, so the indexes from 1 on cover every other layer.
    for (std::size_t i = 1; i < KolvLevelData::kLayerKeys.size(); ++i) {
        SCOPED_TRACE(KolvLevelData::kLayerKeys[i]);
        EXPECT_TRUE(isAllZero17x12(level->layerForKey(KolvLevelData::kLayerKeys[i])));
    }
    EXPECT_EQ(level->objectives()->count(), 0u);
    // With no mode the level is relax, so even a huge result earns 3 stars.
    EXPECT_EQ(level->starsWithResult(1e6f), 3);
}

// Hand-built layer bytes: the characters Q, Z and L, a 1, then width and height as two
// little-endian bytes each, then values entries of four bytes that each start with 7; this lets a
// header claim a size its body does not match.
std::string layerBytes(int width, int height, int values) {
    std::vector<uint8_t> b = {'Q', 'Z', 'L', 1, uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                              uint8_t(height >> 8)};
    for (int i = 0; i < values; ++i) {
        uint8_t v[4] = {7, 0, 0, 0};
        b.insert(b.end(), v, v + 4);
    }
    return QZBase64Encode(b);
}

// Broken layers read as all-0 layers of the level's size, with a log line,
// whatever the layer string holds.
TEST(LevelData, BrokenLayerStringsReadAsZeroLayers) {
    // A full-size layer for the truncation cases, plus valid layers of other sizes that must be
    // refused all the same.
    auto full = QZBoardLayerDefinition::initWithWidthHeight(KOLV_SIZE_X, KOLV_SIZE_Y);
    full->fillWithNumber(5);
    std::string good = full->dumpAsBase64String();
    auto big = QZBoardLayerDefinition::initWithWidthHeight(20, 20);
    big->fillWithNumber(3);
    auto small = QZBoardLayerDefinition::initWithWidthHeight(3, 2);
    small->fillWithNumber(-4);

    struct Case {
        const char* name;
        QZRef<QZObject> value;
    } cases[] = {
        {"bad Base64", QZStr("@@not*base64@@")},
        {"truncated", QZStr(good.substr(0, good.size() / 2))},
        {"truncated to a valid Base64 length", QZStr(good.substr(0, 40))},
        {"20 x 20 body under a 17 x 12 header", QZStr(layerBytes(17, 12, 400))},
        {"body shorter than its header", QZStr(layerBytes(17, 12, 10))},
        {"absurd size", QZStr(layerBytes(65535, 65535, 4))},
        {"a valid 20 x 20 layer", QZStr(big->dumpAsBase64String())},
        {"a valid 3 x 2 layer", QZStr(small->dumpAsBase64String())},
        {"header only", QZStr(layerBytes(17, 12, 0))},
        {"blanks", QZStr("   ")},
        {"a number", QZNum(5)},
        {"a dictionary", QZDictionary::dictionary()},
    };
    // Each case puts the same value under every layer key of one file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZLogCapture log;
        auto options = QZDictionary::dictionary();
        for (const char* key : KolvLevelData::kLayerKeys) options->setObjectForKey(c.value, key);
        auto root = QZDictionary::dictionary();
        root->setObjectForKey(options, "options");
        auto level = KolvLevelData::levelDataWithLevelFilename(writeLevel("broken.xml", root));
        // The file itself reads, so data is present even though no layer is used.
        ASSERT_TRUE(level->data());
        for (const char* key : KolvLevelData::kLayerKeys) {
            SCOPED_TRACE(key);
            EXPECT_TRUE(isAllZero17x12(level->layerForKey(key)));
        }
        // A blank string needs no log line; every other case must log a line containing "layer".
        if (std::string(c.name) != "blanks") {
            EXPECT_TRUE(log.contains("layer")) << log.text();
        }
    }
}

TEST(LevelData, UnreadableFilesGiveAnEmptyLevel) {
    // Each case either writes the given bytes or, with nullptr, leaves no file at all.
    std::string dir = scratchDir();
    struct Case {
        const char* name;
        const char* bytes;  // nullptr: no file at all
    } cases[] = {
        {"missing.xml", nullptr},
        {"garbage.xml", "this is not a property list"},
        {"truncated.xml", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>options</key><dict>"},
        {"array.xml", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>"},
        {"empty.xml", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/" + c.name;
        if (c.bytes) {
            // Written with fopen rather than the plist writer so the file can hold text that is
            // not a valid property list.
            FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_TRUE(f);
            std::fputs(c.bytes, f);
            std::fclose(f);
        }
        QZLogCapture log;
        auto level = KolvLevelData::levelDataWithLevelFilename(path);
        // The given name is kept even though nothing was read, and the empty level, being relax,
        // rates any result 3 stars.
        EXPECT_EQ(level->levelFilename(), path);
        expectEmptyLevel(*level);
        EXPECT_TRUE(log.contains("cannot read the level file")) << log.text();
        EXPECT_EQ(level->starsWithResult(500), 3);
    }
    // A folder where the file should be.
    std::filesystem::create_directories(dir + "/folder.xml");
    // A folder at the path must fail the same way as a bad file.
    QZLogCapture log;
    expectEmptyLevel(*KolvLevelData::levelDataWithLevelFilename(dir + "/folder.xml"));
    EXPECT_TRUE(log.contains("cannot read the level file"));
}

TEST(LevelData, OddEntriesAreSkipped) {
    // "options" that is not a dictionary, a mode that is not a text,
    // objectives with entries that are not dictionaries.
    auto objectives = QZArray::array();
    // A plain text entry among the objectives is skipped with a log line, while the score
    // dictionary after it is kept.
    objectives->addObject(QZStr("balls"));
    auto score = QZDictionary::dictionary();
    score->setString("type", "score");
    score->setInt("count", 100);
    objectives->addObject(score);

    auto root = QZDictionary::dictionary();
    // options as text is not a dictionary, so the mode and every layer fall back.
    root->setObjectForKey(QZStr("options"), "options");
    root->setObjectForKey(objectives, "objectives");
    QZLogCapture log;
    auto level = KolvLevelData::levelDataWithLevelFilename(writeLevel("odd.xml", root));
    EXPECT_EQ(level->mode(), "relax");
    EXPECT_TRUE(isAllZero17x12(level->mapData()));
    ASSERT_EQ(level->objectives()->count(), 1u);
    EXPECT_EQ(level->objectives()->objectAtIndexAs<KolvLevelObjective>(0)->count(), 100u);
    EXPECT_TRUE(log.contains("not a dictionary"));

    auto options = QZDictionary::dictionary();
    // A number for mode is refused with a line naming "mode", and objectives as text read as none
    // with a "not an array" line.
    options->setObjectForKey(QZNum(3), "mode");
    root->setObjectForKey(options, "options");
    root->setObjectForKey(QZStr("none"), "objectives");
    log.clear();
    level = KolvLevelData::levelDataWithLevelFilename(writeLevel("odd2.xml", root));
    EXPECT_EQ(level->mode(), "relax");
    EXPECT_EQ(level->objectives()->count(), 0u);
    EXPECT_TRUE(log.contains("\"mode\""));
    EXPECT_TRUE(log.contains("not an array"));
}

TEST(LevelData, FindsTheFileAlongTheDataPaths) {
    std::string dir = scratchDir();
    std::filesystem::create_directories(dir + "/data/levels");
    std::filesystem::copy_file(kFixture, dir + "/data/levels/found.xml");
    auto* rm = QZResourceManager::sharedManager();
    std::vector<std::string> old = rm->dataPaths();
    // Only the scratch folder is searched, so the relative name can resolve to nothing else.
    rm->setDataPaths(std::vector<std::string>{dir + "/"});
    auto level = KolvLevelData::levelDataWithLevelFilename("data/levels/found.xml");
    // The paths are restored before any check, since a failing ASSERT would return early and leave
    // them changed for later tests.
    rm->setDataPaths(old);
    // levelFilename keeps the relative name as given, not the path it was found at.
    EXPECT_EQ(level->levelFilename(), "data/levels/found.xml");
    ASSERT_TRUE(level->data());
    EXPECT_EQ(level->mode(), "moves");
}

}  // namespace
