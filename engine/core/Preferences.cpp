/*
 * Reads stored preferences as the type the caller asks for, converting only when nothing is lost.
 * The typed getters go through Read, which looks the key up, tries the matching prefs_read
 * conversion and returns nothing when the key is absent or does not convert, so the getter falls
 * back to its default. Reads never change the stored value; they only remember which keys have
 * been logged. Unreadable applies the same conversions without logging, so the two must stay in
 * step.
 */
#include "engine/core/Preferences.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/core/Log.h"
#include "engine/core/NumberText.h"

namespace hf {

namespace prefs_read {

// A whole decimal number with an optional '-', nothing else around it.
std::optional<int> AsInt(const std::variant<int, float, std::string>& v) {
    if (auto i = std::get_if<int>(&v)) return *i;
    if (auto f = std::get_if<float>(&v)) {
        // 2^31 is a float, INT_MAX is not: compare in double.
        double d = *f;
        // The range is checked before the cast, since casting a double that int cannot hold is
        // undefined. 5000.0 gives 5000; 2.5 fails the floor test.
        if (std::isfinite(d) && d == std::floor(d) && d >= std::numeric_limits<int>::min() &&
            d <= std::numeric_limits<int>::max())
            return static_cast<int>(d);
        return std::nullopt;
    }
    const std::string& s = std::get<std::string>(v);
    int out = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // from_chars stops at the first character that does not fit, so "12a" fails the end test,
    // while "3000000000" fails with a range error.
    if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return out;
}

std::optional<float> AsFloat(const std::variant<int, float, std::string>& v) {
    if (auto f = std::get_if<float>(&v)) return *f;
    if (auto i = std::get_if<int>(&v)) {
        auto f = static_cast<float>(*i);
        // Above 2^24 not every int is a float: 16777217 is not taken as 16777216.
        if (static_cast<double>(f) == static_cast<double>(*i)) return f;
        return std::nullopt;
    }
    float out = 0;
    if (ParseFloatText(std::get<std::string>(v), out)) return out;
    return std::nullopt;
}

std::optional<std::string> AsText(const std::variant<int, float, std::string>& v) {
    if (auto s = std::get_if<std::string>(&v)) return *s;
    if (auto i = std::get_if<int>(&v)) return std::to_string(*i);
    return std::nullopt;  // a real has no one text the game would have written
}

}  // namespace prefs_read

namespace {
const char* KindName(PrefKind k) { return k == PrefKind::Int ? "an integer" : k == PrefKind::Float ? "a number" : "a text"; }

std::string Shown(const BufferedPreferences::Stored& v) {
    if (auto i = std::get_if<int>(&v)) return "the integer " + std::to_string(*i);
    // The shortest exact text, so the log shows the very value that failed to convert.
    if (auto f = std::get_if<float>(&v)) return "the real " + FloatText(*f);
    // Stored text can hold any bytes; Quoted escapes control bytes and cuts long values before
    // they enter the log line.
    return "the text " + log::Quoted(std::get<std::string>(v));
}
}  // namespace

std::optional<BufferedPreferences::Stored> BufferedPreferences::Read(const std::string& key, PrefKind kind) const {
    std::string what;
    if (auto it = values_.find(key); it != values_.end()) {
        // Filled with the alternative that matches kind, so the int 4 read as Float becomes 4.0f.
        // The getters rely on this: their std::get would throw on another alternative.
        std::optional<Stored> got;
        switch (kind) {
            case PrefKind::Int:
                if (auto i = prefs_read::AsInt(it->second)) got = *i;
                break;
            case PrefKind::Float:
                if (auto f = prefs_read::AsFloat(it->second)) got = *f;
                break;
            case PrefKind::Text:
                if (auto t = prefs_read::AsText(it->second)) got = *t;
                break;
        }
        if (got) return got;
        what = Shown(it->second);
    } else if (auto f = foreign_.find(key); f != foreign_.end()) {
        // The text kept here already describes the value, so it goes into the message as it is.
        what = f->second;
    } else {
        // An absent key is normal and is not logged.
        return std::nullopt;
    }
    // Remembered by key alone: once logged, the key stays silent for other kinds too, and even
    // after it is set or deleted. The set is mutable because reads are const.
    if (loggedUnread_.insert(key).second)
        log::Write("prefs: " + log::Quoted(key) + " holds " + what + ", not " + KindName(kind) +
                   "; it reads as its default and is left as it is until it is set");
    return std::nullopt;
}

bool BufferedPreferences::Unreadable(const std::string& key, PrefKind kind) const {
    // A value outside the three types cannot be read as any kind, so kind does not matter here.
    if (foreign_.count(key)) return true;
    auto it = values_.find(key);
    // An absent key is not unreadable, so a caller may write to it.
    if (it == values_.end()) return false;
    switch (kind) {
        case PrefKind::Int: return !prefs_read::AsInt(it->second);
        case PrefKind::Float: return !prefs_read::AsFloat(it->second);
        case PrefKind::Text: return !prefs_read::AsText(it->second);
    }
    return false;
}

int BufferedPreferences::GetInt(const std::string& key, int def) const {
    std::optional<Stored> v = Read(key, PrefKind::Int);
    // The default covers both an absent key and one whose value does not convert; Unreadable tells
    // them apart.
    return v ? std::get<int>(*v) : def;
}

float BufferedPreferences::GetFloat(const std::string& key, float def) const {
    std::optional<Stored> v = Read(key, PrefKind::Float);
    return v ? std::get<float>(*v) : def;
}

std::string BufferedPreferences::GetString(const std::string& key, const std::string& def) const {
    std::optional<Stored> v = Read(key, PrefKind::Text);
    return v ? std::get<std::string>(*v) : def;
}

}  // namespace hf
