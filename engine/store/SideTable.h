// The tables kept in the profile's file beside it (the stand-in leaderboard's scores, the attribution
// calls) are found, created and read the same way.
#pragma once

#include <functional>
#include <string>

struct sqlite3;

namespace hf::side_table {

// Whether the file holds the table `name`; ok is false when that could not be asked.
bool Exists(sqlite3* db, const char* name, bool& ok);

// The profile's file in `dir` (its path in `path`) with the table made by `createSql` (the `create`
// of its entry in store_schema::kTables; any other is refused with `error`, since the store would
// take a file holding it for another program's and move it aside), handed to
// `read`, which starts from no rows (it may be called twice). Only read when `readOnly` (the profile
// is not being saved: neither is the table), and then nullptr; otherwise opened for writing (the
// folder made, write-ahead logging on). On a failure, nullptr and the reason in `error`: the caller
// keeps its rows in memory for the run. An empty `dir` keeps everything in memory, with no error.
sqlite3* Open(const std::string& dir, bool readOnly, const char* createSql, const std::function<bool(sqlite3*)>& read,
              std::string& path, std::string& error);

}  // namespace hf::side_table
