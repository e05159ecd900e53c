// JigsawScene: creation, the stage, the palette, the win, skip and restart,
// keys, the saved game and leaving.
#include "scenes/JigsawScene.h"

#include "config/Edition.h"
#include "game/flow/GameFlowManager.h"
#include "scenes/PartSceneSupport.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZRandom.h"
#include "vask/platform/QZAudio.h"
#include "vask/scene/QZAction.h"
#include "vask/scene/QZEffect.h"
#include "vask/scene/QZInput.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZLifeManager.h"
#include "vask/services/QZSettingsManager.h"
#include "vask/services/QZUserManager.h"

// Each QZ_OP below binds a selector name to a member, so the scene file and other callers can
// reach these members by name rather than through the C++ type.
QZ_DEFINE_CLASS(JigsawScene, QZScene)
QZ_OP(JigsawScene, "setGamePart:", setGamePart)
// Made by name, the scene has run `init`; this is the rest of `initWithGamePart:`.
QZ_OP(JigsawScene, "initWithGamePart:", setGamePart)
QZ_OP(JigsawScene, "piecesLeft", piecesLeft)
QZ_OP(JigsawScene, "popPieces", popPieces)
QZ_OP(JigsawScene, "pushPieces", pushPieces)
QZ_OP(JigsawScene, "checkWin", checkWin)
QZ_OP(JigsawScene, "win", win)
QZ_OP(JigsawScene, "skip", skip)
QZ_OP(JigsawScene, "restart", restart)
QZ_OP(JigsawScene, "preloadMain", preloadMain)
QZ_OP(JigsawScene, "toMainMenu", toMainMenu)
QZ_OP(JigsawScene, "toMainMenuAfterWin", toMainMenuAfterWin)
QZ_OP(JigsawScene, "toMainMenuAfterLose", toMainMenuAfterLose)
QZ_OP(JigsawScene, "saveSaveScene", saveSaveScene)
QZ_OP(JigsawScene, "startMusic", startMusic)
QZ_OP(JigsawScene, "logEvent:", logEvent)

namespace {

// The scene name that saveSaveScene records on the player's saved game.
constexpr const char* kSceneName = "jigsaw";
// The user dictionary where recordResult keeps one best play time per part, keyed by the part's ID
// string.
constexpr const char* kLevelResultsOption = "levelResults";
// Config path of the jigsaw gold; recordResult returns it only when the part had no stored time
// yet.
constexpr const char* kJigsawGoldPath = "prices.goldForJigsaw";

// Scenes made by name are made through `make`, so they are initialised.
QZ_FACTORY(JigsawScene, make)

// The nodes of the scene's file enter the stage after the scene's own hook.
// A node the hook needs on stage at once (the board's holder: the board is
// cut as it enters) is put back in its place, which enters it and its
// subtree now.
void enterStageNow(QZNode* node) {
    QZNode* parent = node->parent();
    // Nothing is done for a detached node, a node already on stage, or a parent that is itself off
    // stage.
    if (!parent || node->isOnStage() || !parent->isOnStage()) return;
    // Holds the node so that removeFromParent cannot free it before it is inserted again.
    QZRef<QZNode> keep(node);
    // Inserting at the same index keeps the sibling order unchanged.
    const long index = parent->indexOfChild(node);
    node->removeFromParent();
    parent->insertChild(node, static_cast<std::size_t>(index));
}

}  // namespace

// Example: stored 95.0 and playTime 80 give 80; playTime 120 or exactly 95 gives nullopt, because
// the test is strict; no stored value always gives the play time.
std::optional<double> JigsawBestTime(std::optional<double> stored, float playTime) {
    if (!stored || playTime < *stored) return static_cast<double>(playTime);
    return std::nullopt;
}

// --- creation ------------------------------------------------------------------

JigsawScene::JigsawScene() : piecesLeft_(QZMake<QZNumberDataSource>()) {}

QZRef<JigsawScene> JigsawScene::make() {
    QZRef<JigsawScene> scene = QZMake<JigsawScene>();
    scene->init();
    return scene;
}

QZRef<JigsawScene> JigsawScene::initWithGamePart(GamePart* part) {
    QZRef<JigsawScene> scene = make();
    scene->setGamePart(part);
    return scene;
}

