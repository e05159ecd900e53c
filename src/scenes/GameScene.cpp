// GameScene: creation, set-up of the level, the stage, analytics, popups and
// pause, restart, click modes, leaving the level, suspend and close.
#include "scenes/GameScene.h"

#include "scenes/PartSceneSupport.h"

#include "KolvArtifact.h"
#include "KolvBonusManager.h"
#include "KolvGameBoardController.h"
#include "KolvLevelData.h"
#include "KolvPowerup.h"
#include "KolvPowerupManager.h"
#include "KolvTaskManager.h"
#include "QZPurchaseManager.h"
#include "game/GameEpisode.h"
#include "game/flow/GameFlowManager.h"
#include "game/GamePart.h"
#include "game/UserProgressController.h"
#include "kolv_config.h"
#include "vask/core/QZDataSource.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"
#include "vask/scene/QZAction.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZEffect.h"
#include "vask/scene/QZInput.h"
#include "vask/scene/QZSceneLoader.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/services/QZAnalytics.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZLifeManager.h"
#include "vask/services/QZUserManager.h"

QZ_DEFINE_CLASS(GameScene, QZScene)
QZ_OP(GameScene, "setGamePart:", setGamePart)
// Made by name, the scene has run `init`; this is the rest of `initWithGamePart:`.
QZ_OP(GameScene, "initWithGamePart:", setGamePart)
QZ_OP(GameScene, "logEvent:", logEvent)
QZ_OP(GameScene, "pause", pause)
QZ_OP(GameScene, "continue", continue_)
QZ_OP(GameScene, "hide", hide)
QZ_OP(GameScene, "showShop", showShop)
QZ_OP(GameScene, "showRestartPopup", showRestartPopup)
QZ_OP(GameScene, "restart", restart)
QZ_OP(GameScene, "default", default_)
QZ_OP(GameScene, "hammer", hammer)
QZ_OP(GameScene, "preloadMain", preloadMain)
QZ_OP(GameScene, "toMainMenu", toMainMenu)
QZ_OP(GameScene, "toMainMenuAfterWin", toMainMenuAfterWin)
QZ_OP(GameScene, "toMainMenuAfterLose", toMainMenuAfterLose)
QZ_OP(GameScene, "saveSaveScene", saveSaveScene)
QZ_OP(GameScene, "syncResources", syncResources)
QZ_OP(GameScene, "setTimer", setTimer)

namespace {

// Registered in this order on every init; each one's config is read from gameplay.powerups.<name>.
constexpr const char* kPowerupNames[] = {"hammer", "remcolor", "rocket"};
// Board tutorials of the first two parts, during which pause is refused.
constexpr const char* kBoardTutorials[] = {"tutorial_1", "tutorial_2", "tutorial_3"};
constexpr unsigned kRightButton = 257;  // msRight

// Adds one power-up per name, passing its config when that is a dictionary and null otherwise.
void registerPowerups() {
    for (const char* name : kPowerupNames) {
        QZRef<QZObject> config = QZConfig::valueForPath(std::string("gameplay.powerups.") + name);
        KolvPowerupManager::sharedManager()->addPowerup(
            KolvPowerup::powerupWithNameSelectorConfig(name, "", dynamic_cast<QZDictionary*>(config.get())).get());
    }
}

}  // namespace

// Accepts a non-empty name without a slash, backslash or "..", so it stays in the folder it is
// formatted into, e.g. "forest" passes while "a/b" and "x..y" fail.
bool GameSafeFileName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

// --- creation ------------------------------------------------------------------

// Scenes made by name are made through `make`, so they are initialised.
QZ_FACTORY(GameScene, make)

GameScene::GameScene() {
    // Both delegates point back at this scene; setGamePart hands them to the board and the task
    // manager.
    boardDelegate_ = QZMake<GameSceneBoardDelegate>(this);
    taskDelegate_ = QZMake<GameSceneTaskDelegate>(this);
    // The global timings are captured so that onExitStage and the destructor can restore them.
    defaultSwitchTime_ = KOLV_SWITCH_TIME;
    defaultFallTime_ = KOLV_FALL_TIME;
}

QZRef<GameScene> GameScene::make() {
    QZRef<GameScene> scene = QZMake<GameScene>();
    scene->init();
    return scene;
}

// Registers the power-ups, clears the part, board and save flag, captures the timings again and
// loads the scene layout; the level itself comes only with setGamePart.
void GameScene::init() {
    registerPowerups();
    QZLog("GameScene init");
    loadedFromSave_ = false;
    gamePart_ = nullptr;
    board_ = nullptr;
    defaultSwitchTime_ = KOLV_SWITCH_TIME;
    defaultFallTime_ = KOLV_FALL_TIME;
    loadFromFile(kSceneFile);
}

