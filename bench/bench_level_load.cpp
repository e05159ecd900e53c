// Time to read one level file and decode it: the property list, the twelve
// layers and the objectives (the all-layers test fixture), against reading
// and parsing the same file as XML and nothing more.
#include <benchmark/benchmark.h>
#include <time.h>

#include <pugixml.hpp>
#include <string>

#include "KolvLevelData.h"

namespace {

const std::string kLevel = std::string(QZ_SOURCE_DIR) + "/libkolv/tests/fixtures/levels/all_layers.xml";

// The CPU time of this thread: other programs on a busy machine do not count.
double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

bool loadLevel() {
    QZRef<KolvLevelData> level = KolvLevelData::levelDataWithLevelFilename(kLevel);
    benchmark::DoNotOptimize(level->snowData().get());
    return level->data() && level->objectives()->count() == 3;
}

bool parseXml() {
    pugi::xml_document doc;
    const bool ok = static_cast<bool>(doc.load_file(kLevel.c_str()));
    benchmark::DoNotOptimize(doc.first_child().name());
    return ok;
}

// `ratio`: the level load against the XML parse of the same file, measured
// here in turns (target: at most 2).
void BM_LevelLoad(benchmark::State& state) {
    if (!loadLevel() || !parseXml()) {
        state.SkipWithError("the fixture level did not load");
        return;
    }
    constexpr int kRounds = 20;
    double load = 0.0, parse = 0.0;
    for (auto _ : state) {
        double t0 = threadSeconds();
        for (int i = 0; i < kRounds; ++i) loadLevel();
        double t1 = threadSeconds();
        for (int i = 0; i < kRounds; ++i) parseXml();
        double t2 = threadSeconds();
        load += t1 - t0;
        parse += t2 - t1;
        state.SetIterationTime((t1 - t0) / kRounds);
    }
    const double n = static_cast<double>(state.iterations()) * kRounds;
    state.counters["us_load"] = load / n * 1e6;
    state.counters["us_xml_parse"] = parse / n * 1e6;
    state.counters["ratio"] = parse > 0.0 ? load / parse : 0.0;
}
BENCHMARK(BM_LevelLoad)->UseManualTime()->Iterations(250)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
