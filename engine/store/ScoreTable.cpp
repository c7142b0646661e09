/*
 * Answers queries from the map in memory, and hands a score to Persist only when it is the first
 * for its key or beats the one held.
 */
#include "engine/store/ScoreTable.h"

namespace hf {

int64_t ScoreTable::PutBest(const std::string& board, const std::string& player, int64_t score) {
    auto [it, fresh] = memory_.try_emplace({board, player}, score);
    // With 500 held, 400 or 500 returns 500 and writes nothing; 600 goes on to be stored.
    if (!fresh && it->second >= score) return it->second;
    it->second = score;
    Persist(board, player, score);
    return score;
}

int64_t ScoreTable::Best(const std::string& board, const std::string& player) const {
    auto it = memory_.find({board, player});
    return it == memory_.end() ? -1 : it->second;
}

std::vector<ScoreTable::Row> ScoreTable::All() const {
    std::vector<Row> out;
    for (const auto& [key, score] : memory_) out.push_back({key.first, key.second, score});
    return out;
}

}  // namespace hf
