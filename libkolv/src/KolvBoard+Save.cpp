// KolvBoard: the saved game in progress. The board's form of the player's
// "savedGame" is documented in docs/formats/saved-game.md.
//
// Everything read back is outside input (a record file can be edited or
// damaged): every layer, code and level is checked before it reaches a cell,
// and what does not fit is left out with a log line.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "KolvArtifact.h"
#include "KolvBall.h"
#include "KolvBoard.h"
#include "KolvCell.h"
#include "KolvGameBoardController.h"
#include "KolvTaskManager.h"
#include "vask/core/QZBoardLayerDefinition.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/scene/QZAction.h"
#include "vask/services/QZUserManager.h"

QZ_OP(KolvBoard, "save", save)
QZ_OP(KolvBoard, "load", load)

namespace {

// The saved layers, in the order of docs/formats/saved-game.md.
enum SavedLayer : std::size_t { kBalls, kAparts, kPlates, kLocks, kCrateTypes, kCrateLevels, kFreezes, kSnow, kLayerCount };
// Keys as stored ("createTypes" and "createLevels" are spelled so).
constexpr std::array<const char*, kLayerCount> kSavedLayerKeys = {
    "balls", "aparts", "plates", "locks", "createTypes", "createLevels", "freezes", "snow"};
using SavedLayers = std::array<QZRef<QZBoardLayerDefinition>, kLayerCount>;

// The second chances' moves, a key that readers without it ignore.
constexpr const char* kMovesAddedKey = "movesAdded";
// The largest number of moves a second chance (or a developer key) can add
// or take in a saved game.
constexpr int64_t kMaxSavedMovesAdded = 1 << 20;
// The longest play time a saved game may hold, in seconds (a year).
constexpr double kMaxSavedPlayTime = 365.0 * 24 * 3600;
// Plate, lock and crate levels and crate types all run from 0 to 2.
constexpr int kMaxSavedLevel = 2;

// The saved layers that are present and of the board's size; the others
// stay none (the cells keep what the reset made).
SavedLayers readSavedLayers(const QZDictionary& saved) {
    SavedLayers layers;
    for (std::size_t i = 0; i < kLayerCount; ++i) {
        const char* key = kSavedLayerKeys[i];
        QZObject* value = saved.objectForKey(key);
        if (!value) continue;
        const auto* text = dynamic_cast<const QZString*>(value);
        if (!text) {
            QZLog("saved game: layer \"%@\" is not a layer string; ignored", key);
            continue;
        }
        QZRef<QZBoardLayerDefinition> layer = QZBoardLayerDefinition::initWithBase64EncodedString(text->str());
        if (layer->width() != KOLV_SIZE_X || layer->height() != KOLV_SIZE_Y) {
            QZLog("saved game: layer \"%@\" is %ix%i, not %ix%i; ignored", key, layer->width(), layer->height(),
                  KOLV_SIZE_X, KOLV_SIZE_Y);
            continue;
        }
        layers[i] = layer;
    }
    return layers;
}

// A level (plates, lock, crate type or crate level) from a layer: the
// number when it is 0 to 2, none (logged) otherwise and without the layer.
std::optional<int> savedLevel(const SavedLayers& layers, SavedLayer which, QZPosition p) {
    const QZRef<QZBoardLayerDefinition>& layer = layers[which];
    if (!layer) return std::nullopt;
    const int v = layer->numberAtXAndY(p.x, p.y);
    if (v >= 0 && v <= kMaxSavedLevel) return v;
    QZLog("saved game: \"%@\" %i at (%i, %i) is outside 0 to %i; the cell keeps its own", kSavedLayerKeys[which], v,
          p.x, p.y, kMaxSavedLevel);
    return std::nullopt;
}

// The ball a saved code stands for; none for 0 and for codes that cannot be
// placed (logged).
QZRef<KolvBall> savedBall(KolvBoard& board, const SavedLayers& layers, QZPosition p) {
    const int code = layers[kBalls]->numberAtXAndY(p.x, p.y);
    if (code == 0) return nullptr;
    if (code < 0) {
        QZLog("saved game: ball code %i at (%i, %i) is not a code; no ball", code, p.x, p.y);
        return nullptr;
    }
    if (!KolvBallKind::knowsCode(static_cast<unsigned>(code))) {
        QZLog("saved game: ball code %i at (%i, %i) is no ball kind's; no ball", code, p.x, p.y);
        return nullptr;
    }
    if (static_cast<unsigned>(code) == KOLV_BALL_ARTIFACT_PART) {
        KolvArtifact* artifact = board.artifact();
        const int part = layers[kAparts] ? layers[kAparts]->numberAtXAndY(p.x, p.y) : 0;
        if (!artifact) {
            QZLog("saved game: artifact part at (%i, %i) on a board without an artifact; no ball", p.x, p.y);
            return nullptr;
        }
        if (part < 0 || static_cast<unsigned>(part) >= artifact->partsCount()) {
            QZLog("saved game: artifact part %i at (%i, %i) is not a part of the artifact; no ball", part, p.x, p.y);
            return nullptr;
        }
        return QZMake<KolvArtifactPart>(&board, artifact, static_cast<unsigned>(part));
    }
    // A remove-colour ball carries (and is saved as) the type it strikes
    // with; it is made again from its own code, so the player keeps it.
    if (static_cast<unsigned>(code) == KOLV_BALL_REMCOLOR_TYPE)
        return board.ballGenerator()->generateBallOfType(KOLV_BALL_REMCOLOR);
    return board.ballGenerator()->generateBallOfType(static_cast<unsigned>(code));
}

// One cell from the saved layers, in the order plates, ball, lock, crate
// type, crate level, ice, snow.
void restoreCell(KolvBoard& board, KolvCell& cell, const SavedLayers& layers) {
    const QZPosition p = cell.boardPosition();
    if (auto plates = savedLevel(layers, kPlates, p)) cell.setPlates(*plates);
    if (layers[kBalls]) cell.setBall(savedBall(board, layers, p).get());
    if (auto lock = savedLevel(layers, kLocks, p)) cell.setLockLevel(*lock);
    // A new crate type starts at level 1; a level that cannot be read keeps
    // the one the cell had.
    const auto crateType = savedLevel(layers, kCrateTypes, p), crateLevel = savedLevel(layers, kCrateLevels, p);
    if (crateType || crateLevel) {
        const int kept = cell.crateLevel();
        if (crateType) cell.setCrateType(*crateType);
        cell.setCrateLevel(crateLevel.value_or(kept));
    }
    // The two flags take the number's lowest byte.
    if (layers[kFreezes] && cell.ball()) cell.ball()->setFrozen((layers[kFreezes]->numberAtXAndY(p.x, p.y) & 0xFF) != 0);
    if (layers[kSnow]) cell.setSnow((layers[kSnow]->numberAtXAndY(p.x, p.y) & 0xFF) != 0);
}

// The saved number under the key; none when absent, and none (logged) when
// the value is of another type, such as a number written as text.
const QZNumber* savedNumber(const QZDictionary& saved, const char* key) {
    QZObject* value = saved.objectForKey(key);
    if (!value) return nullptr;
    const auto* number = dynamic_cast<const QZNumber*>(value);
    if (!number) QZLog("saved game: \"%@\" is not a number; left out", key);
    return number;
}

// The saved integer clamped to lo .. hi (logged when it was outside); def
// when the key is absent or not a number.
int64_t savedInteger(const QZDictionary& saved, const char* key, int64_t lo, int64_t hi, int64_t def) {
    const QZNumber* number = savedNumber(saved, key);
    if (!number) return def;
    const int64_t v = number->int64Value();
    if (v >= lo && v <= hi) return v;
    const int64_t clamped = v < lo ? lo : hi;
    QZLog("saved game: \"%@\" %@ is outside %@ to %@; read as %@", key, v, lo, hi, clamped);
    return clamped;
}

// The saved flags as a new array of booleans when they fit an artifact of
// `parts` parts; none (logged) otherwise.
QZRef<QZArray> savedArtifactFlags(const QZObject* value, unsigned parts) {
    const auto* flags = dynamic_cast<const QZArray*>(value);
    if (!flags || flags->count() != parts) {
        QZLog("saved game: \"collectedArtifactParts\" does not hold %i flags; the reset's are kept", parts);
        return nullptr;
    }
    auto copy = QZArray::array();
    for (std::size_t i = 0; i < flags->count(); ++i) {
        const auto* flag = flags->objectAtIndexAs<QZNumber>(i);
        copy->addObject(QZNumber::numberWithBool(flag && flag->boolValue()));
    }
    return copy;
}

}  // namespace

