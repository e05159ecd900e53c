// A new player's first episode in a real window (an Xvfb of the test's own
// when there is no display), with the shipped content, every input going
// through SDL's event queue: the player is typed in on the welcome form, the
// first two levels are played with swaps of the board's own turns (through
// their board tutorials), the other board levels are won with the developer
// key (the third is lost once with the developer key and restarted first),
// the jigsaw is solved by dragging every piece from the palette to its cell,
// each next level is opened from the episode's level list, and after the
// last level the map offers the second episode. The pre-start popup of a
// level with a wiki entry shows the entry's title in the window's picture.
// Screenshots of every scene shown, of the first three levels as they open
// (score 0, nothing moved), of every pre-start and tutorial popup, of the
// lose popup and of each win are kept as build/artifacts/playthrough_*.png.
//
// Robust beside other tests: every wait is a bounded wait for a condition,
// players and the analytics log live in a temporary folder of this process,
// which is also its XDG_DATA_HOME.
#include <gtest/gtest.h>

#include <SDL2/SDL_keycode.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "../../../libkolv/tests/board/board_test_support.h"
#include "../../../vask/tests/support/qz_test_window.h"
#include "KolvBoard.h"
#include "KolvCell.h"
#include "KolvTaskManager.h"
#include "game/GameEpisode.h"
#include "game/GamePart.h"
#include "game/UserProgressController.h"
#include "game/flow/GameFlowManager.h"
#include "jigsaw/JigsawBoard.h"
#include "kolv_config.h"
#include "scenes/GameScene.h"
#include "scenes/JigsawScene.h"
#include "scenes/MainMenuScene.h"
#include "scenes/SplashScene.h"
#include "scenes/WelcomeScene.h"
#include "vask/core/QZFormat.h"
#include "vask/platform/QZFont.h"
#include "vask/platform/QZSoftwareRenderer.h"
#include "vask/scene/QZWidgets.h"
#include "vask/scene/QZAction.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZUserManager.h"
#include "vask/services/QZUsersController.h"
#include "wiki/TipsManager.h"
#include "wiki/WikiManager.h"

namespace {

// The first node of that name under the root that the player can press: it
// and every node above it visible and enabled.
QZNode* pressable(QZNode* root, const std::string& name) {
    if (!root || !root->visible() || !root->enabled()) return nullptr;
    if (root->name() == name) return root;
    for (const auto& child : root->children())
        if (QZNode* found = pressable(child.get(), name)) return found;
    return nullptr;
}

// The board parts whose board tutorials are played with swaps.
constexpr unsigned kSwappedParts = 2;
// The board parts whose opening frame is kept as playthrough_open_<part>.png.
constexpr unsigned kOpeningShots = 3;
// The part on which the hammer's help is asked for; every tutorial popup is
// kept as playthrough_popup_<state>_<part>.png before it is closed.
constexpr unsigned kHelpPart = 3;
// The part lost once with the developer key (then restarted and won).
constexpr unsigned kLostPart = 2;
// Frames are stepped by 1/30 s: waits for popups and effects take half as
// many frames as at 1/60 s.
constexpr float kStep = 1.0f / 30.0f;

class PlaythroughTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_DATA_HOME", home.str().c_str(), 1);
        cleanBoardEngine();
        QZResourceManager::sharedManager()->resetForTests();
        QZResourceManager::sharedManager()->setDataPaths(
            std::vector<std::string>{QZ_SOURCE_DIR "/ldata/en/", QZ_SOURCE_DIR "/"});
        users = std::make_unique<TempUserStorage>();
        QZConfig::reset();
        // Developer mode, for the key that wins a level.
        auto* settings = dynamic_cast<QZDictionary*>(QZConfig::valueForPath("settings").get());
        ASSERT_TRUE(settings) << "the configuration has its settings";
        settings->setInt("devmode", 1);
        KOLV_ACTIVE_TASKS_COUNT = 5;
        KolvTaskManager::sharedManager()->setRemoveCompletedTasks(false);
        QZAchievementManager::sharedManager()->resetDefinitions();
        GameFlowManager::sharedManager()->reload();
        TipsManager::sharedManager()->load();
        WikiManager::sharedManager()->load();
        QZUsersController::initialize();
        QZDirector::setPreloadHandler(nullptr);
    }
    void TearDown() override {
        if (window && window->ok())
            window->driven()->saveSceneShots(QZ_BINARY_DIR "/artifacts", "playthrough_");
        getDirector()->reset();
        window.reset();
        cleanBoardEngine();
        users.reset();
        QZConfig::reset();
        QZResourceManager::sharedManager()->resetForTests();
    }

    QZScene* shown() const { return getDirector()->scene(); }
    template <class Scene>
    Scene* shownAs() const {
        return dynamic_cast<Scene*>(shown());
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) window->driven()->frame(*getDirector(), kStep);
    }
    // Frames until the condition holds, at most `limit`; whether it holds.
    bool until(const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit && !done(); ++i) frames(1);
        return done();
    }
    std::string state() const { return shown() ? shown()->state() : "<no scene>"; }
    // Clicks the pressable node of that name in the shown scene; false when
    // there is none.
    bool click(const std::string& name) {
        QZNode* node = pressable(shown(), name);
        if (!node) return false;
        window->driven()->click(node->absoluteCenter());
        frames(2);
        return true;
    }
    // Waits until the node can be pressed (at most 2 s), then clicks it.
    bool clickWhenShown(const std::string& name) {
        return until([&] { return pressable(shown(), name) != nullptr; }, 60) && click(name);
    }
    void clickAt(CGPoint p) {
        window->driven()->click(p);
        frames(2);
    }
    // Keeps the window's picture as build/artifacts/playthrough_<what>.png.
    QZRef<QZImageData> shot(const std::string& what) {
        std::filesystem::create_directories(QZ_BINARY_DIR "/artifacts");
        QZRef<QZImageData> picture = window->driven()->window().screenshot();
        EXPECT_TRUE(QZSaveImagePNG(picture.get(), QZFormat(QZ_BINARY_DIR "/artifacts/playthrough_%@.png", what)));
        return picture;
    }
    void checkPreStartShowsItsIntroduction(GameScene* game, const GamePart& part, const QZImageData* picture);

    void createPlayer(const std::string& name);
    void playBoardPart(const GamePart& part);
    void playJigsawPart(const GamePart& part);
    bool swapOnce(KolvBoard* board);
    void openFromList(const GamePart& part);

    QZTestTempDir home;
    std::unique_ptr<TempUserStorage> users;
    std::unique_ptr<QZTestWindow> window;
};