GameScene::~GameScene() {
    KOLV_SWITCH_TIME = defaultSwitchTime_;
    KOLV_FALL_TIME = defaultFallTime_;
}

QZRef<GameScene> GameScene::initWithGamePart(GamePart* part) {
    QZRef<GameScene> scene = make();
    scene->setGamePart(part);
    return scene;
}

// Builds the level for a non-null part. It replaces any earlier board and feeds it the part's ID,
// data and artifact before reset. It clears the second-chance count, fills the tasks and loads the
// saved game when that save belongs to this part.
void GameScene::setGamePart(GamePart* part) {
    QZLog("GameScene setGamePart: %@", static_cast<const QZObject*>(part));
    if (!part) return;
    gamePart_ = part;
    if (QZRef<QZNode> name = getChildByName("level_name")) name->setTextString(part->IDString());

    // A second call detaches the old board from the tree before making the new one.
    if (board_) board_->removeFromParent();
    board_ = QZMake<KolvBoard>();
    board_->setBoardDelegate(boardDelegate_.get());
    if (QZRef<QZNode> holder = getChildByName("board")) holder->addChild(board_.get());
    board_->setGamePartID(part->ID());
    board_->setLevelData(part->levelData());
    if (QZRef<KolvArtifact> artifact = part->artifact()) board_->setArtifact(artifact.get());
    board_->reset();

    KolvGameBoardController* controller = KolvGameBoardController::sharedController();
    controller->setSecondChanceNum(0);
    // The shown name is 1-based, e.g. part ID 4 shows "5".
    controller->levelName()->setString(std::to_string(part->ID() + 1));

    // The delegate is set before filling, so the first slot calls reach this scene.
    KolvTaskManager::sharedManager()->setDelegate(taskDelegate_.get());
    KolvTaskManager::sharedManager()->fillActiveTasks();

    loadedFromSave_ = false;
    // A save counts only when its gamePartID text equals this part's ID string; otherwise
    // loadedFromSave_ stays false and tutorials may run.
    if (QZRef<QZDictionary> saved = PartSceneSavedGame();
        saved && PartSceneText(saved->objectForKey("gamePartID")) == part->IDString()) {
        loadedFromSave_ = true;
        // The load runs paused, then the earlier pause state comes back.
        const bool wasPaused = board_->pause();
        board_->setPause(true);
        loadBoard();
        board_->setPause(wasPaused);
    }
    KolvBonusManager::sharedManager()->setCompletedPartsCount(GameFlowManager::sharedManager()->completedPartsCount());
    // The level's own background is decoded now, while the loading scene
    // still shows (the preload list names none: a level shows only its own).
    if (const std::string path = backgroundFile(false); !path.empty()) QZPreloadContentFiles({path});
}

// --- the stage --------------------------------------------------------------------

void GameScene::onEnterStage() {
    // The previous scene's per-frame work ends here; the board (and any node
    // of this scene that needs its update) schedules itself again as it
    // enters the stage, after this hook.
    QZScheduler::sharedScheduler()->removeAllTargets();
    QZLifeManager::sharedManager()->reschedule();
    QZPurchaseManager::sharedManager()->requestProductData();
    startMusic();
    QZScene::onEnterStage();
    loadBackground();
    // Clears the popup and unpauses before the opening flow, which may pause again.
    popup_ = false;
    if (board_) board_->setPause(false);
    // The timer bar shows only for levels that use a timer.
    if (QZRef<QZNode> timer = getChildByName("timerProgress")) timer->setVisible(board_ && board_->useTimer());
    // Without a part the ID counts as 0, so showTutorials runs and returns false at once.
    const unsigned id = gamePart_ ? gamePart_->ID() : 0;
    if (id <= 1)
        showTutorials();
    else
        showPreStart();
    QZPurchaseManager::sharedManager()->requestProductData();
    logEvent(loadedFromSave_ ? "loadLevel" : "startLevel");
}

// Reads options.background from the level data. A missing or unsafe name gives an empty path;
// logged only decides whether that case is logged.
std::string GameScene::backgroundFile(bool logged) const {
    KolvLevelData* level = board_ ? board_->levelData() : nullptr;
    QZRef<QZDictionary> data = level ? level->data() : nullptr;
    auto* options = data ? dynamic_cast<QZDictionary*>(data->objectForKey("options")) : nullptr;
    const std::string name = options ? PartSceneText(options->objectForKey("background")) : std::string();
    if (!GameSafeFileName(name)) {
        if (logged) QZLog("GameScene: no usable background name \"%@\"", name);
        return {};
    }
    return QZFormat(kBackgroundFormat, name);
}

