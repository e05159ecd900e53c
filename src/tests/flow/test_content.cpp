// The shipped journey: every file of it reads, every name in it resolves,
// and every text it shows exists in the three languages.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "../../../libkolv/tests/board/board_test_support.h"
#include "game/flow/GameFlowManager.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlatform.h"
#include "vask/core/QZPlist.h"
#include "vask/scene/QZSceneFile.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZResourceManager.h"
#include "wiki/TipsManager.h"

namespace {
const char* const kLanguages[] = {"en", "de", "fr"};
const char* const kSceneFiles[] = {"data/scenes/splash.sg.xml", "data/scenes/welcome.sg.xml",
                                   "data/scenes/logo.sg.xml", "data/scenes/loading.sg.xml",
                                   "data/scenes/main_menu.sg.xml", "data/scenes/main_menu/settings.xml"};
const char* const kPreloadLists[] = {"data/preload.plist", "data/preload_welcome.plist", "data/preload_game.plist",
                                     "data/preload_jigsaw.plist"};

QZRef<QZDictionary> stringTable(const std::string& lang) {
    return QZCast<QZDictionary>(QZPlistReadFile("ldata/" + lang + "/strings.plist"));
}

void eachNode(const QZNodeDesc& node, const std::function<void(const QZNodeDesc&)>& fn) {
    fn(node);
    for (const auto& child : node.children) eachNode(child, fn);
}

class ContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        cleanBoardEngine();
        QZResourceManager::sharedManager()->resetForTests();
        QZConfig::reset();
        GameFlowManager::sharedManager()->reload();
    }
    TempUserStorage users;
};
}  // namespace

TEST_F(ContentTest, EveryPartOpensSomething) {
    GameFlowManager* flow = GameFlowManager::sharedManager();
    ASSERT_FALSE(flow->episodes().empty());
    for (const auto& part : flow->parts()) {
        ASSERT_TRUE(part->isBoard() || part->isJigsaw()) << part->description();
        if (part->isJigsaw()) {
            EXPECT_TRUE(QZResourceManager::sharedManager()->fileExists(part->filename())) << part->filename();
            continue;
        }
        KolvLevelData* level = part->levelData();
        ASSERT_TRUE(level && level->data()) << part->description();
        EXPECT_GT(level->objectives()->count(), 0u) << part->filename();
    }
    QZRef<QZArray> levels = getPlatform()->arrayWithContentsOfFile("data/levels.plist");
    unsigned boardParts = 0;
    for (const auto& part : flow->parts()) boardParts += part->isBoard() ? 1 : 0;
    EXPECT_EQ(levels->count(), boardParts) << "every listed level is played";
}

TEST_F(ContentTest, EveryShippedLevelHasItsLimit) {
    QZLogCapture log;
    GameFlowManager::sharedManager()->reload();
    EXPECT_FALSE(log.contains("levelLimits")) << log.text();
    auto* limits = dynamic_cast<QZDictionary*>(QZConfig::valueForPath("levelLimits").get());
    ASSERT_TRUE(limits);
    for (const auto& part : GameFlowManager::sharedManager()->parts()) {
        if (!part->isBoard()) continue;
        const std::string& file = part->filename();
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
        if (id.rfind("episode", 0) == 0 || id.rfind("jigsaw", 0) == 0) found.insert(id);
    }
    EXPECT_EQ(found, expected);
    for (const char* id : {"finishgame", "allstars"})
        EXPECT_TRUE(QZAchievementManager::sharedManager()->achivementWithID(id)) << id;
}

TEST_F(ContentTest, EveryPartHasAWikiEntryInEveryLanguage) {
    for (const char* lang : kLanguages) {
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
    for (const char* file : kSceneFiles) {
        QZNodeFileDesc d = QZReadNodeFile(file);
        ASSERT_TRUE(d.ok) << file;
        eachNode(d.root, [&](const QZNodeDesc& n) {
            if (n.has("textKey")) keys.insert(n.text("textKey"));
        });
    }
    QZRef<QZDictionary> english = stringTable("en");
    ASSERT_TRUE(english);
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
        eachNode(d.root, [&](const QZNodeDesc& n) { names.insert(n.name); });
        for (const auto& s : d.root.states) states.insert(s.name);
        for (const auto& n : c.nodes) EXPECT_TRUE(names.count(n)) << c.file << ": " << n;
        for (const auto& s : c.states) EXPECT_TRUE(states.count(s)) << c.file << ": " << s;
    }
    // The splash hands over through its timer.
    QZNodeFileDesc splash = QZReadNodeFile("data/scenes/splash.sg.xml");
    bool handsOver = false;
    for (const auto& t : splash.timers) handsOver |= t.call == "startPreload";
    EXPECT_TRUE(handsOver);
}