void PlaythroughTest::createPlayer(const std::string& name) {
    getDirector()->setScene(QZMake<SplashScene>().get());
    ASSERT_TRUE(until([&] { return shownAs<WelcomeScene>() != nullptr; }, 300)) << "the welcome scene opens";
    ASSERT_TRUE(until([&] { return pressable(shown(), "add_player") != nullptr; }, 60));
    frames(20);  // the form fades in
    const std::size_t proposed = QZUsersController::sharedController()->newUserName()->string().size();
    for (std::size_t i = 0; i < proposed; ++i) {
        window->driven()->key(SDLK_BACKSPACE);
        frames(1);
    }
    window->driven()->text(name);
    frames(1);
    ASSERT_TRUE(click("add_player"));
    ASSERT_TRUE(QZUserManager::selectedUser());
    EXPECT_EQ(QZUserManager::selectedUser()->name(), name);
}

// The pre-start popup of a part with a wiki entry shows the entry's title:
// in the window's picture, the title's box holds about as many pixels of
// the title's colour as the title's glyphs cover.
void PlaythroughTest::checkPreStartShowsItsIntroduction(GameScene* game, const GamePart& part,
                                                         const QZImageData* picture) {
    QZRef<QZDictionary> entry = WikiManager::sharedManager()->wikiForKey(part.IDString());
    ASSERT_TRUE(entry && picture);
    const std::string title = entry->textForKey("title");
    ASSERT_FALSE(title.empty()) << "part " << part.ID();
    QZRef<QZNode> wiki = game->getChildByName("wiki_content");
    QZRef<QZLabel> label = wiki ? QZCast<QZLabel>(wiki->getChildByName("title")) : nullptr;
    ASSERT_TRUE(label) << "the pre-start popup has a title text";
    const float k = picture->width() / game->size().width;
    QZRef<QZImageData> glyphs = QZRenderTextImage(title, static_cast<int>(std::lround(label->fontSize() * k)));
    ASSERT_TRUE(glyphs);
    int ink = 0;
    for (std::size_t i = 3; i < glyphs->rgba().size(); i += 4) ink += glyphs->rgba()[i] >= 160;
    const uint32_t colour = label->color();
    const CGPoint at = label->absolutePosition();
    const CGSize size = label->size();
    int shown = 0;
    for (int y = static_cast<int>(at.y * k); y < static_cast<int>((at.y + size.height) * k); ++y)
        for (int x = static_cast<int>(at.x * k); x < static_cast<int>((at.x + size.width) * k); ++x) {
            if (x < 0 || y < 0 || x >= picture->width() || y >= picture->height()) continue;
            const uint8_t* p = picture->rgba().data() + (static_cast<std::size_t>(y) * picture->width() + x) * 4;
            bool near = true;
            for (int c = 0; c < 3; ++c) near = near && std::abs(p[c] - static_cast<int>((colour >> (16 - 8 * c)) & 0xFF)) <= 40;
            shown += near;
        }
    EXPECT_GT(ink, 0);
    EXPECT_GE(shown, ink / 2) << "part " << part.ID() << ": the title \"" << title << "\" shows " << shown
                              << " pixels of its colour, its glyphs cover " << ink;
    EXPECT_LE(shown, ink * 3) << "part " << part.ID() << ": more of the title's colour than its glyphs";
}

