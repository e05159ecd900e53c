// KolvBoard: construction, reset, cell look-up, pause, counters, the
// controller hand-over, the moving count and the artifact counter.
#include "KolvBoard.h"

#include "KolvArtifact.h"
#include "KolvBall.h"
#include "KolvBonusManager.h"
#include "KolvCell.h"
#include "KolvGameBoardController.h"
#include "KolvLevelData.h"
#include "KolvLevelObjective.h"
#include "KolvPowerupManager.h"
#include "KolvSceneNodes.h"
#include "KolvTaskManager.h"
#include "vask/core/QZDataSource.h"
#include "vask/scene/QZEffect.h"
#include "vask/core/QZFormat.h"
#include "vask/services/QZLocale.h"
#include "vask/core/QZLog.h"
#include "vask/services/QZResourceManager.h"
#include "vask/scene/QZScene.h"
#include "vask/scene/QZSprite.h"
#include "vask/services/QZUserManager.h"
#include "vask/scene/QZWidgets.h"

// Defines the board's class and its name-addressed operations, and runs the board's lifetime.
// reset drops the old field by stopping actions and detaching cells and balls, then replaces
// LevelState in one step. It rebuilds the cells from the level's layers, hands the board to the
// shared controller, seeds the totals from the player, and loads tasks and artifact flags. Cell
// look-up goes through the typed cellGrid_ array, which reset empties and buildCells fills. The
// moving count calls onMoveEnd when it reaches 0. Collected artifact parts are one boolean number
// per part, set by reportArtifactPartRemove and drawn by syncArtifact into the scene node
// "artifactCnt".
QZ_DEFINE_CLASS(KolvBoard, KolvBaseBoard)
QZ_OP(KolvBoard, "reset", reset)
QZ_OP(KolvBoard, "setPause:", setPause)
QZ_OP(KolvBoard, "decMoves", decMoves)
QZ_OP(KolvBoard, "addMoves:", addMoves)
QZ_OP(KolvBoard, "addTime:", addTime)
QZ_OP(KolvBoard, "syncArtifact", syncArtifact)
QZ_OP(KolvBoard, "checkAndHanleNoTurns", checkAndHanleNoTurns)
// The delegate's end-of-level call-backs are sent by name ("win", "lose"),
// and only to a delegate that answers them.
QZ_OP(KolvBoardDelegate, "win", win)
QZ_OP(KolvBoardDelegate, "lose", lose)
QZ_OP(KolvBoardDelegate, "reset", reset)
QZ_OP(KolvBoardDelegate, "powerupReady:", powerupReady)

namespace {

// Stops the actions of the node and of every node under it, and of the
// sprites that cells and balls own beside their children.
void stopActionsUnder(QZNode* node) {
    // The walk goes depth first: the node itself, its cell or ball sprites, then each child.
    if (!node) return;
    node->stopAllActions();
    if (auto* cell = dynamic_cast<KolvBaseCell*>(node)) {
        for (QZSprite* s : {cell->plateSprite(), cell->crateSprite(), cell->stoneCrateSprite(), cell->lockSprite(),
                            cell->iceSprite(), cell->wallBottomSprite(), cell->wallRightSprite(),
                            cell->vineSprite(), cell->snowSprite()})
            if (s) s->stopAllActions();
    }
    if (auto* ball = dynamic_cast<KolvBall*>(node))
        if (QZSprite* ice = ball->iceSprite()) ice->stopAllActions();
    // A copy: a stopped action may not change the tree, but be safe.
    const std::vector<QZRef<QZNode>> children = node->children();
    for (const QZRef<QZNode>& child : children) stopActionsUnder(child.get());
}

// Lets every cell and ball under the node go from the board.
void detachUnder(QZNode* node) {
    // Both the cell and the ball tests run, so a node that is both is cut loose from the board
    // either way.
    if (!node) return;
    if (auto* cell = dynamic_cast<KolvCell*>(node)) cell->setBoard(nullptr);
    if (auto* ball = dynamic_cast<KolvBall*>(node)) ball->setBoard(nullptr);
    const std::vector<QZRef<QZNode>> children = node->children();
    for (const QZRef<QZNode>& child : children) detachUnder(child.get());
}

int layerValue(const QZRef<QZBoardLayerDefinition>& layer, int x, int y) {
    // A missing layer reads as 0 everywhere, so a level without, for example, a locks layer places
    // no locks.
    return layer ? layer->numberAtXAndY(x, y) : 0;
}

}  // namespace

