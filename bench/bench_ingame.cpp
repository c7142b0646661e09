// One frame of the real Main scene in play while the scope is zoomed in and the aim sways: the
// input loop's hold, the sway routine, CamLink, the animators and the HUD under a held finger.
#include <benchmark/benchmark.h>

#include <iostream>

#include "app/Boot.h"
#include "backend/headless/HeadlessRunner.h"
#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "game/GameTypes.h"
#include "game/ingame/InGameManager.h"

namespace hf {
namespace {

void BM_IngameZoomedFrame(benchmark::State& state) {
    log::SetEcho(false);
    World world(3);
    HeadlessRunner runner(world);
    BootOptions boot;
    boot.services = false;  // no stand-in threads beside the frames measured
    if (Boot(world, boot, std::cerr) != boot_status::kOk) {
        state.SkipWithError("the game did not boot");
        return;
    }
    ScriptedEvent start;  // the lobby's start button
    start.frame = 2;
    start.tap = "Btn_Go";
    runner.Schedule(start);
    runner.Run(60);  // the run starts and its input delay passes
    InputEvent press;
    press.type = InputEvent::Type::PointerDown;
    press.x = 960;
    press.y = 540;
    world.QueueInput(press);
    runner.Run(3);
    InGameManager* igm = world.FindObjectOfType<InGameManager>();
    if (!igm || !igm->b_zoom) {
        state.SkipWithError("the view did not zoom in");
        return;
    }
    for (auto _ : state) runner.Step();
    state.counters["zoomed"] = igm->b_zoom ? 1 : 0;
    state.counters["objects"] = static_cast<double>(world.ObjectCount());
    state.counters["routines"] = static_cast<double>(world.RoutineCount());
}
BENCHMARK(BM_IngameZoomedFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace hf

BENCHMARK_MAIN();
