#pragma once
// Sound in the page: a Web Audio context whose processing node pulls the mixer's samples, as the
// window's sound device does. Browsers keep sound off until the player does something, so the
// context is made on the first touch, click or key (the page passes that gesture on here).
// Everything runs on the page's one thread: the node's callback comes between frames.
#include <vector>

namespace hf {

class Mixer;

class WebAudio {
public:
    WebAudio() = default;
    ~WebAudio() { Close(); }
    WebAudio(const WebAudio&) = delete;
    WebAudio& operator=(const WebAudio&) = delete;

    // Waits for the player's first gesture, then plays what `mixer` mixes.
    void Open(Mixer& mixer);
    // Stops the sound; the mixer is no longer read.
    void Close();
    // The page went out of sight (true) or came back: the context is suspended, so no sound plays
    // and the mixer is not pulled, then resumed (a context not made yet waits for the gesture).
    void SetSuspended(bool suspended);

    // Called by the page's audio node: `frames` interleaved frames of `channels` samples.
    float* Fill(int frames, int channels);
    void SetRate(int hz);
    void Failed(const char* why);

private:
    Mixer* mixer_ = nullptr;
    bool open_ = false;
    std::vector<float> buffer_;
};

}  // namespace hf
