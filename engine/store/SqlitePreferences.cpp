#include "engine/store/SqlitePreferences.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "engine/core/FileRead.h"
#include "engine/core/Log.h"
#include "engine/store/StoreSchema.h"

namespace hf {
namespace fs = std::filesystem;

namespace {
constexpr int kTypeInt = 0;
constexpr int kTypeFloat = 1;
constexpr int kTypeText = 2;

// Failures that say the file itself is not a usable database (as opposed to a lock, a permission
// or an I/O error, where the file may be perfectly fine and must be left alone).
bool MeansBadFile(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Runs one statement to completion; the first column of its first row goes to `firstRow`.
int Exec(sqlite3* db, const char* sql, std::string* firstRow = nullptr) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc != SQLITE_OK) return rc;
    bool first = true;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (first && firstRow) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            *firstRow = t ? reinterpret_cast<const char*>(t) : "";
        }
        first = false;
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// "<file>.corrupt-N" with the first N for which neither the file nor its WAL exists; "" on failure.
std::string MoveAside(const std::string& path) {
    std::error_code ec;
    std::string target;
    for (int n = 1; n < 10000; ++n) {
        std::string cand = path + ".corrupt-" + std::to_string(n);
        if (!fs::exists(cand, ec) && !fs::exists(cand + "-wal", ec)) {
            target = cand;
            break;
        }
    }
    if (target.empty()) return {};
    fs::rename(path, target, ec);
    if (ec) return {};
    // The WAL belongs to the old file: left in place it would be replayed into the new one.
    if (fs::exists(path + "-wal", ec)) {
        fs::rename(path + "-wal", target + "-wal", ec);
        if (ec) fs::remove(path + "-wal", ec);
    }
    fs::remove(path + "-shm", ec);
    return target;
}

void Memory(const std::string& why) { log::Write("prefs: " + why + "; preferences are kept in memory for this run"); }

// A file name as an SQLite URI path: everything but the plainest characters percent-encoded.
std::string UriPath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file:";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

constexpr int kNoFollow = SQLITE_OPEN_NOFOLLOW;  // a link at the name is not a store
}  // namespace

SqlitePreferences::Files SqlitePreferences::CheckFiles(const std::string& path, std::string& why) {
    FileRead main = CheckRegularOrAbsent(path, Links::Refuse);
    if (main.status == FileRead::Status::Refused) {
        why = main.error;
        return Files::StoreNotAFile;
    }
    // SQLite opens these by name itself, and would wait on a pipe there for ever.
    for (const char* side : {"-wal", "-shm", "-journal"}) {
        FileRead r = CheckRegularOrAbsent(path + side, Links::Refuse);
        if (r.status == FileRead::Status::Refused) {
            why = r.error;
            return Files::SideNotAFile;
        }
    }
    return main.status == FileRead::Status::Missing ? Files::None : Files::Usable;
}

std::vector<std::string> SqlitePreferences::ReadOnlyNames(const std::string& path, std::string& error) {
    if (CheckRegularOrAbsent(path, Links::Refuse).status == FileRead::Status::Missing) return {};  // nothing stored
    std::string why;
    const Files files = CheckFiles(path, why);
    if (files == Files::StoreNotAFile) {
        error = why;
        return {};
    }
    // A folder that cannot be written may hold a file whose last game closed cleanly (no WAL left):
    // SQLite cannot make the WAL's shared-memory file there, but then the file alone is the whole
    // store and may be read as immutable, which opens neither. So is a file whose WAL or
    // shared-memory name holds something that is not a file (which holds no data).
    // (An empty WAL, as a failed open on a full disk leaves, holds nothing.)
    std::error_code ec;
    const bool sides = files == Files::Usable;
    const bool walLeft = sides && fs::exists(path + "-wal", ec) && fs::file_size(path + "-wal", ec) > 0 && !ec;
    std::vector<std::string> names;
    if (sides) names.push_back(UriPath(path));
    if (!walLeft) names.push_back(UriPath(path) + "?immutable=1");
    return names;
}

