// One frame of the headless director for a scene of 1,000 nodes, each
// running an action (a move on repeat), drawn into the recording renderer.
#include <benchmark/benchmark.h>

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

// The same with sequences of a wait and a call by name (delayed calls).
class Counter : public QZNode {
    QZ_DECLARE_CLASS(Counter)
public:
    void tick() { ++ticks; }
    long ticks = 0;
};
QZ_DEFINE_CLASS(Counter, QZNode)
QZ_OP(Counter, "tick", tick)

void BM_SceneStepWaitAndCall(benchmark::State& state) {
    QZDirector* d = getDirector();
    d->reset();
    d->setDrawingEnabled(false);
    auto scene = QZScene::scene();
    std::vector<QZRef<Counter>> counters;
    for (int i = 0; i < 1000; ++i) {
        auto c = QZMake<Counter>();
        scene->addChild(c.get());
        counters.push_back(c);
    }
    d->setScene(scene.get());
    long frame = 0;
    for (auto _ : state) {
        // Each node always has one wait-then-call pending, renewed as it fires.
        if (frame++ % 6 == 0)
            for (auto& c : counters)
                if (!c->hasActions())
                    c->runAction(QZWait::waitForAndDo(0.1f, QZCall::actionWithSelectorName("tick").get()).get());
        d->step(1.0f / 60.0f);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    d->reset();
    QZActionManager::sharedManager()->stopAllActions();
    d->setDrawingEnabled(true);
}
BENCHMARK(BM_SceneStepWaitAndCall)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
