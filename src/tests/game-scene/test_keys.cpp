// The keys of a board level: those every player has, and the developer
// commands that need developer mode.
#include "KolvPowerupManager.h"
#include "game_scene_support.h"
#include "kolv_config.h"
#include "menu_doubles.h"
#include "vask/scene/QZWidgets.h"
#include "vask/platform/QZAudio.h"

namespace {

// What a developer key could change.
struct Footprint {
    int64_t gold, rockets, remcolors, hammers;
    // hasTutorials records only whether the "tutorials" key exists, not its contents.
    bool cheat, gameOver, debugRender, hasTutorials;
    std::string state;
    // The defaulted == compares every field, so one EXPECT_EQ catches any changed resource, flag
    // or scene state.
    bool operator==(const Footprint&) const = default;
};

}  // namespace

class KeysTest : public GameSceneTest {
protected:
    // Reads the player, the board and the scene, so a scene must already be shown.
    Footprint footprint() const {
        return {player->amountOfResource("gold"), player->amountOfResource("rockets"),
                player->amountOfResource("remcolors"), player->amountOfResource("hammers"), board()->cheat(),
                board()->gameOver(), board()->debugRender(), player->objectForKey("tutorials") != nullptr,
                scene->state()};
    }
    // One step after the key, so its effect is visible before the next key or check.
    void press(unsigned code) {
        getDirector()->key(code);
        steps(1);
    }
};

TEST_F(KeysTest, DeveloperKeysDoNothingWithoutDeveloperMode) {
    // The doubles make any key that left for the menu or the editor land on a recording scene
    // instead of a real one.
    MenuDoubles menus;
    show(makePart(3, "win").get());
    startPlaying();
    // Sets "tutorials", so the footprint starts with hasTutorials true.
    player->setObjectForKey(QZDictionary::dictionary().get(), "tutorials");
    const Footprint before = footprint();
    for (unsigned code : {kbF3, kbF5, kbF6, kbF7, kbG, kbL, kbW, kbE, kbR, kbU, kbP, kbC, kbB, kbN}) press(code);
    // Three seconds let any delayed effect of a key show up before the comparison.
    runFor(3.0);
    EXPECT_EQ(footprint(), before);
    EXPECT_EQ(board()->childCount() > 0, true);
    // F4 only logs; Space runs only the light wave.
    press(kbF4);
    EXPECT_TRUE(log.contains("running editor"));
    // Without developer mode F4 only logs, and the same scene stays current.
    EXPECT_EQ(QZSceneManager::currentScene(), scene.get());
    press(kbSpace);
    // Space shows no hint children in "turns" here, but the light wave time is set.
    EXPECT_EQ(node("turns")->childCount(), 0u);
    EXPECT_GT(board()->lightwaveTime(), 0.0f);
}

