// The shipped journey: every file of it reads, every name in it resolves,
// and every text it shows exists in the three languages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "../../../libkolv/tests/board/board_test_support.h"
#include "KolvSceneNodes.h"
#include "KolvArtifact.h"
#include "KolvLevelData.h"
#include "kolv_config.h"
#include "game/GamePart.h"
#include "game/flow/GameFlowManager.h"
#include "vask/core/QZLog.h"
#include "vask/platform/QZAudio.h"
#include "vask/core/QZPlatform.h"
#include "vask/core/QZPlist.h"
#include "vask/scene/QZScene.h"
#include "vask/scene/QZSceneFile.h"
#include "vask/scene/QZEffect.h"
#include "vask/scene/QZSceneLoader.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZResourceManager.h"
#include "wiki/TipsManager.h"

namespace {
// English is special in two places: its table supplies keys for every language, and its wiki lives
// at a different path.
const char* const kLanguages[] = {"en", "de", "fr"};
// Developer tools whose texts are not translated.
const char* const kDeveloperFolders[] = {"data/scenes/editor"};
// Each list must read as a non-empty array, and each of its entries must be a file the resource
// manager finds.
const char* const kPreloadLists[] = {"data/preload.plist", "data/preload_welcome.plist", "data/preload_game.plist",
                                     "data/preload_jigsaw.plist"};

// Callers assert that the result is non-null, so a missing or non-dictionary table fails the test
// for that language.
QZRef<QZDictionary> stringTable(const std::string& lang) {
    return QZCast<QZDictionary>(QZPlistReadFile("ldata/" + lang + "/strings.plist"));
}

// Visits in pre-order: the node itself first, then each subtree in child order.
void eachNode(const QZNodeDesc& node, const std::function<void(const QZNodeDesc&)>& fn) {
    fn(node);
    for (const auto& child : node.children) eachNode(child, fn);
}

// Every scene-graph, node and effect file the game ships: the XML files of
// the "scenes", "partials" and "effects" folders under data/ and ldata/
// (sprite files are the engine's own check), relative to the repository.
std::vector<std::string> shippedNodeFiles() {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    const fs::path root(QZ_SOURCE_DIR);
    for (const char* top : {"data", "ldata"})
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const std::string path = fs::relative(entry.path(), root).generic_string();
            // Skips directories, non-XML files and sprite files.
            if (!entry.is_regular_file() || entry.path().extension() != ".xml" || path.ends_with(".sprite.xml"))
                continue;
            bool ours = false;
            // Any folder of the parent path counts, not only the nearest one. For example,
            // data/scenes/main_menu/item.xml is kept because "scenes" is one of its components.
            for (const fs::path& part : fs::path(path).parent_path())
                ours |= part == "scenes" || part == "partials" || part == "effects";
            if (ours) out.push_back(path);
        }
    // Sorted because recursive_directory_iterator's order is unspecified, which keeps failure
    // output in a stable order.
    std::sort(out.begin(), out.end());
    return out;
}

bool isDeveloperFile(const std::string& path) {
    // This is a plain prefix test with no separator required, so data/scenes/editor.sg.xml matches
    // as well as files under data/scenes/editor/.
    for (const char* folder : kDeveloperFolders)
        if (path.starts_with(folder)) return true;
    return false;
}

// Problems of the file with the game's classes linked: what the engine's
// reference check finds, and every class the file names (its scene class,
// its elements' classes, the classes of its click strings, timed calls and
// bindings) that is not registered.
std::vector<std::string> classProblems(const QZNodeFileDesc& d) {
    std::vector<std::string> out;
    for (const QZContentProblem& p : QZCheckNodeFileReferences(d)) out.push_back(QZFormat("%@:%i: %@", p.file, p.line, p.what));
    auto checkClass = [&](const std::string& name, int line, const char* what) {
        // An empty name names no class and is skipped.
        if (!name.empty() && !QZClassNamed(name)) out.push_back(QZFormat("%@:%i: %@ class %@ is not registered", d.path, line, what, name));
    };
    // "Class op:arg" names a class; "op:arg" is the scene's.
    auto checkCall = [&](const std::string& text, int line, const char* what) {
        const auto space = text.find(' ');
        // Only text that starts with a capital letter and contains a space names a class.
        // "GameScene restart:" checks "GameScene"; "restart:" and "foo bar" check nothing.
        if (space != std::string::npos && !text.empty() && std::isupper(static_cast<unsigned char>(text[0])))
            checkClass(text.substr(0, space), line, what);
    };
    // Scene files name their own class, defaulting to QZScene. Other kinds may name a scene in a
    // "scene" attribute, and when it is empty checkClass skips it.
    if (d.kind == "scene") checkClass(d.root.text("class", "QZScene"), d.root.line, "scene");
    else checkClass(d.root.text("scene"), d.root.line, "scene");
    eachNode(d.root, [&](const QZNodeDesc& n) {
        // The root is skipped because its class was already checked as the file's scene class.
        if (&n != &d.root) checkClass(n.className, n.line, "node");
        if (n.has("click")) checkCall(n.text("click"), n.line, "click string");
        for (const QZBindingDesc& b : n.bindings) checkCall(b.source, b.line, "binding");
    });
    for (const QZTimerDesc& t : d.timers) checkCall(t.call, t.line, "timer");
    return out;
}

