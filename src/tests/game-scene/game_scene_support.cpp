/*
 * Implements the GameSceneTest helpers. SetUp resets the board engine, resource paths,
 * configuration, flow manager, task, artifact and audio state, then adds a player and two
 * episodes. TearDown resets the director before dropping the fixture's references and clearing the
 * engine, configuration and resources. Parts and episodes are built from dictionaries naming
 * fixture levels, shown through the director and driven with clicks and fixed frame steps.
 * Analytics events are read back by scanning the log for lines that begin with an event tag.
 */
#include "game_scene_support.h"

#include <fstream>

#include "KolvArtifactManager.h"
#include "KolvBall.h"
#include "KolvPowerupManager.h"
#include "game/flow/GameFlowManager.h"
#include "kolv_config.h"
#include "vask/core/QZPlist.h"
#include "vask/platform/QZAudio.h"
#include "vask/scene/QZAction.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/services/QZAnalytics.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZUserManager.h"

namespace {

QZRef<QZDictionary> dict(std::initializer_list<std::pair<const char*, QZRef<QZObject>>> entries) {
    QZRef<QZDictionary> d = QZDictionary::dictionary();
    for (const auto& [k, v] : entries) d->setObjectForKey(v.get(), k);
    return d;
}
QZRef<QZObject> n(int64_t v) { return QZNumber::numberWithInt(v); }

}  // namespace

// Replaces the whole configuration root, so no earlier value survives. The root holds the prices,
// six gold packs, the moves and timer second-chance tables, and the developer-mode flag.
void GameSceneTest::configure(bool devmode) {
    auto prices = dict({{"goldForItem", n(500)}, {"goldFor10kScore", n(10)}, {"goldForTime", n(200)},
                        {"goldForMoves", n(100)}, {"hammer", n(50)}});
    auto moves = dict({{"price1", n(100)}, {"amount1", n(5)}, {"price2", n(200)}, {"amount2", n(3)}});
    auto timer = dict({{"price1", n(150)}, {"amount1", n(30)}});
    QZRef<QZDictionary> shop = QZDictionary::dictionary();
    // The loop's n shadows the helper n(), which is why numbers are made with QZNumber directly.
    // Pack n gets the name "goldPack<n>t0" (pack 5 gets "goldPack5t2") and the amount n × 1000, so
    // pack 3 has 3000.
    for (int n = 1; n <= 6; ++n) {
        shop->setObjectForKey(QZString::stringWithString(QZFormat("goldPack%it%i", n, n == 5 ? 2 : 0)).get(),
                              QZFormat("goldPack%iName", n));
        shop->setObjectForKey(QZNumber::numberWithInt(n * 1000).get(), QZFormat("goldPack%iAmount", n));
    }
    // Overwrites the 5000 that the loop gave pack 5.
    shop->setObjectForKey(QZNumber::numberWithInt(125000).get(), "goldPack5Amount");
    QZConfig::setRoot(dict({{"prices", prices},
                            {"shop", shop},
                            {"secondChance", dict({{"moves", moves}, {"timer", timer}})},
                            {"settings", dict({{"devmode", n(devmode ? 1 : 0)}})}})
                          .get());
}

void GameSceneTest::SetUp() {
    cleanBoardEngine();
    releaseBoardCompanions();
    QZResourceManager::sharedManager()->resetForTests();
    // The fixtures folder is listed before the source root.
    QZResourceManager::sharedManager()->setDataPaths(
        std::vector<std::string>{gameSceneFixture(""), std::string(QZ_SOURCE_DIR) + "/"});
    configure();
    // The fixture journey (five board parts of one episode), whatever an
    // earlier test left in the shared flow manager.
    GameFlowManager::sharedManager()->reload();
    // Five tasks are active, and completed tasks stay in the manager instead of being removed.
    KOLV_ACTIVE_TASKS_COUNT = 5;
    KolvTaskManager::sharedManager()->setRemoveCompletedTasks(false);
    KolvGameBoardController::sharedController()->setClickMode(CLICK_MODE_DEFAULT);
    QZRef<QZObject> artifacts = QZPlistReadFile(fixturePath("board/artifacts.plist"));
    // A fixture file that is not an array gives a null array here.
    KolvArtifactManager::sharedManager()->loadArtifactsFromArray(dynamic_cast<QZArray*>(artifacts.get()));
    getAudioManager()->resetForTests();
    player = users.addPlayer();
    // One part that is never completed makes this episode open. completedEpisode has no parts.
    episode = makeEpisode("", 1);
    completedEpisode = makeEpisode("", 0);
}

void GameSceneTest::TearDown() {
    // The director lets go of the shown scene before the fixture drops its own references.
    getDirector()->reset();
    scene = nullptr;
    episode = nullptr;
    completedEpisode = nullptr;
    releaseBoardCompanions();
    cleanBoardEngine();
    QZConfig::reset();
    QZResourceManager::sharedManager()->resetForTests();
}

