// GameScene: the keys every player has (pause, music, light wave, slow
// motion, a shorter level) and the developer commands, which work only while
// the engine's settings have developer mode on.
#include "KolvPowerupManager.h"
#include "game/GameEpisode.h"
#include "game/GamePart.h"
#include "scenes/GameScene.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"
#include "vask/platform/QZAudio.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZInput.h"
#include "vask/services/QZSettingsManager.h"
#include "vask/services/QZUserManager.h"

// Registering "edit" as an operation lets it be sent by name, not only by the F4 key.
QZ_OP(GameScene, "edit", edit)

namespace {

// What F3 fills every power-up by, in seconds.
constexpr float kDeveloperFillSeconds = 10.0f;
// What F8 takes from a level: seconds left on a timer board, moves elsewhere.
constexpr float kShortenSeconds = 10.0f;
constexpr int kShortenMoves = 10;
constexpr int64_t kDeveloperGold = 100;

void addToPlayer(int64_t amount, const char* resource) {
    // With no selected user, nothing is added.
    if (QZRef<QZUser> user = QZUserManager::selectedUser()) user->addAmountOfResource(amount, resource);
}

}  // namespace

void GameScene::keyDown(unsigned code) {
    // The developer flag is read once for each key press.
    const bool dev = QZSettingsManager::sharedManager()->devmode();
    KolvBoard* b = board_.get();
    switch (code) {
    case kbEscape: pause(); return;  // pause itself refuses during popups and board tutorials
    case kbF1: getAudioManager()->switchMusic(-1); return;
    case kbF2: getAudioManager()->switchMusic(+1); return;
    case kbF4:
        QZLog("running editor");
        // The log line is written even when developer mode is off and nothing opens.
        if (dev) edit();
        return;
    case kbF8:
        if (!b) return;
        if (b->useTimer())
            b->addTime(-kShortenSeconds);
        else
            b->addMoves(-kShortenMoves);
        // F8 works without developer mode but marks the board as cheated. A timer board loses 10
        // seconds; any other board loses 10 moves.
        b->setCheat(true);
        return;
    case kbSpace:
        if (!b) return;
        // In developer mode a turn is found before the light wave starts.
        if (dev) b->findTurn();
        b->startLightWave();
        return;
    case kbT:
        // The toggle compares against the stored defaults, so if any other value was set, one
        // press restores both defaults.
        if (KOLV_SWITCH_TIME == defaultSwitchTime_) {
            KOLV_SWITCH_TIME = kSlowMotionTime;
            KOLV_FALL_TIME = kSlowMotionTime;
        } else {
            KOLV_SWITCH_TIME = defaultSwitchTime_;
            KOLV_FALL_TIME = defaultFallTime_;
        }
        return;
    default: break;
    }
    // Every key after this point needs developer mode.
    if (!dev) return;
    switch (code) {
    case kbF3:
        KolvPowerupManager::sharedManager()->fillFor(kDeveloperFillSeconds);
        if (b) b->setCheat(true);
        return;
    case kbF5:
    case kbW:
        if (b) b->instantWin();
        return;
    case kbF6:
        if (b) b->findTurns();
        return;
    case kbF7:
        // The player's tutorials record becomes an empty dictionary. The save runs even when no
        // user is selected.
        if (QZRef<QZUser> user = QZUserManager::selectedUser()) user->setObjectForKey(QZDictionary::dictionary().get(), "tutorials");
        QZUserManager::saveUsers();
        return;
    case kbG:
        addToPlayer(kDeveloperGold, "gold");
        QZUserManager::saveUsers();
        return;
    case kbL:
        if (b) b->instantLose();
        return;
    case kbE:
        if (!b) return;
        b->removeHiddenObject();
        b->setCheat(true);
        return;
    case kbR: addToPlayer(1, "rockets"); return;
    case kbU:
        if (b) b->setDebugRender(!b->debugRender());
        return;
    case kbP: QZUserManager::sharedManager()->reload(); return;
    case kbC: addToPlayer(1, "remcolors"); return;
    case kbB: addToPlayer(1, "hammers"); return;
    case kbN:
        if (b) b->handleNoTurns();
        return;
    default: return;
    }
}

void GameScene::edit() {
    QZLog("edit");
    // The editor is looked up by name. The result is null when no such class exists or what it
    // creates is not a scene.
    const QZClass* cls = QZClassNamed("EditorScene");
    QZRef<QZScene> editor = cls ? QZCast<QZScene>(cls->create()) : nullptr;
    if (!editor) {
        QZLog("GameScene: no level editor to open");
        return;
    }
    // The factory has already run init, so the part arrives last and loads its level into the
    // editor board.
    QZSend(editor.get(), "setGamePart:", gamePart_.get());
    getDirector()->setScene(editor.get());
}