// Every flag is set back and a new counter is made, so init on a used scene starts like a new one.
void JigsawScene::init() {
    board_ = nullptr;
    cheat_ = false;
    skipped_ = false;
    won_ = false;
    piecesLeft_ = QZMake<QZNumberDataSource>();
    loadFromFile(kSceneFile);
}

// A null part keeps any part set earlier instead of clearing it.
void JigsawScene::setGamePart(GamePart* part) {
    QZLog("JigsawScene setGamePart: %@", static_cast<const QZObject*>(part));
    if (part) gamePart_ = part;
}

QZNode* JigsawScene::palette() const { return getChildByName(JigsawPiece::kPaletteNode).get(); }

// --- the stage --------------------------------------------------------------------

void JigsawScene::onEnterStage() {
    // The previous scene's per-frame work ends here; the board schedules its
    // update again as it enters the stage below (running effects play out).
    QZScheduler::sharedScheduler()->removeAllTargets();
    // The life manager is scheduled again right after the scheduler was emptied, before the base
    // hook enters the file's nodes.
    QZLifeManager::sharedManager()->reschedule();
    QZScene::onEnterStage();
    // The counter starts full; a resumed puzzle overwrites it below.
    piecesLeft_->setUnsignedInt(JigsawBoard::kPieceCount);

    // Entering the stage again drops the earlier board, so only one board hangs under the holder.
    if (board_) board_->removeFromParent();
    board_ = gamePart_ ? JigsawBoard::initWithImageFilename(gamePart_->filename()) : QZMake<JigsawBoard>();
    if (gamePart_) board_->setGamePartID(gamePart_->ID());
    // The board takes the holder's size before it is added, so it is cut at that size when
    // enterStageNow enters the holder.
    if (QZRef<QZNode> holder = getChildByName(kBoardNode)) {
        board_->setSize(holder->size());
        holder->addChild(board_.get());
        enterStageNow(holder.get());
    } else {
        QZLog("JigsawScene: the scene file has no node \"%@\"", kBoardNode);
        // Without a holder the board has no parent and never enters the stage, so it is sized and
        // reset here directly.
        board_->setSize(CGSize{840, 560});
        board_->reset();
    }

    // A save is resumed only when its gamePartID text equals this part's ID string; a save of
    // another part leads to a fresh deal and is left in place.
    QZRef<QZDictionary> saved = gamePart_ ? PartSceneSavedGame() : nullptr;
    if (saved && PartSceneText(saved->objectForKey("gamePartID")) == gamePart_->IDString()) {
        board_->load();
        piecesLeft_->setUnsignedInt(board_->piecesLeft());
        logEvent("loadLevel");
    } else {
        // The tutorial part reseeds the random generator with a fixed seed before reset, so its
        // deal is the same each time; other parts keep the deal the board made as it entered.
        if (isTutorialPart()) {
            QZSrand(kTutorialSeed);
            board_->reset();
            setState(kTutorialState);
        }
        logEvent("startLevel");
    }
    // The palette is filled last, from the queue of whichever board was resumed or dealt.
    popPieces();
    startMusic();
}

// --- the palette ------------------------------------------------------------------

void JigsawScene::popPieces() { JigsawFillPalette(palette(), board_.get()); }

void JigsawScene::pushPieces() {
    QZNode* list = palette();
    if (!list || !board_) return;
    // The children are copied first because each removal changes the palette's list; children that
    // are not pieces stay where they are.
    std::vector<QZRef<QZNode>> nodes = list->children();
    for (const QZRef<QZNode>& node : nodes) {
        auto* piece = dynamic_cast<JigsawPiece*>(node.get());
        if (!piece) continue;
        QZRef<JigsawPiece> keep(piece);
        piece->removeFromParent();
        board_->returnPiece(piece);
    }
}

void JigsawScene::checkWin() {
    if (!board_) return;
    // The counter is updated even after a win; only won_ prevents a second win.
    piecesLeft_->setUnsignedInt(board_->piecesLeft());
    if (won_) return;
    if (board_->complete())
        win();
    else
        setState("default");
}

// --- the end of a puzzle --------------------------------------------------------------

