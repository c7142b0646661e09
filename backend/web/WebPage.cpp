#include "backend/web/WebPage.h"

#include <emscripten.h>
#include <emscripten/html5.h>
#include <emscripten/html5_webgl.h>

extern "C" {
EMSCRIPTEN_KEEPALIVE void hf_page_pointer(hf::WebPage* page, int kind, double id, int button, double x,
                                          double y);
EMSCRIPTEN_KEEPALIVE void hf_page_key(hf::WebPage* page, const char* key, int down, int repeat);
EMSCRIPTEN_KEEPALIVE void hf_page_visibility(hf::WebPage* page, int hidden);
EMSCRIPTEN_KEEPALIVE void hf_page_context(hf::WebPage* page, int lost);
}

// The listeners: touches on the canvas (the page does not scroll or zoom under a finger), the mouse
// pressed on the canvas and followed over the whole page until it is let go, keys anywhere.
// clang-format off
EM_JS(void, hf_page_listen, (hf::WebPage* page), {
    var canvas = Module.canvas;
    var kinds = {mousedown: 0, mousemove: 1, mouseup: 2, touchstart: 3, touchmove: 4, touchend: 5, touchcancel: 6};
    var send = function(kind, id, button, x, y) { if (Module.hfPage) _hf_page_pointer(Module.hfPage.page, kind, id, button, x, y); };
    var touch = function(e) {
        // A touch the browser already gave to a scroll cannot be cancelled (and says so if asked).
        if (e.cancelable) e.preventDefault();
        for (var i = 0; i < e.changedTouches.length; ++i) {
            var t = e.changedTouches[i];
            send(kinds[e.type], t.identifier, 0, t.clientX, t.clientY);
        }
    };
    var mouse = function(e) {
        if (e.type === 'mousedown') { e.preventDefault(); canvas.focus && canvas.focus(); }
        send(kinds[e.type], 0, e.button, e.clientX, e.clientY);
    };
    var key = function(e) {
        if (!Module.hfPage) return;
        if (e.key === 'F11' || e.key === 'Tab' || e.key === ' ' || e.key.startsWith('Arrow')) e.preventDefault();
        var size = lengthBytesUTF8(e.key) + 1;
        var p = _malloc(size);
        stringToUTF8(e.key, p, size);
        _hf_page_key(Module.hfPage.page, p, e.type === 'keydown' ? 1 : 0, e.repeat ? 1 : 0);
        _free(p);
    };
    var menu = function(e) { e.preventDefault(); };
    // Out of sight: a hidden page, one being left (pagehide, also into the back-forward cache) or
    // frozen by the browser. The page hears each change once, whichever event brought it.
    var away = {hidden: document.hidden, gone: false, frozen: false}, wasAway = false;
    var shown = function(e) {
        if (e.type === 'visibilitychange') away.hidden = document.hidden;
        else if (e.type === 'pagehide' || e.type === 'pageshow') away.gone = e.type === 'pagehide';
        else if (e.type === 'freeze' || e.type === 'resume') away.frozen = e.type === 'freeze';
        var now = away.hidden || away.gone || away.frozen;
        if (now === wasAway || !Module.hfPage) return;
        wasAway = now;
        _hf_page_visibility(Module.hfPage.page, now ? 1 : 0);
        if (Module.hfOnAway) Module.hfOnAway(now);
    };
    // The page losing the focus mid-press ends the press without a release.
    var lost = function() { send(7, 0, 0, 0, 0); };
    // The phone's back (a gesture, the button, the browser's back) is the game's back key: the page
    // keeps one history entry of its own above the one it was opened at, and each back that takes
    // it away is put back and handed to the game, which closes its top window, pauses a run or asks
    // before leaving. Only the game's leave lets the page go (Module.onLeave).
    var ours = function(st) { return !!(st && st.holdfire === 'back'); };
    if (!ours(history.state)) history.pushState({holdfire: 'back'}, "");
    var back = function(e) {
        if (!Module.hfPage || ours(e.state)) return;
        history.pushState({holdfire: 'back'}, "");
        var p = _malloc(8);
        stringToUTF8('GoBack', p, 8);
        _hf_page_key(Module.hfPage.page, p, 1, 0);
        _hf_page_key(Module.hfPage.page, p, 0, 0);
        _free(p);
    };
    // The WebGL context lost (the GPU reset, the browser took it back while the page was away):
    // asked to come back (preventDefault), the game waits, and rebuilds what it drew with when it
    // is back. The context's extensions are enabled again first, as at its making.
    var glLost = function(e) {
        e.preventDefault();
        if (Module.hfPage) _hf_page_context(Module.hfPage.page, 1);
        if (Module.hfOnContext) Module.hfOnContext(true);
    };
    var glBack = function() {
        try {
            if (GL.currentContext) {
                GL.currentContext.initExtensionsDone = false;
                GL.initExtensions(GL.currentContext);
            }
        } catch (err) {}
        if (Module.hfPage) _hf_page_context(Module.hfPage.page, 0);
        if (Module.hfOnContext) Module.hfOnContext(false);
    };
    var on = [
        [canvas, 'touchstart', touch], [canvas, 'touchmove', touch], [canvas, 'touchend', touch],
        [canvas, 'touchcancel', touch], [canvas, 'mousedown', mouse], [window, 'mousemove', mouse],
        [window, 'mouseup', mouse], [window, 'keydown', key], [window, 'keyup', key],
        [canvas, 'contextmenu', menu], [document, 'visibilitychange', shown], [window, 'pagehide', shown],
        [window, 'pageshow', shown], [document, 'freeze', shown], [document, 'resume', shown], [window, 'blur', lost],
        [window, 'popstate', back], [canvas, 'webglcontextlost', glLost], [canvas, 'webglcontextrestored', glBack]
    ];
    on.forEach(function(l) { l[0].addEventListener(l[1], l[2], {passive: false}); });
    Module.hfPage = {page: page, on: on};
});

