/*
 * Plays levels of the ball game automatically for tests. play() seeds all randomness from one seed
 * and loads the part's level into the board. It then loops: settle the board, wait out pending
 * lines, timer think time or an empty board, and make one scored move, until the delegate records
 * a win or loss, the board reports game over, or settling times out. Time moves only through
 * step(), which advances the director and the board clock together and keeps now_. attach() has to
 * run before play(), since play() dereferences board_ and delegate_; LevelPlayerTest builds the
 * scene and board and does that attachment.
 */
#include "level_player.h"

#include <algorithm>

#include "KolvArtifactManager.h"
#include "KolvBall.h"
#include "KolvCell.h"
#include "KolvGameBoardController.h"
#include "KolvLevelObjective.h"
#include "KolvLineGrid.h"
#include "KolvTaskManager.h"
#include "belmark/real_main.h"
#include "game/flow/GameFlowManager.h"
#include "kolv_config.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlatform.h"
#include "vask/core/QZRandom.h"
#include "vask/scene/QZDirector.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZResourceManager.h"

namespace {
constexpr const char* kGameSceneFile = "data/scenes/game.sg.xml";

// True when some objective of type "balls" names this ball type; a null level or objective list
// gives false.
bool isObjectiveBall(KolvLevelData* level, unsigned type) {
    QZRef<QZArray> objectives = level ? level->objectives() : nullptr;
    for (std::size_t i = 0; objectives && i < objectives->count(); ++i)
        if (auto* o = objectives->objectAtIndexAs<KolvLevelObjective>(i); o && o->type() == "balls" && o->ballType() == type)
            return true;
    return false;
}
}  // namespace

unsigned LevelPlayer::taskSlots() { return kGameActiveTaskSlots; }

void LevelPlayer::attach(QZScene* scene, KolvBoard* board, RecordingBoardDelegate* delegate) {
    scene_ = scene;
    board_ = board;
    delegate_ = delegate;
}

// now_ is the player's own clock; settle() limits and the relax give-up are measured against it.
void LevelPlayer::step() {
    getDirector()->step(kStep);
    board_->clockTick(kStep);
    now_ += kStep;
}

bool LevelPlayer::anyGhost() const {
    for (int x = 0; x < KOLV_SIZE_X; ++x)
        for (int y = 0; y < KOLV_SIZE_Y; ++y) {
            QZRef<KolvCell> c = board_->gridCellAtXAndY(x, y);
            if (c && c->ball() && c->ball()->isGhost()) return true;
        }
    return false;
}

// A recorded win or lose ends the run even before the board reports game over; play() clears the
// calls so an earlier run's result cannot end a new one.
bool LevelPlayer::over() const {
    for (const std::string& call : delegate_->calls)
        if (call == "win" || call == "lose") return true;
    return board_->gameOver();
}

// Steps until nothing moves and no line check is due, or the level ended.
bool LevelPlayer::settle(double limit) {
    const double end = now_ + limit;
    while (now_ < end) {
        step();
        if (over()) return true;
        // Ghost balls count as still moving, so a board with any ghost is not yet settled.
        if (!board_->moving() && !board_->delayedRemoveLinesDue() && !anyGhost()) return true;
    }
    // Only an elapsed limit returns false, which play() reports as stuck.
    return false;
}

void LevelPlayer::click(KolvCell* cell) {
    // A press and a release at the cell's centre make one click.
    const CGPoint p{cell->position().x + KOLV_CELL_W / 2, cell->position().y + KOLV_CELL_H / 2};
    cell->buttonDownPoint(256, p);
    cell->buttonUpPoint(256, p);
}