// One swap of a turn the board offers, clicked cell by cell; false when the
// board offers none within a second (a popup may have paused it).
bool PlaythroughTest::swapOnce(KolvBoard* board) {
    std::vector<std::pair<QZRef<KolvCell>, QZRef<KolvCell>>> turns;
    const std::string before = state();
    if (!until([&] {
            turns = board->findAllTurns();
            return !turns.empty() || state() != before;
        }, 30) || turns.empty())
        return false;
    clickAt(turns.front().second->absoluteCenter());
    clickAt(turns.front().first->absoluteCenter());
    frames(45);  // the swap, the line leaving and the refill
    return true;
}

void PlaythroughTest::playBoardPart(const GamePart& part) {
    const unsigned id = part.ID();
    GameScene* game = nullptr;
    ASSERT_TRUE(until([&] {
        game = shownAs<GameScene>();
        return game && game->gamePart() && game->gamePart()->ID() == id && game->board();
    }, 300)) << "part " << id << " opens";
    KolvBoard* board = game->board();
    unsigned swaps = 0;
    unsigned winKeys = 0;
    // The first two parts open on their board tutorials, the others on
    // the pre-start popup after a moment.
    bool started = id < kSwappedParts;
    bool opened = id >= kOpeningShots;
    bool helpAsked = false;
    bool lost = false;
    std::string states;
    for (int round = 0; round < 80; ++round) {
        const std::string s = state();
        if (!opened && started && (s == "default" || s.rfind("tutorial", 0) == 0)) {
            // The level as it opens, before the first swap: at rest, nothing
            // scored, its bottom row clear of the tutorial.
            frames(20);
            EXPECT_EQ(board->score(), 0u) << "part " << id << " scored before its first swap";
            EXPECT_EQ(board->movesMade(), 0u) << "part " << id;
            shot(QZFormat("open_%i", static_cast<int>(id)));
            opened = true;
        }
        if (states.size() < s.size() || states.compare(states.size() - s.size(), s.size(), s) != 0) states += " " + s;
        if (s == "win" || s == "win2") break;
        if (s == "lose" && !lost && id == kLostPart) {
            // The loss the developer key asked for: its popup, then a restart.
            lost = true;
            frames(15);
            shot(QZFormat("lose_%i", static_cast<int>(id)));
            ASSERT_TRUE(clickWhenShown("lose_restart")) << "part " << id;
            continue;
        }
        if (s == "lose") FAIL() << "part " << id << " was lost";
        if (s == "preStart") {
            frames(8);  // the popup's transition
            QZRef<QZImageData> picture = shot(QZFormat("prestart_%i", static_cast<int>(id)));
            if (WikiManager::sharedManager()->hasWikiForKey(part.IDString()))
                checkPreStartShowsItsIntroduction(game, part, picture.get());
            ASSERT_TRUE(click("play_button")) << "part " << id;
            started = true;
        } else if (s == "tutorial_1" || s == "tutorial_2" || s == "tutorial_3") {
            // A board tutorial: its hint asks for a swap.
            if (swapOnce(board)) ++swaps;
        } else if (s.rfind("tutorial", 0) == 0 && s.find("_off") == std::string::npos) {
            frames(8);
            shot(QZFormat("popup_%@_%i", s, static_cast<int>(id)));
            bool closed = false;
            for (const char* ok : {"tutorial_ok", "timer_ok", "tutorial_plates_ok", "tutorial_obstacles_ok",
                                   "tutorial_artifact_ok", "tutorial_powerups_ok"})
                if (!closed && click(ok)) closed = true;
            ASSERT_TRUE(closed) << "a button closes " << s << " of part " << id;
        } else if (s == "pre_win" || !started) {
            frames(10);
        } else if (id == kHelpPart && !helpAsked && s == "default") {
            // A power-up's help, asked for once: its popup is kept as a shot.
            frames(8);
            ASSERT_TRUE(click("hammer_help"));
            helpAsked = true;
        } else if (id < kSwappedParts && swaps < 2) {
            if (swapOnce(board)) ++swaps;
        } else if (id == kLostPart && !lost && state() == "default") {
            window->driven()->key(SDLK_l);  // the developer key that loses the level
            frames(3);
        } else {
            // Play has begun (or a popup is on its way): the developer key
            // clears the objectives, the next counted move ends the level.
            window->driven()->key(SDLK_w);
            ++winKeys;
            frames(3);
            // In play (the default state, or a board tutorial's hint gone):
            // a level at rest ends only with that move.
            const std::string now = state();
            const bool playing = now == "default" || (now.rfind("tutorial", 0) == 0 && now.ends_with("_off"));
            if (playing && swapOnce(board)) ++swaps;
        }
        if (::testing::Test::HasFatalFailure()) return;
    }
    ASSERT_TRUE(state() == "win" || state() == "win2") << "part " << id << " ends in state " << state() << " after" << states;
    std::cout << "part " << id << ":" << states << ", " << swaps << " swaps, " << winKeys << " win keys\n";
    if (id < kSwappedParts) {
        EXPECT_GE(swaps, 2u) << "part " << id << " was played with swaps";
    }
    frames(15);
    shot(QZFormat("win_%i", static_cast<int>(id)));
    ASSERT_TRUE(clickWhenShown(state() == "win2" ? "win2_continue" : "win_continue"));
    ASSERT_TRUE(until([&] { return shownAs<MainMenuScene>() != nullptr; }, 300)) << "part " << id;
    EXPECT_TRUE(part.completed()) << "part " << id;
}

