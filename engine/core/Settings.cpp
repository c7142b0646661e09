/*
 * Keeps one process-wide table of setting declarations and judges texts against it. A declaration
 * is built by a factory such as Int, may be widened with Or, and is then handed to DeclareSetting,
 * which checks its default before storing it. Values stay texts throughout: CheckSettingValue
 * parses one only to judge it, and the typed reads at the end parse the World's text again on each
 * call. One mutex guards insertion, lookup and listing.
 */
#include "engine/core/Settings.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>

#include "engine/core/World.h"

namespace hf {

namespace {

struct Table {
    std::mutex mutex;
    // std::less<> allows a lookup by string_view without building a std::string. A map also leaves
    // its entries in place while others are added, which FindSetting relies on.
    std::map<std::string, SettingDecl, std::less<>> decls;
};

// Built on first use, so a declaration made during static initialisation finds the table ready.
Table& Declarations() {
    static Table table;
    return table;
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Whole numbers print without a fraction, so a range reads "from 0 to 16".
std::string Figure(double v) {
    // The size limit keeps the cast within the range of long long; converting a larger double
    // would be undefined.
    if (std::floor(v) == v && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    // to_string writes six decimals, so 0.25 arrives as "0.250000" and is cut back to "0.25".
    std::string s = std::to_string(v);
    while (!s.empty() && s.back() == '0') s.pop_back();
    return s;
}

std::optional<long long> ParseWhole(std::string_view text) {
    long long v = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    // from_chars takes a minus sign but no plus, so "+5" needs its sign skipped here.
    if (b != e && *b == '+') ++b;
    auto [p, ec] = std::from_chars(b, e, v);
    // Text left over fails too: "12px" stops at p, before e. A number too large for long long is
    // reported in ec.
    if (ec != std::errc() || p != e || b == e) return std::nullopt;
    return v;
}

// Decimal only, as the command line reads its numbers: strtod alone would also take "0x10",
// "0x1p4" and "infinity".
std::optional<double> ParseNumber(std::string_view text) {
    // strtod needs a terminated string, which a string_view does not promise.
    std::string s(text);
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // "1.5e" passes the character test, but strtod stops after "1.5"; "1e999" is read to its end
    // but overflows to infinity.
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

SettingDecl SettingDecl::Bool(std::string key, std::optional<bool> def, std::string about) {
    SettingDecl d;
    d.key = std::move(key);
    d.kind = Kind::Bool;
    // Without a default the text is empty, which DeclareSetting accepts unchecked.
    d.def = def ? (*def ? "true" : "false") : "";
    d.about = std::move(about);
    return d;
}

SettingDecl SettingDecl::Int(std::string key, int min, int max, std::string def, std::string about) {
    SettingDecl d;
    d.key = std::move(key);
    d.kind = Kind::Int;
    d.min = min;
    d.max = max;
    d.def = std::move(def);
    d.about = std::move(about);
    return d;
}

SettingDecl SettingDecl::Number(std::string key, double min, double max, std::string def, std::string about) {
    // Int takes whole bounds, so it gets zeros and the real ones are set below; passing 0.5
    // through it would cut the fraction off.
    SettingDecl d = Int(std::move(key), 0, 0, std::move(def), std::move(about));
    d.kind = Kind::Number;
    d.min = min;
    d.max = max;
    return d;
}

SettingDecl SettingDecl::Text(std::string key, std::string def, std::string about) {
    SettingDecl d;
    d.key = std::move(key);
    d.kind = Kind::Text;
    d.def = std::move(def);
    d.about = std::move(about);
    return d;
}

SettingDecl SettingDecl::Choice(std::string key, std::vector<std::string> words, std::string def, std::string about) {
    SettingDecl d = Text(std::move(key), std::move(def), std::move(about));
    d.kind = Kind::Choice;
    d.words = std::move(words);
    return d;
}

// Works on a temporary, so it chains onto a factory: Int(...).Or("auto"). The default may be the
// added word, because nothing is checked before DeclareSetting.
SettingDecl SettingDecl::Or(std::string word) && {
    words.push_back(std::move(word));
    return std::move(*this);
}

void DeclareSetting(const SettingDecl& decl) {
    if (decl.key.empty()) throw std::logic_error("a setting is declared without a key");
    if (!decl.def.empty()) {
        if (std::string why = CheckSettingValue(decl, decl.def); !why.empty())
            throw std::logic_error("setting \"" + decl.key + "\": its default " + why);
    }
    Table& t = Declarations();
    std::lock_guard lock(t.mutex);
    // emplace leaves an existing entry alone, so a repeat is compared with the first declaration,
    // in every field including the about text.
    auto [it, added] = t.decls.emplace(decl.key, decl);
    if (!added && !(it->second == decl))
        throw std::logic_error("setting \"" + decl.key + "\" is declared twice, in two different ways");
}

const SettingDecl* FindSetting(std::string_view key) {
    Table& t = Declarations();
    std::lock_guard lock(t.mutex);
    auto it = t.decls.find(key);
    // Entries are never removed, so the pointer stays valid.
    return it == t.decls.end() ? nullptr : &it->second;
}

std::vector<SettingDecl> DeclaredSettings() {
    Table& t = Declarations();
    std::lock_guard lock(t.mutex);
    std::vector<SettingDecl> out;
    for (auto& [k, d] : t.decls) out.push_back(d);
    return out;
}

std::string CheckSettingValue(const SettingDecl& decl, std::string_view value) {
    // Extra words are tried before the kind, so "auto" passes for an Int without being parsed.
    for (const std::string& w : decl.words)
        if (value == w) return {};
    std::string wanted;
    switch (decl.kind) {
        case SettingDecl::Kind::Text: return {};
        case SettingDecl::Kind::Choice: {
            std::string out = Quoted(value) + " is not ";
            // Three words read as "a", "b" or "c": the last gets " or ", those between get a
            // comma.
            for (size_t i = 0; i < decl.words.size(); ++i)
                out += (i == 0 ? "" : i + 1 == decl.words.size() ? " or " : ", ") + Quoted(decl.words[i]);
            return out;
        }
        case SettingDecl::Kind::Bool:
            if (value == "true" || value == "false") return {};
            wanted = "true or false";
            break;
        case SettingDecl::Kind::Int: {
            std::optional<long long> v = ParseWhole(value);
            if (v && *v >= decl.min && *v <= decl.max) return {};
            wanted = "a whole number from " + Figure(decl.min) + " to " + Figure(decl.max);
            break;
        }
        case SettingDecl::Kind::Number: {
            std::optional<double> v = ParseNumber(value);
            if (v && *v >= decl.min && *v <= decl.max) return {};
            wanted = "a number from " + Figure(decl.min) + " to " + Figure(decl.max);
            break;
        }
    }
    for (const std::string& w : decl.words) wanted += " or " + Quoted(w);
    return Quoted(value) + " is not " + wanted;
}

std::string CheckSetting(std::string_view key, std::string_view value) {
    const SettingDecl* decl = FindSetting(key);
    if (!decl) return "unknown setting " + Quoted(key);
    return CheckSettingValue(*decl, value);
}

bool SettingBool(const World& world, const std::string& key) { return world.Setting(key) == "true"; }

// A word such as "auto" is not a number and reads as 0; a caller that must tell the two apart has
// to read the text itself.
int SettingInt(const World& world, const std::string& key) {
    std::optional<long long> v = ParseWhole(world.Setting(key));
    return v ? static_cast<int>(*v) : 0;
}

double SettingNumber(const World& world, const std::string& key) {
    return ParseNumber(world.Setting(key)).value_or(0.0);
}

}  // namespace hf