void JigsawScene::showWinEffectHolder(bool on) { PartSceneShowChild(this, kWinEffectHolder, on); }

void JigsawScene::win() {
    if (!board_ || won_) return;
    QZRef<JigsawScene> keep(this);
    won_ = true;
    // The solved picture takes no more presses until a restart.
    board_->setEnabled(false);
    // The holder is shown before the effect is started inside it.
    showWinEffectHolder(true);
    if (QZRef<QZNode> holder = getChildByName(kWinEffectHolder)) holder->startEffectAt(kWinEffect, kWinEffectPoint);
    setState("pre_win");
    if (gamePart_) PartSceneRemoveSavedGame();
    // The result is recorded first so that its gold goes into the winLevel parameters below.
    const int64_t gold = recordResult();
    // "win" follows "pre_win" after kWinStateDelay; restart's stopAllActions cancels this wait if
    // it has not fired yet.
    runAction(QZWait::waitForAndDo(kWinStateDelay, QZSetState::actionWithState("win").get()).get());
    getAudioManager()->stopMusic();
    // A cheated win logs no winLevel event; a skipped win still logs one, with "skipped" set.
    if (!cheat_) logEventWithParameters("winLevel", winParameters(gold).get());
    // Only a skipped win withholds the achievement; a developer-key win is not skipped, so it
    // still sets it.
    if (!skipped_ && gamePart_)
        if (QZRef<QZAchievement> a = QZAchievementManager::sharedManager()->achivementWithID(
                QZFormat(kAchievementFormat, gamePart_->IDString())))
            a->setCompletion(QZAchievement::kFullCompletion);
    GameFlowManager::sharedManager()->checkForAchievements();
}

int64_t JigsawScene::recordResult() {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    if (!user || !gamePart_) return 0;
    QZRef<QZDictionary> results = PartSceneUserDictionary(user.get(), kLevelResultsOption);
    const std::string key = gamePart_->IDString();
    // An entry that is not a number counts as no entry: it is overwritten and the gold is
    // returned.
    auto* stored = dynamic_cast<QZNumber*>(results->objectForKey(key));
    const std::optional<double> best =
        JigsawBestTime(stored ? std::optional<double>(stored->doubleValue()) : std::nullopt, board_->playTime());
    if (best) results->setObjectForKey(QZNumber::numberWithDouble(*best).get(), key);
    QZUserManager::sharedManager()->commit();
    // Example: no entry gives the configured gold; an entry of 95 with a play time of 80 becomes
    // 80 but returns 0.
    return stored ? 0 : QZConfig::intValueForPath(kJigsawGoldPath);
}

QZRef<QZDictionary> JigsawScene::winParameters(int64_t gold) const {
    GameFlowManager* flow = GameFlowManager::sharedManager();
    QZRef<QZUser> user = QZUserManager::selectedUser();
    QZRef<QZDictionary> p = QZDictionary::dictionary();
    PartScenePut(p.get(), "play_time", QZNumber::numberWithDouble(board_->playTime()));
    PartScenePut(p.get(), "gold", PartSceneNumber(gold));
    PartScenePut(p.get(), "user_completed_parts", PartSceneNumber(flow->completedPartsCount()));
    // Without a selected user, the gold and lives counts are reported as 0.
    PartScenePut(p.get(), "user_gold", PartSceneNumber(user ? user->amountOfResource("gold") : 0));
    PartScenePut(p.get(), "user_lives", PartSceneNumber(user ? user->amountOfResource("lives") : 0));
    PartScenePut(p.get(), "PORTALS_VERSION", QZNumber::numberWithBool(PORTALS_VERSION));
    PartScenePut(p.get(), "skipped", QZNumber::numberWithBool(skipped_));
    PartScenePut(p.get(), "stars", PartSceneNumber(gamePart_ ? gamePart_->stars() : 0));
    PartScenePut(p.get(), "total_stars", PartSceneNumber(flow->starsCount()));
    return p;
}

void JigsawScene::solve() {
    if (!board_) return;
    // Board pieces are laid first; the palette pieces then go back to the queue so that the queue
    // pass lays them as well, and the groups are rebuilt over the finished picture.
    board_->placePiecesToOriginalPositions();
    pushPieces();
    board_->placeQueuePiecesToOriginalPositions();
    board_->updateGroups();
}