// Files the code loads into a node of its own class rather than as their kind.
const std::pair<const char*, const char*> kLoadedInto[] = {
    {"data/effects/pw_remove_color_step.xml", "QZLightning"},  // the look of the prism's bolts
};

// Builds the file as the game does: a scene of its registered class, a
// node, or an effect started in a scene.
void loadLikeTheGame(const QZNodeFileDesc& d) {
    // A listed file is loaded into an instance of its class whatever its kind says, and nothing
    // else is tried for it.
    for (const auto& [file, className] : kLoadedInto)
        if (d.path == file) {
            const QZClass* cls = QZClassNamed(className);
            ASSERT_TRUE(cls) << className;
            QZRef<QZNode> into = QZCast<QZNode>(cls->create());
            ASSERT_TRUE(into) << className;
            into->loadFromFile(d.path);
            return;
        }
    // An effect is started at the origin of a new scene.
    if (d.kind == "effect") {
        QZScene::scene()->startEffectAt(d.path, CGPoint{0, 0});
        return;
    }
    QZRef<QZNode> into;
    if (d.kind == "scene") {
        const QZClass* cls = QZClassNamed(d.root.text("class", "QZScene"));
        // A class name that is not registered leaves `into` null, and the file falls back to a
        // plain node below. The missing class is reported separately by classProblems.
        into = cls ? QZCast<QZNode>(cls->create()) : nullptr;
    }
    if (!into) into = QZNode::node();
    into->loadFromFile(d.path);
}

class ContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        cleanBoardEngine();
        QZResourceManager::sharedManager()->resetForTests();
        QZConfig::reset();
        GameFlowManager::sharedManager()->reload();
    }
    // Each test gets its own TempUserStorage, which is destroyed with the fixture.
    TempUserStorage users;
};
}  // namespace

TEST_F(ContentTest, EveryPartOpensSomething) {
    GameFlowManager* flow = GameFlowManager::sharedManager();
    ASSERT_FALSE(flow->episodes().empty());
    for (const auto& part : flow->parts()) {
        // Every part must be one of the two kinds. A jigsaw only needs its file, while a board
        // level must load and have at least one objective.
        ASSERT_TRUE(part->isBoard() || part->isJigsaw()) << part->description();
        if (part->isJigsaw()) {
            EXPECT_TRUE(QZResourceManager::sharedManager()->fileExists(part->filename())) << part->filename();
            continue;
        }
        KolvLevelData* level = part->levelData();
        ASSERT_TRUE(level && level->data()) << part->description();
        EXPECT_GT(level->objectives()->count(), 0u) << part->filename();
    }
    for (const auto& episode : flow->episodes())
        EXPECT_TRUE(QZResourceManager::sharedManager()->fileExists(episode->musicTrack())) << episode->name();
    QZRef<QZArray> levels = getPlatform()->arrayWithContentsOfFile("data/levels.plist");
    unsigned boardParts = 0;
    for (const auto& part : flow->parts()) boardParts += part->isBoard() ? 1 : 0;
    // Compares the number of entries in levels.plist with the number of board parts in the
    // journey.
    EXPECT_EQ(levels->count(), boardParts) << "every listed level is played";
}

