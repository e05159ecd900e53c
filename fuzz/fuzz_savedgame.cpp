// The board's saved-game reader on any property list: the input is read as a
// property list and, when it is a dictionary, stored as the player's saved
// game and loaded on two reset boards of part 0, one without and one with an
// artifact. Loading must never fault; the boards then run one clock step.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "KolvArtifact.h"
#include "KolvArtifactManager.h"
#include "KolvBoard.h"
#include "KolvGameBoardController.h"
#include "KolvLevelData.h"
#include "KolvTaskManager.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlist.h"
#include "vask/core/QZValue.h"
#include "vask/scene/QZAction.h"
#include "vask/scene/QZDirector.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZUserManager.h"

namespace {

struct Fixture {
    QZRef<QZUser> player;
    QZRef<KolvBoard> plain;
    QZRef<KolvBoard> withArtifact;
};

std::string fixture(const std::string& rel) { return std::string(QZ_SOURCE_DIR) + "/libkolv/tests/fixtures/" + rel; }

QZRef<KolvBoard> makeBoard(const std::string& level, KolvArtifact* artifact) {
    auto board = QZMake<KolvBoard>();
    auto data = QZMake<KolvLevelData>(fixture(level));
    data->setMovesLimit(30);
    board->setLevelData(data.get());
    board->setGamePartID(0);
    if (artifact) board->setArtifact(artifact);
    board->unscheduleUpdate();
    return board;
}

Fixture& fixtureBoards() {
    static Fixture f = [] {
        Fixture made;
        char dir[] = "/tmp/fuzz_savedgame.XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        QZUserManager::setStorageDirectory(dir);
        made.player = QZUserManager::sharedManager()->addUserWithName("Fuzz");
        QZResourceManager::sharedManager()->setDataPaths(
            std::vector<std::string>{fixture("play/"), fixture("board/"), fixture("")});
        getDirector()->setDrawingEnabled(false);
        auto artifacts = QZMake<KolvArtifactManager>(fixture("board/artifacts.plist"));
        made.plain = makeBoard("save/state.xml", nullptr);
        made.withArtifact = makeBoard("play/levels/hidden.xml", artifacts->getArtifactByID("vase").get());
        return made;
    }();
    return f;
}

void loadOn(KolvBoard* board) {
    board->reset();
    board->setPause(true);
    board->load();
    board->setPause(false);
    board->clockTick(1.0f / 40.0f);
    QZActionManager::sharedManager()->stopAllActions();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QZSetLogSink([](std::string_view) {});
    fixtureBoards();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    QZRef<QZObject> root = QZPlistReadBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    auto* saved = dynamic_cast<QZDictionary*>(root.get());
    if (!saved) return 0;
    Fixture& f = fixtureBoards();
    f.player->setObjectForKey(saved, KolvBoard::kSavedGameOption);
    loadOn(f.plain.get());
    loadOn(f.withArtifact.get());
    f.player->removeObjectForKey(KolvBoard::kSavedGameOption);
    QZDrainAutoreleasePool();
    return 0;
}
