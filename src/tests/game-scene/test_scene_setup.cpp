// The game scene's set-up and life cycle: the board and its hand-over, the
// task slots, the background, the opening, pause and popups, restart, the
// click modes, and what leaving the stage gives back.
#include "game_scene_support.h"
#include "KolvBall.h"
#include "kolv_config.h"
#include "menu_doubles.h"
#include "vask/scene/QZAction.h"
#include "vask/scene/QZEffect.h"
#include "vask/scene/QZWidgets.h"

namespace {

// Gives a marker string instead of failing the cast, so a wrong node type shows up as a readable
// mismatch in EXPECT_EQ.
std::string labelText(QZNode* node) {
    auto* label = dynamic_cast<QZLabel*>(node);
    return label ? label->text() : std::string("<no label>");
}
std::string imageOf(QZNode* node) {
    auto* image = dynamic_cast<QZImage*>(node);
    return image ? image->imagePath() : std::string("<no image>");
}

// Effects and bolts that are direct children of the node.
std::size_t effectsOn(QZNode* n) {
    std::size_t count = 0;
    for (const QZRef<QZNode>& c : n->children())
        count += QZIsKindOfClass(c.get(), QZEffect::staticClass()) || QZIsKindOfClass(c.get(), QZLightning::staticClass());
    return count;
}

}  // namespace

TEST_F(GameSceneTest, SetUpBuildsTheBoardTheSlotsAndTheHandOver) {
    show(makePart(3, "win").get());
    KolvBoard* b = board();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->parent(), node("board"));
    EXPECT_EQ(b->gamePartID(), 3u);
    EXPECT_EQ(b->boardDelegate(), scene->boardDelegate());
    EXPECT_EQ(KolvTaskManager::sharedManager()->delegate(), scene->taskDelegate());
    EXPECT_EQ(controller()->board(), b);
    // The label holds the part ID as given (3), while the controller's level name is checked as
    // the next number (4).
    EXPECT_EQ(labelText(node("level_name")), "3");
    EXPECT_EQ(controller()->levelName()->string(), "4");
    EXPECT_EQ(controller()->secondChanceNum(), 0u);

    // One task: slot 0 shows it, the others stay hidden; no artifact place.
    QZRef<QZNode> slot = scene->taskSlot(0);
    // ASSERT stops the test here, so the child lookups below never run on a missing slot.
    ASSERT_TRUE(slot);
    EXPECT_TRUE(slot->visible());
    EXPECT_EQ(imageOf(slot->getChildByName("taskImage").get()), "data/gfx/balls/01/01.png");
    EXPECT_EQ(labelText(slot->getChildByName("taskCount").get()), "3");
    EXPECT_FALSE(slot->getChildByName("task_complete")->visible());
    // Slots run from 0 to 4; the streamed index names the slot that failed.
    for (unsigned i = 1; i < 5; ++i) EXPECT_FALSE(scene->taskSlot(i)->visible()) << i;
    EXPECT_FALSE(node("tasksCnt")->getChildByName("artifact"));
    // Index 5 is past the last slot and gives no node.
    EXPECT_FALSE(scene->taskSlot(5));

    // The background node file of the level was loaded into its holder.
    EXPECT_TRUE(node("background")->getChildByName("test_bg_picture"));
    EXPECT_TRUE(log.contains("setting BG: data/partials/backgrounds/test_bg.xml"));
    EXPECT_FALSE(node("timerProgress")->visible());
    // Exactly one analytics event so far, and its line carries both the part ID and the level uid
    // as "3".
    EXPECT_EQ(events(), std::vector<std::string>{"startLevel"});
    EXPECT_NE(lastEventLine("startLevel").find("\"gamePartID\":\"3\""), std::string::npos);
    EXPECT_NE(lastEventLine("startLevel").find("\"level_uid\":\"3\""), std::string::npos);
}

