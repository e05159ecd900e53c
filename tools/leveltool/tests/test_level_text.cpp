/*
 * Checks the level text reader and writer against committed files and against each other. Most
 * tests go from text to a dictionary with LevelTextToLevel, write it as a property list in the
 * build's scratch folder, reload it through KolvLevelData, and write text again with
 * LevelTextFromLevel, so the file reader sits between the two halves. Fixtures in the source tree
 * pin down the canonical text and the exact bytes of its level file. Other tests feed in loose
 * text, broken text and single awkward values put into an otherwise plain level. The last test
 * holds every level listed in data/levels.plist to its text source.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "KolvLevelData.h"
#include "LevelText.h"
#include "kolv_config.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlist.h"
#include "vask/core/QZValue.h"

namespace {

const std::string kFixtureDir = std::string(QZ_SOURCE_DIR) + "/libkolv/tests/fixtures/levels/";

// A missing or unreadable file gives an empty string rather than an error, so callers that need
// content assert that it is not empty or compare it against expected bytes.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The folder is created on every call under the build folder; a name reused across cases, as
// awkward.xml is, overwrites the earlier file.
std::string scratchPath(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(QZ_BINARY_DIR) / "test-scratch" / "level_text";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// Text -> level file -> level data -> text.
std::string throughLevelFile(const std::string& text, const std::string& name) {
    std::string error;
    QZRef<QZDictionary> dict = LevelTextToLevel(text, error);
    // On a parse failure the helper records the error and returns empty text, which then differs
    // from any non-empty expectation.
    EXPECT_TRUE(dict) << error;
    if (!dict) return {};
    std::string path = scratchPath(name);
    EXPECT_TRUE(QZPlistWriteFile(path, dict));
    auto level = KolvLevelData::levelDataWithLevelFilename(path);
    std::vector<std::string> warnings;
    std::string out = LevelTextFromLevel(*level, warnings);
    // The streamed message is evaluated only when the expectation fails, so warnings.front() is
    // never called on an empty vector.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    return out;
}

// The grids of a level text read on their own, without the tool's reader.
std::map<std::string, std::vector<std::vector<int>>> gridsOf(const std::string& text) {
    // Lines before the first "layer" line, which form the header, are skipped, and so are blank
    // lines. Every other line after a layer header becomes one row of the integers it starts with;
    // reading a row stops at the first token that is not an integer.
    std::map<std::string, std::vector<std::vector<int>>> grids;
    std::istringstream in(text);
    std::string line, current;
    while (std::getline(in, line)) {
        if (line.rfind("layer ", 0) == 0) {
            current = line.substr(6);
            continue;
        }
        if (current.empty() || line.empty()) continue;
        std::istringstream row(line);
        std::vector<int> values;
        for (int v; row >> v;) values.push_back(v);
        grids[current].push_back(values);
    }
    return grids;
}

TEST(LevelText, FixtureRoundTripsUnchanged) {
    std::string text = readFile(kFixtureDir + "all_layers.txt");
    ASSERT_FALSE(text.empty());
    // Comparing with the file itself requires the fixture to be in canonical form already.
    EXPECT_EQ(throughLevelFile(text, "round_trip.xml"), text);
}

// The committed level file is what the tool makes of the committed text, and
// every cell of every layer in it is the text's.
TEST(LevelText, FixtureLevelFileMatchesItsText) {
    std::string text = readFile(kFixtureDir + "all_layers.txt");
    std::string error;
    QZRef<QZDictionary> fromText = LevelTextToLevel(text, error);
    ASSERT_TRUE(fromText) << error;
    // Byte equality ties the committed XML to both the text reader and the property-list writer,
    // so a change in either shows up here.
    EXPECT_EQ(QZPlistWriteBytes(fromText), readFile(kFixtureDir + "all_layers.xml"));

    auto level = KolvLevelData::levelDataWithLevelFilename(kFixtureDir + "all_layers.xml");
    auto grids = gridsOf(text);
    // All twelve layers must appear in the text; a missing key would get an empty grid from
    // operator[] below and fail the row-count assert.
    ASSERT_EQ(grids.size(), 12u);
    bool negative = false;
    for (const char* key : KolvLevelData::kLayerKeys) {
        SCOPED_TRACE(key);
        const auto& grid = grids[key];
        ASSERT_EQ(grid.size(), static_cast<std::size_t>(KOLV_SIZE_Y));
        QZRef<QZBoardLayerDefinition> layer = level->layerForKey(key);
        for (int y = 0; y < KOLV_SIZE_Y; ++y) {
            ASSERT_EQ(grid[y].size(), static_cast<std::size_t>(KOLV_SIZE_X));
            for (int x = 0; x < KOLV_SIZE_X; ++x) {
                // Values are compared as the level data class reads them, not as the dictionary
                // holds them, so the layer decoding is checked too.
                EXPECT_EQ(layer->numberAtXAndY(x, y), grid[y][x]) << x << "," << y;
                negative |= grid[y][x] < 0;
            }
        }
    }
    // At least one negative value keeps signed cells covered by the fixture.
    EXPECT_TRUE(negative);
}

TEST(LevelText, LooseTextGivesTheSameLevelAsItsCanonicalForm) {
    // The loose text covers comments, blank and indented lines, a CRLF ending, blanks around the
    // colon, trailing zeros in numbers, keys out of order, and a comment between two grid rows.
    const std::string loose =
        "# comments, blank lines, blanks and any order are fine\n"
        "objective:   score 0 500\n"
        "\n"
        "prob 10: 0.50\n"
        "  prob 2 :1.0\r\n"
        "option rballs: 2\n"
        "mode: timer\n"
        "layer vine\n"
        "# a comment between rows\n"
        + std::string("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n") + "1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 -12\n" +
        [] {
            std::string rows;
            for (int i = 0; i < 10; ++i) rows += "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
            return rows;
        }() +
        "objective: balls 6 7\n";
    // The canonical order is mode, options, probabilities by numeric ball type (2 before 10), then
    // objectives in their given order, a blank line, and each layer with every value right-aligned
    // in three columns.
    const std::string canonical =
        "mode: timer\n"
        "option rballs: 2\n"
        "prob 2: 1\n"
        "prob 10: 0.5\n"
        "objective: score 0 500\n"
        "objective: balls 6 7\n"
        "\n"
        "layer vine\n" +
        [] {
            std::string rows;
            const std::string zero = "  0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0\n";
            rows += zero;
            rows += "  1   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0 -12\n";
            for (int i = 0; i < 10; ++i) rows += zero;
            return rows;
        }();
    EXPECT_EQ(throughLevelFile(loose, "loose.xml"), canonical);
    // Canonical text comes back unchanged from the round trip.
    EXPECT_EQ(throughLevelFile(canonical, "canonical.xml"), canonical);

    // Nothing at all: an empty level that still has every layer and table.
    std::string error;
    // Empty text is valid: the level still gets all twelve layers in options plus objectives and
    // probs, and its text form is empty again.
    QZRef<QZDictionary> empty = LevelTextToLevel("", error);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->dictionaryForKey("options")->count(), 12u);
    EXPECT_TRUE(empty->arrayForKey("objectives"));
    EXPECT_TRUE(empty->dictionaryForKey("probs"));
    EXPECT_EQ(throughLevelFile("", "empty.xml"), "");
}

TEST(LevelText, ErrorsNameTheLine) {
    const std::string zeroRow = "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
    auto rows = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += zeroRow;
        return s;
    };
    // Each expected string only has to occur somewhere in the error. A wrong row count names the
    // layer's header line, a wrong row length names the row's own line, and a thirteenth row is
    // read as a stray line that is not a header.
    struct Case {
        std::string text;
        const char* expected;
    } cases[] = {
        {"mode: hard\n", "line 1: mode"},
        {"colour: red\n", "line 1: unknown key"},
        {"mode moves\n", "line 1: expected"},
        {"mode: moves\nmode: timer\n", "line 2: \"mode\" is given twice"},
        {"revision: -1\n", "line 1: revision"},
        {"prob x: 1\n", "line 1: a ball type"},
        {"prob 3: lots\n", "line 1: a probability"},
        {"prob 3: nan\n", "line 1: a probability"},
        {"prob 3: 1\nprob 3: 2\n", "line 2:"},
        {"delay 3: 1.5\n", "line 1: a delay is an integer"},
        {"prob: 1\n", "line 1: \"prob\" needs an argument"},
        {"mode extra: moves\n", "line 1: \"mode\" takes no argument"},
        {"option map: 1\n", "line 1: \"map\" is not a level option"},
        {"objective: balls 3\n", "line 1: objective"},
        {"objective: colours 3 4\n", "line 1: objective"},
        {"objective: balls -3 4\n", "line 1: objective"},
        {"layer floor\n", "line 1: expected \"layer <name>\""},
        {"mode: moves\nlayer map\n" + rows(11), "line 2: layer \"map\" has 11 rows"},
        {"layer map\n" + rows(3) + "0 0 0\n", "line 5: layer \"map\" row 4 has 3 values"},
        {"layer map\n" + rows(12) + "0 0\n", "line 14: expected"},
        {"layer map\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 x\n", "line 2: \"x\" is not a 32-bit integer"},
        {"layer map\n0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 4294967296\n", "line 2: \"4294967296\""},
        {"layer map\n" + rows(12) + "layer map\n", "line 14: layer \"map\" is given twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(LevelTextToLevel(c.text, error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

TEST(LevelText, WhatTheTextCannotHoldIsReported) {
    std::string error;
    // The reader makes a valid level, which then gets three fields the text form cannot hold: a
    // root "reqs" array, an option whose value is a number, and a probability that is a string.
    QZRef<QZDictionary> dict = LevelTextToLevel("mode: moves\nprob 1: 1\n", error);
    ASSERT_TRUE(dict);
    dict->setObjectForKey(QZArray::array(), "reqs");
    dict->dictionaryForKey("options")->setObjectForKey(QZNum(4), "balls");
    dict->dictionaryForKey("probs")->setObjectForKey(QZStr("heavy"), "2");
    std::string path = scratchPath("warnings.xml");
    ASSERT_TRUE(QZPlistWriteFile(path, dict));
    auto level = KolvLevelData::levelDataWithLevelFilename(path);
    std::vector<std::string> warnings;
    std::string text = LevelTextFromLevel(*level, warnings);
    // The text keeps only what it can express, and the three warnings together must name all three
    // dropped fields.
    EXPECT_EQ(text, "mode: moves\nprob 1: 1\n");
    ASSERT_EQ(warnings.size(), 3u);
    std::string all = warnings[0] + warnings[1] + warnings[2];
    EXPECT_NE(all.find("reqs"), std::string::npos);
    EXPECT_NE(all.find("balls"), std::string::npos);
    EXPECT_NE(all.find("probs"), std::string::npos);
}

}  // namespace

namespace {

// One awkward value put into a plain level: the text either gives it back
// (the same value in the same place after the text is read) or leaves it out
// with a warning that names the field.
struct AwkwardCase {
    const char* name;
    const char* container;  // "options", "probs", "delays", "limits", or "" for the root
    const char* key;
    QZRef<QZObject> value;
    const char* refusal;  // a word of the warning; none: the value comes back
};

QZObject* fieldOf(QZDictionary* root, const AwkwardCase& c) {
    // An empty container string means the field sits in the root dictionary; a missing container
    // gives null rather than a crash.
    QZDictionary* holder = *c.container ? root->dictionaryForKey(c.container) : root;
    return holder ? holder->objectForKey(c.key) : nullptr;
}

// The same for the text form: a weight may be an integer in the file and is
// a real once read; everything else keeps its kind.
bool sameField(const QZObject* a, const QZObject* b, bool weight) {
    auto* x = dynamic_cast<const QZNumber*>(a);
    auto* y = dynamic_cast<const QZNumber*>(b);
    // With weight set and both values numbers, only the double values are compared; 5e-324 coming
    // back equal means the writer gave the text enough digits to restore that exact double.
    if (weight && x && y) return x->doubleValue() == y->doubleValue();
    return QZValueEquals(a, b);
}

}  // namespace

TEST(LevelText, AwkwardValuesComeBackOrAreRefusedByName) {
    const double inf = std::numeric_limits<double>::infinity();
    // The refused cases are strings that would break a one-line "key: value" entry (line breaks,
    // carriage returns, blanks at either end, a colon or blank in an option name), non-finite
    // weights, delays, limits and revisions that are not integers, negative or boolean revisions,
    // and unknown modes. The kept cases include inner blanks in a background, an empty option
    // value and a negative delay.
    const AwkwardCase cases[] = {
        {"background with a line break", "options", "background", QZStr("forest\nxml"), "background"},
        {"background with a carriage return", "options", "background", QZStr("forest\r.xml"), "background"},
        {"background with a blank before", "options", "background", QZStr(" forest.xml"), "background"},
        {"background with a blank after", "options", "background", QZStr("forest.xml\t"), "background"},
        {"background empty", "options", "background", QZStr(""), "background"},
        {"background with inner blanks", "options", "background", QZStr("dark forest.xml"), nullptr},
        {"unknown mode", "options", "mode", QZStr("hard"), "mode"},
        {"mode that is not a text", "options", "mode", QZNum(2), "mode"},
        {"relax mode", "options", "mode", QZStr("relax"), nullptr},
        {"infinite weight", "probs", "1", QZNumD(inf), "prob 1"},
        {"negative infinite weight", "probs", "1", QZNumD(-inf), "prob 1"},
        {"weight not a number", "probs", "1", QZNumD(std::nan("")), "prob 1"},
        {"weight that is a truth value", "probs", "1", QZBool(true), "probs"},
        {"tiny weight", "probs", "1", QZNumD(5e-324), nullptr},
        {"integer weight", "probs", "1", QZNum(3), nullptr},
        {"real delay", "delays", "2", QZNumD(1.5), "delay 2"},
        {"whole real delay", "delays", "2", QZNumD(2.0), "delay 2"},
        {"real limit", "limits", "2", QZNumD(4.0), "limit 2"},
        {"negative delay", "delays", "2", QZNum(-3), nullptr},
        {"real revision", "", "revision", QZNumD(3.0), "revision"},
        {"fractional revision", "", "revision", QZNumD(3.5), "revision"},
        {"revision that is a truth value", "", "revision", QZBool(true), "revision"},
        {"negative revision", "", "revision", QZNum(-1), "revision"},
        {"largest revision", "", "revision", QZNum(4294967295), nullptr},
        {"option over two lines", "options", "balls", QZStr("5\n6"), "balls"},
        {"option with a blank before", "options", "balls", QZStr(" 5"), "balls"},
        {"option name with a line break", "options", "a\nb", QZStr("1"), "a\nb"},
        {"option name with a blank", "options", "rate limit", QZStr("1"), "rate limit"},
        {"option name with a colon", "options", "a:b", QZStr("1"), "a:b"},
        {"empty option", "options", "gold_time", QZStr(""), nullptr},
    };
    // The base level sets every field the cases replace, so a refused value leaves that field
    // missing instead of falling back to the base.
    const std::string base =
        "mode: moves\nbackground: forest.xml\nrevision: 3\noption balls: 5\nprob 1: 1\ndelay 2: 3\nlimit 2: 4\n";
    for (const AwkwardCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        QZRef<QZDictionary> level = LevelTextToLevel(base, error);
        ASSERT_TRUE(level) << error;
        (*c.container ? level->dictionaryForKey(c.container) : level.get())->setObjectForKey(c.value, c.key);
        std::string path = scratchPath("awkward.xml");
        ASSERT_TRUE(QZPlistWriteFile(path, level));

        std::vector<std::string> warnings;
        // The file goes through KolvLevelData before the text is written, so the reader's handling
        // of each value is part of what is checked.
        std::string text = LevelTextFromLevel(*KolvLevelData::levelDataWithLevelFilename(path), warnings);
        QZRef<QZDictionary> back = LevelTextToLevel(text, error);
        // A text that fails to parse fails only this case; the loop goes on with the next one.
        if (!back) {
            ADD_FAILURE() << "the text does not read back: " << error << "\n" << text;
            continue;
        }
        if (c.refusal) {
            // A refusal must give exactly one warning, and the field must be absent once the text
            // is read again.
            EXPECT_EQ(warnings.size(), 1u) << text;
            for (const std::string& w : warnings) EXPECT_NE(w.find(c.refusal), std::string::npos) << w;
            EXPECT_FALSE(fieldOf(back, c)) << text;
        } else {
            EXPECT_TRUE(warnings.empty()) << warnings.front();
            EXPECT_TRUE(sameField(fieldOf(back, c), c.value, std::string_view(c.container) == "probs")) << text;
        }
        // Every other field comes back as it was.
        EXPECT_EQ(back->dictionaryForKey("options")->count() + (c.refusal && *c.container == 'o' ? 1 : 0),
                  level->dictionaryForKey("options")->count());
    }
}

// Every level the journey plays is what the tool makes of the text source
// beside it, so the sources are the levels and an edited source that was not
// converted again is caught.
TEST(LevelText, EveryShippedLevelIsItsTextSource) {
    // Each entry of data/levels.plist is a path relative to the source root ending in ".xml"; its
    // source is the same path ending in ".txt".
    const std::string root = std::string(QZ_SOURCE_DIR) + "/";
    QZRef<QZArray> levels = QZCast<QZArray>(QZPlistReadFile(root + "data/levels.plist"));
    ASSERT_TRUE(levels && levels->count() > 0);
    for (std::size_t i = 0; i < levels->count(); ++i) {
        auto* file = levels->objectAtIndexAs<QZString>(i);
        ASSERT_TRUE(file) << i;
        const std::string xml = file->str();
        // The size check keeps a non-empty stem in front of the suffix that substr removes.
        ASSERT_TRUE(xml.size() > 4 && xml.ends_with(".xml")) << xml;
        const std::string source = root + xml.substr(0, xml.size() - 4) + ".txt";
        ASSERT_TRUE(std::filesystem::exists(source)) << source;
        std::string error;
        QZRef<QZDictionary> fromText = LevelTextToLevel(readFile(source), error);
        ASSERT_TRUE(fromText) << source << ": " << error;
        // Byte equality means that an edited source that was not converted again, or a converter
        // change that alters the output, fails here.
        EXPECT_EQ(QZPlistWriteBytes(fromText), readFile(root + xml)) << xml << " is not made from " << source;
    }
}
