// The page's program: starts the run as the desktop program does, then hands its frames to the
// browser's frame callback, as many as FrameClock says are due.
#include <emscripten.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "app/App.h"
#include "backend/Backends.h"
#include "backend/web/FrameClock.h"
#include "engine/content/Content.h"
#include "engine/core/Json.h"
#include "engine/core/StateDump.h"
#include "engine/core/World.h"
#include "game/GameTypes.h"

namespace hf {
namespace {

struct Page {
    std::unique_ptr<AppStart> start;  // while the run starts, a step per frame callback
    std::unique_ptr<AppRun> run;
    FrameClock clock;
    std::string dump;
    // The loop runs only while the page is in sight and its WebGL context is there.
    bool away = false, contextLost = false;
};

// clang-format off
EM_JS(void, hf_page_failed, (const char* why), {
    if (Module.onAbort) Module.onAbort(UTF8ToString(why));
});

// Settings the site sets for its page (window.holdfireSettings = ["key=value", ...], from a script of
// its own before the game starts), as --set gives them on the desktop: a JSON array of texts.
EM_JS(char*, hf_page_settings, (void), {
    var list = [];
    try {
        var given = window.holdfireSettings;
        if (Array.isArray(given)) list = given.filter(function(s) { return typeof s === 'string'; });
    } catch (e) { }
    var text = JSON.stringify(list);
    var size = lengthBytesUTF8(text) + 1;
    var out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});
// clang-format on

// The page's side of the player leaving the game (the lobby's "Leave the game?"): it goes back past
// its own history entry, as the phone's back would have done.
EM_JS(void, hf_page_left, (void), {
    if (Module.onLeave) Module.onLeave();
});

// Runs one frame; after the last, the run ends and the loop with it. False then.
bool RunFrame(Page& p) {
    if (p.run->Frame()) return true;
    const bool left = p.run->world().QuitRequested();
    p.run->Finish();
    p.run.reset();
    emscripten_cancel_main_loop();
    if (left) hf_page_left();
    return false;
}

// The start-up's steps as they run, for the page (Module.holdfireStartup: name, start and length in
// ms, as performance.now() counts) and its console.
EM_JS(void, hf_page_step, (const char* name, double at, double ms), {
    var step = {step: UTF8ToString(name), at: at, ms: ms};
    (Module.holdfireStartup = Module.holdfireStartup || []).push(step);
    console.debug('holdfire: start-up ' + step.step + ' ' + ms.toFixed(1) + ' ms');
});

std::ostringstream startErrors;
int startStatus = exit_code::kOk;

void Failed(const std::string& text) {
    std::string why = text;
    std::cerr << why;
    hf_page_failed(why.empty() ? "unknown error" : why.c_str());
}

// One step of the start in this frame callback, so the browser draws the loading picture and
// takes input between them; once the start is over, the run's frames begin.
void StartStep(Page& p) {
    bool more = false;
    const double at = emscripten_get_now();
    try {
        more = p.start->Next();
    } catch (const std::exception& e) {
        startErrors << "holdfire: stopped by an unexpected error: " << e.what() << "\n";
        startStatus = exit_code::kFailure;
        p.start.reset();
    }
    if (p.start) hf_page_step(p.start->StepName(), at, emscripten_get_now() - at);
    if (more) return;
    if (p.start) p.run = p.start->Take(startStatus);
    p.start.reset();
    if (!p.run) {
        emscripten_cancel_main_loop();
        Failed(startErrors.str());
        return;
    }
    p.clock.Start(emscripten_get_now() / 1000.0);
}

void Callback(void* arg) {
    auto* p = static_cast<Page*>(arg);
    if (p->start) return StartStep(*p);
    if (!p->run) return;
    for (int n = p->clock.Due(emscripten_get_now() / 1000.0); n > 0; --n)
        if (!RunFrame(*p)) return;
}

Page* page = nullptr;  // the page lives as long as the program: the browser owns the loop

// clang-format off
EM_JS(void, hf_page_follow_away, (void), {
    Module.hfOnAway = function(away) { _hf_page_away(away ? 1 : 0); };
    Module.hfOnContext = function(lost) { _hf_page_context_lost(lost ? 1 : 0); };
});
// clang-format on

}  // namespace
}  // namespace hf

// The page went out of sight (a call, the home button, another tab) or came back. Going, one frame
// runs at once, so the game hears the pause (a run opens its pause window) while the page can
// still draw, and then the loop stops: no frame is drawn and no game timer runs until the page is
// back, where the clock starts afresh rather than catching up.
namespace hf {
namespace {
void FollowPage(bool wasRunning) {
    const bool running = !page->away && !page->contextLost;
    if (running == wasRunning) return;
    if (running) {
        page->clock.Start(emscripten_get_now() / 1000.0);
        emscripten_resume_main_loop();
    } else {
        emscripten_pause_main_loop();
    }
}
}  // namespace
}  // namespace hf

extern "C" EMSCRIPTEN_KEEPALIVE void hf_page_away(int away) {
    using namespace hf;
    // While the run starts, its steps wait too (the game hears the pause from the backend's own
    // reading of the page once it is open).
    if (!page || !(page->run || page->start) || page->away == (away != 0)) return;
    const bool wasRunning = !page->away && !page->contextLost;
    if (away && page->run && !RunFrame(*page)) return;
    page->away = away != 0;
    FollowPage(wasRunning);
}

// The WebGL context was lost or is back (the backend has rebuilt its renderer by then): the game
// waits meanwhile, so nothing is played blind.
extern "C" EMSCRIPTEN_KEEPALIVE void hf_page_context_lost(int lost) {
    using namespace hf;
    if (!page || !(page->run || page->start) || page->contextLost == (lost != 0)) return;
    const bool wasRunning = !page->away && !page->contextLost;
    page->contextLost = lost != 0;
    FollowPage(wasRunning);
}

// The state dump, as --dump-state prints it, for the page's holdfire.state().
extern "C" EMSCRIPTEN_KEEPALIVE const char* hf_state() {
    if (!hf::page || !hf::page->run) return "{}";
    hf::page->dump = hf::DumpState(hf::page->run->world()).dump();
    return hf::page->dump.c_str();
}

// Starts nothing heavy: the start's steps run one per frame callback (see StartStep), so main
// returns at once and the page keeps drawing its loading picture while the game builds.
int main() {
    using namespace hf;
    try {
        RegisterEngineTypes();
        RegisterGameTypes();
        AppOptions options;
        options.contentDir = "/content";  // packed into the page's data
        if (char* given = hf_page_settings()) {
            nlohmann::json list = nlohmann::json::parse(given, nullptr, false);
            std::free(given);
            if (list.is_array())
                for (const nlohmann::json& s : list)
                    if (s.is_string()) options.settings.push_back(s.get<std::string>());
        }
        std::string notice;
        page = new Page();
        page->start = std::make_unique<AppStart>(options, MakeBackend(kWindowBackend, notice), std::cout, startErrors);
    } catch (const std::exception& e) {
        startErrors << "holdfire: stopped by an unexpected error: " << e.what() << "\n";
        Failed(startErrors.str());
        return exit_code::kFailure;
    }
    hf_page_follow_away();
    emscripten_set_main_loop_arg(Callback, page, 0, false);
    return 0;
}
