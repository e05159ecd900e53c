/*
 * A single shared controller exposes the running board's state as data sources that the scene
 * files bind by name, and turns power-up button presses into click modes. setBoard picks up the
 * board and its level's mode and move limit. updateTime and syncMoves refresh the time progress
 * and the moves, and each ends in updateStars, which reads the level's star thresholds. The three
 * power-ups share one activate path: toggle off, check ownership, show one hint, play the button's
 * effect and put the power-up's cursor sprite under the mouse. Power-up fills pass between the
 * selected player's saved dictionary and the power-up manager.
 */
#include "KolvGameBoardController.h"

#include "KolvBoardDelegate.h"
#include "KolvLevelData.h"
#include "KolvPowerupManager.h"
#include "KolvRunningBoard.h"
#include "KolvSceneNodes.h"
#include "vask/services/QZConfig.h"
#include "vask/core/QZDataSource.h"
#include "vask/scene/QZEffect.h"
#include "vask/core/QZLog.h"
#include "vask/scene/QZNode.h"
#include "vask/scene/QZScene.h"
#include "vask/scene/QZSprite.h"
#include "vask/services/QZUserManager.h"
#include "vask/core/QZValue.h"

QZ_DEFINE_CLASS(KolvGameBoardController, QZObject)
QZ_SHARED_INSTANCE(KolvGameBoardController, sharedController)
// Bound by name in the scene files.
QZ_OP(KolvGameBoardController, "levelName", levelName)
QZ_OP(KolvGameBoardController, "artifactName", artifactName)
QZ_OP(KolvGameBoardController, "gameScore", gameScore)
QZ_OP(KolvGameBoardController, "mode", mode)
QZ_OP(KolvGameBoardController, "timeProgress", timeProgress)
QZ_OP(KolvGameBoardController, "gameTime", gameTime)
QZ_OP(KolvGameBoardController, "moves", moves)
QZ_OP(KolvGameBoardController, "stars", stars)
QZ_OP(KolvGameBoardController, "platesCount", platesCount)
QZ_OP(KolvGameBoardController, "tokensCount", tokensCount)
QZ_OP(KolvGameBoardController, "levelTokensCount", levelTokensCount)
QZ_OP(KolvGameBoardController, "itemGold", itemGold)
QZ_OP(KolvGameBoardController, "scoreGold", scoreGold)
QZ_OP(KolvGameBoardController, "timeGold", timeGold)
QZ_OP(KolvGameBoardController, "totalGold", totalGold)
QZ_OP(KolvGameBoardController, "hammerFillProgress", hammerFillProgress)
QZ_OP(KolvGameBoardController, "remcolorFillProgress", remcolorFillProgress)
QZ_OP(KolvGameBoardController, "rocketFillProgress", rocketFillProgress)
QZ_OP(KolvGameBoardController, "secondChanceAmount", secondChanceAmount)
QZ_OP(KolvGameBoardController, "secondChancePrice", secondChancePrice)
QZ_OP(KolvGameBoardController, "userInteractionStarted", userInteractionStarted)
// Sent by the power-up buttons.
QZ_OP(KolvGameBoardController, "activateHammer", activateHammer)
QZ_OP(KolvGameBoardController, "activateRocket", activateRocket)
QZ_OP(KolvGameBoardController, "activateRemoveColor", activateRemoveColor)
QZ_OP(KolvGameBoardController, "activateFreeHammer", activateFreeHammer)
QZ_OP(KolvGameBoardController, "resetPowerupHints", resetPowerupHints)
QZ_OP(KolvGameBoardController, "savePowerupsFill", savePowerupsFill)
QZ_OP(KolvGameBoardController, "loadPowerupsFill", loadPowerupsFill)

namespace {
// Each bound value gets a fresh data source of its own; the constructor calls these once per
// field.
QZRef<QZNumberDataSource> number() { return QZMake<QZNumberDataSource>(); }
QZRef<QZStringDataSource> text() { return QZMake<QZStringDataSource>(); }
}  // namespace