void JigsawScene::skip() {
    if (won_) return;
    // skipped_ is set before win so that the achievement is withheld and the event reports the
    // skip.
    skipped_ = true;
    setStateForTime("default", 0.0f);
    logEvent("jigsawSkip");
    solve();
    win();
}

void JigsawScene::restart() {
    if (!board_) return;
    // The tutorial seed is set before reset so the tutorial deal repeats.
    if (isTutorialPart()) QZSrand(kTutorialSeed);
    piecesLeft_->setUnsignedInt(JigsawBoard::kPieceCount);
    cheat_ = false;
    skipped_ = false;
    won_ = false;
    // Cancels a pending move to "win" left by an earlier win.
    stopAllActions();
    board_->setEnabled(true);
    board_->reset();
    // The palette's old pieces are dropped, not returned to the queue; popPieces then deals from
    // the reset board.
    if (QZNode* list = palette()) list->removeAllChildren();
    popPieces();
    if (isTutorialPart()) {
        setStateForTime("default", 0.0f);
        setState(kTutorialState);
    } else {
        setState("default");
    }
    showWinEffectHolder(false);
    logEvent("jigsawRestart");
}

// --- keys --------------------------------------------------------------------------

void JigsawScene::keyDown(unsigned code) {
    // Escape returns before the base handler, so QZScene::keyDown never sees it.
    if (code == kbEscape) {
        if (state() != kTutorialState) setState("pause");
        return;
    }
    const bool devmode = QZSettingsManager::sharedManager()->devmode();
    // A only lays the pieces and does not call win; the puzzle is judged at the next checkWin.
    if (devmode && code == kbA && board_ && !won_) {
        board_->placePiecesToOriginalPositions();
        cheat_ = true;
    } else if (devmode && (code == kbF5 || code == kbW) && !won_) {
        cheat_ = true;
        solve();
        win();
    }
    // Every key except Escape reaches the base handler, the developer keys included.
    QZScene::keyDown(code);
}

// --- the saved game and leaving ------------------------------------------------------

void JigsawScene::saveSaveScene() {
    if (gamePart_) PartSceneMarkSavedGame(kSceneName);
}

void JigsawScene::saveUnlessComplete() {
    // A complete board is not saved.
    if (gamePart_ && board_ && !board_->complete()) board_->save();
}

// The user data is saved last, after the board save and the scene mark.
void JigsawScene::onSuspend() {
    logEvent("pressHomeOnLevel");
    saveUnlessComplete();
    saveSaveScene();
    QZUserManager::sharedManager()->save();
}

void JigsawScene::beforeClose() {
    saveUnlessComplete();
    saveSaveScene();
    QZUserManager::sharedManager()->save();
}

void JigsawScene::preloadMain() { PartScenePreloadMain(); }

void JigsawScene::toMainMenu() {
    // keep holds a reference on the scene until this call ends, across the switch to the menu.
    QZRef<JigsawScene> keep(this);
    preloadMain();
    saveUnlessComplete();
    PartSceneShowMainMenu("showMapImmediately");
    PartSceneAfterLeaving("after_exit");
}

void JigsawScene::toMainMenuAfterWin() {
    // Nothing is saved after a win; the menu to show depends on the part and the outcome.
    QZRef<JigsawScene> keep(this);
    preloadMain();
    PartSceneShowMainMenu(PartSceneMenuAfterPart(gamePart_.get(), true));
    PartSceneAfterLeaving("after_win");
}

void JigsawScene::toMainMenuAfterLose() {
    QZRef<JigsawScene> keep(this);
    preloadMain();
    PartSceneShowMainMenu(PartSceneMenuAfterPart(gamePart_.get(), false));
    PartSceneAfterLeaving("after_lose");
}

void JigsawScene::startMusic() { PartSceneStartMusic(gamePart_.get()); }

// --- analytics ----------------------------------------------------------------------

void JigsawScene::logEvent(const std::string& name) { logEventWithParameters(name, nullptr); }

void JigsawScene::logEventWithParameters(const std::string& name, const QZDictionary* parameters) {
    // The part may be null and is passed on as it is.
    PartSceneLogEvent(gamePart_.get(), name, parameters);
}
