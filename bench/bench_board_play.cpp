// Board play on a full 17 × 12 field with every obstacle and special kind:
// the cost of one frame of board logic (engine frame plus board clock) while
// a cascade runs, and of one search for every possible turn.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>

#include <unistd.h>

#include "KolvBall.h"
#include "KolvBoard.h"
#include "KolvCell.h"
#include "KolvGameBoardController.h"
#include "KolvLevelData.h"
#include "KolvTaskManager.h"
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

std::string fixture(const std::string& rel) {
    return std::string(QZ_SOURCE_DIR) + "/libkolv/tests/fixtures/" + rel;
}

// One board on the soak fixture, in the play fixtures' scene.
struct PlayBench {
    PlayBench() {
        QZSetLogSink([](std::string_view) {});
        dir = std::filesystem::temp_directory_path() / ("kolv_bench_play_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        QZUserManager::setStorageDirectory(dir.string());
        QZUserManager::sharedManager()->addUserWithName("Bench");
        QZResourceManager::sharedManager()->setDataPaths(
            std::vector<std::string>{fixture("play/"), fixture("")});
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
        std::filesystem::remove_all(dir, ec);
    }
    void frame() {
        getDirector()->step(kStep);
        board->clockTick(kStep);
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

    std::filesystem::path dir;
    std::mt19937 rng{20261217};
    QZRef<QZScene> scene;
    QZRef<KolvBoard> board;
    QZRef<KolvLevelData> level;
};

// Frames of a cascade, each timed: the average and the slowest frame (the
// peak of the cascade) in microseconds, the peak as a multiple of the
// average (target: at most 10), and the file-system look-ups made after the
// level loaded (target: 0).
void BM_CascadeFrame(benchmark::State& state) {
    PlayBench bench;
    const uint64_t lookups = QZFileLookupCount();
    double total = 0.0, peak = 0.0;
    long frames = 0;
    for (auto _ : state) {
        if (!bench.busy()) {
            bench.settle();
            if (!bench.move()) {
                for (int i = 0; i < 120; ++i) bench.frame();
                state.SetIterationTime(0.0);
                continue;
            }
        }
        const auto start = std::chrono::steady_clock::now();
        bench.frame();
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(us / 1e6);
        total += us;
        peak = std::max(peak, us);
        ++frames;
    }
    const double average = frames ? total / static_cast<double>(frames) : 0.0;
    state.counters["us_per_frame"] = average;
    state.counters["us_peak_frame"] = peak;
    state.counters["peak_ratio"] = average > 0.0 ? peak / average : 0.0;
    state.counters["file_lookups"] = static_cast<double>(QZFileLookupCount() - lookups);
}
BENCHMARK(BM_CascadeFrame)->UseManualTime()->Iterations(20000)->Unit(benchmark::kMicrosecond);

void BM_FindAllTurns(benchmark::State& state) {
    PlayBench bench;
    std::size_t turns = 0;
    for (auto _ : state) {
        auto all = bench.board->findAllTurns();
        turns = all.size();
        benchmark::DoNotOptimize(all);
    }
    state.counters["turns"] = static_cast<double>(turns);
}
BENCHMARK(BM_FindAllTurns)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