TEST_F(ContentTest, EveryShippedLevelHasItsLimit) {
    QZLogCapture log;
    // The reload happens inside the log capture, so any message it logs that mentions
    // "levelLimits" fails the test.
    GameFlowManager::sharedManager()->reload();
    EXPECT_FALSE(log.contains("levelLimits")) << log.text();
    auto* limits = dynamic_cast<QZDictionary*>(QZConfig::valueForPath("levelLimits").get());
    ASSERT_TRUE(limits);
    for (const auto& part : GameFlowManager::sharedManager()->parts()) {
        if (!part->isBoard()) continue;
        const std::string& file = part->filename();
        // Strips the 12-character "data/levels/" prefix and the 4-character ".xml" suffix, hence
        // 16 in total. For "data/levels/win.xml", 19 characters long, this gives substr(12, 3),
        // which is "win".
        const std::string name = file.substr(std::string("data/levels/").size(), file.size() - 16);
        EXPECT_GT(limits->int64ForKey(name), 0) << name;
    }
}

TEST_F(ContentTest, AchievementsNameExactlyTheShippedEpisodesAndJigsaws) {
    std::set<std::string> expected, found;
    for (const auto& e : GameFlowManager::sharedManager()->episodes())
        expected.insert(QZFormat("episode%icomplete", e->ID()));
    for (const auto& p : GameFlowManager::sharedManager()->parts())
        if (p->isJigsaw()) expected.insert(QZFormat("jigsaw%@complete", p->IDString()));
    QZRef<QZArray> all = QZAchievementManager::sharedManager()->achievements();
    for (const auto& item : all->items()) {
        const std::string& id = dynamic_cast<QZAchievement*>(item.get())->ID();
        // rfind with position 0 tests the prefix only. Other achievement IDs stay out of the
        // comparison and are checked by name below.
        if (id.rfind("episode", 0) == 0 || id.rfind("jigsaw", 0) == 0) found.insert(id);
    }
    EXPECT_EQ(found, expected);
    for (const char* id : {"finishgame", "allstars"})
        EXPECT_TRUE(QZAchievementManager::sharedManager()->achivementWithID(id)) << id;
}

TEST_F(ContentTest, EveryPartHasAWikiEntryInEveryLanguage) {
    for (const char* lang : kLanguages) {
        // English reads data/wiki.plist. German reads ldata/de/data/wiki.plist, and French follows
        // the same pattern.
        const std::string path = std::string(lang) == "en" ? "data/wiki.plist"
                                                           : std::string("ldata/") + lang + "/data/wiki.plist";
        QZRef<QZDictionary> wiki = getPlatform()->dictionaryWithContentsOfFile(path);
        ASSERT_TRUE(wiki) << path;
        for (const auto& part : GameFlowManager::sharedManager()->parts()) {
            const QZDictionary* entry = wiki->dictionaryForKey(part->IDString());
            ASSERT_TRUE(entry) << path << " " << part->IDString();
            EXPECT_FALSE(entry->textForKey("title").empty()) << path << " " << part->IDString();
            EXPECT_FALSE(entry->textForKey("text").empty()) << path << " " << part->IDString();
        }
    }
}

TEST_F(ContentTest, EveryShownTextExistsInTheThreeLanguages) {
    std::set<std::string> keys;
    QZRef<QZArray> tips = getPlatform()->arrayWithContentsOfFile(TipsManager::kTipsFile);
    ASSERT_TRUE(tips && tips->count() > 0);
    for (const auto& key : QZArrayTexts(tips, "tips")) keys.insert(key);
    for (const auto& e : GameFlowManager::sharedManager()->episodes()) keys.insert(e->name());
    keys.insert("app_title");
    QZRef<QZArray> achievements = QZAchievementManager::sharedManager()->achievements();
    for (const auto& item : achievements->items())
        if (const auto* a = dynamic_cast<const QZAchievement*>(item.get()))
            keys.insert({a->title(), a->descriptionText(), a->earnedDescription()});
    for (const std::string& file : shippedNodeFiles()) {
        QZNodeFileDesc d = QZReadNodeFile(file);
        ASSERT_TRUE(d.ok) << file;
        eachNode(d.root, [&](const QZNodeDesc& n) {
            if (n.has("textKey")) keys.insert(n.text("textKey"));
            // A fixed text the player reads comes from the string tables.
            const std::string plain = n.text("text");
            // Text with any letter counts as words the player reads, so a number-only text such as
            // "0.00" may stay fixed in the file.
            const bool words = std::any_of(plain.begin(), plain.end(), [](unsigned char c) { return std::isalpha(c); });
            if (words && !isDeveloperFile(file))
                ADD_FAILURE() << file << ":" << n.line << ": \"" << plain << "\" is not a string-table text (textKey)";
        });
    }
    QZRef<QZDictionary> english = stringTable("en");
    ASSERT_TRUE(english);
    // Every English key is also required to exist, non-empty, in the other two languages.
    for (const auto& [key, value] : english->entries()) keys.insert(key);
    for (const char* lang : kLanguages) {
        QZRef<QZDictionary> table = stringTable(lang);
        ASSERT_TRUE(table) << lang;
        for (const auto& key : keys) EXPECT_FALSE(table->textForKey(key).empty()) << lang << ": " << key;
    }
}