TEST_F(GameSceneTest, PreStartOpensAfterHalfASecondAndPlayStartsFromIt) {
    show(makePart(3, "win").get());
    // From show on, the scene counts as being in a popup and the board is paused, before the
    // pre-start popup appears.
    EXPECT_TRUE(scene->popup());
    EXPECT_TRUE(board()->pause());
    // The pre-start opens between 0.45 s and 0.55 s after show, which brackets the half-second
    // delay.
    runFor(0.45);
    EXPECT_NE(scene->state(), "preStart");
    runFor(0.1);
    EXPECT_EQ(scene->state(), "preStart");
    EXPECT_TRUE(node("prestart_popup")->visible());
    scene->continueAfterPreStart();
    EXPECT_EQ(scene->state(), "default");
    EXPECT_FALSE(scene->popup());
    EXPECT_FALSE(board()->pause());
}

TEST_F(GameSceneTest, ALevelWithAnArtifactKeepsItsPlaceBesideTheSlots) {
    show(makePart(3, "win", PartSpec().artifact("vase")).get());
    EXPECT_TRUE(scene->taskSlot(0));
    // Only a part built with an artifact gets the "artifact" node under tasksCnt; the "win" part
    // in the first test has none.
    EXPECT_TRUE(node("tasksCnt")->getChildByName("artifact"));
}

TEST_F(GameSceneTest, ABackgroundNameThatLeavesItsFolderLoadsNothing) {
    show(makePart(3, "lose").get());
    // The "lose" part's background name fails the name check, so the holder stays empty and
    // nothing is logged.
    EXPECT_EQ(node("background")->childCount(), 0u);
    EXPECT_FALSE(log.contains("setting BG"));
    EXPECT_TRUE(GameSafeFileName("forest.xml"));
    // A plain name passes. Empty names, names with either slash, and any "..", even inside a name
    // such as "x..xml", are rejected.
    for (const char* bad : {"", "../x.xml", "a/b.xml", "a\\b.xml", "..", "x..xml"}) EXPECT_FALSE(GameSafeFileName(bad)) << bad;
}

TEST_F(GameSceneTest, TimerLevelsShowTheTimeBar) {
    show(makePart(3, "timer").get());
    // The "win" part keeps this bar hidden; the "timer" part shows it.
    EXPECT_TRUE(node("timerProgress")->visible());
}

TEST_F(GameSceneTest, EnteringTheStageKeepsTheBoardClock) {
    show(makePart(3, "win").get());
    startPlaying();
    EXPECT_TRUE(board()->isUpdateScheduled());
    runFor(1.0);
    // After one second of frames the board clock must read above 0.9 s, which leaves room for
    // frame rounding.
    EXPECT_GT(board()->playTime(), 0.9f);
}

TEST_F(GameSceneTest, PauseAndEscape) {
    show(makePart(3, "win").get());
    // During the pre-start popup Escape does nothing.
    getDirector()->key(kbEscape);
    // 0.6 s passes the half-second delay, so the pre-start is open by the time the state is read.
    runFor(0.6);
    EXPECT_EQ(scene->state(), "preStart");
    scene->continueAfterPreStart();
    getDirector()->key(kbEscape);
    steps(1);
    EXPECT_EQ(scene->state(), "pause");
    EXPECT_TRUE(board()->pause());
    // The pause state pauses the board but is not a popup, unlike the shop below.
    EXPECT_FALSE(scene->popup());
    // Escape in the pause state sets it again; it does not resume.
    getDirector()->key(kbEscape);
    steps(1);
    EXPECT_EQ(scene->state(), "pause");
    EXPECT_TRUE(board()->pause());
    scene->continue_();
    EXPECT_EQ(scene->state(), "default");
    EXPECT_FALSE(board()->pause());
    scene->hide();
    EXPECT_EQ(scene->state(), "hide");
    // Hiding the scene also pauses the board, under its own "hide" state.
    EXPECT_TRUE(board()->pause());
    scene->showShop();
    EXPECT_EQ(scene->state(), "shop");
    EXPECT_TRUE(scene->popup());
    scene->pause();
    EXPECT_EQ(scene->state(), "shop") << "no pause over a popup";
}

