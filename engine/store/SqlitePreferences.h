#pragma once
// The player's preference store on SQLite: one file "prefs.db" in the data directory, one table
//   prefs(key TEXT PRIMARY KEY, type INTEGER, value)   type: 0 int, 1 float, 2 text
//
// Sets and deletes are held in memory; Save() commits all of them in ONE transaction. The file runs
// in WAL mode with synchronous=FULL: a commit that Save() reported is on disk even if the process
// or the machine dies right after (NORMAL would only survive a process crash, not a power cut, and a
// save happens at human pace, so the extra sync costs nothing a player notices).
//
// One game owns the folder (DataFolderLock, held while the store lives). A second game on the same
// folder opens the file read-only: it shows the real profile, writes nothing, and its Mode() says
// InUse; so does a game whose lock cannot be taken, or whose folder was moved or replaced under it
// (looked at before each save). A folder or file that cannot be written (a read-only mount or file,
// a full disk at start) is read the same way: the stored profile is shown and Mode() says
// CannotWrite. In all of these, Save() returns false (one log line) and the values set stay in
// memory. A save that fails later (a full disk, an I/O error) makes Mode() Retrying, keeps the
// changes pending, and the next save that succeeds writes them and makes it Saves again.
//
// Only this game's own schema is obeyed (StoreSchema.h): a file with any other table, a trigger or a
// view is moved aside before anything writes to it. SQLite is never handed a name that is a link, a
// named pipe or a device: "prefs.db" and its "-wal", "-shm" and "-journal" are looked at first; a
// store that is not a file keeps the values in memory for the run, a side file that is not one has
// the store read as it stands, without writing.
//
// Opening never fails: a file that is not a database, is truncated, or fails its integrity check is
// renamed to "<file>.corrupt-N" (first free N, its WAL with it) with one log line, and a fresh store
// is created. If the file cannot be read at all the store keeps values in memory for this run
// (MemoryOnly), says so in the log, and Save() returns false; nothing on disk is touched then.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/Preferences.h"
#include "engine/store/DataFolderLock.h"

struct sqlite3;
struct sqlite3_stmt;

namespace hf {

class SqlitePreferences : public BufferedPreferences {
public:

    // Opens (or creates) "<dir>/prefs.db", creating `dir` if needed. Never null. The platform says
    // which folder (engine/platform/Paths.h).
    static std::unique_ptr<SqlitePreferences> Open(const std::string& dir);
    static constexpr const char* kFileName = "prefs.db";
    // Reads `path` without writing anything (no WAL switch, no table made): `read` runs on a
    // read-only connection, opened as immutable where the folder cannot hold SQLite's shared-memory
    // file and no WAL is left. True with nothing read when there is no file; false with `error` when
    // it cannot be read. For the tables beside the profile when the profile is not being saved.
    static bool ReadWithoutWriting(const std::string& path, const std::function<bool(sqlite3*)>& read,
                                   std::string& error);

    ~SqlitePreferences() override;
    SqlitePreferences(const SqlitePreferences&) = delete;
    SqlitePreferences& operator=(const SqlitePreferences&) = delete;

    bool Save() override;

    // Rows kept beside the profile that must change only with it (the score client's journal so
    // far): `write` runs inside each save's transaction, on the store's own connection, after the
    // profile's rows; false rolls the whole save back. While one is set, every save is a transaction,
    // whether the profile changed or not. Empty to remove it.
    void SetCompanion(std::function<bool(sqlite3*)> write) { companion_ = std::move(write); }

    // False when nothing will reach the disk (read-only or in memory).
    bool IsPersistent() const { return db_ != nullptr && (mode_ == StoreMode::Saves || mode_ == StoreMode::Retrying); }

    // Whether the store's file and the files SQLite keeps beside it are regular files or absent.
    enum class Files { None, Usable, StoreNotAFile, SideNotAFile };
    static Files CheckFiles(const std::string& path, std::string& why);
    StoreMode Mode() const override { return mode_; }
    std::string Location() const override { return dir_; }
    // The database file ("" when in memory).
    const std::string& FilePath() const { return path_; }

private:
    SqlitePreferences() = default;
    // Opens path_, checks it and loads every row; on failure fills `error` and says whether the
    // failure means the file itself is unusable (and may be moved aside).
    bool TryOpen(std::string& error, bool& fileIsBad);
    // Opens path_ only to read and loads every row; false with `error` when it cannot be read.
    bool TryOpenReadOnly(std::string& error);
    bool LoadRows(std::string& error, int& rc);
    // The names a read-only connection tries in turn (SQLite URIs); none when there is no file, or
    // when it cannot be read (then with `error`).
    static std::vector<std::string> ReadOnlyNames(const std::string& path, std::string& error);
    void Close();
    bool Prepare();

    std::function<bool(sqlite3*)> companion_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    sqlite3_stmt* eraseAll_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    std::string path_;
    std::string dir_;
    DataFolderLock lock_;
    StoreMode mode_ = StoreMode::MemoryOnly;
    std::string readOnlyWhy_;  // for the one log line of a save that cannot happen
    bool saveFailureLogged_ = false;
};

}  // namespace hf