std::unique_ptr<SqlitePreferences> SqlitePreferences::Open(const std::string& dir) {
    std::unique_ptr<SqlitePreferences> p(new SqlitePreferences());
    if (dir.empty()) {
        Memory("no data directory");
        return p;
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) {
        Memory("cannot create the data directory " + dir);
        return p;
    }
    p->dir_ = dir;
    p->path_ = (fs::path(dir) / kFileName).string();
    std::string error;
    // Reads the stored profile without writing anything; the store says why it saves nothing.
    auto readOnly = [&](StoreMode mode, const std::string& why) {
        std::string roError;
        p->mode_ = mode;
        p->readOnlyWhy_ = why;
        if (p->TryOpenReadOnly(roError)) {
            if (mode == StoreMode::CannotWrite) log::Write("prefs: " + why + "; the stored profile is shown and nothing is saved");
            return std::move(p);
        }
        const std::string path = p->path_;
        p->path_.clear();
        if (roError.empty()) {
            // No file: nothing stored, so the defaults are the profile, and nothing will be saved.
            if (mode == StoreMode::CannotWrite) log::Write("prefs: " + why + "; nothing is saved");
        } else if (mode == StoreMode::InUse) {
            log::Write("prefs: cannot read " + path + " (" + roError + "); the profile starts from defaults");
        } else {
            p->mode_ = StoreMode::MemoryOnly;
            Memory(why);
        }
        return std::move(p);
    };

    DataFolderLock::Result lock = p->lock_.Take(dir, error);
    if (lock == DataFolderLock::Result::InUse) {
        log::Write("prefs: another game is using the data folder " + dir +
                   "; this one shows its profile read-only and saves nothing");
        return readOnly(StoreMode::InUse, "another game is using the data folder " + dir);
    }
    if (lock == DataFolderLock::Result::Failed) {
        // A lock that cannot be taken proves nothing: another game may be writing there.
        log::Write("prefs: cannot lock the data folder " + dir + " (" + error +
                   "); this one shows its profile read-only and saves nothing");
        return readOnly(StoreMode::InUse, "the data folder " + dir + " cannot be locked (" + error + ")");
    }
    std::string why;
    switch (CheckFiles(p->path_, why)) {
        case Files::StoreNotAFile: {
            // Nothing to read, and nothing to move aside: a pipe or a device holds no profile.
            p->path_.clear();
            Memory(why);
            return p;
        }
        case Files::SideNotAFile:
            return readOnly(StoreMode::CannotWrite, "cannot use the store (" + why + ")");
        default: break;
    }

    bool bad = false;
    if (p->TryOpen(error, bad)) {
        p->mode_ = StoreMode::Saves;
        return p;
    }
    const std::string path = p->path_;
    if (!bad) return readOnly(StoreMode::CannotWrite, "cannot write " + path + " (" + error + ")");
    std::string moved = MoveAside(path);
    if (moved.empty()) {
        p->path_.clear();
        Memory(path + " is unusable (" + error + ") and could not be moved aside");
        return p;
    }
    log::Write("prefs: " + path + " is unusable (" + error + "); moved it to " + moved + " and started from defaults");
    if (!p->TryOpen(error, bad)) {
        p->path_.clear();
        Memory("cannot create " + path + " (" + error + ")");
        return p;
    }
    p->mode_ = StoreMode::Saves;
    return p;
}

SqlitePreferences::~SqlitePreferences() { Close(); }

