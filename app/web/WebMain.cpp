// The page's program: starts the run as the desktop program does, then hands its frames to the
// browser's frame callback. The callback comes at the screen's rate; the world steps at its fixed
// 60 frames a second, so a faster screen skips callbacks and a slower one gets two frames in one.
#include <emscripten.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "app/App.h"
#include "backend/Backends.h"
#include "engine/content/Content.h"
#include "engine/core/StateDump.h"
#include "engine/core/World.h"
#include "game/GameTypes.h"

namespace hf {
namespace {

struct Page {
    std::unique_ptr<AppRun> run;
    double last = 0, owed = 0;
    std::string dump;
};

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kMostFramesPerCallback = 2;  // after a stall (a hidden tab), go on rather than race

// clang-format off
EM_JS(void, hf_page_failed, (const char* why), {
    if (Module.onAbort) Module.onAbort(UTF8ToString(why));
});
// clang-format on

void Callback(void* arg) {
    auto* p = static_cast<Page*>(arg);
    const double now = emscripten_get_now() / 1000.0;
    p->owed = std::min(p->owed + (now - p->last), kMostFramesPerCallback * kFrameSeconds);
    p->last = now;
    // Half a frame of slack: a 60 Hz screen's callbacks come a little early or late.
    while (p->owed >= kFrameSeconds * 0.5) {
        p->owed -= kFrameSeconds;
        if (!p->run->Frame()) {
            p->run->Finish();
            p->run.reset();
            emscripten_cancel_main_loop();
            return;
        }
    }
}

Page* page = nullptr;  // the page lives as long as the program: the browser owns the loop

}  // namespace
}  // namespace hf

// The state dump, as --dump-state prints it, for the page's holdfire.state().
extern "C" EMSCRIPTEN_KEEPALIVE const char* hf_state() {
    if (!hf::page || !hf::page->run) return "{}";
    hf::page->dump = hf::DumpState(hf::page->run->world()).dump();
    return hf::page->dump.c_str();
}

int main() {
    using namespace hf;
    std::ostringstream err;
    int status = exit_code::kOk;
    try {
        RegisterEngineTypes();
        RegisterGameTypes();
        AppOptions options;
        options.contentDir = "/content";  // packed into the page's data
        std::string notice;
        page = new Page();
        page->run = AppRun::Start(options, MakeBackend(kWindowBackend, notice), std::cout, err, status);
    } catch (const std::exception& e) {
        err << "holdfire: stopped by an unexpected error: " << e.what() << "\n";
        status = exit_code::kFailure;
    }
    if (!page || !page->run) {
        std::string why = err.str();
        std::cerr << why;
        hf_page_failed(why.empty() ? "unknown error" : why.c_str());
        return status;
    }
    page->last = emscripten_get_now() / 1000.0;
    page->owed = kFrameSeconds;
    emscripten_set_main_loop_arg(Callback, page, 0, false);
    return 0;
}
