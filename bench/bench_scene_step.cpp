// One frame of the headless director for a scene of 1,000 nodes, each
// running an action (a move on repeat), drawn into the recording renderer.
#include <benchmark/benchmark.h>
#include <time.h>

#include <vector>

#include "vask/scene/QZAction.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZScene.h"
#include "vask/scene/QZSprite.h"

namespace {

class Dot : public QZNode {
public:
    void draw(QZRenderer& r) override { r.drawRect(frame()); }
};

void setUpScene(int nodes, bool drawing) {
    QZDirector* d = getDirector();
    d->reset();
    QZActionManager::sharedManager()->stopAllActions();
    d->setDrawingEnabled(drawing);
    auto scene = QZScene::scene();
    // Ten rows of containers, as boards and panels nest their nodes.
    for (int row = 0; row < 10; ++row) {
        auto holder = QZNode::node();
        holder->setPosition({0, static_cast<float>(row) * 70});
        scene->addChild(holder.get());
        for (int i = 0; i < nodes / 10; ++i) {
            auto n = QZMake<Dot>();
            n->setPosition({static_cast<float>(i), 0});
            n->setSize({20, 20});
            holder->addChild(n.get());
            auto move = QZMoveTo::actionWithDuration(1.0f + 0.01f * static_cast<float>(i % 7),
                                                     CGPoint{static_cast<float>(i) + 50, 30});
            n->runAction(QZMake<QZRepeatForever>(move.get()).get());
        }
    }
    d->setScene(scene.get());
}

void BM_SceneStep(benchmark::State& state) {
    const int nodes = static_cast<int>(state.range(0));
    const bool drawing = state.range(1) != 0;
    setUpScene(nodes, drawing);
    for (auto _ : state) getDirector()->step(1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations() * nodes);
    state.counters["actions"] = static_cast<double>(QZActionManager::sharedManager()->runningActionCount());
    getDirector()->reset();
    QZActionManager::sharedManager()->stopAllActions();
    getDirector()->setDrawingEnabled(true);
}
BENCHMARK(BM_SceneStep)->Args({1000, 1})->Args({1000, 0})->Unit(benchmark::kMicrosecond);

// The same with sequences of a wait and a call by name (delayed calls):
// each node always has one wait-then-call pending, renewed as it fires.
class Counter : public QZNode {
    QZ_DECLARE_CLASS(Counter)
public:
    void tick() { ++ticks; }
    long ticks = 0;
};
QZ_DEFINE_CLASS(Counter, QZNode)
QZ_OP(Counter, "tick", tick)

// The CPU time of this thread: other programs on a busy machine do not count.
double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

constexpr int kWaitFrames = 6;  // 0.1 s at 60 frames a second
constexpr int kTimedFrames = 20 * kWaitFrames;

std::vector<QZRef<Counter>> setUpWaitAndCall() {
    QZDirector* d = getDirector();
    d->reset();
    QZActionManager::sharedManager()->stopAllActions();
    d->setDrawingEnabled(false);
    auto scene = QZScene::scene();
    std::vector<QZRef<Counter>> counters;
    for (int i = 0; i < 1000; ++i) {
        auto c = QZMake<Counter>();
        scene->addChild(c.get());
        counters.push_back(c);
    }
    d->setScene(scene.get());
    return counters;
}

void waitAndCallFrame(const std::vector<QZRef<Counter>>& counters, long frame) {
    if (frame % kWaitFrames == 0)
        for (const auto& c : counters)
            if (!c->hasActions())
                c->runAction(QZWait::waitForAndDo(0.1f, QZCall::actionWithSelectorName("tick").get()).get());
    getDirector()->step(1.0f / 60.0f);
}

// Thread CPU seconds per frame of kTimedFrames frames.
template <typename Frame>
double secondsPerFrame(Frame&& frame) {
    const double start = threadSeconds();
    for (long f = 0; f < kTimedFrames; ++f) frame(f);
    return (threadSeconds() - start) / kTimedFrames;
}

// A frame of 1,000 wait-then-calls against the plain step of 1,000 moves
// without drawing (BM_SceneStep/1000/0), both measured here in turns:
// `ratio` is wait-then-call / plain (target: at most 1.5).
void BM_SceneStepWaitAndCall(benchmark::State& state) {
    double waitCall = 0.0, plain = 0.0;
    long ticks = 0;
    for (auto _ : state) {
        setUpScene(1000, false);
        getDirector()->step(1.0f / 60.0f);
        plain += secondsPerFrame([](long) { getDirector()->step(1.0f / 60.0f); });

        const std::vector<QZRef<Counter>> counters = setUpWaitAndCall();
        for (long f = 0; f < kWaitFrames; ++f) waitAndCallFrame(counters, f);
        const double s = secondsPerFrame([&](long f) { waitAndCallFrame(counters, f); });
        waitCall += s;
        state.SetIterationTime(s);
        for (const auto& c : counters) ticks += c->ticks;
    }
    const double n = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * 1000);
    state.counters["ticks_per_node_frame"] =
        static_cast<double>(ticks) / (n * 1000.0 * (kWaitFrames + kTimedFrames));
    state.counters["us_wait_call"] = waitCall / n * 1e6;
    state.counters["us_plain"] = plain / n * 1e6;
    state.counters["ratio"] = plain > 0.0 ? waitCall / plain : 0.0;
    getDirector()->reset();
    QZActionManager::sharedManager()->stopAllActions();
    getDirector()->setDrawingEnabled(true);
}
BENCHMARK(BM_SceneStepWaitAndCall)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
