/*
 * Connects the browser's audio node to the mixer through one shared record, Module.hfAudio. Open
 * stores the mixer and arms gesture listeners; the first gesture that finds the page unsuspended
 * builds the context and reports its rate through SetRate. From then on each node callback calls
 * Fill, which mixes into buffer_, and copies the result out per channel. Close undoes this in
 * reverse, so the script drops its WebAudio pointer before the mixer is let go.
 */
#include "backend/web/WebAudio.h"

#include <emscripten.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/audio/Mixer.h"
#include "engine/core/Log.h"

extern "C" {
EMSCRIPTEN_KEEPALIVE float* hf_audio_fill(hf::WebAudio* audio, int frames, int channels);
EMSCRIPTEN_KEEPALIVE void hf_audio_rate(hf::WebAudio* audio, int hz);
EMSCRIPTEN_KEEPALIVE void hf_audio_failed(hf::WebAudio* audio, const char* why);
}

// The node asks for 2048 frames at a time (about 45 ms): smaller blocks crackle on a busy phone.
// clang-format off
EM_JS(void, hf_audio_arm, (hf::WebAudio* audio), {
    var page = Module.hfAudio = {audio: audio, ctx: null, suspended: false};
    var start = function() {
        // A gesture while suspended neither makes nor resumes a context, so sound cannot start out
        // of sight.
        if (page.suspended) return;
        if (page.ctx) {
            if (page.ctx.state === 'suspended') page.ctx.resume();
            return;
        }
        try {
            var Ctx = window.AudioContext || window.webkitAudioContext;
            var ctx = new Ctx();
            var node = ctx.createScriptProcessor(2048, 0, 2);
            // The mixer learns the context's rate before the node is connected, so the first block
            // is already mixed at that rate.
            _hf_audio_rate(page.audio, ctx.sampleRate);
            node.onaudioprocess = function(e) {
                var out = e.outputBuffer;
                var n = out.length, channels = out.numberOfChannels;
                if (!page.audio) {
                    for (var c = 0; c < channels; ++c) out.getChannelData(c).fill(0);
                    return;
                }
                // Fill returns a byte address; shifting by 2 makes it an index of 4-byte floats.
                // With 2 channels, frame 3 of channel 1 is read at at + 7.
                var at = _hf_audio_fill(page.audio, n, channels) >> 2;
                for (var c = 0; c < channels; ++c) {
                    var data = out.getChannelData(c);
                    for (var i = 0; i < n; ++i) data[i] = HEAPF32[at + i * channels + c];
                }
            };
            node.connect(ctx.destination);
            page.ctx = ctx;
            page.node = node;
            if (ctx.state === 'suspended') ctx.resume();
        } catch (err) {
            var text = String(err && err.message || err);
            var size = lengthBytesUTF8(text) + 1;
            var p = _malloc(size);
            stringToUTF8(text, p, size);
            _hf_audio_failed(page.audio, p);
            _free(p);
            // This placeholder makes later gestures return early instead of trying again. It has
            // no suspend or close method, so the functions below skip those calls.
            page.ctx = {state: 'failed'};
        }
    };
    page.start = start;
    ['touchend', 'mousedown', 'keydown'].forEach(function(type) {
        window.addEventListener(type, start, {capture: true});
    });
});

EM_JS(void, hf_audio_suspend, (int suspended), {
    var page = Module.hfAudio;
    if (!page) return;
    page.suspended = !!suspended;
    var ctx = page.ctx;
    if (!ctx || !ctx.suspend) return;
    try {
        (suspended ? ctx.suspend() : ctx.resume()).catch(function() {});
    } catch (e) {}
});

EM_JS(void, hf_audio_close, (void), {
    var page = Module.hfAudio;
    if (!page) return;
    ['touchend', 'mousedown', 'keydown'].forEach(function(type) {
        // Removal needs the same function and capture flag as the adding, or the listener would
        // stay.
        window.removeEventListener(type, page.start, {capture: true});
    });
    page.audio = 0;
    if (page.node) page.node.disconnect();
    if (page.ctx && page.ctx.close) page.ctx.close();
    Module.hfAudio = null;
});
// clang-format on

float* hf_audio_fill(hf::WebAudio* audio, int frames, int channels) {
    return audio->Fill(frames, channels);
}

void hf_audio_rate(hf::WebAudio* audio, int hz) {
    audio->SetRate(hz);
}
void hf_audio_failed(hf::WebAudio* audio, const char* why) {
    audio->Failed(why);
}

namespace hf {

void WebAudio::Open(Mixer& mixer) {
    Close();
    mixer_ = &mixer;
    open_ = true;
    hf_audio_arm(this);
}

void WebAudio::Close() {
    if (!open_) return;
    hf_audio_close();
    open_ = false;
    mixer_ = nullptr;
}

void WebAudio::SetSuspended(bool suspended) {
    if (open_) hf_audio_suspend(suspended ? 1 : 0);
}

float* WebAudio::Fill(int frames, int channels) {
    // Each call starts from silence: 2048 frames of 2 channels give 4096 zeros. A negative count
    // becomes 0, leaving the buffer empty and the mixer uncalled. The pointer returned holds only
    // until the next call.
    buffer_.assign(static_cast<size_t>(std::max(frames, 0)) * static_cast<size_t>(std::max(channels, 0)),
                   0.0f);
    if (mixer_ && !buffer_.empty()) mixer_->Mix(buffer_.data(), static_cast<size_t>(frames), channels);
    return buffer_.data();
}

void WebAudio::SetRate(int hz) {
    if (mixer_ && hz > 0) mixer_->SetOutputRate(hz);
}

void WebAudio::Failed(const char* why) {
    log::Write(std::string("audio: no sound in this browser (") + why + "); the game runs silent");
}

}  // namespace hf