KolvBoard::KolvBoard() {
    // The board covers exactly the grid: KOLV_SIZE_X cells of KOLV_CELL_W by KOLV_SIZE_Y cells of
    // KOLV_CELL_H.
    setSize(CGSize{KOLV_SIZE_X * KOLV_CELL_W, KOLV_SIZE_Y * KOLV_CELL_H});
    setStateStop(true);
    loadData();
    scheduleUpdate();
    setUserInteractionStarted(false);
}

KolvBoard::~KolvBoard() {
    // The power-up fill is stored before the board goes.
    KolvGameBoardController::sharedController()->savePowerupsFill();
    unscheduleUpdate();
    // Running actions hold their target, so a board being freed has none
    // left to stop.
    stopLowTimerJingle();
    // Cells and balls freed with the board report nothing to it.
    detachUnder(this);
    // detachUnder reaches cells through the children, and letCellsGo reaches them through the grid
    // entries. Using both covers a cell that is in only one of the two.
    letCellsGo();
    // A generator still held elsewhere stops pointing at the freed board.
    if (ballGenerator_) ballGenerator_->setBoard(nullptr);
}

void KolvBoard::onEnterStage() {
    KolvBaseBoard::onEnterStage();
    // The update is scheduled again each time the board enters the stage.
    scheduleUpdate();
}

void KolvBoard::setLevelData(KolvLevelData* levelData) {
    levelData_ = levelData;
    // Without level data the board is not a timer board.
    useTimer_ = levelData && levelData->mode() == "timer";
}

void KolvBoard::setArtifact(KolvArtifact* artifact) {
    artifact_ = artifact;
    // A fresh array is built on every call, with one NO per part. For three parts it is [NO, NO,
    // NO].
    collectedArtifactParts_ = QZMake<QZArray>();
    if (!artifact) return;
    for (unsigned i = 0; i < artifact->partsCount(); ++i)
        collectedArtifactParts_->addObject(QZNumber::numberWithBool(false));
    // The controller's name changes only when the ID has a localised text.
    if (QZHasLocalizedText(artifact->ID()))
        KolvGameBoardController::sharedController()->artifactName()->setString(QZLocalize(artifact->ID()));
}

// --- reset ------------------------------------------------------------------------

void KolvBoard::letCellsGo() {
    for (const QZRef<KolvCell>& cell : gridCells()) cell->setBoard(nullptr);
}

void KolvBoard::dropOldField() {
    // Actions stop first so none runs against a half-dismantled field. The bolts on the scene go
    // next, then cells and balls are cut loose before the children are removed.
    stopActionsUnder(this);
    // A colour strike cut short leaves its bolts on the scene: they neither
    // show nor sound on the new field.
    for (const QZWeak<QZNode>& weak : bolts_)
        if (QZRef<QZNode> bolt = weak.lock()) {
            bolt->stopAllActions();
            bolt->removeFromParent();
        }
    bolts_.clear();
    detachUnder(this);
    letCellsGo();
    removeAllChildren();
    if (ballGenerator_) ballGenerator_->setBoard(nullptr);
}