// Removal walks the list kept at registration, since the browser matches listeners by function. A
// second call finds no list and does nothing.
EM_JS(void, hf_page_unlisten, (void), {
    if (!Module.hfPage) return;
    Module.hfPage.on.forEach(function(l) { l[0].removeEventListener(l[1], l[2], {passive: false}); });
    Module.hfPage = null;
});

// left, top, CSS width and height of the canvas, its pixels, and its pixels per CSS pixel (the
// page may give it fewer than the device pixel ratio).
EM_JS(void, hf_page_geometry, (float* out), {
    var canvas = Module.canvas;
    var r = canvas.getBoundingClientRect();
    var scale = r.width > 0 ? canvas.width / r.width : (window.devicePixelRatio || 1);
    var values = [r.left, r.top, r.width, r.height, canvas.width, canvas.height, scale];
    for (var i = 0; i < values.length; ++i) HEAPF32[(out >> 2) + i] = values[i];
});

EM_JS(void, hf_page_first_picture, (void), {
    if (Module.onFirstPicture) Module.onFirstPicture();
});

EM_JS(int, hf_page_software_gl, (void), {
    // The page asks a scratch context before its first paint (index.html); without that answer, the
    // game's own context is asked.
    if (typeof Module.holdfireSoftwareGl === 'boolean') return Module.holdfireSoftwareGl ? 1 : 0;
    try {
        var gl = GLctx;
        var info = gl.getExtension('WEBGL_debug_renderer_info');
        var name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER) || "");
        return /SwiftShader|llvmpipe|softpipe|Software/i.test(name) ? 1 : 0;
    } catch (e) {
        return 0;
    }
});

// The whole document goes full screen, not the canvas alone. If that changes the canvas's pixels,
// the next Poll reports it as a resize.
EM_JS(void, hf_page_toggle_fullscreen, (void), {
    try {
        if (document.fullscreenElement) document.exitFullscreen();
        else document.documentElement.requestFullscreen();
    } catch (e) {}
});
// clang-format on

void hf_page_pointer(hf::WebPage* page, int kind, double id, int button, double x, double y) {
    hf::WebPointerEvent e;
    e.kind = static_cast<hf::WebPointerEvent::Kind>(kind);
    e.id = static_cast<long>(id);
    e.button = button;
    e.clientX = static_cast<float>(x);
    e.clientY = static_cast<float>(y);
    page->OnPointer(e);
}

