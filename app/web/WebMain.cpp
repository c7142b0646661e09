// The page's program: loads the packed content, then runs one frame per browser frame callback.
#include <emscripten.h>
#include <GLES3/gl3.h>

#include <memory>
#include <string>

#include "backend/web/LocalStoragePreferences.h"
#include "backend/web/WebAudio.h"
#include "backend/web/WebPage.h"
#include "engine/audio/AudioSystem.h"
#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/core/StateDump.h"
#include "engine/core/World.h"
#include "game/GameTypes.h"

namespace hf {
namespace {

struct WebRun {
    std::unique_ptr<World> world;
    WebPage page;
    WebAudio audio;
    double last = 0, owed = 0;
    std::string dump;
};

constexpr double kFrame = 1.0 / 60.0;

void Frame(void* arg) {
    auto* r = static_cast<WebRun*>(arg);
    double now = emscripten_get_now() / 1000.0;
    r->owed += now - r->last;
    r->last = now;
    if (r->owed < kFrame * 0.5) return;  // a screen faster than 60 Hz
    if (r->owed > 4 * kFrame) r->owed = kFrame;
    while (r->owed >= kFrame * 0.5) {
        std::vector<InputEvent> events;
        r->page.Poll(events, true);
        for (const InputEvent& e : events) r->world->QueueInput(e);
        glViewport(0, 0, r->page.Width(), r->page.Height());
        glClearColor(0.2f, 0.3f, 0.4f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        r->world->Step(static_cast<float>(kFrame));
        r->owed -= kFrame;
    }
    r->page.ShowFirstPicture();
}

WebRun* run = nullptr;

}  // namespace
}  // namespace hf

extern "C" EMSCRIPTEN_KEEPALIVE const char* hf_state() {
    if (!hf::run) return "{}";
    hf::run->dump = hf::DumpState(*hf::run->world).dump();
    return hf::run->dump.c_str();
}

int main() {
    using namespace hf;
    RegisterEngineTypes();
    RegisterGameTypes();
    run = new WebRun();
    RegisterStateDumper("app", [](World& w, nlohmann::json& j) {
        j["frame"] = w.time().frameCount;
        j["time"] = w.time().time;
        j["objects"] = w.ObjectCount();
        j["screen"] = {w.input().ScreenWidth(), w.input().ScreenHeight(), w.input().Dpi()};
        j["log"] = log::Recent(20);
    });
    run->world = std::make_unique<World>(static_cast<uint64_t>(emscripten_get_now()));
    World& world = *run->world;
    std::string error;
    if (!run->page.Open(160, error)) {
        log::Write("holdfire: " + error);
        return 1;
    }
    world.input().SetScreen(run->page.Width(), run->page.Height(), run->page.Dpi());
    world.SetPreferences(LocalStoragePreferences::Open(BrowserLocalStorage()));
    try {
        LoadSettings(world, "/content");
        Content(world).SetDirectory("/content");
        Content(world).LoadScene(world, "Main");
    } catch (const ContentError& e) {
        log::Write(e.what());
        return 2;
    }
    run->audio.Open(world.GetSystem<AudioSystem>().mixer());
    run->last = emscripten_get_now() / 1000.0;
    run->owed = kFrame;
    emscripten_set_main_loop_arg(Frame, run, 0, false);
    return 0;
}
