/*
 * Feeds scheduled input to a World one fixed-length frame at a time, and records the input a World
 * applies as replay text. Events wait in a list sorted by frame; a step queues those that are due
 * and then advances the World once. A tap is turned into a press and a later release at the moment
 * its frame comes, against the buttons clickable then. The recorder hooks in as the World's input
 * observer, so it must be opened before its writes reach the file, and finishing it adds the
 * closing frame count.
 */
#include "backend/headless/HeadlessRunner.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/ui/UISystem.h"

namespace hf {

// A frame time of zero, below zero or NaN fails the comparison and falls back to the default.
HeadlessRunner::HeadlessRunner(World& world, float frameTime)
    : world_(world), frameTime_(frameTime > 0 ? frameTime : kDefaultFrameTime) {}

void HeadlessRunner::Schedule(int64_t frame, const InputEvent& e) {
    ScriptedEvent s;
    s.frame = frame;
    s.event = e;
    Schedule(std::move(s));
}

// The search starts at next_, so an event for a frame already passed lands among the waiting ones
// and not before the cursor, where it would be skipped.
void HeadlessRunner::Schedule(ScriptedEvent s) {
    // Insert after every event of the same or an earlier frame, so events keep their order.
    auto at = std::upper_bound(pending_.begin() + static_cast<long>(next_), pending_.end(), s.frame,
                               [](int64_t f, const ScriptedEvent& x) { return f < x.frame; });
    pending_.insert(at, std::move(s));
}

void HeadlessRunner::Load(const InputScript& script) {
    if (!script.source.empty()) source_ = script.source;
    for (const ScriptedEvent& s : script.events) {
        // This holds only until the first step. After that, a resize marked frame 0 goes through
        // the queue like other late events.
        if (s.frame == 0 && world_.time().frameCount == 0 && s.event.type == InputEvent::Type::Resize) {
            world_.input().SetScreen(s.event.width, s.event.height, s.event.dpi);
            continue;
        }
        Schedule(s);
    }
}

bool HeadlessRunner::Tap(const ScriptedEvent& s, int64_t frame) {
    std::vector<ClickableButton> found;
    for (const ClickableButton& b : world_.GetSystem<UISystem>().ClickableButtons(world_))
        if (b.name == s.tap) found.push_back(b);
    // The name must match exactly one button, so a tap can't silently press a different one.
    if (found.size() != 1) {
        error_ = source_ + ":" + std::to_string(s.line) + ": " +
                 (found.empty() ? "no button " + s.tap + " to tap" : "two buttons " + s.tap);
        return false;
    }
    InputEvent e;
    e.type = InputEvent::Type::PointerDown;
    e.x = found[0].center.x;
    e.y = found[0].center.y;
    world_.QueueInput(e);
    e.type = InputEvent::Type::PointerUp;
    // The press is queued for the step about to run, while the release waits in pending_: a tap at
    // frame 10 presses in 10 and releases in 11.
    Schedule(frame + 1, e);
    return true;
}

bool HeadlessRunner::Step() {
    // A failed tap ends the run for good: the error stays set, so later calls return here without
    // stepping.
    if (!error_.empty()) return false;
    // The frame about to run is one past the count, so events marked 0 and 1 both go into the
    // first step.
    int64_t frame = world_.time().frameCount + 1;
    while (next_ < pending_.size() && pending_[next_].frame <= frame) {
        ScriptedEvent s = pending_[next_++];  // a copy: a tap schedules its release into pending_
        if (s.tap.empty()) world_.QueueInput(s.event);
        else if (!Tap(s, frame)) return false;
    }
    // Applied events stay in front of next_ until the list is drained, which saves shifting the
    // vector for each one.
    if (next_ == pending_.size()) {
        pending_.clear();
        next_ = 0;
    }
    world_.Step(frameTime_);
    return true;
}

bool HeadlessRunner::Run(int64_t frames) {
    for (int64_t i = 0; i < frames; ++i)
        if (!Step()) return false;
    return true;
}

bool InputRecorder::Open(const std::string& path, uint64_t seed, const World& world, std::string& error,
                         const Header& header, Links links) {
    if (fd_ >= 0) ::close(fd_);
    failed_ = false;
    FileRead why;
    fd_ = OpenRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC, links, why);
    if (fd_ < 0) {
        error = why.status == FileRead::Status::Refused && !why.reason.starts_with("cannot be opened")
                    ? why.error
                    : path + ": cannot be written";
        return false;
    }
    path_ = path;
    const Input& in = world.input();
    InputEvent screen;
    screen.type = InputEvent::Type::Resize;
    screen.width = in.ScreenWidth();
    screen.height = in.ScreenHeight();
    screen.dpi = in.Dpi();
    text_.clear();
    std::string head = "# holdfire input recording: replay with --replay " + path + "\nseed " + std::to_string(seed) + "\n";
    if (!header.content.empty()) head += "content " + header.content + "\n";
    if (!header.session.empty()) head += "session " + header.session + "\n";
    head += header.profile;
    Put(head + FormatInputEvent(0, screen) + "\n");
    if (failed_) {
        error = path + ": cannot be written";
        return false;
    }
    return true;
}

void InputRecorder::Attach(World& world) {
    // The observer holds a bare pointer to this recorder, which must therefore outlive the World's
    // use of it.
    world.SetInputObserver([this](int64_t frame, const InputEvent& e) { Write(frame, e); });
}

void InputRecorder::Write(int64_t frame, const InputEvent& e) {
    if (fd_ < 0) return;
    // A key the backend could not name does nothing in the game and could not be read back.
    if ((e.type == InputEvent::Type::KeyDown || e.type == InputEvent::Type::KeyUp) && e.key == Key::None) return;
    Put(FormatInputEvent(frame, e) + "\n");  // flushed: a run that crashes still leaves the input that led there
}

InputRecorder::~InputRecorder() {
    if (fd_ >= 0) ::close(fd_);
}

// Written at once: a run that crashes still leaves the input that led there.
void InputRecorder::Put(const std::string& text) {
    // Kept even after a write has failed, so Snapshot still returns the whole recording.
    text_ += text;
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0 && !failed_) {
        // write may take part of the text, so the loop goes on from where it stopped; an
        // interrupted call is tried again.
        ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

bool InputRecorder::Finish(int64_t frames) {
    if (fd_ < 0) return false;
    const std::string end = "end " + std::to_string(frames) + "\n";
    const std::string kept = text_;
    Put(end);
    // The end line goes to the file but not into text_, because Snapshot adds its own.
    text_ = kept;
    // Some write errors show up at close, so its result counts towards success too.
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed && !failed_;
}

}  // namespace hf