TEST_F(GameSceneTest, TheFirstPartsOpenWithTheirBoardTutorialDuringWhichPauseIsRefused) {
    for (unsigned id : {0u, 1u}) {
        show(makePart(id, "win").get());
        const std::string tutorial = id == 0 ? "tutorial_1" : "tutorial_3";
        EXPECT_EQ(scene->state(), tutorial);
        EXPECT_EQ(board()->tutorialName(), tutorial);
        EXPECT_FALSE(scene->popup());
        // During these tutorials neither Escape nor pause() pauses the board.
        EXPECT_FALSE(board()->pause());
        getDirector()->key(kbEscape);
        steps(1);
        EXPECT_EQ(scene->state(), tutorial);
        scene->pause();
        EXPECT_FALSE(board()->pause());
    }
    // The first part is never paused when the window loses the focus.
    show(makePart(0, "win").get());
    // With the tutorial name cleared, part 0 is still not paused on losing focus, while part 3
    // below is paused and enters "pause".
    board()->setTutorialName("");
    getDirector()->onDeactivate();
    EXPECT_FALSE(board()->pause());
    show(makePart(3, "win").get());
    startPlaying();
    getDirector()->onDeactivate();
    EXPECT_TRUE(board()->pause());
    EXPECT_EQ(scene->state(), "pause");
}

TEST_F(GameSceneTest, ARightClickReturnsToTheNormalClickMode) {
    show(makePart(3, "win").get());
    startPlaying();
    scene->hammer();
    EXPECT_EQ(controller()->clickMode(), CLICK_MODE_HAMMER);
    // A right button press and release at any point leaves hammer mode after one frame.
    getDirector()->pressAt(CGPoint{500, 400}, msRight);
    getDirector()->releaseAt(CGPoint{500, 400}, msRight);
    steps(1);
    EXPECT_EQ(controller()->clickMode(), CLICK_MODE_DEFAULT);
}

TEST_F(GameSceneTest, RestartCancelsThePendingWorkOfTheOldLevel) {
    // The fixture's flight to the slot takes 0.5 s; the task wants 300 balls.
    show(makePart(3, "lose").get());
    startPlaying();
    // An empty saved game is planted so the test can check that restart removes it.
    player->setObjectForKey(QZDictionary::dictionary().get(), "savedGame");
    KolvTask* task = KolvTaskManager::sharedManager()->taskAtSlot(0);
    ASSERT_TRUE(task);
    swapLine();
    int frames = 0;
    while (task->preRest() == 300 && frames++ < 80) steps(1);
    ASSERT_LT(task->preRest(), 300u) << "the line left";
    ASSERT_EQ(task->rest(), 300u) << "its balls are still flying";
    // The board must still be busy, so the restart happens while the old level has work pending.
    ASSERT_TRUE(board()->moving() || board()->delayedRemoveLinesDue());
    scene->showRestartPopup();
    EXPECT_EQ(scene->state(), "restart_question");
    // The restart question does not pause the board.
    EXPECT_FALSE(board()->pause());
    scene->restart();
    EXPECT_EQ(scene->state(), "default");
    EXPECT_FALSE(player->objectForKey("savedGame"));
    EXPECT_TRUE(hasEvent("restartLevel"));
    EXPECT_FALSE(node("win_effect_holder")->visible());
    EXPECT_EQ(effectsOn(scene.get()), 0u) << "the flights of the old level are gone";
    // Three seconds is far longer than the 0.5 s flight, so any flight left over from the old
    // level would have landed by now. The task is read from slot 0 again rather than reusing the
    // old pointer.
    runFor(3.0);
    task = KolvTaskManager::sharedManager()->taskAtSlot(0);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->rest(), 300u) << "no flight of the old level counted";
    EXPECT_EQ(task->preRest(), 300u);
    EXPECT_EQ(board()->score(), 0u);
    // The new level starts with 30 moves left, none made, and no score.
    EXPECT_EQ(controller()->moves()->intValue(), 30);
    EXPECT_EQ(board()->movesMade(), 0u);
    EXPECT_FALSE(board()->gameOver());
}

