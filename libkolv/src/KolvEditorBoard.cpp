/*
 * Shows one level file on an editor grid and writes it back. The constructor makes a
 * KolvEditorCell for every grid square. loadCells then copies each layer of the KolvLevelData into
 * the cells, and a second pass syncs vine and walls once every neighbour is set. After loading,
 * the cells hold the layers, level_ holds the per-type tables edited in place, and the shared
 * KolvEditorController holds the objectives. saveTo packs the cells back into twelve layers in
 * "options" and asks the controller to save its tasks. It then writes the file, and when the text
 * differs from dump_ it raises "revision" and writes again.
 */
#include "KolvEditorBoard.h"

#include <array>
#include <cstdint>
#include <limits>

#include "KolvEditorCell.h"
#include "KolvEditorController.h"
#include "KolvLevelData.h"
#include "KolvLevelObjective.h"
#include "vask/core/QZBoardLayerDefinition.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlatform.h"
#include "vask/core/QZPlist.h"
#include "vask/scene/QZScene.h"
#include "vask/services/QZResourceManager.h"

QZ_DEFINE_CLASS(KolvEditorBoard, KolvBaseBoard)
QZ_OP(KolvEditorBoard, "setMode:", setMode)
QZ_OP(KolvEditorBoard, "setActiveBallType:", setActiveBallType)

bool KolvLevelModeIsValid(const std::string& mode) { return mode == "relax" || mode == "timer" || mode == "moves"; }

namespace {

// The per-ball-type tables the editor edits in place.
constexpr std::array<const char*, 3> kTables = {"probs", "delays", "limits"};

// A layer's value at the square when it lies in lo .. hi; else 0 (logged).
int layerValue(const QZRef<QZBoardLayerDefinition>& layer, const char* what, QZPosition p, int lo, int hi) {
    // A missing layer reads as 0. That lies inside every range used here, since each caller passes
    // lo 0, so it returns without a log line.
    const int v = layer ? layer->numberAtXAndY(p.x, p.y) : 0;
    if (v >= lo && v <= hi) return v;
    // Example: a walls value of 16 at (3, 2) against the range 0 to 15 logs one line, and the cell
    // gets no walls.
    QZLog("editor: %@ %i at (%i, %i) is outside %i to %i; read as 0", what, v, p.x, p.y, lo, hi);
    return 0;
}

// Table keys are the type as decimal text, so type 7 is stored under "7".
std::string typeKey(unsigned type) { return QZFormat("%i", type); }

}  // namespace

KolvEditorBoard::KolvEditorBoard() : KolvEditorBoard(CGRect{}) {}

// level_ starts as an empty dictionary, so the tables and saveTo also work on a board made without
// a level file.
KolvEditorBoard::KolvEditorBoard(CGRect rect) : level_(QZDictionary::dictionary()) {
    setPosition(rect.origin);
    setSize(CGSize{KOLV_SIZE_X * KOLV_CELL_W, KOLV_SIZE_Y * KOLV_CELL_H});
    for (const QZPosition p : KolvGridSquares(KolvGridOrder::ColumnsFromLeft)) {
        auto cell = QZMake<KolvEditorCell>(-1, p.x, p.y, this);
        cells_->setObjectAtXAndY(cell.get(), p.x, p.y);
        addChild(cell.get());
    }
}