void hf_page_key(hf::WebPage* page, const char* key, int down, int repeat) {
    page->OnKey(key, down != 0, repeat != 0);
}
void hf_page_visibility(hf::WebPage* page, int hidden) {
    page->OnVisibility(hidden != 0);
}
void hf_page_context(hf::WebPage* page, int lost) {
    page->OnContext(lost != 0);
}

namespace hf {

bool WebPage::Open(float cssDpi, int samples, std::string& error) {
    Close();
    // The window's rule for "auto": smoothing on a graphics card, none on a software rasteriser
    // (known before the context only from the page's own look, else taken as a graphics card).
    const bool antialias = samples > 0 || (samples < 0 && hf_page_software_gl() == 0);
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.majorVersion = 2;
    attrs.minorVersion = 0;
    attrs.alpha = false;
    attrs.antialias = antialias;
    attrs.depth = true;
    attrs.stencil = false;
    attrs.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    context_ = emscripten_webgl_create_context("#canvas", &attrs);
    if (context_ <= 0 || emscripten_webgl_make_context_current(context_) != EMSCRIPTEN_RESULT_SUCCESS) {
        context_ = 0;
        error = "this browser has no WebGL 2";
        return false;
    }
    cssDpi_ = cssDpi > 0 ? cssDpi : 160;
    ReadGeometry();
    hf_page_listen(this);
    listening_ = true;
    return true;
}

// Listeners go first, so no event arrives for a page being taken down. The flag and the handle
// make a repeated Close do nothing, which Open relies on.
void WebPage::Close() {
    if (listening_) hf_page_unlisten();
    listening_ = false;
    if (context_) emscripten_webgl_destroy_context(context_);
    context_ = 0;
}

void WebPage::ReadGeometry() {
    // The order is that of the values array in hf_page_geometry. With a cssDpi_ of 160 and a
    // canvas of 2560 pixels across 1280 CSS pixels, g[6] is 2 and dpi_ becomes 320.
    float g[7] = {};
    hf_page_geometry(g);
    screen_.left = g[0];
    screen_.top = g[1];
    screen_.cssWidth = g[2];
    screen_.cssHeight = g[3];
    screen_.width = static_cast<int>(g[4]);
    screen_.height = static_cast<int>(g[5]);
    dpi_ = cssDpi_ * (g[6] > 0 ? g[6] : 1.0f);
}

void WebPage::Poll(std::vector<InputEvent>& out, bool playerInput) {
    // There is no resize listener: the canvas is measured at each Poll, and events that arrive in
    // between are mapped with the last measurement.
    ReadGeometry();
    // A canvas of no area (a page hidden away) keeps the last real size for the game.
    if (screen_.width > 0 && screen_.height > 0 &&
        (screen_.width != reportedWidth_ || screen_.height != reportedHeight_ || dpi_ != reportedDpi_)) {
        InputEvent e;
        e.type = InputEvent::Type::Resize;
        e.width = reportedWidth_ = screen_.width;
        e.height = reportedHeight_ = screen_.height;
        e.dpi = reportedDpi_ = dpi_;
        out.push_back(e);
    }
    // Without playerInput the queued events are thrown away rather than kept, so old input does
    // not turn up in a later Poll.
    if (playerInput) out.insert(out.end(), pending_.begin(), pending_.end());
    pending_.clear();
}

void WebPage::OnPointer(const WebPointerEvent& e) {
    mapper_.Map(e, screen_, pending_);
}
void WebPage::OnKey(std::string_view key, bool down, bool repeat) {
    mapper_.MapKey(key, down, repeat, pending_);
}

// True on the first call alone, so the page's hook runs once and the caller can note that moment.
bool WebPage::ShowFirstPicture() {
    if (shown_) return false;
    shown_ = true;
    hf_page_first_picture();
    return true;
}

bool WebPage::SoftwareRenderer() const {
    return context_ != 0 && hf_page_software_gl() != 0;
}

void WebPage::ToggleFullscreen() {
    hf_page_toggle_fullscreen();
}

}  // namespace hf