void KolvBoard::reset() {
    // inReset_ ignores a reset started from inside a reset, such as one reached through the
    // delegate's reset call. It also keeps onMoveEnd idle until the rebuild is done.
    if (inReset_) return;
    inReset_ = true;
    // The count grows before anything is rebuilt, so every ball report made before this reset is
    // dropped.
    ++resetCount_;
    QZLog("Board reset");
    setUserInteractionStarted(false);

    // Nothing of the old field may act on the new one: its pending actions
    // stop and its cells and balls no longer know this board.
    dropOldField();

    // Every counter, clock and flag of the old level goes in one step.
    level_ = LevelState{};

    stopLowTimerJingle();
    KolvBonusManager::sharedManager()->reload();
    KolvPowerupManager::sharedManager()->reset();

    // With the constructor's size, these come back to KOLV_CELL_W and KOLV_CELL_H, unless the size
    // was changed since.
    cellW_ = size().width / KOLV_SIZE_X;
    cellH_ = size().height / KOLV_SIZE_Y;

    // Without level data both limits start at 0; the time limit then becomes kDefaultTimeLimit
    // below.
    level_.timeLimit = levelData_ ? levelData_->timeLimit() : 0.0f;
    level_.movesLimit = levelData_ ? levelData_->movesLimit() : 0;
    // A timer level without a configured limit lasts a minute.
    if (level_.timeLimit == 0.0f) level_.timeLimit = kDefaultTimeLimit;

    preloadPlayFiles();
    // The typed pointers are cleared before replaceCells, so none points into the old grid.
    cellGrid_.fill(nullptr);
    replaceCells();
    // The frame map has one extra position on each side of the grid.
    framemap_ = QZMake<QZBoard>(KOLV_SIZE_X + 2, KOLV_SIZE_Y + 2);
    rockets_ = QZMake<QZArray>();
    QZRef<QZDictionary> data = levelData_ ? levelData_->data() : nullptr;
    // The generator reads the level's "probs", "delays" and "limits" dictionaries. A missing level
    // or dictionary passes none.
    ballGenerator_ = QZMake<KolvBallGenerator>(this, data ? data->dictionaryForKey("probs") : nullptr,
                                               data ? data->dictionaryForKey("delays") : nullptr,
                                               data ? data->dictionaryForKey("limits") : nullptr);
    ballGenerator_->reset();

    // The cells are built after the generator because ball codes are turned into balls by it.
    buildCells();

    // Walls and vine are synced once every cell, emitters included, is on the grid.
    for (const QZRef<KolvCell>& cell : gridCells()) {
        cell->syncWalls();
        cell->syncVine();
    }

    // The large picture is looked up only for an ID that passes KolvArtifactIDIsSafe. Any other ID
    // gets a log line instead.
    if (artifact_ && KolvArtifactIDIsSafe(artifact_->ID()))
        setHiddenImage(
            QZResourceManager::sharedManager()->getImage(QZFormat("data/gfx/artifacts_large/%@.png", artifact_->ID())));
    else if (artifact_)
        QZLog("Board: artifact ID \"%@\" is not a file name; no large picture", artifact_->ID());

    fillFrameMap();
    buildFrameSet();

    rockets_->removeAllObjects();
    setEnabled(true);

    // This must come after buildCells, which sums level_.platesCount.
    addPlatesObjective();

    if (boardDelegate_) boardDelegate_->reset();

    // The pause is lifted only once the field, frame and objectives are ready.
    level_.pause = false;
    setupGameBoardControllerData();

    // These totals start from the player's stored resources, so win adds only this level's share.
    // With no selected player they start at 0.
    QZRef<QZUser> user = QZUserManager::selectedUser();
    auto amount = [&user](const char* name) -> int64_t { return user ? user->amountOfResource(name) : 0; };
    level_.bombsExploded = amount("bombsExploded");
    level_.rocketsLaunched = amount("rocketsLaunched");
    level_.match4Count = amount("match4Count");
    level_.match5Count = amount("match5Count");
    level_.match6Count = amount("match6Count");

    KolvTaskManager::sharedManager()->loadFromBoard(this);
    // This is the baseline of completions, so the clock's win test does not react to completions
    // from before this reset.
    level_.taskCompletionsSeen = KolvTaskManager::sharedManager()->completions();

    // The collected flags restart at one NO per part for each reset, as in setArtifact.
    collectedArtifactParts_ = QZMake<QZArray>();
    if (artifact_)
        for (unsigned i = 0; i < artifact_->partsCount(); ++i)
            collectedArtifactParts_->addObject(QZNumber::numberWithBool(false));
    syncArtifact();

    // A line check is due at the first still moment, for lines that the level's layout already
    // contains.
    delayedRemoveLines();
    inReset_ = false;
}