void GameScene::loadBackground() {
    QZRef<QZNode> holder = getChildByName("background");
    const std::string path = backgroundFile(true);
    if (path.empty()) return;
    QZLog("setting BG: %@", path);
    // With no holder the path is logged but nothing loads.
    if (!holder) return;
    holder->removeAllChildren();
    holder->loadFromFile(path);
    holder->onRelayout();
}

void GameScene::onExitStage() {
    KOLV_SWITCH_TIME = defaultSwitchTime_;
    // The scene's delayed states (pre-start, tutorials, the win popup) mean
    // nothing once it has left; they would also keep it alive, and with it
    // the slowed fall time, past the frame in which it was replaced.
    stopAllActions();
    // The board and the shared task manager stop calling into a scene that has left.
    if (board_) board_->setBoardDelegate(nullptr);
    KolvTaskManager* tasks = KolvTaskManager::sharedManager();
    // The task delegate is cleared only while it is still this scene's, so another scene's
    // delegate is kept.
    if (tasks->delegate() == taskDelegate_.get()) tasks->setDelegate(nullptr);
    KolvGameBoardController::sharedController()->setBoard(nullptr);
    QZScene::onExitStage();
}

// --- analytics ----------------------------------------------------------------------

void GameScene::logEvent(const std::string& name) { logEventWithParameters(name, nullptr); }

void GameScene::logEventWithParameters(const std::string& name, const QZDictionary* parameters) {
    PartSceneLogEvent(gamePart_.get(), name, parameters);
}

// --- popups and pause ---------------------------------------------------------------

bool GameScene::inBoardTutorial() const {
    if (!board_) return false;
    for (const char* t : kBoardTutorials)
        if (board_->tutorialName() == t) return true;
    return false;
}

void GameScene::pause() {
    // Refused while a popup is up or a board tutorial runs.
    if (popup_ || inBoardTutorial()) return;
    QZLog("pause");
    popup_ = false;
    if (board_) board_->setPause(true);
    setState("pause");
}

// Clears the popup, unpauses and returns to the default state.
void GameScene::continue_() {
    QZLog("continue");
    popup_ = false;
    if (board_) board_->setPause(false);
    setState("default");
}

// Pauses without setting popup_, so pause() still works afterwards.
void GameScene::hide() {
    QZLog("hide");
    popup_ = false;
    if (board_) board_->setPause(true);
    setState("hide");
}

void GameScene::showShop() {
    popup_ = true;
    if (board_) board_->setPause(true);
    setState("shop");
}

// Only changes the state; the board keeps running.
void GameScene::showRestartPopup() { setState("restart_question"); }

void GameScene::willSwitchFromStateToState(const std::string& oldState, const std::string& newState) {
    QZScene::willSwitchFromStateToState(oldState, newState);
    // Only entering gold or goldshop is logged, with the state it came from, e.g. fromState
    // "lose".
    if (newState != "gold" && newState != "goldshop") return;
    QZRef<QZDictionary> params = QZDictionary::dictionary();
    params->setObjectForKey(QZString::stringWithString("Game").get(), "scene");
    params->setObjectForKey(QZString::stringWithString(oldState).get(), "fromState");
    QZAnalytics::logEventWithParameters("goldShopOpened", params.get());
}

void GameScene::removeSavedGame() { PartSceneRemoveSavedGame(); }

void GameScene::showNode(const char* name, bool on) { PartSceneShowChild(this, name, on); }

// Removes effect and lightning children from the scene, the board holder and the win effect
// holder, stopping their actions first; the board itself is kept.
void GameScene::clearLevelEffects() {
    auto clearIn = [](QZNode* holder, const QZNode* keep) {
        if (!holder) return;
        // A copy of the children is taken because removeFromParent changes the holder's list
        // during the loop.
        std::vector<QZRef<QZNode>> children = holder->children();
        for (const QZRef<QZNode>& child : children) {
            if (child.get() == keep) continue;
            if (!QZIsKindOfClass(child.get(), QZEffect::staticClass()) &&
                !QZIsKindOfClass(child.get(), QZLightning::staticClass()))
                continue;
            QZActionManager::sharedManager()->stopAllActionsForTarget(child.get());
            child->removeFromParent();
        }
    };
    clearIn(this, nullptr);
    clearIn(getChildByName("board").get(), board_.get());
    clearIn(getChildByName("win_effect_holder").get(), nullptr);
}

