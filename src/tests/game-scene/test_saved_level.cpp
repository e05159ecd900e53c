// The level in progress as the player keeps it: leaving for the menu and
// closing the window save it, the next run reopens it as it was (each
// artifact part still the part it was, no tutorial again), and a won level
// leaves nothing to reopen.
#include <map>
#include <set>

#include "KolvBall.h"
#include "game_scene_support.h"
#include "menu_doubles.h"

namespace {
using Cell = std::pair<int, int>;
}  // namespace

class SavedLevelTest : public GameSceneTest {
protected:
    QZRef<QZDictionary> savedGame() const { return QZCast<QZDictionary>(player->objectForKey("savedGame")); }
    // The artifact parts on the field, by cell: the part each one is.
    std::map<Cell, unsigned> artifactParts() const {
        std::map<Cell, unsigned> parts;
        for (int x = 0; x < 6; ++x)
            for (int y = 1; y <= 6; ++y)
                if (auto* part = dynamic_cast<KolvArtifactPart*>(board()->gridCellAtXAndY(x, y)->ball()))
                    parts[{x, y}] = part->part();
        return parts;
    }
};

TEST_F(SavedLevelTest, AnArtifactLevelIsKeptWhenLeftOrClosedAndForgottenOnceWon) {
    MenuDoubles menus;
    configure(true);
    QZRef<GamePart> part = makePart(3, "artifacts3", PartSpec().artifact("amulet"));
    show(part.get());
    startPlaying();
    const std::map<Cell, unsigned> parts = artifactParts();
    std::set<unsigned> numbers;
    for (const auto& [cell, number] : parts) numbers.insert(number);
    ASSERT_EQ(parts.size(), 3u);
    ASSERT_EQ(numbers, (std::set<unsigned>{0, 1, 2}));

    // Leaving for the menu in the middle of the level keeps it, on disk.
    leaveBy(&GameScene::toMainMenu);
    EXPECT_EQ(menus.lastOperation(), "showMapImmediately");
    newRun();
    ASSERT_TRUE(savedGame());
    EXPECT_EQ(savedGame()->textForKey("gamePartID"), "3");

    // Reopened, every part is the part it was.
    show(part.get());
    EXPECT_TRUE(scene->loadedFromSave());
    EXPECT_EQ(artifactParts(), parts);
    startPlaying();

    // Closing the window keeps the level too.
    player->removeObjectForKey("savedGame");
    getDirector()->beforeClose();
    ASSERT_TRUE(savedGame());
    EXPECT_EQ(savedGame()->textForKey("gamePartID"), "3");
    EXPECT_EQ(savedGame()->textForKey("exitScene"), "game");
    newRun();
    ASSERT_TRUE(savedGame()) << "the closing wrote the player's file";
    show(part.get());
    EXPECT_TRUE(scene->loadedFromSave());
    EXPECT_EQ(artifactParts(), parts);
    startPlaying();

    // The win forgets the level: suspending afterwards saves nothing.
    getDirector()->key(kbF5);
    int frames = 0;
    while (scene->state() != "pre_win" && frames++ < 200) steps(1);
    ASSERT_EQ(scene->state(), "pre_win");
    EXPECT_FALSE(savedGame());
    getDirector()->onSuspend();
    EXPECT_FALSE(savedGame());
    newRun();
    EXPECT_FALSE(savedGame());
}

// A part that opens with a tutorial (part 1 at once, part 5 after the
// pre-start) shows it when it starts, never when it is resumed.
TEST_F(SavedLevelTest, AResumedLevelShowsNoTutorial) {
    struct Case {
        unsigned part;
        bool preStart;
        const char* tutorial;
    };
    for (const Case& c : {Case{1, false, "tutorial_3"}, Case{5, true, "tutorial_plates"}}) {
        SCOPED_TRACE(c.tutorial);
        QZRef<GamePart> part = makePart(c.part, "win");
        const auto open = [&] {
            show(part.get());
            if (c.preStart) startPlaying();
            runFor(0.6);
            return scene->state();
        };
        EXPECT_EQ(open(), c.tutorial);
        getDirector()->onSuspend();
        ASSERT_TRUE(savedGame());
        EXPECT_NE(open(), c.tutorial);
        EXPECT_TRUE(scene->loadedFromSave());
        EXPECT_EQ(scene->state(), "default");
        EXPECT_FALSE(board()->pause());
        player->removeObjectForKey("savedGame");
    }
}
