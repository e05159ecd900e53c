/*
 * Reads one level file, found through the resource manager, into a dictionary and decodes it. The
 * "options" dictionary gives the fixed set of grid layers, each forced to board size, and the
 * mode; the "objectives" array gives the objective objects. Star counts compare a result with the
 * time or move limit. The objective finders return a match or append a fresh objective, so the
 * list can grow after loading. Each read failure is logged and the defaults are kept rather than
 * the load stopping.
 */
#include "KolvLevelData.h"

#include <cmath>

#include "KolvLevelObjective.h"
#include "kolv_config.h"
#include "vask/core/QZBoardLayerDefinition.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlatform.h"
#include "vask/services/QZResourceManager.h"
#include "vask/core/QZValue.h"

QZ_DEFINE_CLASS(KolvLevelData, QZObject)

KolvLevelData::KolvLevelData() : objectives_(QZArray::array()) {}

// Delegating first creates objectives_ before readFile adds to it.
KolvLevelData::KolvLevelData(std::string levelFilename) : KolvLevelData() {
    levelFilename_ = std::move(levelFilename);
    readFile();
}

KolvLevelData::~KolvLevelData() = default;

QZRef<KolvLevelData> KolvLevelData::levelDataWithLevelFilename(std::string levelFilename) {
    return QZMake<KolvLevelData>(std::move(levelFilename));
}

void KolvLevelData::readFile() {
    std::string path = QZResourceManager::sharedManager()->getPath(levelFilename_);
    // An empty path skips the read; data_ then stays null and every later step treats the level as
    // empty.
    if (!path.empty()) data_ = getPlatform()->dictionaryWithContentsOfFile(path);
    if (!data_) QZLog("level data: cannot read the level file %@; the level is empty", levelFilename_);

    const QZDictionary* options = data_ ? data_->dictionaryForKey("options") : nullptr;
    if (data_ && !options) QZLog("level data: %@ has no \"options\" dictionary", levelFilename_);
    // Layers are decoded even without options, so every key always ends with a board-sized layer.
    decodeLayers(options);

    // A "mode" that is not text is logged, and mode_ keeps its default value.
    if (options && options->hasKey("mode")) {
        if (const QZString* mode = options->stringForKey("mode"))
            mode_ = mode->str();
        else
            QZLog("level data: %@ has a \"mode\" that is not a text; the level is \"relax\"", levelFilename_);
    }

    if (!data_ || !data_->hasKey("objectives")) return;
    const QZArray* list = data_->arrayForKey("objectives");
    if (!list) {
        QZLog("level data: %@ has \"objectives\" that are not an array", levelFilename_);
        return;
    }
    // Entries that are not dictionaries are skipped, so the list holds only objectives built from
    // dictionaries.
    for (std::size_t i = 0; i < list->count(); ++i) {
        if (const auto* dict = list->objectAtIndexAs<QZDictionary>(i))
            objectives_->addObject(KolvLevelObjective::objectiveWithDictionary(dict));
        else
            QZLog("level data: objective %u of %@ is not a dictionary; skipped", i, levelFilename_);
    }
}

