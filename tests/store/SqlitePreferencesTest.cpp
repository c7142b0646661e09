#include "engine/store/SqlitePreferences.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/store/AttributionTable.h"
#include "engine/store/ScoreTable.h"
#include "engine/store/SideTable.h"

namespace hf {
namespace {
namespace fs = std::filesystem;

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::SetEcho(false);
        // mkdtemp writes the chosen name over the X's in place, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/hf-store-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        file = dir + "/prefs.db";
    }
    void TearDown() override {
        // The error_code overload does not throw on a file system error, so a failed cleanup
        // cannot fail the test.
        std::error_code ec;
        fs::remove_all(dir, ec);
        log::SetEcho(true);
    }
public:
    // The caller owns the result, and with it the folder for as long as it lives. This and the
    // members below are public because the lambdas in the table of bad files reach them through a
    // plain StoreTest reference.
    std::unique_ptr<SqlitePreferences> Open() { return SqlitePreferences::Open(dir); }
    // A file that cannot be opened reads as an empty string, so a comparison with expected bytes
    // also covers a missing file.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Replaces the whole file. The stream closes on return, so the bytes are in place before the
    // next Open.
    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string dir, file;
};

TEST_F(StoreTest, ValuesOfEveryTypeSurviveReopen) {
    // The length is given because construction from a bare literal would stop at the zero byte and
    // keep just "a".
    const std::string nul("a\0b", 3);
    struct IntCase {
        std::string key;
        int value;
    };
    struct FloatCase {
        std::string key;
        float value;
    };
    struct TextCase {
        std::string key;
        std::string value;
    };
    const IntCase ints[] = {{"zero", 0}, {"neg", -1}, {"min", std::numeric_limits<int>::min()},
                            {"max", std::numeric_limits<int>::max()}};
    // The hard cases for a round trip: the smallest denormal, a fraction with no exact decimal
    // form, and the two special values. SQLite turns a NaN bound as a double into NULL, so NaN
    // needs more than a plain bind and read.
    const FloatCase floats[] = {{"f", 1.5f},
                                {"tiny", std::numeric_limits<float>::denorm_min()},
                                {"third", 1.0f / 3.0f},
                                {"inf", std::numeric_limits<float>::infinity()},
                                {"nan", std::numeric_limits<float>::quiet_NaN()}};
    const TextCase texts[] = {{"empty", ""},
                              {"utf8", "h\xc3\xa9llo"},
                              {"nul", nul},
                              {"sql", "'); DROP TABLE prefs; --"},
                              {"key with 'quote\" and ; ", "v"},
                              {nul + "key", "k"}};
    {
        auto p = Open();
        ASSERT_TRUE(p->IsPersistent());
        for (auto& c : ints) p->SetInt(c.key, c.value);
        for (auto& c : floats) p->SetFloat(c.key, c.value);
        for (auto& c : texts) p->SetString(c.key, c.value);
        ASSERT_TRUE(p->Save());
    }
    auto p = Open();
    // The default 7 is none of the stored values, so a lost row cannot pass for a stored one.
    for (auto& c : ints) EXPECT_EQ(p->GetInt(c.key, 7), c.value) << c.key;
    for (auto& c : floats) {
        float got = p->GetFloat(c.key, 7);
        // NaN compares unequal to itself, so equality would fail even on a correct round trip.
        if (std::isnan(c.value)) EXPECT_TRUE(std::isnan(got)) << c.key;
        else EXPECT_EQ(got, c.value) << c.key;
    }
    for (auto& c : texts) EXPECT_EQ(p->GetString(c.key, "default"), c.value) << c.key;
    EXPECT_FALSE(p->HasKey("absent"));
}

