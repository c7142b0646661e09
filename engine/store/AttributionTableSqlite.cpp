/*
 * Keeps attribution calls in SQLite: Open loads the stored rows into rows_ through ReadRows,
 * Persist inserts one row, and the destructor closes the connection. A null db_ means the rows
 * live in memory only, so Persist may run only when db_ is set. Failures go to the log and are not
 * returned to the caller.
 */
#include "engine/store/AttributionTable.h"

#include <sqlite3.h>

#include "engine/core/Log.h"
#include "engine/store/SideTable.h"
#include "engine/store/StoreSchema.h"

namespace hf {

namespace {
// Every row of the table into `out`, oldest first; a file without the table holds none.
bool ReadRows(sqlite3* db, std::vector<AttributionTable::Row>& out) {
    bool ok = false;
    // Without a table, ok decides the result: true counts as an empty read, false as a failed one.
    if (!side_table::Exists(db, "attribution", ok)) return ok;
    sqlite3_stmt* sel = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT call, value FROM attribution ORDER BY id", -1, &sel, nullptr) != SQLITE_OK) return false;
    int rc;
    while ((rc = sqlite3_step(sel)) == SQLITE_ROW) {
        auto text = [sel](int col) {
            // A NULL column yields a null pointer, from which std::string must not be built.
            const unsigned char* s = sqlite3_column_text(sel, col);
            return std::string(s ? reinterpret_cast<const char*>(s) : "");
        };
        out.push_back({text(0), text(1)});
    }
    sqlite3_finalize(sel);
    // Any code but SQLITE_ROW ends the loop, so a read broken off midway returns false with its
    // earlier rows still in out.
    return rc == SQLITE_DONE;
}
}  // namespace

std::unique_ptr<AttributionTable> AttributionTable::Open(const std::string& dir, bool readOnly) {
    std::unique_ptr<AttributionTable> t(new AttributionTable());
    std::string path, error;
    auto read = [&](sqlite3* db) {
        t->rows_.clear();  // a second attempt starts afresh
        return ReadRows(db, t->rows_);
    };
    t->db_ = side_table::Open(dir, readOnly,
                              store_schema::kAttribution.create,
                              read, path, error);
    if (!error.empty()) {
        // Drops what a failed read may have left, so the run doesn't start from a partial list.
        t->rows_.clear();
        log::Write("AttributionTable: " + path + ": " + error + (readOnly ? "; the stored calls cannot be read" : "; attribution calls are kept in memory for this run"));
    }
    if (readOnly && !dir.empty()) log::Write("AttributionTable: the profile is not being saved; new attribution calls are kept in memory for this run");
    return t;
}

// sqlite3_close accepts null, so a table kept in memory needs no check.
AttributionTable::~AttributionTable() { sqlite3_close(db_); }

void AttributionTable::Persist(const std::string& call, const std::string& value) {
    sqlite3_stmt* ins = nullptr;
    bool ok = sqlite3_prepare_v2(db_, "INSERT INTO attribution(call, value) VALUES (?1, ?2)", -1, &ins, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_bind_text(ins, 1, call.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 2, value.c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(ins) == SQLITE_DONE;
    }
    // The message is read before finalizing, which can change the connection's last error.
    if (!ok) log::Write(std::string("AttributionTable: a call could not be stored: ") + sqlite3_errmsg(db_));
    sqlite3_finalize(ins);
}

}  // namespace hf