TEST_F(ContentTest, EveryPreloadEntryExists) {
    for (const char* list : kPreloadLists) {
        QZRef<QZArray> entries = getPlatform()->arrayWithContentsOfFile(list);
        // An empty or unreadable list fails here, before its entries are checked.
        ASSERT_TRUE(entries && entries->count() > 0) << list;
        for (const auto& entry : QZArrayTexts(entries, list))
            EXPECT_TRUE(QZResourceManager::sharedManager()->fileExists(entry)) << list << ": " << entry;
    }
}

TEST_F(ContentTest, TheScenesNameTheNodesTheCodeLooksFor) {
    struct Case {
        const char* file;
        std::vector<std::string> nodes;
        std::vector<std::string> states;
    };
    // main_menu.sg.xml appears in three cases, and each case is checked on its own.
    const Case cases[] = {
        {"data/scenes/welcome.sg.xml", {"first_username_input", "add_player"}, {"add_first_user"}},
        {"data/scenes/logo.sg.xml", {"tip"}, {}},
        {"data/scenes/loading.sg.xml", {"tip"}, {}},
        {"data/scenes/splash.sg.xml", {}, {}},
        {"data/scenes/main_menu.sg.xml",
         {"first_username_input", "episodesOnMap", "eb1", "eb1ia", "eb1d", "episode_active", "items_dragbox",
          "wikiPopupCnt", "firstWikiPopupCnt"},
         {"default", "add_first_user", "map", "tutorial", "final_message", "episode_locked", "episode_levels", "wiki",
          "firstWiki", "promo_popup", "rate_us"}},
        {"data/scenes/main_menu/settings.xml",
         {"settings_popup", "exit_popup", "promo_popup", "promoInner", "mac", "rate_us_popup"},
         {"none", "promo", "rate_us"}},
        {"data/scenes/main_menu.sg.xml",
         {"availableRewardsCount", "count", "achievements_dragbox", "daily_reward_popup", "reward1", "reward6", "daily_reward_claim", "taken1"},
         {"achievements", "daily_reward"}},
        {"data/scenes/main_menu.sg.xml",
         {"goldshop_button", "livesshop_button", "goldshop_popup", "livesshop_popup", "livesshop_buy_life"},
         {"goldshop", "livesshop"}},
        {"data/partials/shop/gold_packs.xml", {"pack1", "buy1", "pack6", "buy6", "iap_loading"}, {}},
        {"data/scenes/main_menu/popups/achievements/achievement.xml",
         {"cnt", "text", "text_notearned", "text_earned", "imageGrey", "imageProgress", "image", "achVariant",
          "not_earned", "earned", "complete", "reward", "claimButton", "retrieved"},
         {}},
        {"data/scenes/main_menu/item.xml",
         {"cnt", "number", "text", "btn", "imageCompleted", "image", "imageLocked", "timeStars", "selectionMarker",
          "wikiBtn"},
         {}},
    };
    for (const auto& c : cases) {
        QZNodeFileDesc d = QZReadNodeFile(c.file);
        ASSERT_TRUE(d.ok) << c.file;
        EXPECT_TRUE(d.problems.empty()) << c.file << ": " << (d.problems.empty() ? "" : d.problems.front());
        std::set<std::string> names, states;
        // Node names come from the whole tree, but states come only from the root. That is why the
        // `states` lists name root states only.
        eachNode(d.root, [&](const QZNodeDesc& n) { names.insert(n.name); });
        for (const auto& s : d.root.states) states.insert(s.name);
        for (const auto& n : c.nodes) EXPECT_TRUE(names.count(n)) << c.file << ": " << n;
        for (const auto& s : c.states) EXPECT_TRUE(states.count(s)) << c.file << ": " << s;
    }
    // The splash hands over through its timer.
    QZNodeFileDesc splash = QZReadNodeFile("data/scenes/splash.sg.xml");
    bool handsOver = false;
    // Passes when at least one of the splash file's timers calls startPreload.
    for (const auto& t : splash.timers) handsOver |= t.call == "startPreload";
    EXPECT_TRUE(handsOver);
}