// A value of another type is read when it reads exactly as the asked type; otherwise the default,
// one log line for the key, and the stored value stays as it was.
TEST_F(StoreTest, AValueOfAnotherTypeIsReadOnlyWhenItReadsExactly) {
    {
        auto p = Open();
        p->SetInt("i", 3);
        // From 2^24 upward floats are 2 apart, so 16777217 would become 16777216. The float read
        // must give the default, not that neighbour.
        p->SetInt("big", 16777217);
        p->SetFloat("f", 2.5f);
        // A float with no fraction reads as an int, so 5000.0 gives 5000 below, while 2.5 gives
        // the default.
        p->SetFloat("whole", 5000.0f);
        p->SetString("s", "x");
        p->SetString("digits", "5000");
        p->SetString("real", "4.5");
        // Before and after a save the answers are the same.
        for (int round = 0; round < 2; ++round) {
            // Round 0 reads values that are still pending; the Save at the end of the round means
            // round 1 reads them once written.
            SCOPED_TRACE(round);
            EXPECT_EQ(p->GetFloat("i", -1), 3.0f);
            EXPECT_EQ(p->GetString("i", "d"), "3");
            EXPECT_EQ(p->GetFloat("big", -1), -1) << "2^24 + 1 is no float";
            EXPECT_EQ(p->GetInt("f", -1), -1);
            // Text is not symmetrical between the number types: the int 3 reads as "3", but the
            // float 2.5 is not turned into text.
            EXPECT_EQ(p->GetString("f", "d"), "d");
            EXPECT_EQ(p->GetInt("whole", -1), 5000);
            EXPECT_EQ(p->GetInt("s", -1), -1);
            EXPECT_EQ(p->GetFloat("s", -1), -1);
            EXPECT_EQ(p->GetInt("digits", -1), 5000);
            EXPECT_EQ(p->GetFloat("real", -1), 4.5f);
            EXPECT_EQ(p->GetInt("real", -1), -1);
            EXPECT_EQ(p->GetInt("none", 42), 42);
            EXPECT_TRUE(p->HasKey("i"));
            EXPECT_TRUE(p->Unreadable("s", PrefKind::Int));
            EXPECT_FALSE(p->Unreadable("digits", PrefKind::Int));
            // A missing key is not unreadable. That tells "never set" apart from "set, but to
            // something that does not convert".
            EXPECT_FALSE(p->Unreadable("none", PrefKind::Int));
            ASSERT_TRUE(p->Save());
        }
    }
    auto p = Open();
    EXPECT_EQ(p->GetInt("i", -1), 3);
    EXPECT_EQ(p->GetInt("digits", -1), 5000);
    // A set of another type replaces the old one.
    p->SetString("i", "now text");
    ASSERT_TRUE(p->Save());
    // Assigning straight from Open would build the new store while the old one still held the
    // folder, and the new one would come up as InUse.
    p.reset();
    p = Open();
    EXPECT_EQ(p->GetInt("i", -1), -1);
    EXPECT_EQ(p->GetString("i"), "now text");
}

// Rows written by hand (or by an older program): what SQLite holds, whatever the type column says.
TEST_F(StoreTest, RowsOfAnotherTypeAreReadExactlyOrLoggedOnceAndKept) {
    { Open()->Save(); }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The columns are key, type and value. Text '5000' and real 9.0 are exact ints, and integer 4
    // is an exact float. The other three are not ints: 4294967296 is 2^32, beyond the int range,
    // NULL is no number, and '12abc' is a number just in its first two characters.
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO prefs VALUES('text_gold', 0, '5000'), ('best_stage', 0, 9.0),"
                           " ('controlSpeed', 1, 4), ('wide', 0, 4294967296), ('null', 0, NULL),"
                           " ('junk', 0, '12abc')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // Created before Open so that lines logged while opening are caught too.
    LogCapture capture;
    auto p = Open();
    EXPECT_EQ(p->GetInt("text_gold", 1000), 5000);
    EXPECT_EQ(p->GetInt("best_stage", 0), 9);
    EXPECT_EQ(p->GetFloat("controlSpeed", 3), 4.0f);
    // A conversion that succeeds is silent, even when the stored type is not the one asked for.
    EXPECT_TRUE(capture.Lines().empty());
    for (const char* key : {"wide", "null", "junk"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(p->HasKey(key));
        EXPECT_TRUE(p->Unreadable(key, PrefKind::Int));
        EXPECT_EQ(p->GetInt(key, 7), 7);
        // The repeated read is deliberate: with the Unreadable call above, the key has been
        // examined three times, yet one line is expected.
        EXPECT_EQ(p->GetInt(key, 7), 7);
        EXPECT_EQ(capture.Count(std::string("prefs: \"") + key + "\" holds "), 1u) << "once per key";
    }
    EXPECT_EQ(capture.Count("the integer 4294967296"), 1u);
    EXPECT_EQ(capture.Count("the text \"12abc\""), 1u);
    // Saving an unrelated key shows that a save leaves rows alone that nobody set, including those
    // that could not be read.
    p->SetInt("other", 1);
    ASSERT_TRUE(p->Save());
    p.reset();
    // Nothing set them, so the rows are as they were written.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // typeof and quote show how each value is stored, so text '5000' rewritten as the integer 5000
    // would be noticed. Both return text even for a NULL value, which is why their results can go
    // into strings without a null check.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT key, typeof(value), quote(value) FROM prefs ORDER BY key", -1, &st, nullptr),
              SQLITE_OK);
    std::map<std::string, std::string> rows;
    while (sqlite3_step(st) == SQLITE_ROW)
        rows[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] =
            std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))) + " " +
            reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
    // sqlite3_close refuses to close a connection that still has an open statement, so the
    // statement goes first.
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_EQ(rows["text_gold"], "text '5000'");
    EXPECT_EQ(rows["wide"], "integer 4294967296");
    EXPECT_EQ(rows["null"], "null NULL");
    EXPECT_EQ(rows["junk"], "text '12abc'");
}

