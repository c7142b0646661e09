// Reading content JSON: an array of N small objects, the shape of a large designer table, up to
// the most entries one array may hold. The time per object stays the same as N grows (linear).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/ContentJson.h"

namespace {

std::string Table(int64_t n) {
    std::string s = "{\"rows\": [";
    for (int64_t i = 0; i < n; ++i) {
        if (i) s += ", ";
        s += "{\"Name\": \"row" + std::to_string(i) + "\", \"HP\": " + std::to_string(i % 997) + "}";
    }
    return s + "]}";
}

void BM_ParseTable(benchmark::State& state) {
    const std::string text = Table(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(hf::ParseContentJson(text, "resources/Table.json"));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseTable)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