TEST_F(GameSceneTest, RestartStopsTheBoltsOfARemoveColourThatWasStillRunning) {
    show(makePart(3, "lose").get());
    startPlaying();
    // The remove-colour bolts jump from ball to ball, each removing the ball
    // it reaches 0.3 s after it shows.
    board()->powerupClickAtCell(board()->gridCellAtXAndY(2, 5).get(), CLICK_MODE_REMCOLOR);
    // Two frames are enough for the first bolts to be on the scene.
    steps(2);
    ASSERT_GT(effectsOn(scene.get()), 0u);
    scene->restart();
    EXPECT_EQ(effectsOn(scene.get()), 0u);
    const std::vector<unsigned> field = fieldTypes();
    // The field is taken right after the restart; three seconds covers the 0.3 s removal delay
    // many times over.
    runFor(3.0);
    const std::vector<unsigned> later = fieldTypes();
    EXPECT_EQ(later, field) << "no bolt of the old level removed a ball of the new one";
    EXPECT_EQ(board()->score(), 0u);
}

TEST_F(GameSceneTest, LeavingTheStageDetachesTheSceneAndGivesTheTimesBack) {
    const float switchTime = KOLV_SWITCH_TIME, fallTime = KOLV_FALL_TIME;
    MenuDoubles menus;
    show(makePart(3, "win").get());
    startPlaying();
    getDirector()->key(kbT);
    steps(1);
    // The first T sets both times to the slow-motion value; the second T restores the values read
    // at the start.
    EXPECT_EQ(KOLV_SWITCH_TIME, GameScene::kSlowMotionTime);
    EXPECT_EQ(KOLV_FALL_TIME, GameScene::kSlowMotionTime);
    getDirector()->key(kbT);
    steps(1);
    EXPECT_EQ(KOLV_SWITCH_TIME, switchTime);
    EXPECT_EQ(KOLV_FALL_TIME, fallTime);
    // A switch time changed by other means: T restores both.
    KOLV_SWITCH_TIME = 0.5f;
    KOLV_FALL_TIME = 0.7f;
    getDirector()->key(kbT);
    steps(1);
    EXPECT_EQ(KOLV_SWITCH_TIME, switchTime);
    EXPECT_EQ(KOLV_FALL_TIME, fallTime);

    // Slow motion is turned on again, so that leaving the stage has times to give back.
    getDirector()->key(kbT);
    steps(1);
    QZWeak<GameScene> old(scene.get());
    QZRef<KolvBoard> oldBoard(board());
    scene = nullptr;
    old.get()->toMainMenu();
    // The switch time is back as soon as toMainMenu returns; the fall time is checked after the
    // next frame.
    EXPECT_EQ(KOLV_SWITCH_TIME, switchTime) << "at once on leaving the stage";
    EXPECT_FALSE(oldBoard->boardDelegate());
    EXPECT_FALSE(KolvTaskManager::sharedManager()->delegate());
    // Leaving clears the board's delegate, the task manager's delegate and the controller's board.
    EXPECT_FALSE(controller()->board());
    steps(1);
    EXPECT_FALSE(old.get()) << "the replaced scene is freed at the end of the frame";
    EXPECT_EQ(KOLV_FALL_TIME, fallTime);
    ASSERT_TRUE(QZSceneManager::currentScene());
    EXPECT_EQ(menus.lastOperation(), "showMapImmediately");
    EXPECT_TRUE(hasEvent("exitLevel"));

    // The next level reads the normal times.
    show(makePart(4, "win").get());
    // A scene for the next level starts from the original times, not the slow-motion ones.
    EXPECT_EQ(scene->defaultSwitchTime(), switchTime);
    EXPECT_EQ(scene->defaultFallTime(), fallTime);
}
TEST_F(GameSceneTest, EnteringTheStageKeepsEffectsOfTheSetUp) {
    // An effect started while the level is set up, before the scene is shown.
    scene = GameScene::initWithGamePart(makePart(3, "win").get());
    QZRef<QZEffect> effect = scene->startEffectAt("data/effects/powerup_filled.xml", CGPoint{100, 100});
    // A 0.5 s lifetime with one second of play means the effect must have run to its end after the
    // scene entered the stage.
    effect->setLifetime(0.5f);
    getDirector()->setScene(scene.get());
    startPlaying();
    runFor(1.0);
    EXPECT_FALSE(effect->parent()) << "the effect played out and removed itself";
}