KolvEditorBoard::KolvEditorBoard(CGRect rect, const std::string& levelFilename) : KolvEditorBoard(rect) {
    setStateStop(true);
    QZLog("loading level from %@", levelFilename);
    levelData_ = QZMake<KolvLevelData>(levelFilename);
    // The controller receives this level data here, and saveTo later saves the controller's tasks
    // only while it still holds this same object.
    KolvEditorController::sharedController()->setLevelData(levelData_.get());
    // A file with no data keeps the empty dictionary set by the delegated constructor.
    if (QZRef<QZDictionary> data = levelData_->data())
        level_ = data;
    else
        QZLog("editor: %@ holds no level; a save writes a new one", levelFilename);
    // A missing table is added, and a value under the key that is not a dictionary is replaced, so
    // the get and set methods find a dictionary under each key.
    for (const char* key : kTables) {
        if (level_->dictionaryForKey(key)) continue;
        if (level_->hasKey(key)) QZLog("editor: \"%@\" of %@ is not a dictionary; an empty one replaces it", key, levelFilename);
        level_->setObjectForKey(QZDictionary::dictionary().get(), key);
    }
    loadCells();
    // The text a save compares with: the file as it was read.
    std::string path = QZResourceManager::sharedManager()->getPath(levelFilename);
    // When the file cannot be found or read, dump_ is empty, and the first save compares against
    // empty text.
    if (path.empty() || !getPlatform()->readTextFile(path, dump_)) dump_.clear();
}

KolvEditorBoard::~KolvEditorBoard() = default;

void KolvEditorBoard::loadCells() {
    KolvLevelData* level = levelData_.get();
    constexpr int kMax = std::numeric_limits<int>::max();
    for (const QZPosition p : KolvGridSquares(KolvGridOrder::ColumnsFromLeft)) {
        KolvEditorCell* cell = editorCellAtXAndY(p.x, p.y);
        // A map value of 0 means no playing cell: plates become -1 and balls, locks and crates are
        // skipped. Emitters, walls, vine, hidden and snow below are read for every square.
        if (level->mapData()->numberAtXAndY(p.x, p.y) == 0) {
            cell->setPlates(-1);
        } else {
            cell->setPlates(layerValue(level->platesData(), "plates", p, 0, 2));
            const int ball = layerValue(level->pballsData(), "preplaced ball", p, 0, kMax);
            // Ice is read only under a preplaced ball, so a freeze on an empty square is dropped.
            if (ball != 0) {
                cell->setBallType(static_cast<unsigned>(ball));
                if (level->freezesData()->numberAtXAndY(p.x, p.y) != 0) cell->setIce(true);
            }
            // The game honours a lock without a ball, so the editor keeps it.
            if (const int lock = layerValue(level->locksData(), "lock", p, 0, 2)) cell->setLockLevel(lock);
            // Crate level is read only when a crate type is set. A type with level 0 is kept here,
            // but saveTo writes type 0 for it.
            if (const int crate = layerValue(level->crateTypesData(), "crate type", p, 0, 2)) {
                cell->setCrateType(crate);
                cell->setCrateLevel(layerValue(level->crateLevelsData(), "crate level", p, 0, 2));
            }
        }
        if (level->emittersData()->numberAtXAndY(p.x, p.y) != 0) cell->setEmitter(true);
        if (const int walls = layerValue(level->wallsData(), "walls", p, 0, 15)) cell->setWalls(static_cast<unsigned>(walls));
        if (level->vineData()->numberAtXAndY(p.x, p.y) != 0) cell->setVine(true);
        if (const int hidden = layerValue(level->hiddenData(), "hidden", p, 0, kMax)) cell->setHidden(static_cast<unsigned>(hidden));
        if (level->snowData()->numberAtXAndY(p.x, p.y) != 0) cell->setSnow(true);
    }
    // Vine and walls depend on neighbours, so they sync in a second pass. During the first pass,
    // cells to the right have not yet received their layers.
    for (const QZPosition p : KolvGridSquares(KolvGridOrder::ColumnsFromLeft)) {
        KolvEditorCell* cell = editorCellAtXAndY(p.x, p.y);
        cell->syncVine();
        cell->syncWalls();
    }
}

KolvEditorCell* KolvEditorBoard::editorCellAtXAndY(int x, int y) const {
    // Null when the base cell at the square is not a KolvEditorCell.
    return dynamic_cast<KolvEditorCell*>(baseCellAtXAndY(x, y));
}

void KolvEditorBoard::setActiveBallType(unsigned type) {
    QZLog("setActiveBallType: %i", type);
    ballType_ = type;
}

// --- tables and objectives -------------------------------------------------------------