// The dictionary names "levels/<level>.xml"; artifactID and musicTrack are added only when they
// are non-empty. If no level data is loaded, the test fails, the part is still returned and its
// limits are left unset.
QZRef<GamePart> GameSceneTest::makePart(unsigned id, const std::string& level, const PartSpec& spec) {
    QZRef<QZDictionary> d = dict({{"type", QZString::stringWithString("kolv")},
                                  {"filename", QZString::stringWithString("levels/" + level + ".xml")}});
    if (!spec.artifactID.empty()) d->setObjectForKey(QZString::stringWithString(spec.artifactID).get(), "artifactID");
    if (!spec.musicTrack.empty()) d->setObjectForKey(QZString::stringWithString(spec.musicTrack).get(), "musicTrack");
    QZRef<GamePart> part = QZMake<GamePart>(d.get());
    part->setID(id);
    part->setEpisode(spec.episode ? spec.episode : episode.get());
    KolvLevelData* data = part->levelData();
    EXPECT_TRUE(data) << level;
    if (data) {
        data->setMovesLimit(spec.moves);
        data->setTimeLimit(spec.seconds);
    }
    return part;
}

// Every part uses levels/win.xml, and IDs are numbered from 100. For example, parts = 3 gives 100,
// 101 and 102, and parts = 0 gives an empty list.
QZRef<GameEpisode> GameSceneTest::makeEpisode(const std::string& musicTrack, int parts) {
    QZRef<QZArray> list = QZArray::array();
    for (int i = 0; i < parts; ++i)
        list->addObject(dict({{"type", QZString::stringWithString("kolv")},
                              {"filename", QZString::stringWithString("levels/win.xml")}}).get());
    QZRef<GameEpisode> e = QZMake<GameEpisode>(
        dict({{"name", QZString::stringWithString("episode")}, {"musicTrack", QZString::stringWithString(musicTrack)},
              {"parts", list}}).get());
    for (int i = 0; i < parts; ++i) e->parts()[i]->setID(100 + i);
    return e;
}

GameScene* GameSceneTest::show(GamePart* part) {
    // Kept in scene so the fixture holds its own reference while the director shows it.
    scene = GameScene::initWithGamePart(part);
    getDirector()->setScene(scene.get());
    return scene.get();
}

// Press and release happen at the same point, then one frame lets the board react. The ASSERT only
// leaves this helper.
void GameSceneTest::clickCell(int x, int y) {
    QZRef<KolvCell> c = board()->gridCellAtXAndY(x, y);
    ASSERT_TRUE(c) << x << "," << y;
    const CGPoint p = c->absoluteCenter();
    getDirector()->pressAt(p);
    getDirector()->releaseAt(p);
    steps(1);
}

void GameSceneTest::startPlaying() {
    // At kFrame = 1/40, 0.6 s gives 0.6 × 40 + 0.5 = 24.5, which truncates to 24 frames.
    runFor(0.6);
    scene->continueAfterPreStart();
    steps(1);
}

void GameSceneTest::leaveBy(void (GameScene::*way)()) {
    QZRef<GameScene> old = scene;
    // The fixture's reference is dropped before the way out runs and the local one right after it,
    // so the old scene lives only as long as the director keeps it.
    scene = nullptr;
    (old.get()->*way)();
    old = nullptr;
    steps(1);
}

void GameSceneTest::newRun() {
    getDirector()->reset();
    scene = nullptr;
    releaseBoardCompanions();
    // Reading the players again from their files shows what was actually saved.
    QZUserManager::sharedManager()->reload();
    player = QZUserManager::selectedUser();
    ASSERT_TRUE(player);
}

// Only lines starting with {"event":" count, and the name runs up to the next quote. For example,
// {"event":"level_start",...} gives level_start. Without a closing quote, the rest of the line is
// taken.
std::vector<std::string> GameSceneTest::events() const {
    std::vector<std::string> out;
    std::ifstream in(QZAnalytics::logPath());
    std::string line;
    const std::string tag = "{\"event\":\"";
    while (std::getline(in, line)) {
        if (line.rfind(tag, 0) != 0) continue;
        const auto end = line.find('"', tag.size());
        out.push_back(line.substr(tag.size(), end - tag.size()));
    }
    return out;
}

bool GameSceneTest::hasEvent(const std::string& name) const {
    for (const std::string& e : events())
        if (e == name) return true;
    return false;
}

std::string GameSceneTest::lastEventLine(const std::string& name) const {
    std::ifstream in(QZAnalytics::logPath());
    std::string line, last;
    // The tag includes the closing quote, so "level" does not match "level_start". Each later
    // match replaces the earlier one, and a missing log gives "".
    const std::string tag = "{\"event\":\"" + name + "\"";
    while (std::getline(in, line))
        if (line.rfind(tag, 0) == 0) last = line;
    return last;
}

// Gives 36 values, where x = 0..5 and y = 1..6 sit at index x × 6 + (y − 1). 999 marks a cell that
// is missing or has no ball.
std::vector<unsigned> GameSceneTest::fieldTypes() const {
    std::vector<unsigned> out;
    for (int x = 0; x < 6; ++x)
        for (int y = 1; y <= 6; ++y) {
            QZRef<KolvCell> c = board()->gridCellAtXAndY(x, y);
            out.push_back(c && c->ball() ? c->ball()->type() : 999u);
        }
    return out;
}