void SqlitePreferences::Close() {
    for (sqlite3_stmt** st : {&upsert_, &erase_, &eraseAll_, &begin_, &commit_, &rollback_}) {
        sqlite3_finalize(*st);
        *st = nullptr;
    }
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

bool SqlitePreferences::TryOpen(std::string& error, bool& fileIsBad) {
    fileIsBad = false;
    values_.clear();
    auto fail = [&](int rc, bool bad) {
        error = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        fileIsBad = bad || MeansBadFile(rc);
        Close();
        return false;
    };
    int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | kNoFollow, nullptr);
    if (rc != SQLITE_OK) return fail(rc, false);
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 250);  // another instance holding the file: do not stall start-up
    // SQLite opens a file it may not write read-only without saying so: every save would fail.
    if (sqlite3_db_readonly(db_, "main") == 1) {
        Close();
        error = "the file can only be read";
        return false;
    }

    std::string check;
    rc = Exec(db_, "PRAGMA integrity_check", &check);
    if (rc != SQLITE_OK) return fail(rc, false);
    if (check != "ok") {
        Close();
        error = "integrity check: " + check;
        fileIsBad = true;
        return false;
    }
    // Look at the file before anything writes to it. Ours holds only the tables this program makes,
    // as it makes them; anything else (another table, a trigger, a view, one of our names made
    // otherwise) is another program's database, or ours tampered with, and is moved aside as it is
    // rather than obeyed (a trigger would run inside our saves) or switched to WAL under its owner.
    std::string foreign;
    switch (store_schema::Check(db_, foreign)) {
        case store_schema::Verdict::Ours: break;
        case store_schema::Verdict::Foreign:
            Close();
            error = "not this game's store: " + foreign;
            fileIsBad = true;
            return false;
        case store_schema::Verdict::Unreadable: return fail(sqlite3_errcode(db_), false);
    }
    std::string mode;
    if ((rc = Exec(db_, "PRAGMA journal_mode=WAL", &mode)) != SQLITE_OK) return fail(rc, false);
    if ((rc = Exec(db_, "PRAGMA synchronous=FULL")) != SQLITE_OK) return fail(rc, false);
    rc = Exec(db_, store_schema::kPrefs.create);
    if (rc != SQLITE_OK) return fail(rc, false);

    std::string rowError;
    if (!LoadRows(rowError, rc)) return fail(rc, false);
    if (!Prepare()) return fail(sqlite3_errcode(db_), false);
    return true;
}

// Every row as it is stored: an INTEGER as an int, a REAL as a float, a TEXT or BLOB as text. A row
// whose type says something else is still kept as what it holds, so that a reader of that key's type
// can take it when it reads exactly (the text "5000" for gold). What fits none (an integer wider
// than 32 bits, a real beyond a float, a NULL that is not a float's NaN) is kept as foreign: the
// key exists, reads as its default, and its row stays as it is.
bool SqlitePreferences::LoadRows(std::string& error, int& rc) {
    values_.clear();
    foreign_.clear();
    sqlite3_stmt* sel = nullptr;
    rc = sqlite3_prepare_v2(db_, "SELECT key, type, value FROM prefs", -1, &sel, nullptr);
    if (rc != SQLITE_OK) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    while ((rc = sqlite3_step(sel)) == SQLITE_ROW) {
        const char* k = reinterpret_cast<const char*>(sqlite3_column_text(sel, 0));
        std::string key(k ? k : "", static_cast<size_t>(sqlite3_column_bytes(sel, 0)));
        int type = sqlite3_column_int(sel, 1);
        switch (sqlite3_column_type(sel, 2)) {
            case SQLITE_INTEGER: {
                sqlite3_int64 v = sqlite3_column_int64(sel, 2);
                if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                    values_[key] = static_cast<int>(v);
                else
                    foreign_[key] = "the integer " + std::to_string(v);
                break;
            }
            case SQLITE_FLOAT: {
                double d = sqlite3_column_double(sel, 2);
                if (!std::isfinite(d) || std::fabs(d) <= std::numeric_limits<float>::max())
                    values_[key] = static_cast<float>(d);
                else
                    foreign_[key] = "the real " + std::to_string(d);
                break;
            }
            case SQLITE_NULL:
                if (type == kTypeFloat) values_[key] = std::numeric_limits<float>::quiet_NaN();  // SQLite stores NaN as NULL
                else foreign_[key] = "nothing (NULL)";
                break;
            default: {
                const char* t = reinterpret_cast<const char*>(sqlite3_column_text(sel, 2));
                values_[key] = std::string(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(sel, 2)));
                break;
            }
        }
    }
    sqlite3_finalize(sel);
    if (rc != SQLITE_DONE) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

bool SqlitePreferences::ReadWithoutWriting(const std::string& path, const std::function<bool(sqlite3*)>& read,
                                           std::string& error) {
    const std::vector<std::string> names = ReadOnlyNames(path, error);
    if (names.empty()) return error.empty();
    for (const std::string& name : names) {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | kNoFollow, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db, 250);
            if (read(db)) {
                sqlite3_close(db);
                return true;
            }
        }
        error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
    }
    return false;
}

