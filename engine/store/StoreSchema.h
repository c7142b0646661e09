#pragma once
// What this game keeps in "prefs.db": its tables, each with the statement that makes it. The store
// obeys a file only when it holds nothing else: exactly these tables as these statements make them
// (any of them may be missing, to be made), the indexes SQLite makes for their keys, and no trigger,
// view or other table. A table kept beside the profile is one more entry here.
#include <string>

struct sqlite3;

namespace hf::store_schema {

struct Table {
    const char* name;
    const char* create;  // CREATE TABLE IF NOT EXISTS ...
};

inline constexpr Table kPrefs{"prefs", "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)"};
inline constexpr Table kScores{"scores",
                               "CREATE TABLE IF NOT EXISTS scores(board TEXT NOT NULL, player TEXT NOT NULL, "
                               "score INTEGER NOT NULL, PRIMARY KEY (board, player))"};
inline constexpr Table kAttribution{"attribution",
                                    "CREATE TABLE IF NOT EXISTS attribution(id INTEGER PRIMARY KEY, call TEXT NOT NULL, value TEXT NOT NULL)"};

// The score client's kept journals: per session, the submission body of its journal as it stood at
// the store's last save, written in the store's own transactions.
inline constexpr Table kScoreJournals{"score_journals",
                                      "CREATE TABLE IF NOT EXISTS score_journals(session TEXT PRIMARY KEY NOT NULL, body TEXT NOT NULL)"};

inline constexpr Table kTables[] = {kPrefs, kScores, kAttribution, kScoreJournals};

enum class Verdict {
    Ours,       // nothing but this game's tables
    Foreign,    // something else too, or one of our names made otherwise: `why` says what
    Unreadable  // the schema could not be read: `why` is SQLite's message
};

// Looks at every object of the file's schema (before anything writes to it).
Verdict Check(sqlite3* db, std::string& why);

}  // namespace hf::store_schema