void PlaythroughTest::playJigsawPart(const GamePart& part) {
    JigsawScene* jigsaw = nullptr;
    ASSERT_TRUE(until([&] {
        jigsaw = shownAs<JigsawScene>();
        return jigsaw && jigsaw->board() && jigsaw->gamePart() && jigsaw->gamePart()->ID() == part.ID();
    }, 300)) << "the jigsaw of part " << part.ID() << " opens";
    frames(10);
    JigsawBoard* board = jigsaw->board();
    QZRef<QZNode> palette = jigsaw->getChildByName("jigsawQueue");
    ASSERT_TRUE(palette);
    const CGSize cell = board->cellSize();
    for (int drops = 0; drops < JigsawBoard::kPieceCount && palette->childCount() > 0; ++drops) {
        auto* piece = dynamic_cast<JigsawPiece*>(palette->childAtIndex(0));
        ASSERT_TRUE(piece);
        const QZPosition own = piece->originalPosition();
        const CGPoint from = piece->absoluteCenter();
        const CGPoint to = board->convertToScene(CGPoint{(own.x + 0.5f) * cell.width, (own.y + 0.5f) * cell.height});
        QZDrivenBackend* driven = window->driven();
        driven->press(from);
        frames(1);
        driven->moveTo(CGPoint{(from.x + to.x) / 2, (from.y + to.y) / 2});
        frames(1);
        driven->moveTo(to);
        frames(1);
        driven->release(to);
        frames(3);
        ASSERT_EQ(board->pieceAt(own.x, own.y), piece) << "piece " << own.x << "," << own.y << " dropped on its cell";
    }
    ASSERT_TRUE(board->complete());
    ASSERT_TRUE(until([&] { return state() == "win"; }, 200)) << "the jigsaw is won";
    frames(15);
    shot(QZFormat("win_%i", static_cast<int>(part.ID())));
    ASSERT_TRUE(clickWhenShown("win_continue_button"));
    ASSERT_TRUE(until([&] { return shownAs<MainMenuScene>() != nullptr; }, 300));
    EXPECT_TRUE(part.completed());
}

