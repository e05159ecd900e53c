/*
 * Holds a part's descriptive fields read from a dictionary and loads its level data lazily from
 * its file through the resource manager. Progress is never stored on the part; it is read on each
 * call from the selected player's results, keyed by the part's decimal ID text. Stars come from
 * the level data's rule for board parts, and from the flow manager's maximum for part 0 and for
 * jigsaws.
 */
#include "game/GamePart.h"

#include <cstdint>

#include "KolvArtifactManager.h"
#include "game/GameEpisode.h"
#include "game/flow/GameFlowManager.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZUserManager.h"

QZ_DEFINE_CLASS(GamePart, QZObject)
QZ_OP(GamePart, "completed", completed)
QZ_OP(GamePart, "stars", stars)
QZ_OP(GamePart, "starsWithResult:", starsWithResult)
QZ_OP(GamePart, "reloadLevelData", reloadLevelData)

GamePart::GamePart() = default;

GamePart::GamePart(const QZObject* dictionary) {
    const auto* d = dynamic_cast<const QZDictionary*>(dictionary);
    if (!d) return;
    name_ = d->textForKey("name");
    type_ = d->textForKey("type");
    filename_ = d->textForKey("filename");
    artifactID_ = d->textForKey("artifactID");
    musicTrack_ = d->textForKey("musicTrack");
}

GamePart::GamePart(std::string name, std::string type) : name_(std::move(name)), type_(std::move(type)) {}

GamePart::~GamePart() = default;

void GamePart::setID(unsigned id) {
    id_ = id;
    // Kept in step with id_ because results are looked up by this text; setID(12) gives "12".
    idString_ = QZFormat("%i", id);
}

KolvLevelData* GamePart::levelData() {
    if (levelData_) return levelData_.get();
    // The missing file is not cached, so every call returns none again, but only the first call
    // logs.
    if (filename_.empty()) {
        if (!missingFileLogged_) QZLog("GamePart %@: no level file", idString_);
        missingFileLogged_ = true;
        return nullptr;
    }
    // If loading gives none, levelData_ stays empty and the next call tries the file again.
    levelData_ = KolvLevelData::levelDataWithLevelFilename(QZResourceManager::sharedManager()->getPath(filename_));
    return levelData_.get();
}

void GamePart::reloadLevelData() {
    // Dropping the cached data first makes levelData read the file anew; limits are applied only
    // when that read gives data.
    levelData_ = nullptr;
    if (!levelData()) return;
    GameFlowManager::sharedManager()->applyLimits(this);
}

QZDictionary* GamePart::selectedLevelResults() {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    if (!user) return nullptr;
    // The record holds the dictionary itself, and the record outlives the call.
    return dynamic_cast<QZDictionary*>(user->objectForKey(kLevelResultsOption).get());
}

bool GamePart::completed() const {
    const QZDictionary* results = selectedLevelResults();
    // Any value under the key counts as completed, whatever the result was.
    return results && results->hasKey(idString_);
}

int GamePart::stars() const {
    const QZDictionary* results = selectedLevelResults();
    if (!results || !results->hasKey(idString_)) return 0;
    // Part 0 and jigsaws skip the level rule, so no level file is read for their stars.
    if (id_ == 0 || isJigsaw()) return static_cast<int>(GameFlowManager::kMaxStarsPerPart);
    // starsWithResult may load the level data and is not const, hence the cast; the stored double
    // is narrowed to float.
    return const_cast<GamePart*>(this)->starsWithResult(static_cast<float>(results->doubleForKey(idString_)));
}

int GamePart::starsWithResult(float result) {
    KolvLevelData* data = levelData();
    return data ? data->starsWithResult(result) : 0;
}

QZRef<KolvArtifact> GamePart::artifact() const {
    if (artifactID_.empty()) return nullptr;
    return KolvArtifactManager::sharedManager()->getArtifactByID(artifactID_);
}

std::string GamePart::description() const {
    // The address is cut to 32 bits to fit the eight-digit hex field.
    return QZFormat("<%@: %08X | ID: %i type: %@>", className(),
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), id_, type_);
}