void KolvBoard::buildCells() {
    KolvLevelData* level = levelData_.get();
    if (!level) return;
    const auto map = level->mapData(), plates = level->platesData(), crateTypes = level->crateTypesData(),
               crateLevels = level->crateLevelsData(), balls = level->pballsData(), emitters = level->emittersData(),
               locks = level->locksData(), freezes = level->freezesData(), walls = level->wallsData(),
               vine = level->vineData(), hidden = level->hiddenData(), snow = level->snowData();
    unsigned nextPart = 0;
    // Parts are numbered in this order: the lower row first, then the left.
    for (const QZPosition p : KolvGridSquares(KolvGridOrder::RowsFromBottom)) {
        const int x = p.x, y = p.y;
        const int mapValue = layerValue(map, x, y);
        const int emitterValue = layerValue(emitters, x, y);
        // A square with neither a map value nor an emitter value gets no cell at all.
        if (mapValue == 0 && emitterValue == 0) continue;

        auto cell = QZMake<KolvCell>(CGRect{{x * cellW_, y * cellH_}, {cellW_, cellH_}}, this, x, y);
        // A negative plate value counts as 0, both on the cell and in platesCount.
        const int plateValue = std::max(0, layerValue(plates, x, y));
        cell->setPlates(plateValue);
        level_.platesCount += plateValue;
        const int lockValue = layerValue(locks, x, y);
        // Only lock levels 1 and 2 are set. A value above 2 is logged, and 0 or below gives no
        // lock.
        if (lockValue > 2) {
            QZLog("Board: lock level %i at (%i, %i) is out of range; no lock", lockValue, x, y);
        } else if (lockValue > 0) {
            cell->setLockLevel(lockValue);
        }
        if (emitterValue != 0) cell->setEmitter(true);
        const int wallValue = layerValue(walls, x, y);
        if (wallValue != 0) {
            // Bits other than the four wall flags are dropped and logged; the known ones are kept.
            const unsigned mask = static_cast<unsigned>(wallValue) &
                                  (KOLV_WALL_TOP | KOLV_WALL_RIGHT | KOLV_WALL_BOTTOM | KOLV_WALL_LEFT);
            if (mask != static_cast<unsigned>(wallValue))
                QZLog("Board: wall mask %i at (%i, %i) has unknown bits; kept %i", wallValue, x, y,
                      static_cast<int>(mask));
            cell->setWalls(mask);
        }
        if (layerValue(vine, x, y) != 0) cell->setVine(true);
        cells_->setObjectAtXAndY(cell, x, y);
        // The index is the same y * KOLV_SIZE_X + x that gridCellAt reads.
        cellGrid_[static_cast<std::size_t>(y * KOLV_SIZE_X + x)] = cell.get();
        addChild(cell);

        // An emitter-only square, with map 0, stops here and gets no ball, crate, hidden value or
        // snow.
        if (mapValue == 0) continue;

        const int ballValue = layerValue(balls, x, y);
        QZRef<KolvBall> ball;
        if (ballValue < 0) {
            QZLog("Board: ball code %i at (%i, %i) is not a code; no ball", ballValue, x, y);
        } else if (ballValue == KOLV_BALL_ARTIFACT_PART) {
            // Part codes take part numbers 0, 1, 2 and so on in walking order. A part code beyond
            // the artifact's part count, or on a level without an artifact, gives no ball.
            if (artifact_ && nextPart < artifact_->partsCount())
                ball = QZMake<KolvArtifactPart>(this, artifact_.get(), nextPart++);
        } else if (ballValue != 0) {
            ball = ballGenerator_->generateBallOfType(static_cast<unsigned>(ballValue));
        }
        if (ball) {
            cell->setBall(ball);
            // A freeze value applies only when a ball was made.
            if (layerValue(freezes, x, y) != 0) ball->setFrozen(true);
        }
        const int crateType = layerValue(crateTypes, x, y);
        // Only crate types 1 and 2 exist; other non-zero values are logged and give no crate.
        if (crateType == 1 || crateType == 2) {
            cell->setCrateType(crateType);
            cell->setCrateLevel(layerValue(crateLevels, x, y));
        } else if (crateType != 0) {
            QZLog("Board: crate type %i at (%i, %i) is out of range; no crate", crateType, x, y);
        }
        const int hiddenValue = layerValue(hidden, x, y);
        if (hiddenValue != 0) cell->setHidden(static_cast<unsigned>(hiddenValue));
        // Only the low 8 bits count for snow: 0x100 gives none and 0x101 gives snow.
        cell->setSnow((layerValue(snow, x, y) & 0xFF) != 0);
    }
}

