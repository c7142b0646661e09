// One frame of a World the size of the game's scene: 500 objects, 200 of them with a component
// that updates, 50 routines that wait a frame in a loop.
#include <benchmark/benchmark.h>

#include "backend/headless/HeadlessRunner.h"
#include "engine/core/World.h"

namespace hf {
namespace {

class Spinner : public Component {
public:
    void Update() override {
        angle += world().time().deltaTime * 90.0f;
        if (angle > 360.0f) angle -= 360.0f;
        if (world().input().PointerHeld()) angle = 0;
    }
    float angle = 0;
};

class Looper : public Component {
public:
    Routine Loop() {
        for (;;) {
            ++ticks;
            co_await NextFrame();
        }
    }
    int ticks = 0;
};

void BuildScene(World& world) {
    std::vector<Transform*> parents;
    for (int i = 0; i < 500; ++i) {
        Transform* parent = i >= 50 ? parents[static_cast<size_t>(i % 50)] : nullptr;
        GameObject& go = world.CreateObject("Object" + std::to_string(i), parent);
        if (i < 50) parents.push_back(&go.transform());
        if (i % 5 == 0 || i % 5 == 1) go.AddComponent<Spinner>();  // 200 of them
        if (i % 10 == 2) {                                          // 50 of them
            Looper& l = go.AddComponent<Looper>();
            l.StartRoutine(l.Loop());
        }
    }
}

void BM_FrameStep(benchmark::State& state) {
    World world(1);
    BuildScene(world);
    HeadlessRunner runner(world);
    runner.Step();  // Start runs in the first frame; measure the steady state
    for (auto _ : state) runner.Step();
    state.counters["routines"] = static_cast<double>(world.RoutineCount());
    state.counters["objects"] = static_cast<double>(world.ObjectCount());
}
BENCHMARK(BM_FrameStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hf

BENCHMARK_MAIN();