std::string KolvBoard::gamePartIDString() const { return QZFormat("%i", gamePartID_); }

// --- save -------------------------------------------------------------------------------------

void KolvBoard::save() {
    QZRef<KolvBoard> keep(this);
    // Falling balls land and delayed calls run, so the cells hold the
    // board's true state.
    QZActionManager::sharedManager()->finishAllActions();
    if (level_.gameOver) {
        // The finished actions ended the level: its outcome stands, and an
        // ended level is no game in progress.
        QZLog("saving skipped: the level has ended");
        return;
    }
    QZLog("saving...");
    QZRef<QZUser> user = QZUserManager::selectedUser();
    if (!user) {
        QZLog("saving skipped: no player is selected");
        return;
    }
    auto saved = QZDictionary::dictionary();
    saved->setString("gamePartID", gamePartIDString());
    saved->setDouble("playTime", level_.playTime);
    saved->setInt("movesMade", level_.movesMade);
    saved->setInt("score", level_.score);
    saved->setBool("cheat", level_.cheat);
    saved->setInt(kMovesAddedKey, level_.movesAdded);

    SavedLayers layers;
    for (auto& layer : layers) layer = QZBoardLayerDefinition::initWithWidthHeight(KOLV_SIZE_X, KOLV_SIZE_Y);
    for (const QZRef<KolvCell>& cell : gridCells()) {
        const int x = cell->x(), y = cell->y();
        KolvBall* ball = cell->ball();
        const unsigned code = ball ? ball->type() : 0;
        layers[kBalls]->setNumberAtXAndY(static_cast<int>(code), x, y);
        if (auto* part = dynamic_cast<KolvArtifactPart*>(ball); part && code == KOLV_BALL_ARTIFACT_PART)
            layers[kAparts]->setNumberAtXAndY(static_cast<int>(part->part()), x, y);
        layers[kPlates]->setNumberAtXAndY(cell->plates(), x, y);
        layers[kLocks]->setNumberAtXAndY(cell->lockLevel(), x, y);
        layers[kCrateTypes]->setNumberAtXAndY(cell->crateType(), x, y);
        layers[kCrateLevels]->setNumberAtXAndY(cell->crateLevel(), x, y);
        layers[kFreezes]->setNumberAtXAndY(ball && ball->frozen() ? 1 : 0, x, y);
        layers[kSnow]->setNumberAtXAndY(cell->snow() ? 1 : 0, x, y);
    }
    for (std::size_t i = 0; i < kLayerCount; ++i) saved->setString(kSavedLayerKeys[i], layers[i]->dumpAsBase64String());
    if (artifact_ && collectedArtifactParts_)
        saved->setObjectForKey(QZDeepCopy(collectedArtifactParts_.get()).get(), "collectedArtifactParts");
    saved->setObjectForKey(KolvTaskManager::sharedManager()->stateDictionary().get(), "tasks");

    user->setObjectForKey(saved.get(), kSavedGameOption);
    if (QZUserManager::sharedManager()->save())
        QZLog("save done");
    else
        QZLog("save failed: the player's record was not written");
}

