#include "engine/store/SideTable.h"

#include <sqlite3.h>

#include <filesystem>

#include "engine/store/SqlitePreferences.h"
#include "engine/store/StoreSchema.h"

namespace hf::side_table {

namespace {
bool Run(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
}  // namespace

bool Exists(sqlite3* db, const char* name, bool& ok) {
    sqlite3_stmt* sel = nullptr;
    ok = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1", -1, &sel, nullptr) ==
             SQLITE_OK &&
         sqlite3_bind_text(sel, 1, name, -1, SQLITE_STATIC) == SQLITE_OK && sqlite3_step(sel) == SQLITE_ROW;
    const bool present = ok && sqlite3_column_int(sel, 0) > 0;
    sqlite3_finalize(sel);
    return present;
}

sqlite3* Open(const std::string& dir, bool readOnly, const char* createSql, const std::function<bool(sqlite3*)>& read,
              std::string& path, std::string& error) {
    if (dir.empty()) return nullptr;
    path = (std::filesystem::path(dir) / SqlitePreferences::kFileName).string();
    // The store moves aside a file holding a table its schema does not list: a side table is
    // made only from its entry there.
    bool listed = false;
    for (const store_schema::Table& t : store_schema::kTables) listed = listed || std::string(t.create) == createSql;
    if (!listed) {
        error = "the table is not one of the store's own (engine/store/StoreSchema.h)";
        return nullptr;
    }
    if (readOnly) {
        std::string why;  // a failed first attempt sets it even when the second one reads
        if (!SqlitePreferences::ReadWithoutWriting(path, read, why)) error = why;
        return nullptr;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // As the profile's store does: never a link, a pipe or a device; only our own schema obeyed.
    std::string why;
    const SqlitePreferences::Files files = SqlitePreferences::CheckFiles(path, why);
    if (files == SqlitePreferences::Files::StoreNotAFile || files == SqlitePreferences::Files::SideNotAFile) {
        error = why.starts_with(path + ": ") ? why.substr(path.size() + 2) : why;
        return nullptr;
    }
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr) ==
              SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(db, 250);
        if (sqlite3_db_readonly(db, "main") == 1) {
            sqlite3_close(db);
            error = "the file can only be read";
            return nullptr;
        }
        if (store_schema::Check(db, why) == store_schema::Verdict::Foreign) {
            sqlite3_close(db);
            error = "not this game's store: " + why;
            return nullptr;
        }
        ok = Run(db, "PRAGMA journal_mode=WAL") && Run(db, createSql) && read(db);
    }
    if (ok) return db;
    error = db ? sqlite3_errmsg(db) : "cannot be opened";
    sqlite3_close(db);
    return nullptr;
}

}  // namespace hf::side_table
