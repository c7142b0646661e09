/*
 * Decides whether a database holds only what this game makes, by comparing each row of
 * sqlite_master with kTables. Check walks the rows, stops at the first object that does not belong
 * and leaves the reason in `why`. It only reads, and a missing table raises no objection, so an
 * empty schema is Ours.
 */
#include "engine/store/StoreSchema.h"

#include <sqlite3.h>

#include <string_view>

namespace hf::store_schema {

namespace {
// A table's statement as SQLite keeps it in the schema: "IF NOT EXISTS" is not kept.
std::string AsKept(std::string_view create) {
    // Check compares exact text, so changing even a space in a kTables statement makes files
    // written with the old one Foreign.
    constexpr std::string_view clause = "IF NOT EXISTS ";
    std::string out(create);
    if (size_t at = out.find(clause); at != std::string::npos) out.erase(at, clause.size());
    return out;
}

const Table* Find(std::string_view name) {
    for (const Table& t : kTables)
        if (name == t.name) return &t;
    return nullptr;
}

std::string Text(sqlite3_stmt* st, int column) {
    const unsigned char* t = sqlite3_column_text(st, column);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st, column))) : "";
}
}  // namespace

Verdict Check(sqlite3* db, std::string& why) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, sql FROM sqlite_master", -1, &st, nullptr) != SQLITE_OK) {
        why = sqlite3_errmsg(db);
        return Verdict::Unreadable;
    }
    Verdict verdict = Verdict::Ours;
    int rc;
    while (verdict == Verdict::Ours && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        const std::string type = Text(st, 0), name = Text(st, 1), table = Text(st, 2);
        // Taken before Text converts the column, and kept apart because Text turns NULL into an
        // empty string.
        const bool noSql = sqlite3_column_type(st, 3) == SQLITE_NULL;
        const std::string sql = Text(st, 3);
        if (type == "table") {
            // Tables SQLite itself keeps for the query planner.
            if (name == "sqlite_stat1" || name == "sqlite_stat4") continue;
            const Table* ours = Find(name);
            if (!ours) {
                why = "it holds the table " + name + ", which this game does not make";
                verdict = Verdict::Foreign;
            } else if (noSql || sql != AsKept(ours->create)) {
                why = "its table " + name + " is not the one this game makes (" + sql + ")";
                verdict = Verdict::Foreign;
            }
        } else if (type == "index") {
            // Only the index SQLite makes for a key of one of our tables has no statement.
            if (!noSql || name.rfind("sqlite_autoindex_", 0) != 0 || !Find(table)) {
                why = "it holds the index " + name + " on " + table + ", which this game does not make";
                verdict = Verdict::Foreign;
            }
        } else {
            // Triggers and views end here; a view's tbl_name is its own name, so the " on " part
            // is left out for it.
            why = "it holds the " + type + " " + name + (table.empty() || table == name ? "" : " on " + table);
            verdict = Verdict::Foreign;
        }
    }
    // After a Foreign verdict rc is still SQLITE_ROW, so the verdict is tested first. Otherwise
    // anything but SQLITE_DONE means the walk was cut short and proves nothing.
    if (verdict == Verdict::Ours && rc != SQLITE_DONE) {
        why = sqlite3_errmsg(db);
        verdict = Verdict::Unreadable;
    }
    sqlite3_finalize(st);
    return verdict;
}

}  // namespace hf::store_schema