// Every objective is reset. A plates objective is added only when the level lays plates and has no
// plates objective with a non-zero count. For plates of 2 and 3, the added objective counts 5.
void KolvBoard::addPlatesObjective() {
    if (!levelData_) return;
    QZRef<QZArray> objectives = levelData_->objectives();
    if (!objectives) return;
    bool hasPlates = false;
    for (std::size_t i = 0; i < objectives->count(); ++i) {
        auto* objective = objectives->objectAtIndexAs<KolvLevelObjective>(i);
        if (!objective) continue;
        objective->reset();
        if (objective->type() == "plates" && objective->count() != 0) hasPlates = true;
    }
    if (hasPlates || level_.platesCount <= 0) return;
    auto objective = QZMake<KolvLevelObjective>();
    objective->setType("plates");
    objective->setCount(static_cast<unsigned>(level_.platesCount));
    objectives->addObject(objective);
    objective->reset();
}

// --- cells ------------------------------------------------------------------------------

QZRef<KolvCell> KolvBoard::gridCellAtXAndY(int x, int y) const { return QZRef<KolvCell>(gridCellAt(x, y)); }

QZRef<KolvCell> KolvBoard::CellLookup::operator()(int x, int y) const {
    // With emitters the look-up returns every grid cell; without them it returns only playing
    // cells.
    return emitters ? board->gridCellAtXAndY(x, y) : board->cellAtXAndY(x, y);
}

QZRef<KolvCell> KolvBoard::cellAtXAndY(int x, int y) const {
    KolvCell* cell = gridCellAt(x, y);
    // An emitter is a grid cell but never a playing cell.
    if (cell && cell->emitter()) return nullptr;
    return QZRef<KolvCell>(cell);
}

bool KolvBoard::holdsCell(const KolvCell* cell) const {
    // Both tests are needed: a cell let go has no board, and the grid entry must still be this
    // very cell.
    if (!cell || cell->board() != this) return false;
    return gridCellAt(cell->x(), cell->y()) == cell;
}

// --- pause, flags, controller ---------------------------------------------------------------

void KolvBoard::setPause(bool pause) {
    // Only a change from paused to running calls onUnpause, which mends a board without turns.
    // Every other call just stores the flag.
    if (level_.pause && !pause) {
        level_.pause = false;
        onUnpause();
    } else {
        level_.pause = pause;
    }
}

void KolvBoard::onUnpause() { checkAndHanleNoTurns(); }

void KolvBoard::setUserInteractionStarted(bool started) {
    userInteractionStarted_ = started;
    KolvGameBoardController::sharedController()->userInteractionStarted()->setBool(started);
}

void KolvBoard::setupGameBoardControllerData() {
    KolvGameBoardController* c = KolvGameBoardController::sharedController();
    c->setBoard(this);
    // The score is shown as an int.
    c->gameScore()->setInt(level_.score);
    c->loadPowerupsFill();
    c->fillPowerupsFor(0.0f);
    c->reset();
    c->syncMoves();
}

void KolvBoard::decMoves() {
    ++level_.movesMade;
    KolvGameBoardController::sharedController()->syncMoves();
}

void KolvBoard::addMoves(int moves) {
    // A negative number of moves takes moves away; the total is signed.
    level_.movesAdded += moves;
    KolvGameBoardController::sharedController()->syncMoves();
}

// Play time counts up toward the limit, so added time lowers it. From 50 seconds, adding 10 gives
// 40, and adding 60 gives 0.
void KolvBoard::addTime(float seconds) { level_.playTime = std::max(0.0f, level_.playTime - seconds); }

void KolvBoard::stopLowTimerJingle() {
    // The jingle is made once per board and kept (for the next warning, of
    // this level or of a new one) until the board is freed.
    if (lowTimerJingle_) lowTimerJingle_->stop();
}

QZNode* KolvBoard::sceneNodeNamed(const std::string& name) const { return KolvSceneNode(scene(), name); }

// --- the moving count --------------------------------------------------------------------------

void KolvBoard::incMoving() { ++level_.moving; }

// Each incMoving should be matched by one decMoving.
void KolvBoard::decMoving() {
    if (level_.moving > 0) {
        --level_.moving;
    } else {
        // A motion ended that was never counted (or ended twice): the count
        // stays at 0, and the slip is counted so that tests can see it.
        ++level_.movingUnderflows;
        QZLog("Board: the moving count would go below 0");
    }
    // The end of motion also runs after an underflow, because the count is still 0.
    if (level_.moving == 0) onMoveEnd();
}

