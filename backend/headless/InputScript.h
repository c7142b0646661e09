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
//   frame 63 cancel                  the mouse's press taken back by the system (no release)
//   frame 64 touch-cancel 1          finger ID's touch cancelled (the shade, a call, a palm)
//   frame 65 pause                   the app went to the background; "resume": it came back
//   frame 70 tap Btn_Go              a press at the centre of the one button of that name that would
//                                    take a click at frame 70, and its release there at frame 71
//   store text_gold i:3600           the profile before frame 1: a preference key and its value, typed
//                                    i: (whole number), f: (number) or s: (text); in keys and texts a
//                                    space, '#', '%' and control bytes are written %XX
//   profile 12                       the profile is exactly the N store lines of the file (a session
//                                    journal writes it, so an empty profile is still a profile)
//   content 0123456789abcdef         hash of the content folder the run was recorded on (ContentHash)
//   session 5f2a...                  the recording session's id, the same in every cut of it
//
// "frame N" is the frame the event is applied in: the first stepped frame is 1. Events at frame 0
// are there before the first frame (a resize at 0 is applied at once, so a loading scene sees it).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Preferences.h"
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
    // The profile the run starts from (store lines), when the file gives one; the run then plays on
    // it in memory and never on the player's own store.
    std::optional<std::map<std::string, BufferedPreferences::Stored>> profile;
    std::optional<std::string> content;  // the content hash it was recorded with
    std::string session;                 // the recording session's id, when it has one

    int64_t LastEventFrame() const { return events.empty() ? 0 : events.back().frame; }
};

// Bounds of a script: an hour of recorded play is a few megabytes with lines under 60 characters.
inline constexpr size_t kMaxInputScriptBytes = 64u << 20;
inline constexpr size_t kMaxInputScriptLine = 1024;

// Parses script text (a UTF-8 byte-order mark at the start is skipped). On a bad line returns nothing and sets `error` to "<source>:<line>: <reason>".
std::optional<InputScript> ParseInputScript(std::string_view text, const std::string& source, std::string& error);
// Reads and parses a file; an unreadable file is an error too.
std::optional<InputScript> ReadInputScript(const std::string& path, std::string& error);

// One event as a script line ("frame 10 press 960 540").
std::string FormatInputEvent(int64_t frame, const InputEvent& e);

// A profile as its "profile N" line and one "store KEY VALUE" line per key, in key order: the same
// profile always gives the same text, so two profiles are equal when their texts are.
std::string FormatProfile(const std::map<std::string, BufferedPreferences::Stored>& values);

}  // namespace hf
