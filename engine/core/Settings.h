#pragma once
// Settings of a deployment (content/settings.json and --set) are declared once, where the layer that
// reads them registers its types: a key, its kind, its range and its default. A value from either
// place is checked against its declaration, so a typo or a value of the wrong kind stops the program
// with the key named instead of being taken silently. The table is filled at start-up, before any
// World runs, like the type registry; it holds no state of a run.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hf {

class World;

struct SettingDecl {
    enum class Kind { Bool, Int, Number, Text, Choice };

    std::string key;
    Kind kind = Kind::Text;
    double min = 0, max = 0;         // Int and Number, both ends included
    std::vector<std::string> words;  // texts taken besides the kind's values ("auto")
    std::string def;                 // what a read of an absent key gives; "" for the reader to decide
    std::string about;               // one line for the reader of the table

    static SettingDecl Bool(std::string key, std::optional<bool> def, std::string about);
    static SettingDecl Int(std::string key, int min, int max, std::string def, std::string about);
    static SettingDecl Number(std::string key, double min, double max, std::string def, std::string about);
    static SettingDecl Text(std::string key, std::string def, std::string about);
    // One of `words`, nothing else.
    static SettingDecl Choice(std::string key, std::vector<std::string> words, std::string def, std::string about);
    // Also takes `word` as a value (msaa: a sample count or "auto").
    SettingDecl Or(std::string word) &&;

    bool operator==(const SettingDecl&) const = default;
};

// Declares a setting. Declaring the same key again with the same declaration does nothing (type
// registration may run more than once); with a different one it throws std::logic_error.
void DeclareSetting(const SettingDecl& decl);
// Null when `key` is not declared.
const SettingDecl* FindSetting(std::string_view key);
// Every declaration, by key.
std::vector<SettingDecl> DeclaredSettings();

// Empty when `value` is a value of `decl`; otherwise why not, e.g.
// "\"banana\" is not a whole number from 0 to 16 or \"auto\"".
std::string CheckSettingValue(const SettingDecl& decl, std::string_view value);
// Empty when `key` is declared and `value` fits it; otherwise the reason.
std::string CheckSetting(std::string_view key, std::string_view value);

// Typed reads of the World's settings, with the declared default for an absent key. The values were
// checked when they were set from a file or the command line; a key no one declared reads as the
// kind's zero.
bool SettingBool(const World& world, const std::string& key);
int SettingInt(const World& world, const std::string& key);
double SettingNumber(const World& world, const std::string& key);

}  // namespace hf