TEST_F(ContentTest, EveryShippedSceneNodeAndEffectFileLoadsWithTheGamesClasses) {
    const std::vector<std::string> files = shippedNodeFiles();
    ASSERT_FALSE(files.empty());
    std::set<std::string> kinds;
    for (const std::string& file : files) {
        QZNodeFileDesc d = QZReadNodeFile(file);
        ASSERT_TRUE(d.ok) << file;
        kinds.insert(d.kind);
        for (const std::string& p : d.problems) ADD_FAILURE() << file << ": " << p;
        for (const std::string& p : classProblems(d)) ADD_FAILURE() << p;
        QZLogCapture log;
        std::vector<std::string> sounds;
        // Records each sound path the loading asks to play, so every path can be checked for
        // existence afterwards.
        QZSetEffectSoundPlayer([&](const std::string& path) { sounds.push_back(path); });
        loadLikeTheGame(d);
        // The player is cleared before the next file, so the lambda, which captures this
        // iteration's local vector, is never called after that vector is gone.
        QZSetEffectSoundPlayer(nullptr);
        for (const std::string& sound : sounds)
            EXPECT_TRUE(QZResourceManager::sharedManager()->fileExists(sound)) << file << " plays " << sound;
        // A fresh capture per file means a message is blamed on the file whose loading produced
        // it.
        for (const char* bad : {"cannot", "missing", "unknown", "not registered", "does not take"})
            EXPECT_FALSE(log.contains(bad)) << file << " logged while loading:\n" << log.text();
    }
    // Guards the walk itself: all three kinds must occur among the shipped files.
    EXPECT_EQ(kinds, (std::set<std::string>{"effect", "node", "scene"}));
}

