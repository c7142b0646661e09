/*
 * Connects the game's platform services to the browser: thin C++ methods call small JavaScript
 * functions, which look for the browser feature before using it. State that must outlast a call
 * sits on the page side, in Module.hfWake, Module.hfUpdates and window.holdfireInstall. Updates
 * also run the other way: the page calls Module.hfOnUpdateReady, which passes the stored pointer
 * to the exported hf_update_ready, and the object posts the news to its world before Restart will
 * act on it.
 */
#include "backend/web/WebServices.h"

#include <emscripten.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/World.h"

// Called only from JavaScript, so EMSCRIPTEN_KEEPALIVE is what stops the linker from dropping it.
extern "C" EMSCRIPTEN_KEEPALIVE void hf_update_ready(hf::WebUpdates* updates);

// clang-format off
EM_JS(int, hf_share_png, (const unsigned char* bytes, int size, const char* title, const char* text), {
    var file = new File([HEAPU8.slice(bytes, bytes + size)], 'holdfire.png', {type: 'image/png'});
    var data = {files: [file], title: UTF8ToString(title), text: UTF8ToString(text)};
    var download = function() {
        var url = URL.createObjectURL(file);
        var a = document.createElement('a');
        a.href = url;
        a.download = file.name;
        a.style.display = 'none';
        document.body.appendChild(a);
        a.click();
        a.remove();
        // The click only starts the download, so the URL stays valid for another minute; revoking
        // it at once could cut the download off.
        setTimeout(function() { URL.revokeObjectURL(url); }, 60000);
    };
    try {
        if (navigator.share && navigator.canShare && navigator.canShare(data)) {
            // A player who closes the sheet has chosen; any other failure still saves the picture.
            navigator.share(data).catch(function(e) { if (!e || e.name !== 'AbortError') download(); });
            // Returned before the share promise settles: 1 means the sheet was asked for, not that
            // the picture was sent.
            return 1;
        }
    } catch (e) {}
    download();
    return 0;
});

EM_JS(void, hf_vibrate, (int kill), {
    try {
        // Milliseconds on, off, on: a kill gives 70 of buzz, 40 of pause and 110 of buzz; other
        // pulses are a single 25.
        if (navigator.vibrate) navigator.vibrate(kill ? [70, 40, 110] : 25);
    } catch (e) {}
});

EM_JS(void, hf_keep_awake, (int on), {
    var w = Module.hfWake;
    if (!w) {
        w = Module.hfWake = {want: false, lock: null};
        w.take = function() {
            // `asking` covers the time between request and answer, when `lock` is still null, so
            // repeated calls cannot take two locks.
            if (!w.want || w.lock || w.asking || document.hidden || !navigator.wakeLock) return;
            w.asking = true;
            navigator.wakeLock.request('screen').then(function(lock) {
                w.asking = false;
                // The game may have stopped wanting the lock while the request was pending; the
                // release branch below had no lock to let go of then.
                if (!w.want) { lock.release(); return; }
                w.lock = lock;
                // Clearing the lock lets the next `take` ask again. The comparison keeps a late
                // event of an old lock from wiping a newer one.
                lock.addEventListener('release', function() { if (w.lock === lock) w.lock = null; });
            }).catch(function() { w.asking = false; });
        };
        document.addEventListener('visibilitychange', w.take);
    }
    w.want = !!on;
    if (on) {
        w.take();
    } else if (w.lock) {
        var lock = w.lock;
        // Cleared before the release finishes, so that switching on again right away requests a
        // new lock.
        w.lock = null;
        lock.release().catch(function() {});
    }
});

// The page may have found the new build before the game registered its services.
EM_JS(void, hf_updates_follow, (hf::WebUpdates* updates), {
    Module.hfUpdates = updates;
    Module.hfOnUpdateReady = function() { if (Module.hfUpdates) _hf_update_ready(Module.hfUpdates); };
    if (window.holdfireUpdateReady) Module.hfOnUpdateReady();
});

EM_JS(void, hf_updates_forget, (void), { Module.hfUpdates = 0; });

EM_JS(void, hf_updates_restart, (void), {
    if (window.holdfireRestart) window.holdfireRestart();
});

EM_JS(void, hf_keep_data, (void), {
    try {
        if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(function() {});
    } catch (e) {}
});

EM_JS(int, hf_install_offered, (void), {
    var i = window.holdfireInstall;
    return i && i.offer ? 1 : 0;
});

EM_JS(void, hf_install_prompt, (void), {
    var i = window.holdfireInstall;
    var offer = i && i.offer;
    if (!offer) return;
    // An offer is good for one question; the browser offers again later if the player said no.
    i.offer = null;
    try {
        var asked = offer.prompt();
        if (asked && asked.catch) asked.catch(function() {});
    } catch (e) {}
});

EM_JS(int, hf_vibration_default, (void), {
    var touch = (navigator.maxTouchPoints || 0) > 0 || (window.matchMedia && window.matchMedia('(pointer: coarse)').matches);
    return touch && typeof navigator.vibrate === 'function' ? 1 : 0;
});
// clang-format on

namespace hf {

bool WebImageShare::TargetExists(const std::string&, const std::string&) { return true; }

void WebImageShare::Share(const Request& request) {
    for (const std::string& path : request.files) {
        // The length test comes first because size() - 4 is unsigned and would wrap for a shorter
        // path. The match is case-sensitive.
        if (path.size() < 4 || path.compare(path.size() - 4, 4, ".png") != 0) continue;
        std::ifstream in(path, std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) bytes.clear();
        // An unreadable or empty first PNG ends the request; later files are not tried.
        if (bytes.empty()) {
            log::Write("Share: " + path + " cannot be read; nothing is shared");
            return;
        }
        // `bytes` need only live through this call, as the JavaScript side slices its own copy out
        // of the heap.
        const bool sheet = hf_share_png(bytes.data(), static_cast<int>(bytes.size()), request.title.c_str(),
                                        request.text.c_str()) != 0;
        log::Write(sheet ? "Share: the picture went to the share sheet" : "Share: the picture was downloaded");
        return;
    }
    log::Write("Share: the request holds no PNG; nothing is shared");
}

void WebHaptics::Vibrate(Pulse pulse) { hf_vibrate(pulse == Pulse::Kill ? 1 : 0); }

bool WebHaptics::OnByDefault() const { return hf_vibration_default() != 0; }

}  // namespace hf

namespace hf {
void WebKeepAwake::SetAwake(bool awake) { hf_keep_awake(awake ? 1 : 0); }

// The page may already have its build, in which case PageSaysReady runs inside this call; both
// members are initialised by then.
WebUpdates::WebUpdates(World& world) : world_(world) { hf_updates_follow(this); }
WebUpdates::~WebUpdates() { hf_updates_forget(); }

void WebUpdates::PageSaysReady() {
    world_.Post([this] {
        if (ready_) return;
        ready_ = true;
        log::Write("update: a newer build is downloaded and waits for a restart");
    });
}

void WebUpdates::Restart() {
    if (!ready_) return;
    hf_updates_restart();
}

void WebKeepData::Ask() {
    log::Write("KeepData: the browser is asked to keep the stored data");
    hf_keep_data();
}

bool WebInstallOffer::Offered() const { return hf_install_offered() != 0; }

void WebInstallOffer::Prompt() {
    log::Write("InstallOffer: the browser's install question is shown");
    hf_install_prompt();
}
}  // namespace hf

extern "C" EMSCRIPTEN_KEEPALIVE void hf_update_ready(hf::WebUpdates* updates) {
    if (updates) updates->PageSaysReady();
}
