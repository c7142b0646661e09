#pragma once
// Scripted input: a text file of one event per line, written by hand for tests and tools or by
// --record from a real session, and read back by --replay.
//
//   # comment (also after an event)
//   seed 42                          the run's random seed
//   end 600                          frames the recorded run lasted (a replay runs as many)
//   frame 0 resize 1920 1080 160     screen size in pixels and dots per inch (dpi optional)
//   frame 10 press 960 540           mouse / primary pointer down at x, y (pixels, origin bottom left, y up)
//   frame 11 move 970 560
//   frame 40 release 970 560
//   frame 50 key B                   key down and up in the same frame
//   frame 51 keydown escape          / keyup escape
//   frame 60 touch-down 1 100 200    finger ID (1 and up) x y; touch-move, touch-up alike
//   frame 70 tap Btn_Go              a press at the centre of the one button of that name that would
//                                    take a click at frame 70, and its release there at frame 71
//
// "frame N" is the frame the event is applied in: the first stepped frame is 1. Events at frame 0
// are there before the first frame (a resize at 0 is applied at once, so a loading scene sees it).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/Input.h"

namespace hf {

struct ScriptedEvent {
    int64_t frame = 0;
    InputEvent event;
    int line = 0;  // where it was read, 0 when made in code
    // A tap on the button of this name, found when its frame comes (then `event` is unused).
    std::string tap;
};

struct InputScript {
    std::string source;  // the file name errors are reported with
    std::optional<uint64_t> seed;
    std::optional<int64_t> endFrame;
    std::vector<ScriptedEvent> events;  // in frame order; events of one frame keep the file's order

    int64_t LastEventFrame() const { return events.empty() ? 0 : events.back().frame; }
};

// Parses script text. On a bad line returns nothing and sets `error` to "<source>:<line>: <reason>".
std::optional<InputScript> ParseInputScript(std::string_view text, const std::string& source, std::string& error);
// Reads and parses a file; an unreadable file is an error too.
std::optional<InputScript> ReadInputScript(const std::string& path, std::string& error);

// One event as a script line ("frame 10 press 960 540").
std::string FormatInputEvent(int64_t frame, const InputEvent& e);

}  // namespace hf
