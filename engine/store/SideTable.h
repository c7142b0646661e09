// The tables kept in the profile's file beside it (the stand-in leaderboard's scores, the attribution
// calls) are found, created and read the same way.
#pragma once

#include <functional>
#include <string>

struct sqlite3;

namespace hf::side_table {

// Whether the file holds the table `name`; ok is false when that could not be asked.
bool Exists(sqlite3* db, const char* name, bool& ok);

// The file at `path` opened for writing (its folder made, write-ahead logging on), the table made by
// `createSql` if missing, then handed to `read`. nullptr with the reason in `error` when any step
// fails: the caller keeps its rows in memory for the run.
sqlite3* OpenForWriting(const std::string& path, const char* createSql, const std::function<bool(sqlite3*)>& read,
                        std::string& error);

}  // namespace hf::side_table