// --- load ----------------------------------------------------------------------------------------

void KolvBoard::restoreSavedCounters(const QZDictionary& saved) {
    if (const QZNumber* number = savedNumber(saved, "playTime")) {
        double playTime = number->doubleValue();
        if (!std::isfinite(playTime) || playTime < 0.0 || playTime > kMaxSavedPlayTime) {
            QZLog("saved game: \"playTime\" %@ is outside 0 to %@ s; read as 0", playTime, kMaxSavedPlayTime);
            playTime = 0.0;
        }
        level_.playTime = static_cast<float>(playTime);
    }
    constexpr int64_t kMaxCount = std::numeric_limits<uint32_t>::max();
    level_.score = static_cast<unsigned>(savedInteger(saved, "score", 0, kMaxCount, level_.score));
    level_.movesMade = static_cast<unsigned>(savedInteger(saved, "movesMade", 0, kMaxCount, level_.movesMade));
    if (const QZNumber* cheat = savedNumber(saved, "cheat")) level_.cheat = cheat->boolValue();
    level_.movesAdded = static_cast<int>(
        savedInteger(saved, kMovesAddedKey, -kMaxSavedMovesAdded, kMaxSavedMovesAdded, level_.movesAdded));
}

void KolvBoard::restoreHiddenPictureState() {
    // The picture's flags are not saved: with no snow left on its cells it
    // had opened, and saving finished its opening. As the opening does, the
    // cells no longer show their tiles.
    if (!hasHiddenObject_ || !hiddenObjectOpened()) return;
    level_.hiddenObjectOpenedFlag = true;
    level_.hiddenObjectOpenAnimationFinished = true;
    for (const QZRef<KolvCell>& cell : gridCells()) cell->setHidden(0);
}

void KolvBoard::load() {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    if (!user) return;
    QZRef<QZObject> stored = user->objectForKey(kSavedGameOption);
    if (!stored) return;
    QZRef<QZDictionary> saved = QZCast<QZDictionary>(stored);
    if (!saved) {
        QZLog("saved game: \"%@\" is not a dictionary; not loaded", kSavedGameOption);
        return;
    }
    const QZString* part = saved->stringForKey("gamePartID");
    if (!part || part->str() != gamePartIDString()) {
        QZLog("ERROR: part not match");
        return;
    }
    QZRef<KolvBoard> keep(this);
    restoreSavedCounters(*saved);

    const SavedLayers layers = readSavedLayers(*saved);
    for (const QZRef<KolvCell>& cell : gridCells()) restoreCell(*this, *cell, layers);

    if (QZObject* tasks = saved->objectForKey("tasks")) {
        if (auto* state = dynamic_cast<const QZDictionary*>(tasks))
            KolvTaskManager::sharedManager()->loadFromDictionary(state);
        else
            QZLog("saved game: \"tasks\" is not a dictionary; left out");
    }
    if (QZObject* flags = saved->objectForKey("collectedArtifactParts")) {
        if (!artifact_)
            QZLog("saved game: \"collectedArtifactParts\" on a board without an artifact; ignored");
        else if (QZRef<QZArray> copy = savedArtifactFlags(flags, artifact_->partsCount()))
            collectedArtifactParts_ = copy;
    }
    syncArtifact();
    restoreHiddenPictureState();

    if (!level_.pause) {
        generate();
        removeLines();
        level_.timeFromLastSwap = 0.0f;
        generate();
    }
    setupGameBoardControllerData();
    KolvGameBoardController* controller = KolvGameBoardController::sharedController();
    controller->syncMoves();
    controller->updateTime(level_.playTime);
}
