/*
 * Reads and writes the line-based text format of input replays. Reading cuts the text into lines,
 * drops comments, splits the rest into words and picks a parser by the first word; the first bad
 * line ends it with an error that names source and line. Events come out sorted by frame, with the
 * order of the file kept inside a frame. Writing is the reverse: one function turns an event into
 * a line, another turns stored preferences into a counted block. Both sides share the escapes and
 * the line limit, so a change to one needs the same change in the other.
 */
#include "backend/headless/InputScript.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/FileRead.h"
#include "engine/core/Log.h"
#include "engine/core/NumberText.h"

namespace hf {
namespace {

// The words are views into the line, so they are valid only while the text behind it lives. A
// carriage return counts as a blank, which lets files with Windows line ends parse the same.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

template <class T>
bool ParseInt(std::string_view s, T& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole word has to be used up: "12x" stops at the x and fails, as do an empty word and a
    // number too large for T. An unsigned T refuses a minus sign.
    return ec == std::errc() && p == s.data() + s.size();
}

bool ParseFloat(std::string_view s, float& out) { return ParseFloatText(s, out); }
// Infinity and NaN are written as 0, so a number field in a written line is finite.
std::string Number(float v) { return std::isfinite(v) ? FloatText(v) : "0"; }

struct EventKind {
    const char* word;
    InputEvent::Type type;
    bool finger;  // takes a finger id first
};
// Mouse and finger words share the event types; the finger flag decides whether an id comes before
// the coordinates.
constexpr EventKind kPointerKinds[] = {
    {"press", InputEvent::Type::PointerDown, false},      {"move", InputEvent::Type::PointerMove, false},
    {"release", InputEvent::Type::PointerUp, false},      {"touch-down", InputEvent::Type::PointerDown, true},
    {"touch-move", InputEvent::Type::PointerMove, true},  {"touch-up", InputEvent::Type::PointerUp, true},
};

// A word of the file in quotes; control bytes are shown escaped, so a message never drives the
// terminal it is printed on.
std::string Quoted(std::string_view s) { return log::Quoted(s, s.size()); }

// Reads the event after "frame N" into `out` (two events for "key"); returns an error text or "".
std::string ParseEvent(const std::vector<std::string_view>& w, std::vector<InputEvent>& out) {
    std::string_view kind = w[2];
    // Needs at least three words ("frame", N and the event), which the caller checks; with fewer,
    // this unsigned subtraction would wrap round.
    size_t argc = w.size() - 3;
    auto arity = [&](size_t want, const char* form) -> std::string {
        if (argc == want) return "";
        return std::string(argc < want ? "missing values" : "too many values") + ": expected \"frame N " + form +
               "\"";
    };
    for (const EventKind& k : kPointerKinds) {
        if (kind != k.word) continue;
        std::string form = std::string(k.word) + (k.finger ? " ID X Y" : " X Y");
        if (auto e = arity(k.finger ? 3 : 2, form.c_str()); !e.empty()) return e;
        InputEvent ev;
        ev.type = k.type;
        // The values start at word 3; a finger id moves the coordinates one further, so "frame 5
        // touch-down 2 10 20" has its id at 3, x at 4 and y at 5.
        size_t at = 3;
        if (k.finger) {
            if (!ParseInt(w[at], ev.pointer) || ev.pointer < 1)
                return "finger id must be a whole number from 1 up, got " + Quoted(w[at]);
            ++at;
        }
        if (!ParseFloat(w[at], ev.x)) return "x must be a number, got " + Quoted(w[at]);
        if (!ParseFloat(w[at + 1], ev.y)) return "y must be a number, got " + Quoted(w[at + 1]);
        out.push_back(ev);
        return "";
    }
    if (kind == "cancel" || kind == "touch-cancel") {
        const bool finger = kind == "touch-cancel";
        if (auto e = arity(finger ? 1 : 0, finger ? "touch-cancel ID" : "cancel"); !e.empty()) return e;
        // Pointer 0 stands for the mouse here, which is why finger ids start at 1.
        int pointer = 0;
        if (finger && (!ParseInt(w[3], pointer) || pointer < 1))
            return "finger id must be a whole number from 1 up, got " + Quoted(w[3]);
        out.push_back(InputEvent::Cancel(pointer));
        return "";
    }
    if (kind == "pause" || kind == "resume") {
        if (auto e = arity(0, std::string(kind).c_str()); !e.empty()) return e;
        out.push_back(InputEvent::Pause(kind == "pause"));
        return "";
    }
    if (kind == "key" || kind == "keydown" || kind == "keyup") {
        if (auto e = arity(1, (std::string(kind) + " NAME").c_str()); !e.empty()) return e;
        Key key = KeyFromName(std::string(w[3]));
        if (key == Key::None) return "unknown key " + Quoted(w[3]);
        InputEvent ev;
        ev.key = key;
        // "key" passes both this test and the next one, giving a press and then a release in the
        // same frame; "keydown" and "keyup" each give one event.
        if (kind != "keyup") {
            ev.type = InputEvent::Type::KeyDown;
            out.push_back(ev);
        }
        if (kind != "keydown") {
            ev.type = InputEvent::Type::KeyUp;
            out.push_back(ev);
        }
        return "";
    }
    if (kind == "resize") {
        // The count passed on is the nearest one allowed, so the message says "missing" for one
        // value and "too many" for four.
        if (argc != 2 && argc != 3) return arity(argc < 2 ? 2 : 3, "resize WIDTH HEIGHT [DPI]");
        InputEvent ev;
        ev.type = InputEvent::Type::Resize;
        if (!ParseInt(w[3], ev.width) || ev.width <= 0) return "width must be a whole number above 0, got " + Quoted(w[3]);
        if (!ParseInt(w[4], ev.height) || ev.height <= 0)
            return "height must be a whole number above 0, got " + Quoted(w[4]);
        if (argc == 3 && (!ParseFloat(w[5], ev.dpi) || ev.dpi <= 0))
            return "dpi must be a number above 0, got " + Quoted(w[5]);
        out.push_back(ev);
        return "";
    }
    return "unknown event " + Quoted(kind) +
           " (press, move, release, cancel, key, keydown, keyup, resize, touch-down, touch-move, touch-up, "
           "touch-cancel, pause, resume, tap)";
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a digit that IsHex accepted. Setting bit 0x20 makes a letter lower case, so 'C' and 'c'
// both give 2 + 10 = 12.
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Undoes %XX; false on a broken escape.
bool Unescape(std::string_view s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Two more characters must follow the percent sign: "%4" fails here, while "%41" passes
        // and becomes the byte 0x41, 'A'.
        if (i + 2 >= s.size()) return false;
        if (!IsHex(s[i + 1]) || !IsHex(s[i + 2])) return false;
        out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
        // Skips the two digits; the loop's own step then passes the percent sign.
        i += 2;
    }
    return true;
}

std::string Escape(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char c : s) {
        // Unsigned, because a plain char may be negative for bytes from 0x80 up; those would then
        // pass the control byte test below. As it is, UTF-8 text goes through unescaped.
        auto u = static_cast<unsigned char>(c);
        // Blanks would split the word, '#' would start a comment and '%' would read as an escape,
        // so these can't stand as they are. A space becomes %20: high half 2, low half 0.
        if (u <= 0x20 || u == 0x7f || c == '#' || c == '%') {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// "store KEY VALUE": an error text or "".
std::string ParseStore(const std::vector<std::string_view>& w, std::string& key, BufferedPreferences::Stored& value) {
    if (w.size() != 3) return "expected \"store KEY VALUE\" with VALUE i:N, f:N or s:TEXT";
    if (!Unescape(w[1], key) || key.empty()) return "a key must be non-empty, with %XX escapes, got " + Quoted(w[1]);
    std::string_view v = w[2];
    // Only the first two characters are the type tag, so a text may hold more colons: "s:a:b"
    // stores "a:b".
    if (v.size() < 2 || v[1] != ':' || (v[0] != 'i' && v[0] != 'f' && v[0] != 's'))
        return "a value must be i:N, f:N or s:TEXT, got " + Quoted(v);
    std::string_view body = v.substr(2);
    if (v[0] == 'i') {
        int n = 0;
        if (!ParseInt(body, n)) return "i: wants a whole number, got " + Quoted(v);
        value = n;
    } else if (v[0] == 'f') {
        float f = 0;
        // Infinity and NaN are refused as stored values even if the number parser takes them.
        if (!ParseFloat(body, f) || !std::isfinite(f)) return "f: wants a number, got " + Quoted(v);
        value = f;
    } else {
        std::string text;
        // An empty body is fine here: "s:" stores an empty text, whereas an empty key is refused
        // above.
        if (!Unescape(body, text)) return "a text with a broken %XX escape: " + Quoted(v);
        value = std::move(text);
    }
    return "";
}

}  // namespace

// The map is walked in key order, so equal values give equal text. The count goes in front, which
// lets the reader notice a profile that was cut short.
std::string FormatProfile(const std::map<std::string, BufferedPreferences::Stored>& values) {
    std::string lines;
    size_t count = 0;
    for (const auto& [key, value] : values) {
        // A key or a text too long for a replay line (none the game writes comes near) would make
        // every recording unreadable: it is left out of the profile, and the store keeps it.
        const size_t text = std::holds_alternative<std::string>(value) ? std::get<std::string>(value).size() : 0;
        // This first check uses the raw sizes, which saves escaping a huge text just to drop it.
        if (key.size() > kMaxInputScriptLine || text > kMaxInputScriptLine) {
            log::Write("replay: the stored key " + log::Quoted(key, 40) + " (" + std::to_string(key.size() + text) +
                       " bytes with its value) is left out of the recording's profile: longer than a replay line");
            continue;
        }
        std::string line = "store " + Escape(key) + " ";
        if (const int* i = std::get_if<int>(&value)) line += "i:" + std::to_string(*i);
        else if (const float* f = std::get_if<float>(&value)) line += "f:" + Number(*f);
        else line += "s:" + Escape(std::get<std::string>(value));
        // Escaping can make a text up to three times as long, so one that passed the first check
        // may still not fit: ten spaces take thirty characters. The line is measured without its
        // newline, as the reader does.
        if (line.size() > kMaxInputScriptLine) {
            log::Write("replay: the stored key " + log::Quoted(key, 40) + " (" + std::to_string(line.size()) +
                       " characters as a store line) is left out of the recording's profile: longer than a replay line");
            continue;
        }
        lines += line + "\n";
        // Counts only the lines written. Counting a skipped key as well would make the reader
        // refuse the recording as not whole.
        ++count;
    }
    return "profile " + std::to_string(count) + "\n" + lines;
}

std::optional<InputScript> ParseInputScript(std::string_view text, const std::string& source, std::string& error) {
    InputScript script;
    script.source = source;
    int lineNo = 0;
    // -1 means no "profile" line has been seen, which keeps it apart from a valid "profile 0".
    int64_t profileLines = -1;
    size_t pos = 0;
    auto fail = [&](const std::string& reason) {
        error = source + ":" + std::to_string(lineNo) + ": " + reason;
        return std::nullopt;
    };
    if (text.size() > kMaxInputScriptBytes)
        return fail("larger than " + std::to_string(kMaxInputScriptBytes) + " bytes; not a replay");
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark that some editors write
    // pos may equal the size, so a last line without a newline is still read, as is an empty one
    // after a final newline. In "seed 1\nend 2" (12 characters) pos goes 0, 7, 13, and 13 ends the
    // loop.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        // Measured before the comment is cut, so a long comment counts too.
        if (line.size() > kMaxInputScriptLine)
            return fail("a line longer than " + std::to_string(kMaxInputScriptLine) + " characters; not a replay");
        // A '#' starts a comment anywhere in the line, even inside a word, which is why stored
        // texts escape it.
        if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        std::vector<std::string_view> w = Words(line);
        if (w.empty()) continue;
        if (w[0] == "seed") {
            uint64_t seed = 0;
            if (w.size() != 2 || !ParseInt(w[1], seed)) return fail("expected \"seed N\" with N a whole number from 0 up");
            // A repeated "seed" replaces the earlier one, and so does a repeated "end"; "profile"
            // and stored keys may not repeat.
            script.seed = seed;
            continue;
        }
        if (w[0] == "end") {
            int64_t end = 0;
            if (w.size() != 2 || !ParseInt(w[1], end) || end < 0)
                return fail("expected \"end N\" with N a whole number from 0 up");
            script.endFrame = end;
            continue;
        }
        if (w[0] == "store") {
            std::string key;
            BufferedPreferences::Stored value;
            if (std::string reason = ParseStore(w, key, value); !reason.empty()) return fail(reason);
            // Store lines may come before or after the "profile" line, so whichever is first
            // creates the map. Without a "profile" line their number isn't checked.
            if (!script.profile) script.profile.emplace();
            // emplace leaves the first value in place and reports false for a key already there.
            // Keys are compared after unescaping, so "a" and "%61" are the same key.
            if (!script.profile->emplace(std::move(key), std::move(value)).second)
                return fail("the key " + Quoted(w[1]) + " is stored twice");
            continue;
        }
        if (w[0] == "profile") {
            if (profileLines >= 0) return fail("a second \"profile\" line: a replay has one profile");
            if (w.size() != 2 || !ParseInt(w[1], profileLines) || profileLines < 0)
                return fail("expected \"profile N\" with N the number of store lines");
            // "profile 0" gives an empty profile, which differs from a replay with no profile at
            // all.
            if (!script.profile) script.profile.emplace();
            continue;
        }
        if (w[0] == "content" || w[0] == "session") {
            bool hex = w.size() == 2 && w[1].size() >= 8 && w[1].size() <= 64 && std::all_of(w[1].begin(), w[1].end(), IsHex);
            if (!hex) return fail("expected \"" + std::string(w[0]) + " HEX\" with 8 to 64 hex digits");
            (w[0] == "content" ? script.content.emplace() : script.session) = std::string(w[1]);
            continue;
        }
        if (w[0] != "frame")
            return fail("expected \"frame N EVENT ...\", \"seed N\", \"end N\", \"store KEY VALUE\", \"profile N\", "
                        "\"content HEX\" or \"session HEX\", got " + Quoted(w[0]));
        int64_t frame = 0;
        if (w.size() < 2 || !ParseInt(w[1], frame) || frame < 0)
            return fail("frame must be a whole number from 0 up, got " + (w.size() < 2 ? std::string("nothing") : Quoted(w[1])));
        if (w.size() < 3) return fail("missing the event after \"frame " + std::string(w[1]) + "\"");
        if (w[2] == "tap") {
            // Resolved by the runner when the frame comes: which buttons take a click depends on the run.
            if (w.size() != 4) return fail(std::string(w.size() < 4 ? "missing values" : "too many values") +
                                           ": expected \"frame N tap NAME\"");
            ScriptedEvent tap;
            tap.frame = frame;
            tap.line = lineNo;
            tap.tap = std::string(w[3]);
            script.events.push_back(std::move(tap));
            continue;
        }
        std::vector<InputEvent> events;
        if (std::string reason = ParseEvent(w, events); !reason.empty()) return fail(reason);
        // The two events of a "key" line share one frame and line number, in press and release
        // order.
        for (const InputEvent& e : events) script.events.push_back({frame, e, lineNo});
    }
    // The "profile" line has already created the map, so reading its size is valid here. Fewer
    // store lines than promised usually mean a file cut short.
    if (profileLines >= 0 && static_cast<size_t>(profileLines) != script.profile->size())
        return fail("\"profile " + std::to_string(profileLines) + "\" but " + std::to_string(script.profile->size()) +
                    " store lines: the profile is not whole");
    // Lines may stand in any frame order. The sort has to be stable, or a release could overtake
    // its press within one frame.
    std::stable_sort(script.events.begin(), script.events.end(),
                     [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.frame < b.frame; });
    return script;
}

std::optional<InputScript> ReadInputScript(const std::string& path, std::string& error) {
    std::string text;
    // The same limit applies while reading, so an oversized file is turned down before it is
    // parsed.
    if (FileRead r = ReadWholeFile(path, kMaxInputScriptBytes, text); !r) {
        error = r.status == FileRead::Status::Missing ? path + ": cannot be read" : r.error;
        return std::nullopt;
    }
    return ParseInputScript(text, path, error);
}

// Gives one line without a newline, which the caller adds. An event for finger 2 cancelled in
// frame 12 becomes "frame 12 touch-cancel 2"; with pointer 0 it is "frame 12 cancel".
std::string FormatInputEvent(int64_t frame, const InputEvent& e) {
    std::string s = "frame " + std::to_string(frame) + " ";
    bool finger = e.pointer > 0;
    auto pointer = [&](const char* mouse, const char* touch) {
        if (finger) {
            s += touch;
            s += ' ';
            s += std::to_string(e.pointer);
        } else {
            s += mouse;
        }
        s += ' ';
        s += Number(e.x);
        s += ' ';
        s += Number(e.y);
    };
    switch (e.type) {
        case InputEvent::Type::PointerDown: pointer("press", "touch-down"); break;
        case InputEvent::Type::PointerMove: pointer("move", "touch-move"); break;
        case InputEvent::Type::PointerUp: pointer("release", "touch-up"); break;
        case InputEvent::Type::PointerCancel:
            if (finger) s += "touch-cancel " + std::to_string(e.pointer);
            else s += "cancel";
            break;
        case InputEvent::Type::AppPause:
            s += e.paused ? "pause" : "resume";
            break;
        // Press and release are written as separate lines, never as the short "key", since they
        // may fall in different frames.
        case InputEvent::Type::KeyDown:
            s += "keydown ";
            s += KeyName(e.key);
            break;
        case InputEvent::Type::KeyUp:
            s += "keyup ";
            s += KeyName(e.key);
            break;
        case InputEvent::Type::Resize:
            s += "resize ";
            s += std::to_string(e.width);
            s += ' ';
            s += std::to_string(e.height);
            // The reader refuses a dpi of 0 or below, so an unset one is left out and the line
            // keeps its two-value form, as in "frame 0 resize 1280 720".
            if (e.dpi > 0) {
                s += ' ';
                s += Number(e.dpi);
            }
            break;
    }
    return s;
}

}  // namespace hf
