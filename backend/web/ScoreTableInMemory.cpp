// The stand-in leaderboard's score table in the web build, which has no SQLite: the scores stay in
// memory for the visit (the player's own progress is in the preferences, in local storage).
#include "engine/store/ScoreTable.h"

namespace hf {

std::unique_ptr<ScoreTable> ScoreTable::Open(const std::string&) {
    return std::unique_ptr<ScoreTable>(new ScoreTable());
}

ScoreTable::~ScoreTable() = default;

void ScoreTable::Persist(const std::string&, const std::string&, int64_t) {}

}  // namespace hf
