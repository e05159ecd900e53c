// A call by name's look-up: the registry's cache of answers by text
// (QZClass::findOperation) against the same answers kept in a bare standard
// unordered map, for texts asked of a class four levels below the class
// that answers them (a scene asking a node's operation). The registry's
// cache was an open-addressed table of its own: 16.8 ns a look-up against
// the bare map's 10.8 (ratio 1.56); it is a standard map now, 12.7 ns
// (ratio 1.2, the rest being its check that no registration came since).
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vask/core/QZRegistry.h"

namespace {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// A chain of four classes below the root, thirty operations on the top one.
const QZClass* deepClass() {
    static const QZClass* leaf = [] {
        QZClass* c = new QZClass("BenchLookupTop", QZObjectClass());
        QZRegisterClass(c);
        for (int i = 0; i < 30; ++i) {
            QZOperation op;
            op.call = [](QZObject*, QZObject*) -> QZRef<QZObject> { return nullptr; };
            c->addOperation("benchOperation" + std::to_string(i), op);
        }
        for (int depth = 0; depth < 4; ++depth) {
            QZClass* below = new QZClass("BenchLookupLevel" + std::to_string(depth), c);
            QZRegisterClass(below);
            c = below;
        }
        return c;
    }();
    return leaf;
}

std::vector<std::string> askedTexts() {
    std::vector<std::string> texts;
    for (int i = 0; i < 30; i += 2) texts.push_back("benchOperation" + std::to_string(i));
    texts.push_back("noSuchOperation");  // misses are kept too
    return texts;
}

// `ratio`: the registry's cache against the bare map, per look-up (a table
// of the registry's own would have to bring it below 1 to pay).
void BM_RegistryLookup(benchmark::State& state) {
    const QZClass* cls = deepClass();
    const std::vector<std::string> texts = askedTexts();
    std::vector<std::string_view> views(texts.begin(), texts.end());
    std::unordered_map<std::string, const QZOperation*, TextHash, std::equal_to<>> map;
    for (const std::string& t : texts) map.emplace(t, cls->findOperation(t));
    double cache = 0.0, standard = 0.0;
    constexpr int kRounds = 2000;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int r = 0; r < kRounds; ++r)
            for (std::string_view v : views) benchmark::DoNotOptimize(cls->findOperation(v));
        const auto t1 = std::chrono::steady_clock::now();
        for (int r = 0; r < kRounds; ++r)
            for (std::string_view v : views) benchmark::DoNotOptimize(map.find(v)->second);
        const auto t2 = std::chrono::steady_clock::now();
        cache += std::chrono::duration<double>(t1 - t0).count();
        standard += std::chrono::duration<double>(t2 - t1).count();
    }
    const double nsPerLookup = 1e9 / (static_cast<double>(state.iterations()) * kRounds * static_cast<double>(views.size()));
    state.counters.insert({{"ns_cache", cache * nsPerLookup},
                           {"ns_unordered_map", standard * nsPerLookup},
                           {"ratio", standard > 0.0 ? cache / standard : 0.0}});
}

}  // namespace

BENCHMARK(BM_RegistryLookup)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