// The first store is destroyed with changes pending, which shows that the destructor drops them
// and does not save.
TEST_F(StoreTest, OnlySavedValuesSurviveReopen) {
    {
        auto p = Open();
        p->SetInt("gold", 100);
        ASSERT_TRUE(p->Save());
        p->SetInt("gold", 999);
        p->SetString("new", "unsaved");
        EXPECT_EQ(p->GetInt("gold"), 999);  // reads see the pending value
    }
    auto p = Open();
    EXPECT_EQ(p->GetInt("gold"), 100);
    EXPECT_FALSE(p->HasKey("new"));
    EXPECT_TRUE(p->Save());  // nothing pending is still a success
}

// A save is one piece: a write that fails in the middle of it (here a trigger refuses the key "b",
// between "a" and "c") stops it, nothing of it reaches the file, it says so, and everything stays
// pending for the next save, which writes it all once the write can go through.
TEST_F(StoreTest, AWriteThatFailsInTheMiddleOfASaveLeavesItAllPendingAndNothingWritten) {
    { Open()->Save(); }
    auto exec = [this](const char* sql) {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    auto keysInFile = [this] {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT key FROM prefs ORDER BY key", -1, &st, nullptr), SQLITE_OK);
        std::string keys;
        while (st && sqlite3_step(st) == SQLITE_ROW) keys += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return keys;
    };
    LogCapture capture;
    auto p = Open();
    // Made behind the open store's back (a store with a trigger would not be taken as this game's).
    exec("CREATE TRIGGER refuse_b BEFORE INSERT ON prefs WHEN NEW.key = 'b' BEGIN SELECT RAISE(ABORT, 'b is refused'); END");
    p->SetInt("a", 1);
    p->SetInt("b", 2);
    p->SetInt("c", 3);
    EXPECT_FALSE(p->Save());
    EXPECT_EQ(capture.Count("prefs: could not save"), 1u);
    EXPECT_TRUE(p->Unsaved());
    EXPECT_EQ(keysInFile(), "");
    exec("DROP TRIGGER refuse_b");
    EXPECT_TRUE(p->Save());
    EXPECT_FALSE(p->Unsaved());
    EXPECT_EQ(keysInFile(), "abc");
    EXPECT_EQ(capture.Count("the changes that were pending are stored"), 1u);
    EXPECT_EQ(capture.Lines().size(), 2u);
}

TEST_F(StoreTest, DeletesReachTheFileOnlyWithSave) {
    {
        auto p = Open();
        p->SetInt("a", 1);
        p->SetInt("b", 2);
        p->SetInt("c", 3);
        ASSERT_TRUE(p->Save());
        // The pending delete hides the key from reads at once, although its row is still in the
        // file.
        p->DeleteKey("a");
        EXPECT_FALSE(p->HasKey("a"));
        EXPECT_EQ(p->GetInt("a", -1), -1);
    }
    {
        auto p = Open();
        EXPECT_EQ(p->GetInt("a"), 1);  // the delete was not saved
        p->DeleteKey("a");
        // Deleting a key that has no row is not an error and must not make the save fail.
        p->DeleteKey("never-there");
        ASSERT_TRUE(p->Save());
    }
    {
        auto p = Open();
        EXPECT_FALSE(p->HasKey("a"));
        EXPECT_EQ(p->GetInt("b"), 2);
        // Delete everything, then write one key and drop another pending one: only "d" remains.
        p->DeleteAll();
        // "b" is still in the file here, so the pending DeleteAll has to mask stored rows, not
        // just forget pending values.
        EXPECT_FALSE(p->HasKey("b"));
        p->SetInt("d", 4);
        p->SetInt("e", 5);
        p->DeleteKey("e");
        ASSERT_TRUE(p->Save());
    }
    auto p = Open();
    EXPECT_FALSE(p->HasKey("b"));
    EXPECT_FALSE(p->HasKey("c"));
    EXPECT_FALSE(p->HasKey("e"));
    EXPECT_EQ(p->GetInt("d"), 4);
}

TEST_F(StoreTest, FileUsesWalJournal) {
    { Open()->Save(); }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// A process that dies right after Save (no destructor, no checkpoint: the value is only in the WAL).
TEST_F(StoreTest, SavedValueSurvivesAProcessThatDiesAfterSave) {
    // The parent holds no store at this point, so the child can own the folder.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The pointer is released so that no destructor runs, and the connection is never closed
        // in an orderly way.
        auto* p = SqlitePreferences::Open(dir).release();
        p->SetInt("gold", 250);
        bool ok = p->Save();
        p->SetInt("gold", 999);  // not saved
        // _exit skips exit handlers and stream flushing inherited from the test process. The exit
        // status carries the result, since a failed expectation in the child would not reach the
        // parent.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // An orderly close of the last connection would have removed the WAL, so its presence proves
    // that the child left it behind.
    EXPECT_TRUE(fs::exists(file + "-wal"));
    // Opening replays the WAL: the committed 250 comes back and the pending 999 is gone.
    EXPECT_EQ(Open()->GetInt("gold"), 250);
}

TEST_F(StoreTest, WalOfABadFileGoesAsideWithIt) {
    Write(file, "garbage garbage garbage");
    Write(file + "-wal", "stale wal");
    auto p = Open();
    EXPECT_TRUE(p->IsPersistent());
    // Holds whether the WAL is absent or is a new one belonging to the fresh store; just the old
    // bytes must not remain beside it.
    EXPECT_FALSE(Read(file + "-wal") == "stale wal");
    p->SetInt("a", 1);
    EXPECT_TRUE(p->Save());
    p.reset();
    EXPECT_EQ(Open()->GetInt("a"), 1);
}

// Builds a real store file with enough rows to span many pages.
// Runs `sql` on the file as another program would.
void Exec(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) ADD_FAILURE() << sql << ": " << error;
    sqlite3_free(error);
    sqlite3_close(db);
}
constexpr const char* kOurPrefs = "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)";

// Builds a real store file with enough rows to span many pages.
void MakeBigStore(const std::string& dir) {
    // The store is destroyed on return, and that last close moves the WAL's content into the main
    // file. The callers cut and overwrite that file, so they depend on it.
    auto p = SqlitePreferences::Open(dir);
    // 400 values of 200 bytes are 80,000 bytes, about twenty pages of 4096 bytes.
    for (int i = 0; i < 400; ++i) p->SetString("key" + std::to_string(i), std::string(200, 'a' + i % 26));
    ASSERT_TRUE(p->Save());
}

TEST_F(StoreTest, UnusableFileIsMovedAsideAndTheGameStartsFromDefaults) {
    struct Case {
        const char* name;
        std::function<void(StoreTest&)> make;
    };
    const Case cases[] = {
        {"garbage bytes", [](StoreTest& t) { Write(t.file, std::string(4096, '\x5a') + "not a database"); }},
        {"text file", [](StoreTest& t) { Write(t.file, "gold=100\n"); }},
        {"truncated to half",
         [](StoreTest& t) {
             MakeBigStore(t.dir);
             fs::resize_file(t.file, fs::file_size(t.file) / 2);
         }},
        {"truncated inside the header",
         [](StoreTest& t) {
             MakeBigStore(t.dir);
             fs::resize_file(t.file, 50);
         }},
        {"pages overwritten",
         [](StoreTest& t) {
             MakeBigStore(t.dir);
             std::string bytes = Read(t.file);
             for (size_t i = 4096 * 2; i < 4096 * 3 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
             Write(t.file, bytes);
         }},
        {"a foreign prefs table",
         [](StoreTest& t) {
             sqlite3* db = nullptr;
             sqlite3_open(t.file.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE prefs(name TEXT, data BLOB)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
        // No primary key: every save's upsert would fail, and every run with it.
        {"a prefs table without its primary key",
         [](StoreTest& t) {
             sqlite3* db = nullptr;
             sqlite3_open(t.file.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE prefs(key TEXT, type INTEGER, value); INSERT INTO prefs VALUES('key1', 2, 'x')",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
        // Only our schema is obeyed: a trigger under one of our names would run inside our saves
        // (or fail them), a view or a table of other column types would take or refuse our rows.
        {"a trigger named scores that rewrites the gold",
         [](StoreTest& t) {
             Exec(t.file, std::string(kOurPrefs) +
                              "; CREATE TRIGGER scores AFTER INSERT ON prefs BEGIN UPDATE prefs SET value = 777777 "
                              "WHERE key = 'text_gold'; END");
         }},
        {"a trigger named prefs that raises",
         [](StoreTest& t) {
             Exec(t.file, std::string(kOurPrefs) + "; CREATE TRIGGER prefs BEFORE UPDATE ON prefs BEGIN SELECT RAISE(ABORT, 'no'); END");
         }},
        {"a trigger named attribution that raises",
         [](StoreTest& t) {
             Exec(t.file, std::string(kOurPrefs) +
                              "; CREATE TRIGGER attribution BEFORE INSERT ON prefs BEGIN SELECT RAISE(FAIL, 'no'); END");
         }},
        {"a view named scores", [](StoreTest& t) { Exec(t.file, std::string(kOurPrefs) + "; CREATE VIEW scores AS SELECT * FROM prefs"); }},
        {"a prefs table keyed by an integer",
         [](StoreTest& t) { Exec(t.file, "CREATE TABLE prefs(key INTEGER PRIMARY KEY, type INTEGER, value)"); }},
        {"a scores table of other column types",
         [](StoreTest& t) {
             Exec(t.file, std::string(kOurPrefs) +
                              "; CREATE TABLE scores(board INTEGER NOT NULL, player BLOB NOT NULL, score TEXT NOT NULL, "
                              "PRIMARY KEY (board, player))");
         }},
        {"a prefs table that checks its values",
         [](StoreTest& t) {
             Exec(t.file, "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value CHECK (value < 100))");
         }},
        {"an index of another program", [](StoreTest& t) { Exec(t.file, std::string(kOurPrefs) + "; CREATE INDEX byValue ON prefs(value)"); }},
        // Another program's database at our name gets neither our tables nor our journal mode.
        {"another program's database",
         [](StoreTest& t) {
             sqlite3* db = nullptr;
             sqlite3_open(t.file.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE contacts(name TEXT, phone TEXT); INSERT INTO contacts VALUES('a', '1')",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.make(*this);
        const std::string before = Read(file);
        LogCapture capture;
        auto p = Open();
        ASSERT_TRUE(p->IsPersistent());
        EXPECT_EQ(capture.Count(file + " is unusable"), 1u);
        EXPECT_EQ(capture.Count("moved it to " + file + ".corrupt-1"), 1u);
        EXPECT_EQ(capture.Lines().size(), 1u);
        EXPECT_TRUE(Read(file + ".corrupt-1") == before);  // kept as it was, for a look later
        EXPECT_FALSE(p->HasKey("key1"));
        EXPECT_EQ(p->GetInt("gold", 5), 5);
        p->SetInt("gold", 6);
        ASSERT_TRUE(p->Save());
        p.reset();
        EXPECT_EQ(Open()->GetInt("gold"), 6);
    }
}

TEST_F(StoreTest, SecondBadFileTakesTheNextFreeName) {
    // With .corrupt-1 already taken, the first bad file becomes .corrupt-2 and the second
    // .corrupt-3. Overwriting an earlier copy would lose it.
    Write(file + ".corrupt-1", "older");
    Write(file, "garbage garbage garbage");
    // Opening does the move, and the immediate reset frees the folder and the new database before
    // the next Write replaces it.
    Open().reset();
    Write(file, "more garbage garbage garbage");
    LogCapture capture;
    auto p = Open();
    EXPECT_EQ(capture.Count(file + ".corrupt-3"), 1u);
    EXPECT_EQ(Read(file + ".corrupt-1"), "older");
    EXPECT_EQ(Read(file + ".corrupt-2"), "garbage garbage garbage");
    EXPECT_EQ(Read(file + ".corrupt-3"), "more garbage garbage garbage");
    EXPECT_TRUE(p->IsPersistent());
}

TEST_F(StoreTest, EmptyFileIsAFreshStore) {
    // SQLite takes a file of zero bytes as an empty database, so this is a first start and not
    // damage: no log line and no moved file.
    Write(file, "");
    LogCapture capture;
    auto p = Open();
    EXPECT_TRUE(p->IsPersistent());
    EXPECT_TRUE(capture.Lines().empty());
    EXPECT_FALSE(fs::exists(file + ".corrupt-1"));
    p->SetInt("a", 1);
    ASSERT_TRUE(p->Save());
    p.reset();
    EXPECT_EQ(Open()->GetInt("a"), 1);
}

TEST_F(StoreTest, LockedFileIsLeftAloneAndTheStoreRunsInMemory) {
    {
        auto p = Open();
        p->SetInt("gold", 100);
        ASSERT_TRUE(p->Save());
    }
    // Another process holding the file exclusively: the file is fine and must not be moved.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // The transaction stays open while the store tries to use the file. The update sets each value
    // to itself, and it is rolled back later.
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE prefs SET value = value;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    {
        LogCapture capture;
        auto p = Open();
        EXPECT_FALSE(p->IsPersistent());
        // It may still read the file (then the stored profile shows), or not even that.
        EXPECT_EQ(capture.Count("kept in memory") + capture.Count("nothing is saved"), 1u);
        EXPECT_EQ(capture.Lines().size(), 1u);
        EXPECT_FALSE(fs::exists(file + ".corrupt-1"));
        p->SetInt("x", 1);
        EXPECT_EQ(p->GetInt("x"), 1);
        // Sets and reads work in memory, yet Save reports failure, so a caller can tell that
        // nothing will last.
        EXPECT_FALSE(p->Save());
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Once the lock is gone the same file opens with its old value, which shows that the failed
    // open did it no harm.
    EXPECT_EQ(Open()->GetInt("gold"), 100);
}

TEST_F(StoreTest, UnusableDirectoryFallsBackToMemory) {
    const std::string notADir = dir + "/plain-file";
    Write(notADir, "x");
    // A regular file can neither serve as the folder nor have a folder made beneath it, so the
    // first two paths fail in different places.
    for (const std::string& d : {notADir, notADir + "/sub", std::string()}) {
        SCOPED_TRACE(d);
        LogCapture capture;
        auto p = SqlitePreferences::Open(d);
        EXPECT_FALSE(p->IsPersistent());
        EXPECT_EQ(capture.Count("kept in memory"), 1u);
        p->SetFloat("f", 2.0f);
        EXPECT_EQ(p->GetFloat("f"), 2.0f);
        EXPECT_FALSE(p->Save());
        EXPECT_FALSE(p->Save());
        EXPECT_EQ(capture.Count("not saved"), 1u);  // once, not on every save
    }
}

// One game owns the folder: a second store on it (from this process or another) reads the real
// profile, writes nothing, and says so once, naming the folder.
TEST_F(StoreTest, ASecondStoreOnTheFolderReadsTheProfileAndWritesNothing) {
    auto owner = Open();
    ASSERT_EQ(owner->Mode(), StoreMode::Saves);
    owner->SetInt("text_gold", 5000);
    ASSERT_TRUE(owner->Save());
    {
        LogCapture capture;
        auto second = Open();
        // The lock also works between two stores of one process, not just between processes.
        EXPECT_EQ(second->Mode(), StoreMode::InUse);
        EXPECT_FALSE(second->IsPersistent());
        EXPECT_EQ(second->Location(), dir);
        EXPECT_EQ(capture.Count("another game is using the data folder " + dir), 1u);
        EXPECT_EQ(second->GetInt("text_gold"), 5000);
        second->SetInt("text_gold", 1);
        EXPECT_EQ(second->GetInt("text_gold"), 1) << "kept in memory for the run";
        EXPECT_FALSE(second->Save());
        EXPECT_FALSE(second->Save());
        EXPECT_EQ(capture.Count("not saved"), 1u);
    }
    // The second store has been destroyed by now, and its end must not release the owner's hold on
    // the folder.
    owner->SetInt("best_stage", 7);
    EXPECT_TRUE(owner->Save());
    owner.reset();
    auto p = Open();
    EXPECT_EQ(p->Mode(), StoreMode::Saves);
    // The 5000 is the owner's; the 1 set through the second store went away with it.
    EXPECT_EQ(p->GetInt("text_gold"), 5000);
    EXPECT_EQ(p->GetInt("best_stage"), 7);
}

// The leaderboard's scores and the attribution rows live in the same file: a game whose profile is
// not being saved reads them and writes none of its own, whatever it is given.
TEST_F(StoreTest, TheTablesBesideAProfileThatIsNotSavedAreReadAndNotWritten) {
    {
        // A folder with nothing in it gains nothing from a read-only table.
        LogCapture capture;
        auto scores = ScoreTable::Open(dir, /*readOnly=*/true);
        auto calls = AttributionTable::Open(dir, /*readOnly=*/true);
        EXPECT_TRUE(scores->All().empty());
        EXPECT_TRUE(calls->All().empty());
        // Read-only limits what reaches the file, not the object: the new score is accepted and
        // can be read back during the run.
        scores->PutBest("board", "YOU", 5);
        calls->Append("start", "x");
        EXPECT_EQ(scores->Best("board", "YOU"), 5) << "kept in memory for the run";
        EXPECT_FALSE(fs::exists(file)) << "no file made";
        EXPECT_TRUE(capture.Contains("new leaderboard scores are kept in memory"));
    }
    {
        // A profile file from before the tables existed: read as empty, and not given them.
        auto owner = Open();
        ASSERT_TRUE(owner->Save());
        // The file exists now but lacks the score table. Opening read-only must treat that as no
        // scores and must not create it.
        auto scores = ScoreTable::Open(dir, true);
        EXPECT_TRUE(scores->All().empty());
        EXPECT_TRUE(AttributionTable::Open(dir, true)->All().empty());
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::string tables;
    // group_concat gives one row, whose value is NULL when there are no tables; hence the check on
    // v[0] before it becomes a string.
    sqlite3_exec(db, "SELECT group_concat(name) FROM sqlite_master WHERE type = 'table'",
                 [](void* out, int, char** v, char**) { *static_cast<std::string*>(out) = v[0] ? v[0] : ""; return 0; },
                 &tables, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(tables, "prefs");

    auto owner = Open();
    ASSERT_EQ(owner->Mode(), StoreMode::Saves);
    auto ownerScores = ScoreTable::Open(dir);
    auto ownerCalls = AttributionTable::Open(dir);
    ownerScores->PutBest("board", "YOU", 100);
    ownerCalls->Append("start", "first");
    {
        auto second = Open();
        ASSERT_EQ(second->Mode(), StoreMode::InUse);
        auto scores = ScoreTable::Open(dir, true);
        auto calls = AttributionTable::Open(dir, true);
        EXPECT_EQ(scores->Best("board", "YOU"), 100) << "the stored scores show";
        EXPECT_EQ(calls->All(), (std::vector<AttributionTable::Row>{{"start", "first"}}));
        // 900 beats the stored 100 in this object alone. If it reached the file, the owner's 150
        // would lose to it and the last check would read 900.
        scores->PutBest("board", "YOU", 900);
        scores->PutBest("other", "YOU", 1);
        calls->Append("start", "second");
    }
    ownerScores->PutBest("board", "YOU", 150);  // the owner still writes
    // Everything on the file is closed before reopening, so the checks below read what was stored
    // and not what an object still held in memory.
    ownerScores.reset();
    ownerCalls.reset();
    owner.reset();
    auto scores = ScoreTable::Open(dir);
    EXPECT_EQ(scores->Best("board", "YOU"), 150) << "the second game's better score is not stored";
    // Best answers -1 for a board and name with no score, so the second game's "other" entry left
    // no row.
    EXPECT_EQ(scores->Best("other", "YOU"), -1);
    EXPECT_EQ(AttributionTable::Open(dir)->All(), (std::vector<AttributionTable::Row>{{"start", "first"}}));
}

// The lock dies with its process, however it ends: a child that takes it and is killed leaves
// nothing that stops the next game.
// Our own tables, all of them, are ours: a store that holds the stand-ins' tables too opens and saves.
TEST_F(StoreTest, AStoreWithEveryOneOfOurTablesIsOurs) {
    {
        auto p = Open();
        p->SetInt("text_gold", 1200);
        ASSERT_TRUE(p->Save());
    }
    ScoreTable::Open(dir, false)->PutBest("board", "me", 10);
    AttributionTable::Open(dir, false)->Append("event", "x");
    // A side table that is not in the schema is never made (the store would move the file aside).
    std::string path, error;
    EXPECT_EQ(side_table::Open(dir, false, "CREATE TABLE IF NOT EXISTS journal(x TEXT)", [](sqlite3*) { return true; }, path, error),
              nullptr);
    EXPECT_NE(error.find("StoreSchema.h"), std::string::npos) << error;
    LogCapture capture;
    auto p = Open();
    EXPECT_EQ(p->Mode(), StoreMode::Saves);
    EXPECT_EQ(p->GetInt("text_gold"), 1200);
    EXPECT_FALSE(fs::exists(file + ".corrupt-1"));
    EXPECT_TRUE(capture.Lines().empty()) << capture.Lines().front();
}

// SQLite is never handed a link, a pipe or a device: a store that is none is kept in memory, a
// WAL, shared-memory or journal name that holds one has the store read as it stands. Nothing hangs
// (a pipe would block SQLite's open for ever) and one line names the file.
TEST_F(StoreTest, APipeOrADeviceAtAStoreNameIsNeverOpened) {
    {
        auto p = Open();
        p->SetInt("text_gold", 4200);
        ASSERT_TRUE(p->Save());
    }
    const std::string seed = Read(file);
    struct Case {
        const char* suffix;
        const char* kind;
        StoreMode mode;
    };
    const Case cases[] = {
        {"", "fifo", StoreMode::MemoryOnly},      {"", "device", StoreMode::MemoryOnly},
        {"", "link", StoreMode::MemoryOnly},      {"-wal", "fifo", StoreMode::CannotWrite},
        {"-shm", "fifo", StoreMode::CannotWrite}, {"-shm", "device", StoreMode::CannotWrite},
        {"-journal", "fifo", StoreMode::CannotWrite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("prefs.db") + c.suffix + " as a " + c.kind);
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string at = file + c.suffix;
        if (*c.suffix) Write(file, seed);
        const std::string kind = c.kind;
        if (kind == "fifo") ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0);
        if (kind == "link") fs::create_symlink(dir + "/elsewhere.db", at);
        if (kind == "device" && ::mknod(at.c_str(), S_IFCHR | 0644, makedev(1, 5)) != 0) fs::create_symlink("/dev/zero", at);
        LogCapture capture;
        auto p = Open();
        EXPECT_EQ(p->Mode(), c.mode);
        EXPECT_EQ(p->GetInt("text_gold", 1000), c.mode == StoreMode::CannotWrite ? 4200 : 1000) << "the stored profile as it stands";
        EXPECT_TRUE(capture.Contains(at + ": ")) << (capture.Lines().empty() ? "" : capture.Lines().front());
        p->SetInt("text_gold", 1);
        EXPECT_FALSE(p->Save());
        // The tables beside the profile look first too.
        EXPECT_FALSE(ScoreTable::Open(dir, false)->IsPersistent());
        p.reset();
        EXPECT_FALSE(fs::exists(dir + "/elsewhere.db"));
        if (*c.suffix) EXPECT_EQ(Read(file), seed);
    }
}

// The lock is the folder's own: what lies at "holdfire.lock" (a link, a pipe, a folder, nothing)
// does not matter, and a folder moved away with another made at its name stops the first game's
// saves, since a second game may own the new one.
TEST_F(StoreTest, AFolderMovedUnderTheGameStopsItsSaves) {
    auto p = Open();
    ASSERT_EQ(p->Mode(), StoreMode::Saves);
    p->SetInt("text_gold", 1500);
    ASSERT_TRUE(p->Save());
    fs::rename(dir, dir + ".moved");
    fs::create_directories(dir);
    auto second = Open();
    EXPECT_EQ(second->Mode(), StoreMode::Saves) << "the folder at the name is a new one";
    LogCapture capture;
    p->SetInt("text_gold", 3000);
    EXPECT_FALSE(p->Save());
    EXPECT_EQ(p->Mode(), StoreMode::InUse);
    EXPECT_TRUE(capture.Contains("was moved or replaced while the game ran")) << (capture.Lines().empty() ? "" : capture.Lines().front());
    EXPECT_EQ(p->GetInt("text_gold"), 3000) << "the change stays in memory";
    p.reset();
    second.reset();
    EXPECT_EQ(SqlitePreferences::Open(dir + ".moved")->GetInt("text_gold"), 1500);
    fs::remove_all(dir + ".moved");
}

// A save that fails during play (a disk that fills up) makes the mode Retrying, keeps the changes,
// and the next save once there is room stores them all and makes it Saves again. A small tmpfs in
// a mount namespace of a child process is the disk; skipped where the system allows neither.
TEST_F(StoreTest, ASaveOnAFullDiskIsShownAndRetried) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        auto say = [&](const std::string& what, int code) {
            (void)!::write(report[1], what.data(), what.size());
            ::_exit(code);
        };
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            say(std::string("no mount namespace: ") + std::strerror(errno), 77);
        if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=512k") != 0) say(std::string("no tmpfs: ") + std::strerror(errno), 77);
        {
            auto p = Open();
            if (p->Mode() != StoreMode::Saves) say("not saving at the start", 1);
            p->SetInt("text_gold", 1000);
            if (!p->Save()) say("the first save failed", 1);
            const std::string filler = dir + "/filler";
            int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0644);
            std::string block(4096, 'x');
            while (::write(fd, block.data(), block.size()) > 0) {
            }
            while (::write(fd, block.data(), 1) > 0) {
            }
            ::close(fd);
            for (int i = 0; i < 64; ++i) p->SetString("text" + std::to_string(i), std::string(2000, 'a' + i % 26));
            p->SetInt("text_gold", 2500);
            if (p->Save()) say("a save on a full disk succeeded", 1);
            if (p->Mode() != StoreMode::Retrying) say("the mode did not change when the save failed", 1);
            if (p->GetInt("text_gold") != 2500) say("the change is not shown", 1);
            ::unlink(filler.c_str());
            if (!p->Save()) say("the save once there is room failed", 1);
            if (p->Mode() != StoreMode::Saves) say("the mode did not come back", 1);
        }
        auto again = Open();
        if (again->GetInt("text_gold") != 2500 || again->GetString("text63") != std::string(2000, 'a' + 63 % 26))
            say("a change was lost", 1);
        say("", 0);
    }
    ::close(report[1]);
    std::string said;
    char buf[256];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << said;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
}

// The lock dies with its process, however it ends: a child that takes it and is killed leaves
// nothing that stops the next game.
TEST_F(StoreTest, TheLockOfAKilledGameIsGone) {
    // The pipe orders the two processes: the parent blocks in read until the child has opened its
    // store and reported its mode.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* p = SqlitePreferences::Open(dir).release();
        char c = p->Mode() == StoreMode::Saves ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        // Keeps the child alive, and its lock with it, until the signal arrives.
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    EXPECT_EQ(Open()->Mode(), StoreMode::InUse);
    // SIGKILL cannot be caught, so no destructor or handler in the child gets to release the lock.
    kill(child, SIGKILL);
    // Waits until the child is really gone. Without this the next Open could run while the lock
    // was still held and see InUse.
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(Open()->Mode(), StoreMode::Saves);
}

}  // namespace
}  // namespace hf
