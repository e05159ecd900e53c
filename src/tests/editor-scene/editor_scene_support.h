// Shared by the editor scene tests: the game scene tests' engine fixture with
// a temporary copy of the fixture level "win" first on the data paths, a
// configured move limit of 17 for it, and part 3 made from the copy.
#pragma once

#include <filesystem>

#include "../game-scene/game_scene_support.h"
#include "../../../vask/tests/core/qz_test_tempdir.h"
#include "scenes/EditorScene.h"
#include "vask/scene/QZWidgets.h"
#include "game/flow/GameFlowManager.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZResourceManager.h"

class EditorSceneTest : public GameSceneTest {
protected:
    void SetUp() override {
        GameSceneTest::SetUp();
        // The temporary copy of the level comes first on the data paths.
        std::filesystem::create_directories(copy.path() / "data/levels");
        std::filesystem::copy_file(gameSceneFixture("levels/win.xml"), copy.path() / "data/levels/win.xml");
        QZResourceManager::sharedManager()->setDataPaths(std::vector<std::string>{
            copy.path().string() + "/", gameSceneFixture(""), std::string(QZ_SOURCE_DIR) + "/"});
        // The configured move limit of the level.
        QZRef<QZDictionary> root = QZDictionary::dictionary();
        for (const char* key : {"prices", "shop", "secondChance", "settings"})
            root->setObjectForKey(QZConfig::valueForPath(key).get(), key);
        QZRef<QZDictionary> limits = QZDictionary::dictionary();
        limits->setObjectForKey(QZNumber::numberWithInt(17).get(), "win");
        root->setObjectForKey(limits.get(), "levelLimits");
        QZConfig::setRoot(root.get());
        GameFlowManager::sharedManager()->reloadTimelimits();
        QZRef<QZDictionary> d = QZDictionary::dictionary();
        d->setObjectForKey(QZString::stringWithString("kolv").get(), "type");
        d->setObjectForKey(QZString::stringWithString("data/levels/win.xml").get(), "filename");
        part = QZMake<GamePart>(d.get());
        part->setID(3);
        part->setEpisode(episode.get());
        ASSERT_TRUE(part->levelData());
    }
    void TearDown() override {
        editor = nullptr;
        part = nullptr;
        GameSceneTest::TearDown();
    }
    EditorScene* open() {
        editor = EditorScene::initWithGamePart(part.get());
        getDirector()->setScene(editor.get());
        steps(1);
        return editor.get();
    }
    void click(const std::string& clickString) { QZPerformClickString(clickString, editor.get()); }
    std::string text(const std::string& name) const {
        QZRef<QZLabel> l = QZCast<QZLabel>(editor->getChildByName(name));
        return l ? l->text() : "<no node " + name + ">";
    }
    std::string option(const char* key) const {
        QZDictionary* opts = dynamic_cast<QZDictionary*>(editor->levelData()->objectForKey("options"));
        QZString* s = opts ? opts->stringForKey(key) : nullptr;
        return s ? s->str() : "<absent>";
    }

    QZTestTempDir copy;
    QZRef<GamePart> part;
    QZRef<EditorScene> editor;
};