// One power-up's row: the click mode it sets, the player resource it needs, its hint and button
// node names, its effect file, its cursor sprite file and an optional log line.
struct KolvGameBoardController::PowerupMode {
    ClickMode mode;
    const char* resource;
    const char* hint;
    const char* button;
    const char* effect;
    const char* cursor;
    const char* logLine;  // none for the rocket
};

namespace {
// The hint node names of the three power-ups; activate shows the one that matches and hides the
// other two, and resetPowerupHints hides all three.
constexpr const char* kHints[] = {"hammer_hint", "rc_hint", "rocket_hint"};
// The animation a power-up's cursor sprite plays while the power-up is active.
constexpr const char* kCursorAnimation = "cursor";
}  // namespace

KolvGameBoardController::KolvGameBoardController()
    : levelName_(text()),
      artifactName_(text()),
      gameScore_(number()),
      mode_(text()),
      timeProgress_(number()),
      gameTime_(number()),
      moves_(number()),
      stars_(text()),
      platesCount_(number()),
      tokensCount_(number()),
      levelTokensCount_(number()),
      itemGold_(number()),
      scoreGold_(number()),
      timeGold_(number()),
      totalGold_(number()),
      hammerFillProgress_(number()),
      remcolorFillProgress_(number()),
      rocketFillProgress_(number()),
      secondChanceAmount_(number()),
      secondChancePrice_(number()),
      userInteractionStarted_(number()) {
    // A full bar before any time is counted; updateTime overwrites it.
    timeProgress_->setFloat(1.0f);
    // With 0 this only stores the count and leaves price and amount untouched, so no config is
    // read before a mode is known.
    setSecondChanceNum(0);
}

KolvGameBoardController::~KolvGameBoardController() = default;

KolvGameBoardController* KolvGameBoardController::sharedController() {
    // A function-local static, so it is built once on the first call; the extra retain keeps the
    // reference count from reaching zero.
    static KolvGameBoardController* shared = [] {
        auto* c = new KolvGameBoardController();
        c->retain();  // never freed
        return c;
    }();
    return shared;
}

void KolvGameBoardController::setBoard(QZNode* board) {
    board_ = board;
    // Any node that is not a KolvRunningBoard leaves running_ null, and every running-board query
    // below then falls back to its empty value.
    running_ = dynamic_cast<KolvRunningBoard*>(board);
    // A new board drops any power-up mode left from the previous one.
    clickMode_ = CLICK_MODE_DEFAULT;
    KolvLevelData* level = running_ ? running_->levelData() : nullptr;
    mode_->setString(level ? level->mode() : std::string());
    // Moves start at the bare level limit; syncMoves later adds the added moves and subtracts the
    // moves made.
    moves_->setInt(level ? static_cast<int>(level->movesLimit()) : 0);
}

KolvBoardDelegate* KolvGameBoardController::boardDelegate() const {
    return running_ && board_ ? running_->boardDelegate() : nullptr;
}

void KolvGameBoardController::setSecondChanceNum(unsigned n) {
    secondChanceNum_ = n;
    if (n == 0) return;
    int price = 0;
    int amount = 0;
    // The keys use the mode stored by setBoard, so setBoard must run first or the keys are built
    // with an empty mode.
    const std::string& m = mode_->string();
    // For n = 3, steps 1 to 3 are read in turn: with price1 = 10, price2 missing (0) and price3 =
    // 30 the price ends at 30; with price3 missing as well it stays 10.
    for (unsigned i = 1; i <= n; ++i) {
        const int p = QZConfig::intValueForPath(QZFormat("secondChance.%@.price%i", m, i));
        const int a = QZConfig::intValueForPath(QZFormat("secondChance.%@.amount%i", m, i));
        if (p != 0) price = p;
        if (a != 0) amount = a;
    }
    secondChanceAmount_->setInt(amount);
    secondChancePrice_->setInt(price);
}

