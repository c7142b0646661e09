#pragma once
// One log sink for the whole process. Lines go to standard error and to any live LogCapture,
// so tests can assert on what the game wrote. Safe to call from any thread. What reaches the
// terminal has its control bytes (but line feeds and tabs) escaped, whatever the line holds.
#include <string>
#include <string_view>
#include <vector>

namespace hf {

namespace log {
void Write(std::string_view line);
// Standard error echo; tests and tools may turn it off to keep their output readable.
void SetEcho(bool on);
// The most recent lines (at most 256), oldest first.
std::vector<std::string> Recent(size_t count);
// Outside text (a stored value, a setting, a file's word) as a log line shows it: in double quotes,
// control bytes escaped as \xNN so it never drives the terminal, cut after `cap` bytes with "...".
std::string Quoted(std::string_view text, size_t cap = 200);
// The same without the quotes, for a value inside a line whose form is fixed ("cb [" + text + "]").
std::string Printable(std::string_view text, size_t cap = 300);
}  // namespace log

// Collects every line written while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const;
    bool Contains(std::string_view text) const;
    size_t Count(std::string_view text) const;
    void Clear();

private:
    friend void log::Write(std::string_view);
    std::vector<std::string> lines_;
};

}  // namespace hf