// From wherever the main menu stands (the map, its first tutorial, a wiki
// popup), the episode's level list, then the part's item.
void PlaythroughTest::openFromList(const GamePart& part) {
    const unsigned episodeNumber = part.episode()->ID();
    for (int round = 0; round < 40; ++round) {
        MainMenuScene* menu = shownAs<MainMenuScene>();
        ASSERT_TRUE(menu) << "the main menu is shown before part " << part.ID();
        frames(12);  // the state's transition
        const std::string s = state();
        if (s == "episode_levels") {
            const auto& parts = part.episode()->parts();
            std::size_t index = 0;
            while (index < parts.size() && parts[index].get() != &part) ++index;
            QZRef<QZNode> box = menu->getChildByName("items_dragbox");
            ASSERT_TRUE(box);
            QZDragBox* drag = dynamic_cast<QZDragBox*>(box.get());
            ASSERT_TRUE(drag);
            ASSERT_LT(index, drag->content()->childCount());
            QZNode* item = drag->content()->childAtIndex(index);
            QZNode* button = pressable(item, "cnt");
            ASSERT_TRUE(button) << "the item of part " << part.ID() << " is open";
            clickAt(button->absoluteCenter());
            return;
        }
        if (s == "map") {
            ASSERT_TRUE(click(QZFormat("eb%i", static_cast<int>(episodeNumber))));
        } else if (s == "tutorial" || s == "final_message" || s == "episode_locked") {
            ASSERT_TRUE(click("ok")) << s;
        } else if (s == "wiki" || s == "firstWiki") {
            ASSERT_TRUE(click("close")) << s;
        } else if (s == "default" && round > 0) {
            // The title (shown when rewards wait): its Continue button.
            ASSERT_TRUE(click("continue"));
        } else if (s != "default") {
            FAIL() << "the main menu stands in state " << s;
        }
    }
    FAIL() << "the level list of episode " << episodeNumber << " was never reached";
}

TEST_F(PlaythroughTest, ANewPlayerPlaysTheFirstEpisodeAndIsOfferedTheSecond) {
    window = std::make_unique<QZTestWindow>();
    if (!window->ok()) GTEST_SKIP() << window->why();
    const auto& episodes = GameFlowManager::sharedManager()->episodes();
    ASSERT_FALSE(episodes.empty());
    const auto& parts = episodes.front()->parts();
    ASSERT_EQ(parts.size(), 12u);

    createPlayer("Ann");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const GamePart& part = *parts[i];
        SCOPED_TRACE(QZFormat("part %i", static_cast<int>(part.ID())));
        if (i > 0) openFromList(part);
        if (HasFatalFailure()) return;
        if (part.isJigsaw())
            playJigsawPart(part);
        else
            playBoardPart(part);
        if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(episodes.front()->completed());

    // The map, with the second episode open.
    MainMenuScene* menu = shownAs<MainMenuScene>();
    ASSERT_TRUE(menu);
    // When the journey ends with this episode, its closing message comes first.
    ASSERT_TRUE(until([&] {
        if (state() == "final_message") click("ok");
        return state() == "map";
    }, 120)) << "the main menu stands in state " << state();
    frames(15);
    std::filesystem::create_directories(QZ_BINARY_DIR "/artifacts");
    EXPECT_TRUE(QZSaveImagePNG(window->driven()->window().screenshot().get(),
                               QZ_BINARY_DIR "/artifacts/playthrough_map_after_episode_1.png"));
    ASSERT_TRUE(pressable(menu, "eb2")) << "the second episode's button is open";
    if (episodes.size() < 2) return;  // the journey ends with the first episode
    QZRef<QZNode> cover = menu->getChildByName("eb2d");
    ASSERT_TRUE(cover);
    EXPECT_FALSE(cover->enabled());
    QZRef<QZNode> lock = cover->getChildByName("lock");
    EXPECT_TRUE(lock && !lock->visible()) << "no lock on the open second episode";
    ASSERT_TRUE(click("eb2"));
    ASSERT_TRUE(until([&] { return state() == "episode_levels"; }, 60));
    frames(15);
    EXPECT_EQ(UserProgressController::sharedController()->selectedEpisode(), episodes[1].get());
    QZRef<QZNode> box = menu->getChildByName("items_dragbox");
    auto* drag = dynamic_cast<QZDragBox*>(box.get());
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag->content()->childCount(), episodes[1]->parts().size());
    EXPECT_TRUE(pressable(drag->content()->childAtIndex(0), "cnt")) << "its first level is open";
    EXPECT_TRUE(QZSaveImagePNG(window->driven()->window().screenshot().get(),
                               QZ_BINARY_DIR "/artifacts/playthrough_episode_2.png"));
}

}  // namespace
