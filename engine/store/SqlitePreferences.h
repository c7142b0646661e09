#pragma once
// The player's preference store on SQLite: one file "prefs.db" in the data directory, one table
//   prefs(key TEXT PRIMARY KEY, type INTEGER, value)   type: 0 int, 1 float, 2 text
//
// Sets and deletes are held in memory; Save() commits all of them in ONE transaction. The file runs
// in WAL mode with synchronous=FULL: a commit that Save() reported is on disk even if the process
// or the machine dies right after (NORMAL would only survive a process crash, not a power cut, and a
// save happens at human pace, so the extra sync costs nothing a player notices).
//
// Opening never fails: a file that is not a database, is truncated, or fails its integrity check is
// renamed to "<file>.corrupt-N" (first free N, its WAL with it) with one log line, and a fresh store
// is created. If the directory or the file cannot be used at all (no permission, locked, ...) the
// store keeps values in memory for this run, says so in the log, and Save() returns false; nothing
// on disk is touched in that case.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "engine/core/Preferences.h"

struct sqlite3;
struct sqlite3_stmt;

namespace hf {

class SqlitePreferences : public BufferedPreferences {
public:

    // Opens (or creates) "<dir>/prefs.db", creating `dir` if needed. Never null. The platform says
    // which folder (engine/platform/Paths.h).
    static std::unique_ptr<SqlitePreferences> Open(const std::string& dir);
    static constexpr const char* kFileName = "prefs.db";

    ~SqlitePreferences() override;
    SqlitePreferences(const SqlitePreferences&) = delete;
    SqlitePreferences& operator=(const SqlitePreferences&) = delete;

    bool Save() override;

    // False when the store fell back to memory (nothing will reach the disk).
    bool IsPersistent() const { return db_ != nullptr; }
    // The database file ("" when in memory).
    const std::string& FilePath() const { return path_; }

private:
    SqlitePreferences() = default;
    // Opens path_, checks it and loads every row; on failure fills `error` and says whether the
    // failure means the file itself is unusable (and may be moved aside).
    bool TryOpen(std::string& error, bool& fileIsBad);
    void Close();
    bool Prepare();

    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    sqlite3_stmt* eraseAll_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    std::string path_;
    bool saveFailureLogged_ = false;
};

}  // namespace hf