// Every layer of a level is KOLV_SIZE_X x KOLV_SIZE_Y. A layer that is
// missing or empty is only sized, and reads 0; one that is not a valid layer
// string, or holds a grid of another size, is logged and read the same way,
// so no later reader can step outside the grid it expects.
void KolvLevelData::decodeLayers(const QZDictionary* options) {
    // kLayerKeys and layers_ share indexes; layerForKey relies on that pairing.
    for (std::size_t i = 0; i < kLayerKeys.size(); ++i) {
        const char* key = kLayerKeys[i];
        const QZObject* value = options ? options->objectForKey(key) : nullptr;
        QZRef<QZBoardLayerDefinition> layer;
        if (QZBoardLayerDefinition::isEmptyLayerString(value)) {
            layer = QZBoardLayerDefinition::init();
        } else if (const auto* text = dynamic_cast<const QZString*>(value)) {
            layer = QZBoardLayerDefinition::initWithBase64EncodedString(text->str());
            // A string that decodes to nothing counts as invalid; it stays empty here and is given
            // board size below.
            if (layer->isEmpty()) {
                QZLog("level data: layer \"%@\" of %@ is not a valid layer string; read as empty", key,
                      levelFilename_);
            } else if (layer->width() != KOLV_SIZE_X || layer->height() != KOLV_SIZE_Y) {
                QZLog("level data: layer \"%@\" of %@ is %i x %i instead of %i x %i; read as empty", key,
                      levelFilename_, layer->width(), layer->height(), KOLV_SIZE_X, KOLV_SIZE_Y);
                layer = QZBoardLayerDefinition::init();
            }
        } else {
            QZLog("level data: layer \"%@\" of %@ is not a text; read as empty", key, levelFilename_);
            layer = QZBoardLayerDefinition::init();
        }
        // Every empty layer, whatever the cause, ends here as a zero-filled grid of board size.
        if (layer->isEmpty()) {
            layer = QZBoardLayerDefinition::initWithWidthHeight(KOLV_SIZE_X, KOLV_SIZE_Y);
            layer->fillWithNumber(0);
        }
        layers_[i] = layer;
    }
}

QZRef<QZDictionary> KolvLevelData::data() const { return data_; }

QZRef<QZArray> KolvLevelData::objectives() const { return objectives_; }

// An unknown key gives null; a known key gives the board-sized layer that decodeLayers stored.
QZRef<QZBoardLayerDefinition> KolvLevelData::layerForKey(std::string_view key) const {
    for (std::size_t i = 0; i < kLayerKeys.size(); ++i)
        if (key == kLayerKeys[i]) return layers_[i];
    return nullptr;
}

// The limits are scaled unrounded: with 25 moves, 12 moves give 3 stars
// (12 <= 12.5) and 13 give 2. A moves result counts its whole moves only.
int KolvLevelData::starsWithResult(float result) const {
    double r = result;
    double limit;
    if (mode_ == "timer") {
        limit = timeLimit_;
    } else if (mode_ == "moves") {
        // Truncation makes 12.9 moves count as 12.
        r = std::trunc(r);
        limit = movesLimit_;
    } else {
        // Any other mode always gives 3 stars.
        return 3;
    }
    // With a 60 s limit, 30 s gives 3, 45 s gives 2 and 45.1 s gives 1; a limit of 0 gives 3 only
    // for a result of 0 or less, otherwise 1.
    if (r <= 0.5 * limit) return 3;
    if (r <= 0.75 * limit) return 2;
    return 1;
}

QZRef<KolvLevelObjective> KolvLevelData::objectiveOfType(const char* type, unsigned ballType,
                                                         bool matchBallType) {
    // The first match wins; for plates and score the ball type is not compared.
    for (const auto& item : objectives_->items()) {
        auto* objective = dynamic_cast<KolvLevelObjective*>(item.get());
        if (objective && objective->type() == type && (!matchBallType || objective->ballType() == ballType))
            return QZRef<KolvLevelObjective>(objective);
    }
    // With no match a new objective with this type and ball type is appended, so the next call
    // finds it instead of adding another.
    QZRef<KolvLevelObjective> objective = KolvLevelObjective::objective();
    objective->setType(type);
    objective->setBallType(ballType);
    objectives_->addObject(objective);
    return objective;
}

QZRef<KolvLevelObjective> KolvLevelData::objectiveForBallType(unsigned ballType) {
    return objectiveOfType("balls", ballType, true);
}

QZRef<KolvLevelObjective> KolvLevelData::objectiveForPlates() { return objectiveOfType("plates", 0, false); }

QZRef<KolvLevelObjective> KolvLevelData::objectiveForScore() { return objectiveOfType("score", 0, false); }

std::string KolvLevelData::description() const {
    return QZFormat("<KolvLevelData %@ mode %@, %u objectives>", levelFilename_, mode_, objectives_->count());
}
