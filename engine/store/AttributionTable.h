#pragma once
// What a stand-in attribution SDK was told, in order, in a table of its own in the player's
// preference database:
//   attribution(id INTEGER PRIMARY KEY, call TEXT, value TEXT)
// Like ScoreTable: its own connection to "prefs.db" (WAL), one transaction per row; without a
// folder, or when the file cannot be used, the rows stay in memory for the run (said once in the
// log). Not thread-safe by itself.
// Open, the destructor and Persist are the SQLite side (AttributionTableSqlite.cpp); a build without
// SQLite (the web's) links one that keeps the rows in memory (backend/web/AttributionTableInMemory.cpp).
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace hf {

class AttributionTable {
public:
    struct Row {
        std::string call, value;
        bool operator==(const Row&) const = default;
    };

    // "<dir>/prefs.db"; an empty dir keeps the rows in memory. Never null. `readOnly` (the profile is
    // not being saved): the stored rows are read, nothing is written, new ones stay in memory.
    static std::unique_ptr<AttributionTable> Open(const std::string& dir, bool readOnly = false);
    ~AttributionTable();
    AttributionTable(const AttributionTable&) = delete;
    AttributionTable& operator=(const AttributionTable&) = delete;

    void Append(const std::string& call, const std::string& value);
    // Every row stored, oldest first (those of earlier runs too).
    const std::vector<Row>& All() const { return rows_; }
    bool IsPersistent() const { return db_ != nullptr; }

private:
    AttributionTable() = default;
    void Persist(const std::string& call, const std::string& value);
    sqlite3* db_ = nullptr;
    std::vector<Row> rows_;
};

}  // namespace hf
