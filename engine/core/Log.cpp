/*
 * Fans each log line out to the live captures, a queue of recent lines and standard error. One
 * process-wide sink holds this state, and its mutex also guards the lines stored inside each
 * LogCapture. A capture registers its own address when constructed and removes it when destroyed,
 * so Write never reaches a dead one. Captures and the queue keep the raw bytes; only the echo is
 * escaped.
 */
#include "engine/core/Log.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>

namespace hf {
namespace {
struct Sink {
    std::mutex mutex;
    std::vector<LogCapture*> captures;
    std::deque<std::string> recent;
    bool echo = true;
};
Sink& TheSink() {
    // Built on first use, so a line written while other static objects are still being constructed
    // finds a working sink.
    static Sink sink;
    return sink;
}
constexpr size_t kRecentMax = 256;

void AppendEscaped(std::string& out, unsigned char u) {
    static const char* hex = "0123456789abcdef";
    out += "\\x";
    // High half first: 0x1b takes hex[1] and hex[11], giving "1b".
    out += hex[u >> 4];
    out += hex[u & 15];
}
}  // namespace

void log::Write(std::string_view line) {
    Sink& s = TheSink();
    std::lock_guard lock(s.mutex);
    for (LogCapture* c : s.captures) c->lines_.emplace_back(line);
    s.recent.emplace_back(line);
    if (s.recent.size() > kRecentMax) s.recent.pop_front();
    if (s.echo) {
        // An escape sequence in a stored text or a setting must not drive the terminal.
        std::string shown;
        shown.reserve(line.size());
        for (char c : line) {
            auto u = static_cast<unsigned char>(c);
            // Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable.
            if ((u < 0x20 && c != '\n' && c != '\t') || u == 0x7f) AppendEscaped(shown, u);
            else shown += c;
        }
        std::fwrite(shown.data(), 1, shown.size(), stderr);
        std::fputc('\n', stderr);
    }
}

std::string log::Printable(std::string_view s, size_t cap) {
    std::string q;
    q.reserve(std::min(s.size(), cap));
    // The cap counts bytes of the input, not of the result: an escaped byte takes four characters
    // but uses up one.
    for (size_t i = 0; i < s.size() && i < cap; ++i) {
        auto u = static_cast<unsigned char>(s[i]);
        if (u < 0x20 || u == 0x7f) AppendEscaped(q, u);
        else q += s[i];
    }
    if (s.size() > cap) q += "...";
    return q;
}

std::string log::Quoted(std::string_view s, size_t cap) { return "\"" + Printable(s, cap) + "\""; }

void log::SetEcho(bool on) {
    Sink& s = TheSink();
    std::lock_guard lock(s.mutex);
    s.echo = on;
}

std::vector<std::string> log::Recent(size_t count) {
    Sink& s = TheSink();
    std::lock_guard lock(s.mutex);
    size_t n = std::min(count, s.recent.size());
    return {s.recent.end() - static_cast<long>(n), s.recent.end()};
}

LogCapture::LogCapture() {
    Sink& s = TheSink();
    std::lock_guard lock(s.mutex);
    s.captures.push_back(this);
}

LogCapture::~LogCapture() {
    Sink& s = TheSink();
    std::lock_guard lock(s.mutex);
    s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), this), s.captures.end());
}

std::vector<std::string> LogCapture::Lines() const {
    std::lock_guard lock(TheSink().mutex);
    return lines_;
}

// Takes no lock itself: Count locks the same mutex, which is not recursive, so holding it here
// would break the call.
bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }

size_t LogCapture::Count(std::string_view text) const {
    std::lock_guard lock(TheSink().mutex);
    return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) {
        return l.find(text) != std::string::npos;
    }));
}

void LogCapture::Clear() {
    std::lock_guard lock(TheSink().mutex);
    lines_.clear();
}

}  // namespace hf
