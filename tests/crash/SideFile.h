#pragma once
// The side file of the crash test, shared by the child that writes it and the test that reads it.
// A value is written as its type and text: "i:42", "f:3" (shortest text that reads back), "s:<text
// with \\, \t and \n escaped>"; a deleted key as "-".
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace hf::crash {

using Delta = std::map<std::string, std::optional<std::string>>;

inline std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}
inline std::string IntText(long long v) { return "i:" + std::to_string(v); }
inline std::string FloatText(float v) {
    if (std::isnan(v)) return "f:nan";
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return "f:" + std::string(buf, p);
}
inline std::string StringText(const std::string& v) { return "s:" + Escape(v); }

inline std::string PendingLine(const Delta& d) {
    std::string line = "pending";
    for (auto& [k, v] : d) line += "\t" + Escape(k) + "\t" + (v ? *v : "-");
    return line + "\n";
}

// Every whole line of the file: the deltas reported saved in order, and the one in flight (a
// pending line with no saved after it), if any.
struct Journal {
    std::vector<Delta> saved;
    std::optional<Delta> inFlight;
};

inline std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> parts;
    std::string cur;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\t') {
            parts.push_back(cur);
            cur.clear();
        } else if (c == '\\' && i + 1 < line.size()) {
            char n = line[++i];
            cur += n == 't' ? '\t' : n == 'n' ? '\n' : n;
        } else {
            cur += c;
        }
    }
    parts.push_back(cur);
    return parts;
}

inline Journal ReadJournal(const std::string& text) {
    Journal j;
    size_t pos = 0;
    while (true) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) break;  // a line cut by the kill
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (line == "saved") {
            if (j.inFlight) j.saved.push_back(*j.inFlight);
            j.inFlight.reset();
            continue;
        }
        std::vector<std::string> parts = SplitTabs(line);
        Delta d;
        for (size_t i = 1; i + 1 < parts.size(); i += 2) {
            if (parts[i + 1] == "-") d[parts[i]] = std::nullopt;
            else d[parts[i]] = parts[i + 1];
        }
        j.inFlight = d;  // a pending line whose save failed is overwritten by the next one
    }
    return j;
}

}  // namespace hf::crash