namespace {

// Which scene files each part of the game's code looks names up in: the
// sources are given by the start of their path under src/.
struct LookupPlace {
    // Prefixes of paths under the repository, matched with starts_with, so "src/jigsaw/" covers
    // the whole folder.
    std::vector<const char*> sources;
    // The files whose names the matching sources may use. Node files loaded by their elements are
    // counted too, through collectNames.
    std::vector<const char*> files;
};
const LookupPlace kLookupPlaces[] = {
    {{"src/scenes/GameScene", "src/game/UserResourcesController+Store.cpp"},
     {"data/scenes/game.sg.xml", "data/scenes/game/pre_start/task.xml", "data/scenes/game/pre_start/task_artifact.xml"}},
    {{"src/scenes/JigsawScene", "src/jigsaw/"}, {"data/scenes/jigsaw.sg.xml"}},
    {{"src/scenes/MainMenuScene", "src/wiki/WikiManager"},
     {"data/scenes/main_menu.sg.xml", "data/scenes/main_menu/item.xml", "data/scenes/main_menu/settings.xml",
      "data/scenes/main_menu/popups/achievements/achievement.xml"}},
    {{"src/scenes/WelcomeScene"}, {"data/scenes/welcome.sg.xml"}},
    {{"src/scenes/EditorScene"}, {"data/scenes/editor.sg.xml", "data/scenes/editor/task.xml"}},
    {{"src/game/flow/GameFlowManager", "src/scenes/PartSceneSupport"}, {"data/scenes/loading.sg.xml", "data/scenes/logo.sg.xml"}},
};

// The game's sources (tests left out), relative to the repository.
std::vector<std::string> gameSources() {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    const fs::path root(QZ_SOURCE_DIR);
    for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
        const std::string path = fs::relative(entry.path(), root).generic_string();
        const std::string ext = entry.path().extension().string();
        // Only .cpp and .h files outside src/tests/ are kept.
        if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h") && !path.starts_with("src/tests/"))
            out.push_back(path);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The names a source file looks up: literal arguments of the look-up calls,
// and the named constants (k...Node, k...State, k...Holder) the calls take.
struct LookedUp {
    std::set<std::string> nodes, states;
};
LookedUp namesLookedUpIn(const std::string& source) {
    std::ifstream in(std::string(QZ_SOURCE_DIR) + "/" + source);
    std::stringstream text;
    text << in.rdbuf();
    const std::string code = text.str();
    LookedUp out;
    // Group 2 is the quoted name. getChildByName("x") matches through the optional "(". For
    // QZRequiredNodeNamed(scene, "x"), the first argument, which has no comma or parentheses, is
    // consumed by group 1. A name passed in a variable is not seen.
    static const std::regex nodeCall(R"re(\b(getChildByName|showNode|QZRequiredNodeNamed\([^,()]*,)\s*\(?\s*"([^"]+)")re");
    static const std::regex stateCall(R"re(\b(setState|setStateForTime|setStateAfter|stateNamed|actionWithState)\s*\(\s*"([^"]+)")re");
    // Matches, for example, kPlayNode = "play_button". Group 1 is the kind word: State constants
    // go to states, and Node or Holder constants go to nodes.
    static const std::regex constant(R"re(\bk\w*(Node|Holder|State)\w*\s*=\s*"([^"]+)")re");
    for (std::sregex_iterator it(code.begin(), code.end(), nodeCall), end; it != end; ++it) out.nodes.insert((*it)[2]);
    for (std::sregex_iterator it(code.begin(), code.end(), stateCall), end; it != end; ++it) out.states.insert((*it)[2]);
    for (std::sregex_iterator it(code.begin(), code.end(), constant), end; it != end; ++it)
        ((*it)[1] == "State" ? out.states : out.nodes).insert((*it)[2]);
    return out;
}

// Every node name and state name of the files (node files their elements
// load counted as part of them).
void collectNames(const std::string& file, LookedUp& into, std::set<std::string>& seen) {
    // A file already visited returns at once, which stops repeats and loops through files that
    // load each other.
    if (!seen.insert(file).second) return;
    QZNodeFileDesc d = QZReadNodeFile(file);
    EXPECT_TRUE(d.ok) << file;
    eachNode(d.root, [&](const QZNodeDesc& n) {
        into.nodes.insert(n.name);
        for (const auto& st : n.states) into.states.insert(st.name);
        const std::string loads = n.text("file");
        // Loaded node files are followed recursively, but sprite files are not.
        if (!loads.empty() && !loads.ends_with(".sprite.xml")) collectNames(loads, into, seen);
    });
}

}  // namespace

TEST_F(ContentTest, EveryNameTheCodeLooksUpIsInTheFileItLooksIn) {
    const std::vector<std::string> sources = gameSources();
    std::set<std::string> placed;
    for (const LookupPlace& place : kLookupPlaces) {
        std::size_t found = 0;
        LookedUp present;
        std::set<std::string> seen;
        std::string where;
        for (const char* file : place.files) {
            collectNames(file, present, seen);
            where += std::string(where.empty() ? "" : ", ") + file;
        }
        for (const std::string& source : sources) {
            // A source that matches none of the place's prefixes is skipped for this place.
            if (std::none_of(place.sources.begin(), place.sources.end(),
                             [&](const char* start) { return source.starts_with(start); }))
                continue;
            placed.insert(source);
            const LookedUp wanted = namesLookedUpIn(source);
            // The total across all of a place's sources. Zero means the patterns found no look-up
            // calls in any of them.
            found += wanted.nodes.size() + wanted.states.size();
            for (const std::string& n : wanted.nodes)
                EXPECT_TRUE(present.nodes.count(n)) << source << " looks up the node \"" << n << "\", not in " << where;
            for (const std::string& st : wanted.states)
                EXPECT_TRUE(present.states.count(st)) << source << " sets the state \"" << st << "\", not in " << where;
        }
        EXPECT_GT(found, 0u) << place.sources.front() << ": no look-up call was found (has its form changed?)";
    }
    // A source that looks names up belongs to a place above.
    for (const std::string& source : sources) {
        const LookedUp wanted = namesLookedUpIn(source);
        if (!placed.count(source) && !(wanted.nodes.empty() && wanted.states.empty()))
            ADD_FAILURE() << source << " looks names up; add the files it looks in to kLookupPlaces";
    }
    // The board library's names, in the game scene's file.
    for (const QZContentProblem& p : QZCheckRequiredNodes(QZReadNodeFile("data/scenes/game.sg.xml"), KolvRequiredSceneNodes()))
        ADD_FAILURE() << p.file << ": " << p.what;
}

// A level that hides an artifact holds one part marker per part of it, or a
// hidden picture; a level without one holds neither (a marker would place
// nothing, a hidden picture would show no picture).
TEST_F(ContentTest, ArtifactLevelsHoldTheirPartsOrTheirPicture) {
    for (const auto& part : GameFlowManager::sharedManager()->parts()) {
        if (!part->isBoard()) continue;
        SCOPED_TRACE(part->filename());
        KolvLevelData* level = part->levelData();
        ASSERT_TRUE(level);
        unsigned markers = 0, hidden = 0;
        // Scans the whole board. Cells holding 77 in the pballs data count as markers, and any
        // non-zero cell in the hidden data counts as hidden.
        for (int x = 0; x < KOLV_SIZE_X; ++x)
            for (int y = 0; y < KOLV_SIZE_Y; ++y) {
                markers += level->pballsData()->numberAtXAndY(x, y) == 77 ? 1 : 0;
                hidden += level->hiddenData()->numberAtXAndY(x, y) != 0 ? 1 : 0;
            }
        if (part->artifactID().empty()) {
            // A level with no artifact ID may have neither markers nor hidden cells.
            EXPECT_EQ(markers + hidden, 0u);
            continue;
        }
        QZRef<KolvArtifact> artifact = part->artifact();
        ASSERT_TRUE(artifact) << part->artifactID();
        // A hidden picture rules out markers and needs the artifact's large image. Without one,
        // there must be exactly one marker per artifact part.
        if (hidden > 0) {
            EXPECT_EQ(markers, 0u);
            EXPECT_TRUE(QZResourceManager::sharedManager()->fileExists("data/gfx/artifacts_large/" + artifact->ID() + ".png"));
        } else {
            EXPECT_EQ(markers, artifact->parts()->count());
        }
    }
}

// Every tutorial the table names opens on a board level of the journey.
TEST_F(ContentTest, TutorialsNameBoardParts) {
    QZRef<QZDictionary> table = getPlatform()->dictionaryWithContentsOfFile("data/tutorials.plist");
    ASSERT_TRUE(table);
    // Each key must be the ID of a part in the journey, and that part must be a board level.
    for (const std::string& key : table->allKeys()) {
        QZRef<GamePart> part = GameFlowManager::sharedManager()->getGamePart(key);
        ASSERT_TRUE(part) << key;
        EXPECT_TRUE(part->isBoard()) << key;
    }
}

namespace {
// The channel count and rate in an OGG Vorbis file's identification header
// ({0, 0} when it has none).
std::pair<int, long> vorbisFormat(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The whole file is read, and the first occurrence of the identification header's signature is
    // used.
    const std::string head((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = head.find(std::string("\x01vorbis", 7));
    // Bytes up to offset 15 from the signature must exist. If not, {0, 0} is returned, and the
    // format checks below then fail for that file.
    if (at == std::string::npos || head.size() < at + 16) return {0, 0};
    auto byte = [&](std::size_t i) { return static_cast<long>(static_cast<unsigned char>(head[at + i])); };
    // "\x01vorbis", version (4 bytes), channels (1), rate (4, little-endian).
    return {static_cast<int>(byte(11)), byte(12) | byte(13) << 8 | byte(14) << 16 | byte(15) << 24};
}
}  // namespace

// Music decodes straight into the sound device's buffer only when it is in
// the device's format; any other format is converted while it plays.
TEST_F(ContentTest, EverySoundIsInTheFormatTheSoundDeviceOpensIn) {
    namespace fs = std::filesystem;
    const fs::path root(QZ_SOURCE_DIR);
    int sounds = 0;
    for (const char* top : {"data", "ldata"})
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            // Every .ogg file under data/ and ldata/ is checked, including localized ones.
            if (!entry.is_regular_file() || entry.path().extension() != ".ogg") continue;
            ++sounds;
            const auto [channels, rate] = vorbisFormat(entry.path().string());
            EXPECT_EQ(channels, kQZAudioChannels) << entry.path();
            EXPECT_EQ(rate, kQZAudioRate) << entry.path();
        }
    // Fails when the walk found no .ogg file at all, so the per-file checks cannot pass vacuously.
    EXPECT_GT(sounds, 0);
}
