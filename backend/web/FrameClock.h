#pragma once
// How many world frames a browser frame callback runs. The callback comes at the screen's rate
// (60, 90, 120 Hz, or slower when the page is drawn in software); the world steps at its fixed
// frame time. Time owed carries over, with half a frame of slack, so a 60 Hz screen whose callbacks
// come a little early or late runs one frame each; a 120 Hz screen runs one every other callback.
// After a stall (a hidden tab, a slow frame) at most `most` frames run at once: the game slows down
// rather than racing to catch up.
namespace hf {

class FrameClock {
public:
    explicit FrameClock(double frameSeconds = 1.0 / 60.0, int most = 2) : frame_(frameSeconds), most_(most) {}

    // The first callback's time: one frame is due at once.
    void Start(double nowSeconds) {
        last_ = nowSeconds;
        owed_ = frame_;
    }
    // Frames to run in the callback at `nowSeconds`.
    int Due(double nowSeconds) {
        double elapsed = nowSeconds - last_;
        last_ = nowSeconds;
        if (!(elapsed > 0)) elapsed = 0;  // a clock that went back, or NaN
        owed_ += elapsed;
        if (owed_ > most_ * frame_) owed_ = most_ * frame_;
        int n = 0;
        while (owed_ >= frame_ * 0.5 && n < most_) {
            owed_ -= frame_;
            ++n;
        }
        return n;
    }

private:
    double frame_;
    int most_;
    double last_ = 0, owed_ = 0;
};

}  // namespace hf
