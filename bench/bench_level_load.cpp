// Time to read one level file and decode it: the property list, the twelve
// layers and the objectives (the all-layers test fixture).
#include <benchmark/benchmark.h>

#include <string>

#include "KolvLevelData.h"

namespace {

const std::string kLevel = std::string(QZ_SOURCE_DIR) + "/libkolv/tests/fixtures/levels/all_layers.xml";

void BM_LevelLoad(benchmark::State& state) {
    for (auto _ : state) {
        QZRef<KolvLevelData> level = KolvLevelData::levelDataWithLevelFilename(kLevel);
        if (!level->data() || level->objectives()->count() != 3) {
            state.SkipWithError("the fixture level did not load");
            break;
        }
        benchmark::DoNotOptimize(level->snowData().get());
    }
}
BENCHMARK(BM_LevelLoad)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
