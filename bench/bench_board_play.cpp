// Board play on a full 17 × 12 field with every obstacle and special kind:
// the cost of one frame of board logic (engine frame plus board clock) while
// a cascade runs, and of one search for every possible turn against a plain
// search with the same rules.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "KolvBall.h"
#include "KolvBoard.h"
#include "KolvCell.h"
#include "KolvGameBoardController.h"
#include "KolvLevelData.h"
#include "KolvLineGrid.h"
#include "KolvTaskManager.h"
#include "../libkolv/tests/play/plain_turn_search.h"
#include "vask/scene/QZAction.h"
#include "vask/scene/QZDirector.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlatform.h"
#include "vask/core/QZRandom.h"
#include "vask/services/QZResourceManager.h"
#include "vask/scene/QZScene.h"
#include "vask/services/QZUserManager.h"

namespace {

constexpr float kStep = 1.0f / 40.0f;

// The CPU time of this thread: other programs on a busy machine do not count.
double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::string fixture(const std::string& rel) {
    return std::string(QZ_SOURCE_DIR) + "/libkolv/tests/fixtures/" + rel;
}

// One board on the soak fixture, in the play fixtures' scene. The fixture
// holds the board's own files but not the game's effects: there an effect
// whose file is missing plays as an empty one. With `gameContent` the game's
// content folder is searched after the fixture's, so effects are the game's.
struct PlayBench {
    explicit PlayBench(bool gameContent = false) {
        QZSetLogSink([](std::string_view) {});
        dir = std::filesystem::temp_directory_path() / ("kolv_bench_play_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // Paths not under the data paths are also looked for in the working
        // folder: play from an empty one, so the same cascades are played
        // wherever the benchmark is started (from the source folder the
        // game's own effects would be found).
        std::error_code cwdEc;
        startFolder = std::filesystem::current_path(cwdEc);
        std::filesystem::current_path(dir, cwdEc);
        QZUserManager::setStorageDirectory(dir.string());
        QZUserManager::sharedManager()->addUserWithName("Bench");
        std::vector<std::string> paths{fixture("play/"), fixture("")};
        if (gameContent) paths.push_back(std::string(QZ_SOURCE_DIR) + "/");
        QZResourceManager::sharedManager()->setDataPaths(paths);
        // Both generators seeded: every run plays the same cascades, so runs
        // (and builds) are compared on the same frames.
        QZSrand(20261217);
        QZSetStdRandSource([this] { return static_cast<int>(rng() & 0x7fffffff); });
        scene = QZScene::scene();
        scene->loadFromFile(fixture("play/data/scenes/game.sg.xml"));
        board = QZCast<KolvBoard>(scene->getChildByName("board"));
        getDirector()->setScene(scene.get());
        getDirector()->setDrawingEnabled(false);  // board logic only
        level = QZMake<KolvLevelData>(fixture("play/levels/soak.xml"));
        board->setLevelData(level.get());
        board->reset();
        board->unscheduleUpdate();
        settle();
    }
    ~PlayBench() {
        KolvGameBoardController::sharedController()->setBoard(nullptr);
        KolvTaskManager::sharedManager()->removeAll();
        board = nullptr;
        scene = nullptr;
        getDirector()->reset();
        getDirector()->setDrawingEnabled(true);
        QZActionManager::sharedManager()->stopAllActions();
        QZScheduler::sharedScheduler()->removeAllTargets();
        QZDrainAutoreleasePool();
        QZSetStdRandSource(nullptr);
        QZSetLogSink(nullptr);
        std::error_code ec;
        if (!startFolder.empty()) std::filesystem::current_path(startFolder, ec);
        std::filesystem::remove_all(dir, ec);
    }
    void frame() {
        getDirector()->step(kStep);
        board->clockTick(kStep);
    }
    // A fingerprint of the board after a frame (each square's ball, the score
    // and the moving count), folded into `hash`: two builds that play the same
    // frames print the same value.
    void fold(uint64_t& hash) const {
        auto mix = [&hash](uint64_t v) { hash = (hash ^ v) * 0x100000001b3ull; };
        for (int y = 0; y < KOLV_SIZE_Y; ++y)
            for (int x = 0; x < KOLV_SIZE_X; ++x) {
                const QZRef<KolvCell> cell = board->cellAtXAndY(x, y);
                KolvBall* ball = cell ? cell->ball() : nullptr;
                mix(ball ? ball->type() + 1u : 0u);
            }
        mix(board->score());
        mix(static_cast<uint64_t>(board->movingCount()));
    }
    bool busy() const { return board->moving() || board->delayedRemoveLinesDue(); }
    void settle() {
        for (int i = 0; i < 40 * 60 && busy(); ++i) frame();
        for (int i = 0; i < 50; ++i) frame();  // ghosts and thawed lines
        for (int i = 0; i < 40 * 60 && busy(); ++i) frame();
    }
    // Plays one random possible move; NO when there is none.
    bool move() {
        auto turns = board->findAllTurns();
        if (turns.empty()) return false;
        const auto& t = turns[rng() % turns.size()];
        board->setSelected(t.second.get());
        if (t.first == t.second) {
            if (KolvBall* ball = t.first->ball(); ball && ball->canDetonate()) ball->detonate();
        } else {
            board->startSwapWith(t.first.get());
        }
        return true;
    }

    std::filesystem::path dir, startFolder;
    std::mt19937 rng{20261217};
    QZRef<QZScene> scene;
    QZRef<KolvBoard> board;
    QZRef<KolvLevelData> level;
};

// One play of the cascade frames: each timed frame's thread time in
// microseconds, the fingerprint of the board after each, and the final score.
struct CascadePlay {
    std::vector<double> us;
    uint64_t fingerprint = 0xcbf29ce484222325ull;
    unsigned score = 0;
    uint64_t fileLookups = 0;  // made after the level loaded
};

// Plays `frames` timed frames of cascades from a new board: after each
// cascade the board settles (untimed) and a random possible move starts the
// next.
CascadePlay playCascades(long frames, bool gameContent) {
    PlayBench bench(gameContent);
    const uint64_t lookups = QZFileLookupCount();
    CascadePlay play;
    play.us.reserve(static_cast<std::size_t>(frames));
    while (static_cast<long>(play.us.size()) < frames) {
        if (!bench.busy()) {
            bench.settle();
            if (!bench.move()) {
                for (int i = 0; i < 120; ++i) bench.frame();
                continue;
            }
        }
        // Thread CPU time: on a busy machine, time the thread spent waiting
        // for a core would make every peak.
        const double start = threadSeconds();
        bench.frame();
        const double us = (threadSeconds() - start) * 1e6;
        play.us.push_back(us);
        bench.fold(play.fingerprint);
    }
    play.score = bench.board->score();
    play.fileLookups = QZFileLookupCount() - lookups;
    return play;
}

double mean(const std::vector<double>& v) {
    double total = 0.0;
    for (double x : v) total += x;
    return v.empty() ? 0.0 : total / static_cast<double>(v.size());
}

double peak(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

// Frames of a cascade, each timed: the average and the slowest frame (the
// peak of the cascade) in microseconds, the peak as a multiple of the
// average (target: at most 10), and the file-system look-ups made after the
// level loaded (target: 0).
//
// One play's slowest frame is mostly chance: a frame that met an interrupt,
// a page fault or the heap's first growth. The same frames are played
// kReplays times more in this process (every play makes the same moves: the
// fingerprints must agree), and each frame's cost is its fastest time over
// all plays, since such chance only ever adds time; "fastest_" counters are
// worked out from those costs. The first play's own figures are kept
// beside them.
//
// Argument 0 plays on the fixture alone, argument 1 with the game's effects.
void BM_CascadeFrame(benchmark::State& state) {
    const bool gameContent = state.range(0) != 0;
    constexpr long kFrames = 20000;
    constexpr int kReplays = 4;
    CascadePlay first;
    for (auto _ : state) {
        first = playCascades(kFrames, gameContent);
        double total = 0.0;
        for (double us : first.us) total += us;
        state.SetIterationTime(total / 1e6);  // the time column: the first play's timed frames
    }
    std::vector<double> fastest = first.us;
    for (int r = 0; r < kReplays; ++r) {
        const CascadePlay again = playCascades(kFrames, gameContent);
        if (again.fingerprint != first.fingerprint || again.score != first.score) {
            state.SkipWithError("a replay of the cascade frames played other moves");
            return;
        }
        for (std::size_t i = 0; i < fastest.size(); ++i) fastest[i] = std::min(fastest[i], again.us[i]);
    }
    const double average = mean(first.us), fastestAverage = mean(fastest);
    state.counters["us_per_frame"] = average;
    state.counters["us_peak_frame"] = peak(first.us);
    state.counters["peak_ratio"] = average > 0.0 ? peak(first.us) / average : 0.0;
    state.counters["fastest_us_per_frame"] = fastestAverage;
    state.counters["fastest_us_peak_frame"] = peak(fastest);
    state.counters["fastest_peak_ratio"] = fastestAverage > 0.0 ? peak(fastest) / fastestAverage : 0.0;
    state.counters["file_lookups"] = static_cast<double>(first.fileLookups);
    std::printf("cascade play%s: %zu timed frames, final score %u, board fingerprint %016llx\n",
                gameContent ? " with the game's effects" : "", first.us.size(), first.score,
                static_cast<unsigned long long>(first.fingerprint));
}
BENCHMARK(BM_CascadeFrame)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// --- the turn search against a plain reference ---------------------------------------------

using namespace plain_turns;

// The board's search on the soak field (the picture of the cells taken for
// each search, then the search) against the plain search on a flat copy.
// Both must agree there and on 2,000 random fields; `ratio` is board / plain
// (target: at most 2).
void BM_FindAllTurns(benchmark::State& state) {
    PlayBench bench;
    std::mt19937 rng(99);
    for (int i = 0; i < 2000; ++i) {
        const KolvLineGrid grid = randomField(rng);
        if (!sameTurns(grid.findAllTurns(), plainFindAllTurns(plainField(grid)))) {
            state.SkipWithError("the board's search and the plain search differ on a random field");
            return;
        }
    }
    const PlainField field = plainField(bench.board->lineGrid(true));
    std::vector<KolvGridTurn> boardTurns;
    for (const auto& t : bench.board->findAllTurns())
        boardTurns.push_back({t.first->boardPosition(), t.second->boardPosition()});
    if (!sameTurns(boardTurns, plainFindAllTurns(field))) {
        state.SkipWithError("the board's search and the plain search differ on the soak field");
        return;
    }
    auto seconds = [](auto&& f, int n) {
        const double start = threadSeconds();
        for (int i = 0; i < n; ++i) f();
        return (threadSeconds() - start) / n;
    };
    double board = 0.0, plain = 0.0;
    for (auto _ : state) {
        board += seconds([&] { benchmark::DoNotOptimize(bench.board->findAllTurns()); }, 20);
        plain += seconds([&] { benchmark::DoNotOptimize(plainFindAllTurns(field)); }, 20);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["turns"] = static_cast<double>(boardTurns.size());
    state.counters["us_board"] = board / n * 1e6;
    state.counters["us_plain"] = plain / n * 1e6;
    state.counters["ratio"] = plain > 0.0 ? board / plain : 0.0;
}
BENCHMARK(BM_FindAllTurns)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
