// The stand-in leaderboard's score table in the web build, which has no SQLite: one local-storage
// item per board and player, named "<prefix>" + the JSON array [board, player], holding the score
// as a decimal number. Rows that cannot be read are left alone; a storage that cannot be used keeps
// the scores in memory for the visit (the player's own progress is in the preferences).
#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "backend/web/LocalStoragePreferences.h"
#include "engine/core/Log.h"
#include "engine/store/ScoreTable.h"

namespace hf {

std::unique_ptr<ScoreTable> ScoreTable::Open(const std::string& prefix, bool readOnly) {
    std::unique_ptr<ScoreTable> table(new ScoreTable());
    if (prefix.empty()) return table;
    std::string error;
    std::optional<std::map<std::string, std::string>> items = BrowserLocalStorage()->Load(prefix, error);
    if (!items) {
        log::Write("scores: the browser's storage cannot be read (" + error + "); scores are kept for this visit only");
        return table;
    }
    if (!readOnly) table->itemPrefix_ = prefix;  // else new scores stay in memory for the visit
    for (const auto& [name, value] : *items) {
        nlohmann::json key = nlohmann::json::parse(name.substr(prefix.size()), nullptr, false);
        char* end = nullptr;
        errno = 0;
        const long long score = std::strtoll(value.c_str(), &end, 10);
        if (key.is_discarded() || !key.is_array() || key.size() != 2 || !key[0].is_string() ||
            !key[1].is_string() || value.empty() || *end != '\0' || errno == ERANGE) {
            log::Write("scores: " + name + " is not a score; left alone");
            continue;
        }
        table->memory_[{key[0].get<std::string>(), key[1].get<std::string>()}] = score;
    }
    return table;
}

ScoreTable::~ScoreTable() = default;

void ScoreTable::Persist(const std::string& board, const std::string& player, int64_t score) {
    if (itemPrefix_.empty()) return;
    std::string error;
    const std::string name = itemPrefix_ + nlohmann::json::array({board, player}).dump();
    if (!BrowserLocalStorage()->Set(name, std::to_string(score), error))
        log::Write("scores: " + name + " could not be stored (" + error + ")");
}

}  // namespace hf