void KolvGameBoardController::updateTime(float playTime) {
    // Without a board or a time limit the time counts as used up (never a
    // division by 0).
    const float limit = running_ ? running_->timeLimit() : 0.0f;
    // With a 60 s limit and 15 s played the progress is 1 - 15/60 = 0.75; nothing clamps it, so it
    // drops below 0 once the play time passes the limit.
    timeProgress_->setFloat(limit > 0.0f ? 1.0f - playTime / limit : 0.0f);
    gameTime_->setFloat(playTime);
    updateStars();
}

void KolvGameBoardController::syncMoves() {
    KolvLevelData* level = running_ ? running_->levelData() : nullptr;
    // The signed 64-bit sum lets the result go negative: a limit of 20 with 5 added and 27 made
    // gives -2.
    const int64_t left = static_cast<int64_t>(level ? level->movesLimit() : 0) +
                         (running_ ? static_cast<int64_t>(running_->movesAdded()) : 0) -
                         static_cast<int64_t>(running_ ? running_->movesMade() : 0);
    moves_->setLongLong(left);
    updateStars();
}

void KolvGameBoardController::updateStars() {
    KolvLevelData* level = running_ ? running_->levelData() : nullptr;
    int n = 0;
    // Stars follow the level mode: time played for "timer", moves made for "moves"; any other
    // mode, or no level, leaves 0.
    if (level && level->mode() == "timer")
        n = level->starsWithResult(running_->playTime());
    else if (level && level->mode() == "moves")
        n = level->starsWithResult(static_cast<float>(running_->movesMade()));
    // Only 1 to 3 are shown as such; any other count shows "0".
    stars_->setString(n >= 1 && n <= 3 ? std::to_string(n) : std::string("0"));
}

void KolvGameBoardController::reset() {
    QZLog("GameBoardController reset");
    // The saved fills go into the power-up manager first; the three progress values below are
    // zeroed regardless.
    loadPowerupsFill();
    hammerFillProgress_->setFloat(0.0f);
    remcolorFillProgress_->setFloat(0.0f);
    rocketFillProgress_->setFloat(0.0f);
    resetPowerupHints();
    // Time 0 sets the game time to 0, the progress to 1 when there is a limit, and refreshes the
    // stars.
    updateTime(0.0f);
}

QZNode* KolvGameBoardController::sceneNodeNamed(std::string_view name) const {
    // Names are looked up in the board's scene; without a board the look-up is given no scene.
    return KolvSceneNode(board_ ? board_->scene() : nullptr, name);
}

void KolvGameBoardController::setNodeVisible(std::string_view name, bool visible) const {
    if (QZNode* node = sceneNodeNamed(name)) node->setVisible(visible);
}

void KolvGameBoardController::removeCursor() const {
    // Clearing the node under the mouse takes away the cursor sprite that activate put there.
    if (QZScene* scene = board_ ? board_->scene() : nullptr) scene->setUnderMouse(nullptr);
}

void KolvGameBoardController::resetPowerupHints() {
    for (const char* hint : kHints) setNodeVisible(hint, false);
}

void KolvGameBoardController::resetHammer() { hammerFillProgress_->setFloat(0.0f); }
void KolvGameBoardController::resetRemoveColor() { remcolorFillProgress_->setFloat(0.0f); }
void KolvGameBoardController::resetRocket() { rocketFillProgress_->setFloat(0.0f); }