QZDictionary* KolvEditorBoard::table(const char* key) const {
    // Although table is const, it adds a missing table to the level dictionary, so even a getter
    // can change level_.
    QZDictionary* t = level_->dictionaryForKey(key);
    if (!t) {
        level_->setObjectForKey(QZDictionary::dictionary().get(), key);
        t = level_->dictionaryForKey(key);
    }
    return t;
}

float KolvEditorBoard::getProb(unsigned type) const {
    // An absent type reads as 0 through the default; the value is stored as a double and narrowed
    // to float.
    return static_cast<float>(table("probs")->doubleForKey(typeKey(type), 0.0));
}
void KolvEditorBoard::setProbForType(float prob, unsigned type) { table("probs")->setDouble(typeKey(type), prob); }
int KolvEditorBoard::getDelay(unsigned type) const { return table("delays")->intForKey(typeKey(type), 0); }
void KolvEditorBoard::setDelayForType(int delay, unsigned type) { table("delays")->setInt(typeKey(type), delay); }
int KolvEditorBoard::getLimit(unsigned type) const { return table("limits")->intForKey(typeKey(type), 0); }
void KolvEditorBoard::setLimitForType(int limit, unsigned type) { table("limits")->setInt(typeKey(type), limit); }

int KolvEditorBoard::getBallObjective(unsigned type) const {
    return KolvEditorController::sharedController()->ballObjectiveCount(type);
}

void KolvEditorBoard::setBallObjectiveForType(int count, unsigned type) {
    KolvEditorController::sharedController()->setBallObjectiveCount(count, type);
}

unsigned KolvEditorBoard::plates() const {
    unsigned n = 0;
    // Example: three single-plate cells and two double-plate cells give 3 + 22 = 25. Cells with
    // plates 0 or -1 add nothing.
    for (const KolvBaseCell* cell : baseCells()) n += cell->plates() == 1 ? 1 : cell->plates() == 2 ? 11 : 0;
    return n;
}

// --- saving ---------------------------------------------------------------------------------

QZRef<QZArray> KolvEditorBoard::objectivesToSave() const {
    auto list = QZArray::array();
    // Without level data, or with no objectives array, the saved list is empty.
    QZRef<QZArray> objectives = levelData_ ? levelData_->objectives() : nullptr;
    if (!objectives) return list;
    for (std::size_t i = 0; i < objectives->count(); ++i) {
        auto* objective = objectives->objectAtIndexAs<KolvLevelObjective>(i);
        // Objectives with a count of 0 are dropped silently; those without a type are dropped with
        // a log line.
        if (!objective || objective->count() == 0) continue;
        if (objective->type().empty()) {
            QZLog("editor: objective %i has no type; not saved", i);
            continue;
        }
        list->addObject(objective->dictionary().get());
    }
    return list;
}

bool KolvEditorBoard::writeLevel(const std::string& path, std::string& written) const {
    // Reading the file back gives the exact text on disk, so saveTo compares what was actually
    // written.
    if (!QZPlistWriteFile(path, level_.get())) return false;
    if (getPlatform()->readTextFile(path, written)) return true;
    QZLog("editor: %@ cannot be read back", path);
    return false;
}