void KolvBoard::onMoveEnd() {
    // A call made while something still moves, or during a reset, does nothing.
    if (level_.moving > 0 || inReset_) return;
    highlightPlates();
    highlightArtifact();
    generate();
    delayedRemoveLines();
    // Refill and a line check are requested, and the idle clock since the last swap restarts.
    level_.timeFromLastSwap = 0.0f;
}

// --- the clock ---------------------------------------------------------------------------------------

void KolvBoard::update(float dt) { clockTick(dt); }

// The registered operation forwards to checkAndHandleNoTurns.
void KolvBoard::checkAndHanleNoTurns() { checkAndHandleNoTurns(); }

// --- artifacts ------------------------------------------------------------------------------------------

bool KolvBoard::artifactCollected() const {
    // Without an artifact the goal counts as met. Otherwise the YES flags must equal the part
    // count: [YES, NO, YES] of 3 parts gives 2, so NO.
    if (!artifact_) return true;
    unsigned collected = 0;
    if (collectedArtifactParts_)
        for (std::size_t i = 0; i < collectedArtifactParts_->count(); ++i)
            if (auto* n = collectedArtifactParts_->objectAtIndexAs<QZNumber>(i); n && n->boolValue()) ++collected;
    return collected == artifact_->partsCount();
}

bool KolvBoard::artifactPartCollected(unsigned part) const {
    auto* n = collectedArtifactParts_ ? collectedArtifactParts_->objectAtIndexAs<QZNumber>(part) : nullptr;
    return n && n->boolValue();
}

void KolvBoard::reportArtifactPartRemove(KolvArtifactPart* part) {
    if (!part || !collectedArtifactParts_) return;
    // A part number outside the flag array is logged and ignored.
    if (part->part() >= collectedArtifactParts_->count()) {
        QZLog("Board: artifact part %i is not a part of this level's artifact", static_cast<int>(part->part()));
        return;
    }
    // The flag is set, then the counter is redrawn.
    collectedArtifactParts_->replaceObjectAtIndex(part->part(), QZNumber::numberWithBool(true));
    syncArtifact();
}

void KolvBoard::syncArtifact() {
    QZNode* counter = sceneNodeNamed("artifactCnt");
    if (!counter) return;
    // The counter is cleared first, so each sync draws it from scratch.
    counter->removeAllChildren();
    if (!artifact_ || artifact_->partsCount() == 0) return;
    auto addImage = [counter](const std::string& path) {
        QZRef<QZImage> image = QZImage::imageWithFile(path);
        image->setPosition(CGPoint{0.0f, 0.0f});
        image->setSize(counter->size());
        counter->addChild(image);
    };
    const std::string& id = artifact_->ID();
    if (!KolvArtifactIDIsSafe(id)) {
        QZLog("Board: artifact ID \"%@\" is not a file name; no counter pictures", id);
        return;
    }
    // Three cases are chosen in order. A collected artifact shows the whole picture with the ready
    // effect, on every sync while collected. A board with a hidden picture shows the "_s"
    // silhouette. Otherwise each part shows its own picture, either collected or "_s".
    if (artifactCollected()) {
        addImage(QZFormat("data/gfx/artifacts/%@.png", id));
        if (QZScene* s = scene()) s->startEffectAt("data/effects/artefact_ready.xml", counter->absoluteCenter());
    } else if (hasHiddenObject_) {
        addImage(QZFormat("data/gfx/artifacts/%@_s.png", id));
    } else {
        QZArray* parts = artifact_->parts();
        for (unsigned i = 0; i < artifact_->partsCount(); ++i) {
            auto* name = parts->objectAtIndexAs<QZString>(i);
            const std::string partName = name ? name->str() : std::string();
            if (!KolvArtifactIDIsSafe(partName)) {
                QZLog("Board: artifact part name \"%@\" is not a file name; no counter picture", partName);
                continue;
            }
            // For ID "cup" and part "a", the path is "data/gfx/artifacts/cup_a.png" when collected
            // and "cup_a_s.png" when not.
            addImage(artifactPartCollected(i) ? QZFormat("data/gfx/artifacts/%@_%@.png", id, partName)
                                              : QZFormat("data/gfx/artifacts/%@_%@_s.png", id, partName));
        }
    }
}