// Restarts the same part in place: it clears effects, resets the board, sets the artifact again,
// refills tasks, drops the save and resumes. The second-chance count is kept.
void GameScene::restart() {
    QZLog("restart");
    popup_ = false;
    startMusic();
    clearLevelEffects();
    if (board_) {
        // The reset stops the board's pending work (falls, bolts, delayed
        // counts) and the task manager's before the new field is built.
        board_->reset();
        if (gamePart_)
            if (QZRef<KolvArtifact> artifact = gamePart_->artifact()) board_->setArtifact(artifact.get());
    }
    // Tasks are refilled after the board reset so they match the new field.
    KolvTaskManager::sharedManager()->fillActiveTasks();
    removeSavedGame();
    logEvent("restartLevel");
    showNode("win_effect_holder", false);
    if (board_) {
        board_->setPause(false);
        board_->setEnabled(true);
    }
    setState("default");
}

// --- click modes --------------------------------------------------------------------

void GameScene::default_() {
    // Returns to the default click mode, resets power-up hints and clears the hovered node.
    KolvGameBoardController* controller = KolvGameBoardController::sharedController();
    controller->setClickMode(CLICK_MODE_DEFAULT);
    controller->resetPowerupHints();
    setUnderMouse(nullptr);
}

void GameScene::hammer() { KolvGameBoardController::sharedController()->setClickMode(CLICK_MODE_HAMMER); }

void GameScene::buttonDownPoint(unsigned button, CGPoint p) {
    // The right button cancels a power-up mode on press and on release, before the base class sees
    // the event.
    if (button == kRightButton) default_();
    QZScene::buttonDownPoint(button, p);
}

void GameScene::buttonUpPoint(unsigned button, CGPoint p) {
    if (button == kRightButton) default_();
    QZScene::buttonUpPoint(button, p);
}

// --- leaving the level ----------------------------------------------------------------

void GameScene::preloadMain() { PartScenePreloadMain(); }

void GameScene::toMainMenu() {
    // keep holds the scene while the menu replaces it.
    QZRef<GameScene> keep(this);
    // Only an unfinished board is saved, so it can be resumed.
    if (board_ && !board_->gameOver()) saveBoard();
    logEvent("exitLevel");
    preloadMain();
    PartSceneShowMainMenu("showMapImmediately");
    PartSceneAfterLeaving("after_exit");
}

void GameScene::toMainMenuAfterWin() {
    QZRef<GameScene> keep(this);
    preloadMain();
    // The next menu depends on the part and on whether it was won.
    PartSceneShowMainMenu(PartSceneMenuAfterPart(gamePart_.get(), true));
    PartSceneAfterLeaving("after_win");
}

void GameScene::toMainMenuAfterLose() {
    QZRef<GameScene> keep(this);
    // Logged directly, without the part parameters that logEvent adds.
    QZAnalytics::logEvent("toMainMenuAfterLose");
    preloadMain();
    PartSceneShowMainMenu(PartSceneMenuAfterPart(gamePart_.get(), false));
    PartSceneAfterLeaving("after_lose");
}

// --- suspend, close, focus --------------------------------------------------------------

void GameScene::saveBoard() {
    if (board_) board_->save();
}

void GameScene::loadBoard() {
    if (board_) board_->load();
}

// Marks "game" as the scene to restore.
void GameScene::saveSaveScene() { PartSceneMarkSavedGame("game"); }

// Saves the power-up fill, an unfinished board, the scene mark and the users.
void GameScene::onSuspend() {
    KolvGameBoardController::sharedController()->savePowerupsFill();
    logEvent("pressHomeOnLevel");
    if (board_ && !board_->gameOver()) saveBoard();
    saveSaveScene();
    QZUserManager::sharedManager()->save();
}

// Same saving as onSuspend, without the power-up fill or the event.
void GameScene::beforeClose() {
    if (board_ && !board_->gameOver()) saveBoard();
    saveSaveScene();
    QZUserManager::sharedManager()->save();
}

void GameScene::onDeactivate() {
    // Part 0 ignores deactivation; other parts save the power-up fill and pause a running board.
    if (!gamePart_ || gamePart_->ID() == 0) return;
    KolvGameBoardController::sharedController()->savePowerupsFill();
    if (board_ && !board_->pause()) pause();
}

void GameScene::setStateAfter(const std::string& state, float seconds) {
    // Waits the given seconds, then switches state; onExitStage's stopAllActions cancels this.
    runAction(QZWait::waitForAndDo(seconds, QZSetState::actionWithState(state).get()).get());
}