// Balls the move lines up, more for the level's objective colours, for the
// obstacles and plates in and around them and for balls under an artifact
// part or a key; a special ball fired where it stands counts as a good move.
int LevelPlayer::score(const std::pair<QZRef<KolvCell>, QZRef<KolvCell>>& turn, const KolvLineGrid& grid) const {
    KolvCell* target = turn.first.get();
    KolvCell* source = turn.second.get();
    // A turn whose two cells are the same gets a fixed 8, as much as a plain four-ball line.
    if (target == source) return 8;
    // Works on a copy, so the board's own grid is never changed by scoring.
    KolvLineGrid after = grid;
    const QZPosition t{target->x(), target->y()}, s{source->x(), source->y()};
    // The balls change places; the cells keep their obstacles and walls.
    KolvGridSquare* a = after.mutableAt(t.x, t.y);
    KolvGridSquare* b = after.mutableAt(s.x, s.y);
    std::swap(a->hasBall, b->hasBall);
    std::swap(a->kind, b->kind);
    std::swap(a->frozen, b->frozen);
    KolvGridLine line = after.checkLineAtCell(t);
    for (const QZPosition& p : after.checkLineAtCell(s)) line.push_back(p);
    // The lines through both swapped cells are merged and repeats dropped, so a ball in both lines
    // counts once.
    line = KolvWithoutRepeats(std::move(line));
    // Example: a plain three-ball line on row 4 with nothing around it scores 3*2 = 6, plus 4/4 =
    // 1 per ball, giving 9.
    int points = static_cast<int>(line.size()) * 2;
    for (const QZPosition& p : line) {
        QZRef<KolvCell> c = board_->gridCellAtXAndY(p.x, p.y);
        if (!c) continue;
        if (c->ball() && isObjectiveBall(level_, c->ball()->type())) points += 3;
        if (c->plates() > 0) points += 3;
        if (c->snow() || c->locked() || c->vine()) points += 3;
        for (const QZPosition& d : {QZPosition{1, 0}, QZPosition{-1, 0}, QZPosition{0, 1}, QZPosition{0, -1}}) {
            QZRef<KolvCell> n = board_->gridCellAtXAndY(p.x + d.x, p.y + d.y);
            if (n && (n->crate() || n->snow())) points += 2;
        }
        points += p.y / 4;  // low lines bring more balls down
        // A line under an artifact part or a key brings it nearer the bottom row.
        for (int y = p.y - 1; y >= 0; --y) {
            QZRef<KolvCell> above = board_->gridCellAtXAndY(p.x, y);
            const KolvBall* ball = above ? above->ball() : nullptr;
            if (ball && (ball->kind().kind() == KolvBallKindId::ArtifactPart || ball->kind().isKey())) {
                points += 4;
                break;
            }
        }
    }
    return points;
}

void LevelPlayer::makeMove(std::mt19937& rng) {
    const auto turns = board_->findAllTurns();
    if (turns.empty()) return;
    // The random pick stands when the next draw is divisible by kRandomMoveOneIn; otherwise the
    // best-scoring turn replaces it.
    std::size_t pick = rng() % turns.size();
    if (rng() % kRandomMoveOneIn != 0) {
        const KolvLineGrid grid = board_->lineGrid(true);
        int best = -1;
        for (std::size_t i = 0; i < turns.size(); ++i) {
            // Scores are multiplied by 4 before adding 0 to 3, so ties break at random but a turn
            // one point better always wins.
            const int points = score(turns[i], grid) * 4 + static_cast<int>(rng() % 4);
            if (points > best) {
                best = points;
                pick = i;
            }
        }
    }
    const auto& turn = turns[pick];
    // The source cell is clicked before the target.
    click(turn.second.get());
    click(turn.first.get());
}

