#pragma once
// Steps a World at a fixed frame time and feeds it scripted input, so the same run gives the same
// frames every time. Tests, tools and benchmarks step it directly; every backend steps its frames
// through it (Backend.h), so a replay plays the same in the window and headless.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "backend/headless/InputScript.h"
#include "engine/core/FileRead.h"
#include "engine/core/World.h"

namespace hf {

class HeadlessRunner {
public:
    static constexpr float kDefaultFrameTime = 1.0f / 60.0f;

    explicit HeadlessRunner(World& world, float frameTime = kDefaultFrameTime);

    // Schedules every event of the script (on top of what is scheduled already). A resize at frame
    // 0 is applied at once; other events at or before the current frame go into the next one.
    void Load(const InputScript& script);
    // Schedules one event for frame `frame` (the next frame if that one has passed).
    void Schedule(int64_t frame, const InputEvent& e);
    // Schedules a scripted event as it was read (a tap included).
    void Schedule(ScriptedEvent s);

    // Queues what is scheduled for the next frame and steps it. A tap with no button of its name to
    // take it (or two) steps nothing: false, and error() says which line.
    bool Step();
    // Steps `frames` frames; false when a step failed.
    bool Run(int64_t frames);
    // Why the last failed step stopped ("FILE:LINE: no button NAME to tap"); empty when none did.
    const std::string& error() const { return error_; }

    World& world() { return world_; }
    float frameTime() const { return frameTime_; }
    // Events scheduled and not yet applied.
    size_t PendingEvents() const { return pending_.size() - next_; }

private:
    // Presses the centre of the one button named s.tap that takes a click now, releases it next frame.
    bool Tap(const ScriptedEvent& s, int64_t frame);

    World& world_;
    float frameTime_;
    std::vector<ScriptedEvent> pending_;  // sorted by frame, stable
    size_t next_ = 0;
    std::string source_ = "replay";  // the script that taps come from, for errors
    std::string error_;
};

// Writes every input event the World applies, in the script format, so --replay can play it back.
class InputRecorder {
public:
    // What a session journal adds to the header: the profile it starts from (FormatProfile's text),
    // the content's hash and the session's id; empty parts are left out.
    struct Header {
        std::string profile, content, session;
    };
    // Opens `path` for writing and writes the header (seed, the current screen); false with `error`
    // when the file cannot be written. Only a regular file is written (OpenRegularFile); a link at
    // the name is followed only with Links::Follow (a file the player named).
    bool Open(const std::string& path, uint64_t seed, const World& world, std::string& error, const Header& header = {},
              Links links = Links::Follow);
    ~InputRecorder();
    InputRecorder() = default;
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;
    // Starts observing the World's input (replaces any other observer).
    void Attach(World& world);
    void Write(int64_t frame, const InputEvent& e);
    // Writes the frame count and closes the file; false when a write failed.
    bool Finish(int64_t frames);
    bool IsOpen() const { return fd_ >= 0; }
    // The recording so far as a whole replay that lasts `frames` frames.
    std::string Snapshot(int64_t frames) const { return text_ + "end " + std::to_string(frames) + "\n"; }

private:
    void Put(const std::string& text);
    int fd_ = -1;
    bool failed_ = false;  // a write did not reach the file
    std::string path_;
    std::string text_;  // what was written, for Snapshot
};

}  // namespace hf
