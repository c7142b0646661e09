// Set and save of one int in the SQLite preference store (WAL, synchronous=FULL), on a file in a
// fresh directory under $TMPDIR (default /tmp). Each repetition of the single-save benchmark is one
// save, so its median and p99 are those of single saves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/store/SqlitePreferences.h"

namespace {

struct Store {
    std::string dir;
    std::unique_ptr<hf::SqlitePreferences> prefs;
    Store() {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/hf-bench-store-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) dir = buf.data();
        prefs = hf::SqlitePreferences::Open(dir);
        // A store of a played profile's size.
        for (int i = 0; i < 60; ++i) prefs->SetInt("arm" + std::to_string(i / 4) + " " + std::to_string(i % 4), i);
        prefs->Save();
    }
    ~Store() {
        prefs.reset();
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

Store& TheStore() {
    static Store s;
    return s;
}

double Percentile(const std::vector<double>& v, double q) {
    if (v.empty()) return 0;
    std::vector<double> s(v);
    std::sort(s.begin(), s.end());
    return s[static_cast<size_t>(q * static_cast<double>(s.size() - 1) + 0.5)];
}

void SetAndSaveInt(benchmark::State& state) {
    Store& s = TheStore();
    if (!s.prefs->IsPersistent()) {
        state.SkipWithError("no preference file");
        return;
    }
    static int gold = 0;
    for (auto _ : state) {
        s.prefs->SetInt("text_gold", ++gold);
        if (!s.prefs->Save()) state.SkipWithError("save failed");
    }
}

BENCHMARK(SetAndSaveInt)
    ->Name("SetAndSaveInt/single")
    ->Iterations(1)
    ->Repetitions(1000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("p99", [](const std::vector<double>& v) { return Percentile(v, 0.99); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
    ->ReportAggregatesOnly(true);

BENCHMARK(SetAndSaveInt)
    ->Name("SetAndSaveInt/batch")
    ->Repetitions(10)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    hf::log::SetEcho(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