bool SqlitePreferences::TryOpenReadOnly(std::string& error) {
    values_.clear();
    foreign_.clear();
    // No names: nothing stored (the defaults are the profile), or `error` says why it cannot be read.
    for (const std::string& name : ReadOnlyNames(path_, error)) {
        int rc = sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | kNoFollow, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_extended_result_codes(db_, 1);
            sqlite3_busy_timeout(db_, 250);
            std::string existing;
            rc = Exec(db_, "SELECT count(*) FROM sqlite_master WHERE name = 'prefs'", &existing);
            if (rc == SQLITE_OK && existing == "0") return true;
            if (rc == SQLITE_OK && LoadRows(error, rc)) return true;
        }
        error = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        Close();
        values_.clear();
        foreign_.clear();
    }
    return false;
}

bool SqlitePreferences::Prepare() {
    struct {
        sqlite3_stmt** st;
        const char* sql;
    } all[] = {
        {&upsert_, "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                   "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value"},
        {&erase_, "DELETE FROM prefs WHERE key = ?1"},
        {&eraseAll_, "DELETE FROM prefs"},
        {&begin_, "BEGIN IMMEDIATE"},
        {&commit_, "COMMIT"},
        {&rollback_, "ROLLBACK"},
    };
    for (auto& s : all)
        if (sqlite3_prepare_v3(db_, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.st, nullptr) != SQLITE_OK) return false;
    return true;
}

bool SqlitePreferences::Save() {
    if (!db_ || (mode_ != StoreMode::Saves && mode_ != StoreMode::Retrying)) {
        if (!saveFailureLogged_)
            log::Write(mode_ == StoreMode::InUse || mode_ == StoreMode::CannotWrite
                           ? "prefs: not saved: " + readOnlyWhy_ + "; the changes are kept in memory for this run"
                           : "prefs: not saved: preferences are kept in memory for this run");
        saveFailureLogged_ = true;
        return false;
    }
    if (HeldBack()) return true;
    if (pending_.empty() && !clearPending_ && !companion_) return true;
    // The lock proves that no other game writes here only while the folder is the one locked.
    if (std::string why; !lock_.Held(why)) {
        mode_ = StoreMode::InUse;
        readOnlyWhy_ = why;
        saveFailureLogged_ = true;
        log::Write("prefs: " + why + "; this one saves nothing more and keeps the changes in memory for this run");
        return false;
    }

    auto run = [](sqlite3_stmt* st) {
        int rc = sqlite3_step(st);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return rc == SQLITE_DONE;
    };
    bool ok = run(begin_);
    bool open = ok;
    if (ok && clearPending_) ok = run(eraseAll_);
    for (auto it = pending_.begin(); ok && it != pending_.end(); ++it) {
        const std::string& key = it->first;
        if (!it->second) {
            sqlite3_bind_text(erase_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            ok = run(erase_);
            continue;
        }
        sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        const Stored& v = *it->second;
        if (auto i = std::get_if<int>(&v)) {
            sqlite3_bind_int(upsert_, 2, kTypeInt);
            sqlite3_bind_int64(upsert_, 3, *i);
        } else if (auto f = std::get_if<float>(&v)) {
            sqlite3_bind_int(upsert_, 2, kTypeFloat);
            sqlite3_bind_double(upsert_, 3, static_cast<double>(*f));
        } else {
            const std::string& s = std::get<std::string>(v);
            sqlite3_bind_int(upsert_, 2, kTypeText);
            sqlite3_bind_text(upsert_, 3, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        }
        ok = run(upsert_);
    }
    if (ok && companion_) ok = companion_(db_);
    if (ok) ok = run(commit_);
    if (!ok) {
        std::string why = sqlite3_errmsg(db_);
        if (open && !sqlite3_get_autocommit(db_)) run(rollback_);
        log::Write("prefs: could not save " + path_ + " (" + why + "); the changes stay pending");
        mode_ = StoreMode::Retrying;
        return false;
    }
    if (mode_ == StoreMode::Retrying) log::Write("prefs: saved " + path_ + " again; the changes that were pending are stored");
    mode_ = StoreMode::Saves;
    pending_.clear();
    clearPending_ = false;
    return true;
}

}  // namespace hf