LevelPlayer::Result LevelPlayer::play(GamePart* part, uint32_t seed) {
    Result r;
    std::mt19937 rng(seed);
    // Routes the standard random source through the seeded generator, so every draw the game makes
    // repeats for the same seed; the old source is restored before returning.
    auto oldSource = QZSetStdRandSource([&rng] { return static_cast<int>(rng() % (static_cast<uint32_t>(RAND_MAX) + 1u)); });
    QZSrand(seed);
    level_ = part->levelData();
    delegate_->calls.clear();
    // Part ID, level data and artifact are set before reset(), which then starts the level from
    // them.
    KolvGameBoardController::sharedController()->setClickMode(CLICK_MODE_DEFAULT);
    board_->setGamePartID(part->ID());
    board_->setLevelData(level_);
    board_->setArtifact(part->artifact().get());
    board_->reset();
    board_->unscheduleUpdate();
    KolvTaskManager::sharedManager()->fillActiveTasks();
    now_ = 0.0;
    const bool timer = board_->useTimer();
    const bool relax = level_->mode() == "relax";
    while (!over()) {
        // Settling that lasts 60 seconds of game time ends the run as stuck.
        if (!settle(60.0)) {
            r.stuck = true;
            break;
        }
        if (over()) break;
        if (!board_->lineGrid(false).allLines().empty()) {
            // A thawed ball's line is looked for again a second later.
            for (int i = 0; i < 44 && !over(); ++i) step();
            continue;
        }
        // Relax levels stop after kRelaxGiveUpSeconds; the result then has won and lost false
        // unless a call was already recorded.
        if (relax && now_ > kRelaxGiveUpSeconds) break;
        // On timed levels the think time is spent on the clock before every move.
        if (timer)
            for (int i = 0; i < static_cast<int>(kThinkSeconds / kStep) && !over(); ++i) step();
        if (over()) break;
        if (board_->findAllTurns().empty()) {
            // The board mends itself: one plain ball goes every second.
            for (int i = 0; i < 100 && !over(); ++i) step();
            continue;
        }
        makeMove(rng);
        step();
    }
    // Let the last flights land so the outcome is reported.
    for (int i = 0; i < 400 && !over(); ++i) step();
    // Both flags can stay false, as after a stuck run or a relax give-up.
    for (const std::string& call : delegate_->calls) {
        r.won |= call == "win";
        r.lost |= call == "lose";
    }
    r.moves = board_->movesMade();
    r.seconds = board_->playTime();
    QZSetStdRandSource(std::move(oldSource));
    return r;
}

// Resets the shared engine, resources, config and flow state so each test starts alike whatever
// ran before.
void LevelPlayerTest::SetUp() {
    cleanBoardEngine();
    releaseBoardCompanions();
    QZResourceManager::sharedManager()->resetForTests();
    QZResourceManager::sharedManager()->setDataPaths(std::vector<std::string>{std::string(QZ_SOURCE_DIR) + "/"});
    QZConfig::reset();
    GameFlowManager::sharedManager()->reload();
    KOLV_ACTIVE_TASKS_COUNT = kGameActiveTaskSlots;
    KolvTaskManager::sharedManager()->setRemoveCompletedTasks(false);
    // The shipped artifact table, whatever an earlier user of the shared table read.
    QZRef<QZArray> artifacts = getPlatform()->arrayWithContentsOfFile(
        QZResourceManager::sharedManager()->getPath(KolvArtifactManager::kDefaultPath));
    ASSERT_TRUE(artifacts);
    KolvArtifactManager::sharedManager()->loadArtifactsFromArray(artifacts.get());
    users.addPlayer();
    scene = QZScene::scene();
    ASSERT_TRUE(scene->loadFromFile(kGameSceneFile));
    board = QZMake<KolvBoard>();
    QZRef<QZNode> holder = scene->getChildByName("board");
    ASSERT_TRUE(holder);
    // The board lives under the scene's "board" node, and drawing is off because tests only step
    // time.
    holder->addChild(board.get());
    getDirector()->setScene(scene.get());
    getDirector()->setDrawingEnabled(false);
    delegate = QZMake<RecordingBoardDelegate>();
    board->setBoardDelegate(delegate.get());
    player.attach(scene.get(), board.get(), delegate.get());
}

// Swaps in a new board under the same holder and reattaches the player and delegate, so the next
// level starts on an untouched board.
void LevelPlayerTest::freshBoard() {
    QZRef<QZNode> holder = scene->getChildByName("board");
    ASSERT_TRUE(holder);
    if (board) holder->removeChild(board.get());
    board = QZMake<KolvBoard>();
    holder->addChild(board.get());
    board->setBoardDelegate(delegate.get());
    player.attach(scene.get(), board.get(), delegate.get());
}

void LevelPlayerTest::TearDown() {
    // Companions are released before the board and scene references are dropped and the engine is
    // cleaned.
    releaseBoardCompanions();
    board = nullptr;
    scene = nullptr;
    cleanBoardEngine();
    QZConfig::reset();
    QZResourceManager::sharedManager()->resetForTests();
}