bool KolvEditorBoard::saveTo(const std::string& path) {
    QZLog("saving level data to %@", path);
    // The twelve layers, row by row.
    std::array<QZRef<QZBoardLayerDefinition>, KolvLevelData::kLayerKeys.size()> layers;
    for (auto& layer : layers) layer = QZBoardLayerDefinition::initWithWidthHeight(KOLV_SIZE_X, KOLV_SIZE_Y);
    for (const QZPosition p : KolvGridSquares(KolvGridOrder::RowsFromTop)) {
        const KolvEditorCell* c = editorCellAtXAndY(p.x, p.y);
        // In kLayerKeys order: map, plates, crateTypes, crateLevels,
        // preplaced_balls, emitters, locks, freezes, walls, vine, hidden, snow.
        const int values[] = {c->exists() ? 1 : 0,
                              c->plates(),
                              c->crateLevel() > 0 ? c->crateType() : 0,
                              c->crateLevel(),
                              static_cast<int>(c->ballType()),
                              c->emitter() ? 1 : 0,
                              c->lockLevel(),
                              c->ice() ? 1 : 0,
                              static_cast<int>(c->walls()),
                              c->vine() ? 1 : 0,
                              static_cast<int>(c->hidden()),
                              c->snow() ? 1 : 0};
        // values holds one entry per layer in kLayerKeys order, so its length must stay equal to
        // kLayerKeys.size().
        for (std::size_t i = 0; i < layers.size(); ++i) layers[i]->setNumberAtXAndY(values[i], p.x, p.y);
    }

    QZDictionary* options = level_->dictionaryForKey("options");
    if (!options) {
        // A level without options would lose its layers: they get a new one.
        QZLog("editor: the level has no \"options\"; a new one holds the layers");
        level_->setObjectForKey(QZDictionary::dictionary().get(), "options");
        options = level_->dictionaryForKey("options");
    }
    // Without level data the mode is taken as "relax".
    const std::string mode = levelData_ ? levelData_->mode() : std::string("relax");
    if (KolvLevelModeIsValid(mode))
        options->setString("mode", mode);
    else if (options->hasKey("mode") || !mode.empty()) {
        QZLog("editor: level mode \"%@\" is not relax, timer or moves; not saved", mode);
        options->removeObjectForKey("mode");
    }
    for (std::size_t i = 0; i < layers.size(); ++i)
        options->setString(KolvLevelData::kLayerKeys[i], layers[i]->dumpAsBase64String());
    // "reqs" is removed on every save, whatever it held.
    level_->removeObjectForKey("reqs");

    KolvEditorController* controller = KolvEditorController::sharedController();
    // Only when the controller holds this board's level data are its rows saved into the level.
    // Otherwise, the objectives already in levelData_ are written as they are.
    if (levelData_ && controller->levelData() == levelData_.get())
        controller->saveTasks();
    else
        QZLog("editor: the editor controller holds another level; the level's own objectives are saved");
    level_->setObjectForKey(objectivesToSave().get(), "objectives");

    std::string written;
    // The first write also fills written with the file's text for the comparison below.
    if (!writeLevel(path, written)) return false;
    if (written != dump_) {
        QZLog("UPDATED!");
        int64_t revision = level_->int64ForKey("revision", 0);
        // Example: a stored revision that is negative or at least the uint32 maximum restarts from
        // 0, so the file saves revision 1.
        if (revision < 0 || revision >= std::numeric_limits<uint32_t>::max()) {
            QZLog("editor: revision %@ is outside 0 to %@; counted from 0", revision,
                  std::numeric_limits<uint32_t>::max() - 1);
            revision = 0;
        }
        level_->setInt("revision", revision + 1);
        // The second write puts the new revision on disk. Its text becomes dump_, so an immediate
        // second save with no edits finds no difference and does not raise the revision.
        if (!writeLevel(path, written)) return false;
    }
    dump_ = written;
    return true;
}

// --- engine hooks ------------------------------------------------------------------------------

void KolvEditorBoard::onEnterStage() {
    // Scheduling the update on entering the stage keeps "cells_count_txt" in step with plates
    // every frame.
    scheduleUpdate();
    KolvBaseBoard::onEnterStage();
}

void KolvEditorBoard::update(float dt) {
    (void)dt;
    // The text is rewritten each frame, so every plate edit shows without any notice from the
    // cells.
    if (QZNode* text = QZRequiredNodeNamed(scene(), "cells_count_txt")) text->setTextString(QZFormat("%i", plates()));
}

void KolvEditorBoard::drawAfterChildren(QZRenderer& r) {
    for (KolvBaseCell* cell : baseCells()) {
        // Walls and vine are drawn after all children, so they lie over every cell, including
        // neighbours drawn later.
        if (cell->walls() != 0) cell->drawWalls(r);
        if (cell->vine()) cell->drawVine(r);
    }
}
