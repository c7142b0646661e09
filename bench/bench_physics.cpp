// A ray cast against 100 live colliders (spheres, boxes and capsules, a third each), as a shot does.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"

namespace {
using namespace hf;

// 100 colliders spread over a 10 x 10 grid in front of the ray. With depth > 0 they belong to ten
// models of ten colliders each, every model `depth` levels deep (as monster colliders sit inside
// their model), the levels turned and scaled a little.
void Build(World& w, int depth) {
    Transform* parent = nullptr;
    for (int i = 0; i < 100; ++i) {
        if (depth > 0 && i % 10 == 0) {
            parent = nullptr;
            for (int d = 0; d < depth; ++d) {
                GameObject& g = w.CreateObject("level", parent);
                g.transform().SetLocalEulerAngles({0, 5.0f * static_cast<float>(d), 0});
                g.transform().SetLocalScale({1.1f, 1, 1});
                parent = &g.transform();
            }
        }
        GameObject& go = w.CreateObject("collider", parent);
        float x = static_cast<float>(i % 10) - 4.5f, y = static_cast<float>(i / 10) - 4.5f;
        go.transform().SetPosition({x * 3, y * 3, 20.0f + static_cast<float>(i % 7)});
        go.transform().SetLocalEulerAngles({10, 20.0f * static_cast<float>(i % 5), 0});
        switch (i % 3) {
        case 0: go.AddComponent<SphereCollider>().radius = 1; break;
        case 1: go.AddComponent<BoxCollider>().size = {1.5f, 1.5f, 1.5f}; break;
        default: go.AddComponent<CapsuleCollider>().height = 2.5f; break;
        }
    }
}

void RaycastHundred(benchmark::State& state) {
    World w;
    Build(w, static_cast<int>(state.range(0)));
    RaycastHit hit;
    float jitter = 0;
    int hits = 0;
    for (auto _ : state) {
        jitter = jitter > 1 ? 0 : jitter + 0.01f;
        hits += Raycast(w, {jitter, 1.5f, 0}, {0.02f, -0.01f, 1}, hit);
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit_rate"] = benchmark::Counter(hits, benchmark::Counter::kAvgIterations);
}

// The same five levels deep, with every model's root moved before each cast (as monsters move
// between shots): what is remembered of the placements must be composed again each time.
void RaycastHundredModelsMoving(benchmark::State& state) {
    World w;
    Build(w, 5);
    std::vector<Transform*> roots;
    for (auto& go : w.Objects())
        if (!go->transform().Parent()) roots.push_back(&go->transform());
    RaycastHit hit;
    float jitter = 0;
    int hits = 0;
    for (auto _ : state) {
        jitter = jitter > 1 ? 0 : jitter + 0.01f;
        for (Transform* r : roots) r->SetLocalPosition({jitter * 0.01f, 0, 0});
        hits += Raycast(w, {jitter, 1.5f, 0}, {0.02f, -0.01f, 1}, hit);
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit_rate"] = benchmark::Counter(hits, benchmark::Counter::kAvgIterations);
}

BENCHMARK(RaycastHundredModelsMoving)->Repetitions(10)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

BENCHMARK(RaycastHundred)
    ->ArgName("depth")
    ->Arg(0)
    ->Arg(5)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
