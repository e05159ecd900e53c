// The opening of a level: the pre-start list, the tutorials of the table and
// of the node files, timed or relaxed play, and the music list.
#include "game/UserResourcesController.h"
#include "game_scene_support.h"
#include "vask/core/QZRandom.h"
#include "vask/platform/QZAudio.h"
#include "vask/scene/QZWidgets.h"

TEST_F(GameSceneTest, PreStartListsTheArtifactFirstThenTheTasks) {
    show(makePart(3, "win", PartSpec().artifact("vase")).get());
    QZNode* list = node("preStartTaskList");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->childCount(), 2u);
    QZNode* artifact = list->childAtIndex(0);
    ASSERT_TRUE(artifact->getChildByName("preStartArtifactCnt"));
    auto* picture = dynamic_cast<QZImage*>(artifact->getChildByName("preStartArtifactCnt")->childAtIndex(0));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->imagePath(), "data/gfx/artifacts/vase.png");
    EXPECT_EQ(picture->size().width, artifact->getChildByName("preStartArtifactCnt")->size().width);
    QZNode* task = list->childAtIndex(1);
    auto* count = dynamic_cast<QZLabel*>(task->getChildByName("taskCount").get());
    ASSERT_TRUE(count);
    EXPECT_EQ(count->text(), "3");
    auto* image = dynamic_cast<QZImage*>(task->getChildByName("taskImage").get());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->imagePath(), "data/gfx/balls/01/01.png");
    EXPECT_FLOAT_EQ(list->size().width, artifact->size().width + task->size().width);
}

TEST_F(GameSceneTest, TaskImagesAndEffectsByType) {
    EXPECT_EQ(GameScene::taskImagePath("balls", 3), "data/gfx/balls/03/01.png");
    EXPECT_EQ(GameScene::taskImagePath("balls", 12), "data/gfx/balls/12/01.png");
    EXPECT_EQ(GameScene::taskImagePath("plates", 0), "data/gfx/board/plate_task.png");
    EXPECT_EQ(GameScene::taskImagePath("score", 0), "data/gfx/board/score_task.png");
    EXPECT_EQ(GameScene::taskImagePath("all_plates", 0), "");
}

TEST_F(GameSceneTest, ATutorialOfTheTableOpensAfterThePreStart) {
    show(makePart(5, "win").get());
    startPlaying();
    EXPECT_TRUE(log.contains("tutorial tutorial_plates"));
    EXPECT_TRUE(scene->popup());
    EXPECT_TRUE(board()->pause());
    runFor(0.6);
    EXPECT_EQ(scene->state(), "tutorial_plates");
    EXPECT_TRUE(node("tutorial_plates_popup")->visible());
    scene->continue_();
    EXPECT_FALSE(board()->pause());
    // A part without an entry goes straight into play.
    show(makePart(6, "win").get());
    startPlaying();
    EXPECT_EQ(scene->state(), "default");
    EXPECT_FALSE(board()->pause());
}

TEST_F(GameSceneTest, ANodeFileTutorialShowsOncePerPlayer) {
    show(makePart(3, "win").get());
    startPlaying();
    scene->showTutorial("fixture_tip");
    EXPECT_EQ(scene->state(), "tutorial");
    EXPECT_TRUE(scene->popup());
    EXPECT_TRUE(board()->pause());
    EXPECT_TRUE(node("tutorial_box")->getChildByName("fixture_tip_text"));
    scene->continue_();
    scene->showTutorial("fixture_tip");
    EXPECT_EQ(scene->state(), "default") << "shown once";
    EXPECT_FALSE(scene->popup());
    // Emptying "tutorials" (developer key F7) shows it again.
    player->setObjectForKey(QZDictionary::dictionary().get(), "tutorials");
    scene->showTutorial("fixture_tip");
    EXPECT_EQ(scene->state(), "tutorial");
    scene->continue_();
    // A name without its file counts as shown, and play goes on; a name that
    // leaves the folder names no file.
    for (const char* name : {"no_such_tip", "../fixture_tip"}) {
        scene->showTutorial(name);
        EXPECT_EQ(scene->state(), "default") << name;
        EXPECT_FALSE(scene->popup()) << name;
        EXPECT_FALSE(board()->pause()) << name;
        auto* shown = dynamic_cast<QZDictionary*>(player->objectForKey("tutorials").get());
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->hasKey(name)) << name;
    }
}

TEST_F(GameSceneTest, TimedAndRelaxedPlay) {
    show(makePart(3, "timer").get());
    startPlaying();
    scene->setRelaxedMode();
    EXPECT_FALSE(UserResourcesController::sharedController()->timerEnabled()->boolValue());
    EXPECT_EQ(scene->state(), "default");
    scene->setTimedMode();
    EXPECT_TRUE(UserResourcesController::sharedController()->timerEnabled()->boolValue());
    EXPECT_TRUE(scene->popup());
    EXPECT_TRUE(board()->pause());
    runFor(0.6);
    EXPECT_EQ(scene->state(), "tutorial_timer");
    // On a moves board timed play shows no timer tutorial.
    show(makePart(3, "win").get());
    startPlaying();
    scene->setTimedMode();
    EXPECT_FALSE(scene->popup());
    runFor(0.6);
    EXPECT_EQ(scene->state(), "default");
}

TEST_F(GameSceneTest, TheMusicListAndItsFirstTrack) {
    const std::string t1 = "data/music/OV_music_belmark_01.ogg", t2 = "data/music/OV_music_belmark_02.ogg",
                      t3 = "data/music/OV_music_belmark_03.ogg", own = "data/music/episode.ogg";
    // The part's own track among the three always starts; the episode's
    // track joins four times.
    QZRef<GameEpisode> withTrack = makeEpisode(own, 1);
    for (int seed = 1; seed <= 3; ++seed) {
        QZSrand(seed);
        show(makePart(3, "win", PartSpec().music(t2).in(withTrack.get())).get());
        EXPECT_EQ(getAudioManager()->currentMusicIdx(), 1);
        EXPECT_EQ(getAudioManager()->musicList(), (std::vector<std::string>{t1, t2, t3, own, own, own, own}));
    }
    // Without an episode track the list has the three; a part whose track is
    // not one of them starts at a drawn entry.
    show(makePart(3, "win", PartSpec().music(own)).get());
    EXPECT_EQ(getAudioManager()->musicList(), (std::vector<std::string>{t1, t2, t3}));
    EXPECT_GE(getAudioManager()->currentMusicIdx(), 0);
    EXPECT_LE(getAudioManager()->currentMusicIdx(), 2);
}
