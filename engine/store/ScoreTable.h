#pragma once
// Best scores per board and player, for a stand-in leaderboard, in a table of their own in the
// player's preference database:
//   scores(board TEXT, player TEXT, score INTEGER, PRIMARY KEY (board, player))
// It opens its own connection to "prefs.db" (the preferences keep theirs; WAL lets both work), and
// every PutBest is one transaction. Not thread-safe by itself: its owner serialises the calls.
// Without a folder, or when the file cannot be used, it keeps the scores in memory for the run and
// says so once in the log; the preference store decides what happens to a bad file.
// Open, the destructor and Persist are the SQLite side (ScoreTableSqlite.cpp); a build without
// SQLite (the web's) links one that keeps them in local storage (backend/web/ScoreTableLocalStorage.cpp).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace hf {

class ScoreTable {
public:
    struct Row {
        std::string board, player;
        int64_t score = 0;
    };

    // "<dir>/prefs.db"; an empty dir keeps the scores in memory. Never null. In the web build `dir`
    // is the prefix of the local-storage items that hold the rows. `readOnly` (the profile is not
    // being saved: another game owns the folder, or it cannot be written): the stored scores are read,
    // nothing is written, and new ones are kept in memory for the run.
    static std::unique_ptr<ScoreTable> Open(const std::string& dir, bool readOnly = false);
    ~ScoreTable();
    ScoreTable(const ScoreTable&) = delete;
    ScoreTable& operator=(const ScoreTable&) = delete;

    // Keeps the better of the stored score and `score`; returns the one kept.
    int64_t PutBest(const std::string& board, const std::string& player, int64_t score);
    // -1 when the player has no score on that board.
    int64_t Best(const std::string& board, const std::string& player) const;
    // Every stored score, by board then player.
    std::vector<Row> All() const;
    bool IsPersistent() const { return db_ != nullptr || !itemPrefix_.empty(); }

private:
    ScoreTable() = default;
    // Stores a better score where the table keeps them (nothing in memory only).
    void Persist(const std::string& board, const std::string& player, int64_t score);
    sqlite3* db_ = nullptr;
    std::string itemPrefix_;  // the web build's local-storage rows
    std::map<std::pair<std::string, std::string>, int64_t> memory_;  // what is stored, either way
};

}  // namespace hf
