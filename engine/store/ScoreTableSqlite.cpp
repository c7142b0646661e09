// The score table's SQLite side: opening the table and storing a better score.
#include <sqlite3.h>

#include "engine/core/Log.h"
#include "engine/store/ScoreTable.h"
#include "engine/store/SideTable.h"
#include "engine/store/StoreSchema.h"

namespace hf {

namespace {
// Every row of the table into `out`; a file without the table holds none.
bool ReadScores(sqlite3* db, std::map<std::pair<std::string, std::string>, int64_t>& out) {
    bool ok = false;
    // With no table, `ok` decides: true means no scores yet, false that the lookup itself failed.
    if (!side_table::Exists(db, "scores", ok)) return ok;
    sqlite3_stmt* sel = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT board, player, score FROM scores", -1, &sel, nullptr) != SQLITE_OK) return false;
    int rc;
    while ((rc = sqlite3_step(sel)) == SQLITE_ROW) {
        auto text = [sel](int col) {
            // SQLite returns a null pointer for a NULL column, which std::string must not be built
            // from.
            const unsigned char* s = sqlite3_column_text(sel, col);
            return std::string(s ? reinterpret_cast<const char*>(s) : "");
        };
        out[{text(0), text(1)}] = sqlite3_column_int64(sel, 2);
    }
    sqlite3_finalize(sel);
    // Any other code means the reading broke off, perhaps with some rows already in `out`; Open
    // then drops them.
    return rc == SQLITE_DONE;
}
}  // namespace

std::unique_ptr<ScoreTable> ScoreTable::Open(const std::string& dir, bool readOnly) {
    std::unique_ptr<ScoreTable> t(new ScoreTable());
    std::string path, error;
    auto read = [&](sqlite3* db) {
        t->memory_.clear();  // a second attempt starts afresh
        return ReadScores(db, t->memory_);
    };
    // The result is null for an empty `dir` and after a good read-only read too, so `error`, not
    // `db_`, tells a failure.
    t->db_ = side_table::Open(dir, readOnly,
                              store_schema::kScores.create,
                              read, path, error);
    if (!error.empty()) {
        t->memory_.clear();
        log::Write("ScoreTable: " + path + ": " + error + (readOnly ? "; the stored scores cannot be shown" : "; leaderboard scores are kept in memory for this run"));
    }
    // Applies even when the stored scores were read: `db_` is null then, so Persist returns at
    // once.
    if (readOnly && !dir.empty()) log::Write("ScoreTable: the profile is not being saved; new leaderboard scores are kept in memory for this run");
    return t;
}

ScoreTable::~ScoreTable() {
    sqlite3_close(db_);
}

void ScoreTable::Persist(const std::string& board, const std::string& player, int64_t score) {
    if (!db_) return;
    sqlite3_stmt* up = nullptr;
    // The row keeps the higher score whatever the caller knew: with 900 stored, 700 leaves 900 and
    // 950 replaces it. Being one statement outside any explicit transaction, it commits by itself.
    bool ok =
        sqlite3_prepare_v2(db_,
                           "INSERT INTO scores(board, player, score) VALUES (?1, ?2, ?3) "
                           "ON CONFLICT(board, player) DO UPDATE SET score = max(score, excluded.score)",
                           -1, &up, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_bind_text(up, 1, board.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(up, 2, player.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(up, 3, score);
        ok = sqlite3_step(up) == SQLITE_DONE;
    }
    // The message is taken before finalize, while it still describes this failure. If prepare
    // failed, `up` is null and finalizing it does nothing.
    if (!ok) log::Write(std::string("ScoreTable: a score could not be stored: ") + sqlite3_errmsg(db_));
    sqlite3_finalize(up);
}

}  // namespace hf