TEST_F(KeysTest, DeveloperKeysWithDeveloperMode) {
    // configure(true) enables developer mode for this test.
    configure(true);
    show(makePart(3, "win").get());
    startPlaying();
    // G, R, C and B give 100 gold and one rocket, remcolor and hammer, as the checks below expect.
    press(kbG);
    press(kbR);
    press(kbC);
    press(kbB);
    EXPECT_EQ(player->amountOfResource("gold"), 100);
    EXPECT_EQ(player->amountOfResource("rockets"), 1);
    EXPECT_EQ(player->amountOfResource("remcolors"), 1);
    EXPECT_EQ(player->amountOfResource("hammers"), 1);
    press(kbU);
    EXPECT_TRUE(board()->debugRender());
    // "tutorials" is set to a number, not a dictionary. After F7 it is an empty dictionary, as the
    // cast and the count check require.
    player->setObjectForKey(QZNumber::numberWithInt(1).get(), "tutorials");
    press(kbF7);
    auto* tutorials = dynamic_cast<QZDictionary*>(player->objectForKey("tutorials").get());
    ASSERT_TRUE(tutorials);
    EXPECT_EQ(tutorials->count(), 0u);
    EXPECT_FALSE(board()->cheat());
    press(kbF3);
    EXPECT_TRUE(board()->cheat());
    // The hammer's bar shows the power-up's own fill, which F3 advanced; the
    // controller's value stays 0, as only its resets set it.
    QZNumberDataSource* hammerFill = KolvPowerupManager::sharedManager()->progress("hammer");
    ASSERT_TRUE(hammerFill);
    EXPECT_GT(hammerFill->floatValue(), 0.0f);
    auto bar = QZCast<QZProgress>(scene->getChildByName("hammer_progress"));
    ASSERT_TRUE(bar);
    steps(1);
    // The bar shows the fill capped at 1; for example, a fill of 1.3 shows 1.0. The step before
    // the check lets the bar take up the value.
    EXPECT_FLOAT_EQ(bar->value(), std::min(1.0f, hammerFill->floatValue()));
    EXPECT_EQ(KolvGameBoardController::sharedController()->hammerFillProgress()->floatValue(), 0.0f);
    press(kbSpace);
    EXPECT_GT(node("turns")->childCount(), 0u) << "the hint of one possible swap";
    // W empties the tasks; the next move wins, and the cheat flag keeps the
    // outcome out of the analytics.
    press(kbW);
    swapLine();
    int frames = 0;
    while (scene->state() != "pre_win" && frames++ < 200) steps(1);
    EXPECT_EQ(scene->state(), "pre_win");
    // F3 set the cheat flag, so no winLevel event is sent.
    EXPECT_FALSE(hasEvent("winLevel"));
}

TEST_F(KeysTest, F4OpensTheEditorForThePartInDeveloperMode) {
    configure(true);
    // T switches on slow motion; the fall time must be back to this value after leaving for the
    // editor.
    const float fallTime = KOLV_FALL_TIME;
    MenuDoubles menus;
    QZRef<GamePart> part = makePart(3, "win");
    show(part.get());
    // A weak reference to the scene, and the fixture's strong one is dropped, so the check below
    // can see that leaving destroyed the old scene.
    QZWeak<GameScene> old(scene.get());
    scene = nullptr;
    press(kbT);  // slow motion, then leave for the editor
    press(kbF4);
    EXPECT_TRUE(MenuDoubles::showingDouble());
    EXPECT_EQ(RecordingMenuScene::part, part.get());
    EXPECT_FALSE(old.get());
    EXPECT_EQ(KOLV_FALL_TIME, fallTime);
}

TEST_F(KeysTest, MusicKeysMoveThroughTheList) {
    show(makePart(3, "win").get());
    const int start = getAudioManager()->currentMusicIdx();
    press(kbF2);
    // The music index wraps modulo 3. F2 moves forward one and F1 back one: from 0, F2 gives 1,
    // and F1 twice gives 0 and then 2, which is (0 + 2) % 3.
    EXPECT_EQ(getAudioManager()->currentMusicIdx(), (start + 1) % 3);
    press(kbF1);
    press(kbF1);
    EXPECT_EQ(getAudioManager()->currentMusicIdx(), (start + 2) % 3);
}

TEST_F(KeysTest, F8WithLessThanTenSecondsLeftLosesAtTheNextUpdate) {
    show(makePart(3, "timer", PartSpec().limitSeconds(60.0f)).get());
    startPlaying();
    // A 60-second limit with 51 seconds run leaves 9 seconds, under the ten F8 needs.
    runFor(51.0);
    ASSERT_NE(scene->state(), "lose");
    getDirector()->key(kbF8);
    // Two steps: one for the key and one for the update where the loss happens.
    steps(2);
    EXPECT_EQ(scene->state(), "lose");
    EXPECT_TRUE(board()->cheat());
    EXPECT_FALSE(hasEvent("loseLevel"));
}
TEST_F(KeysTest, F8TakesTenMovesAndSetsTheCheatFlag) {
    show(makePart(3, "win").get());
    startPlaying();
    // A board made with makePart starts with 30 moves here; F8 takes ten, leaving 20.
    ASSERT_EQ(controller()->moves()->intValue(), 30);
    press(kbF8);
    EXPECT_EQ(controller()->moves()->intValue(), 20);
    EXPECT_TRUE(board()->cheat());
}