void KolvGameBoardController::activate(const PowerupMode& p, bool toggle) {
    if (toggle) {
        // Pressing the button of the mode that is already active switches it off: the cursor goes,
        // its hint hides and clicks act as default again.
        if (clickMode_ == p.mode) {
            removeCursor();
            setNodeVisible(p.hint, false);
            clickMode_ = CLICK_MODE_DEFAULT;
            return;
        }
        if (p.logLine) QZLog(p.logLine);
        // An amount of 0 or below (or no player) owns none.
        QZRef<QZUser> user = QZUserManager::selectedUser();
        // Ownership is checked only when the mode is switched on by its button; nothing is taken
        // from the amount here.
        if (!user || user->amountOfResource(p.resource) <= 0) return;
    }
    // The mode is set before the scene check, so without a scene clicks still act as the power-up,
    // just with no effect and no cursor.
    clickMode_ = p.mode;
    // Exactly one hint shows: the one whose name equals this power-up's hint.
    for (const char* hint : kHints) setNodeVisible(hint, std::string_view(hint) == p.hint);
    QZScene* scene = board_ ? board_->scene() : nullptr;
    if (!scene) return;
    // The activation effect starts at the button's centre; a missing button skips only the effect.
    if (QZNode* button = sceneNodeNamed(p.button)) scene->startEffectAt(p.effect, button->absoluteCenter());
    // The cursor file is a sprite file: it fills a sprite, never a plain node.
    QZRef<QZSprite> cursor = QZSprite::spriteWithFile(p.cursor);
    // The animation is started only when the sprite file defines it; otherwise the sprite shows as
    // loaded.
    if (cursor->hasAnimation(kCursorAnimation)) cursor->setAnimation(kCursorAnimation);
    scene->setUnderMouse(cursor.get());
}

const KolvGameBoardController::PowerupMode KolvGameBoardController::kHammerMode{CLICK_MODE_HAMMER, "hammers", "hammer_hint", "hammer_button",
    "data/effects/activate_hammer.xml", "data/gfx/hammer.sprite.xml",
    "GameBoardController activateHammer"};
// The rocket row has no log line, so activate logs nothing for it.
const KolvGameBoardController::PowerupMode KolvGameBoardController::kRocketMode{CLICK_MODE_ROCKET, "rockets", "rocket_hint", "rocket_button",
    "data/effects/activate_rocket.xml", "data/gfx/rocket.sprite.xml",
    nullptr};
const KolvGameBoardController::PowerupMode KolvGameBoardController::kRemcolorMode{CLICK_MODE_REMCOLOR, "remcolors", "rc_hint", "rc_button",
    "data/effects/activate_rc.xml", "data/gfx/remcolor.sprite.xml",
    "GameBoardController activateRemoveColor"};

// Each button toggles only its own mode: pressing another power-up's button while one is active
// switches straight to the new one.
void KolvGameBoardController::activateHammer() { activate(kHammerMode, true); }
void KolvGameBoardController::activateRocket() { activate(kRocketMode, true); }
void KolvGameBoardController::activateRemoveColor() { activate(kRemcolorMode, true); }
// No toggle, no log line, no check of the player's hammers.
void KolvGameBoardController::activateFreeHammer() { activate(kHammerMode, false); }

// Without a player or saved fills this does nothing; a saved value of the wrong kind is logged and
// ignored, and the manager's fills stay as they were.
void KolvGameBoardController::loadPowerupsFill() {
    QZLog("GameBoardController loadPowerupsFill");
    QZRef<QZUser> user = QZUserManager::selectedUser();
    if (!user) return;
    QZRef<QZObject> fills = user->objectForKey("powerupFills");
    if (!fills) return;
    auto* dict = dynamic_cast<QZDictionary*>(fills.get());
    if (!dict) {
        QZLog("GameBoardController: stored powerupFills %@ is not a dictionary, not loaded", fills);
        return;
    }
    KolvPowerupManager::sharedManager()->loadFillsFromDictionary(dict);
}

void KolvGameBoardController::savePowerupsFill() {
    QZLog("GameBoardController savePowerupsFill");
    if (QZRef<QZUser> user = QZUserManager::selectedUser())
        user->setObjectForKey(KolvPowerupManager::sharedManager()->powerupFills(), "powerupFills");
    // The user store is saved even when no player is selected, and in that case nothing new was
    // put in it.
    QZUserManager::sharedManager()->save();
}

// The argument is unnamed because nothing reads it.
void KolvGameBoardController::fillPowerupsFor(float) {}
void KolvGameBoardController::speedupPowerupFill() {}
void KolvGameBoardController::fillHammer() {}
