// The desktop's score client against an HTTP exchange of the test's own: the order of the queue, a
// shorter cut replaced by its longer one, answers polled, kept or dropped, the journal a session left
// sent at the next start, and the board's rows reaching the game only on the frame thread.
#include <gtest/gtest.h>
#include <map>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/scores/ScoresClient.h"
#include "app/scores/Sha256.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace hf {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Answers by a rule the test changes; every call noted.
struct FakeServer {
    struct Call {
        std::string method, url, body;
    };
    // Guards both the calls and the rule: the exchange runs on the client's thread while the test
    // reads the calls and changes the rule.
    std::mutex mutex;
    std::vector<Call> calls;
    std::function<HttpAnswer(const Call&)> rule = [](const Call&) { return HttpAnswer{201, R"({"accepted":true,"rank":1})"}; };

    HttpCall Exchange() {
        return [this](const std::string& m, const std::string& u, const std::string& b, const std::string&) {
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back({m, u, b});
            return rule(calls.back());
        };
    }
    void Rule(std::function<HttpAnswer(const Call&)> r) {
        std::lock_guard<std::mutex> lock(mutex);
        rule = std::move(r);
    }
    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    std::vector<std::string> Posted() {
        std::vector<std::string> out;
        for (const Call& c : Calls())
            if (c.method == "POST") out.push_back(json::parse(c.body)["replay"]);
        return out;
    }
};

// Two cuts of one session differ only in the last line, "end 10" against "end 20", so comparing
// the whole text tells which cut was sent.
std::string Journal(const std::string& session, int frames) {
    return "seed 1\ncontent 00\nsession " + session + "\nprofile 0\nframe 0 resize 10 10 160\nend " + std::to_string(frames) + "\n";
}

class ScoresClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { log::SetEcho(false); }
    void SetUp() override {
        // The process id and the test's name give each test its own directory, so a journal or
        // name kept by one cannot reach another.
        dir_ = fs::temp_directory_path() / ("hf-scores-client-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::unique_ptr<ScoresClient> Open(FakeServer& server, const std::string& name = "") {
        return OpenThreadScoresClient(world_, "http://scores.test/", "b", dir_.string(), name, LoadPlayerKey(dir_.string()), server.Exchange());
    }
    // Until `done` holds, or about five seconds.
    template <class F>
    static bool Within(F done) {
        for (int i = 0; i < 500; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }

    // The kept journals' rows in the store's file.
    int KeptRows() {
        sqlite3* db = nullptr;
        int n = -1;
        if (sqlite3_open_v2((dir_ / "prefs.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT count(*) FROM score_journals", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                n = sqlite3_column_int(st, 0);
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return n;
    }

    fs::path dir_;
    World world_;
};

TEST_F(ScoresClientTest, SessionsGoInOrderAndALongerCutReplacesAShorterOneStillWaiting) {
    FakeServer server;
    // Atomic because the test sets it while the rule reads it on the client's thread.
    std::atomic<bool> down{true};
    server.Rule([&](const FakeServer::Call&) { return down ? HttpAnswer{} : HttpAnswer{201, "{}"}; });
    auto client = Open(server);
    client->Submit("aa", Journal("aa", 10), 1);
    // Without this wait the long cut could replace the short one before it was ever posted, and
    // the check on the first post would fail.
    ASSERT_TRUE(Within([&] { return !server.Calls().empty(); }));  // tried once, the server down
    client->Submit("aa", Journal("aa", 20), 2);
    client->Submit("bb", Journal("bb", 5), 0);
    // Three submissions but two entries: the second "aa" took the place of the first.
    EXPECT_EQ(client->Queued(), 2u);
    down = false;
    EXPECT_TRUE(client->Flush(5000));
    std::vector<std::string> posted = server.Posted();
    // The number of failed attempts depends on timing, so only the first post and the last two are
    // fixed. A run may go: aa 10, aa 20 while still down, aa 20, bb 5.
    ASSERT_GE(posted.size(), 3u);
    // The first attempt (the short cut) failed; then the long cut, then the next session.
    EXPECT_EQ(posted[posted.size() - 2], Journal("aa", 20));
    EXPECT_EQ(posted.back(), Journal("bb", 5));
    EXPECT_EQ(posted.front(), Journal("aa", 10));
    EXPECT_EQ(std::count(posted.begin(), posted.end(), Journal("aa", 10)), 1) << "sent again after it was replaced";
}

TEST_F(ScoresClientTest, AnAnswerToPollIsPolledAndARefusalIsDroppedButABusyServerIsTriedAgain) {
    FakeServer server;
    std::atomic<int> busy{1};
    server.Rule([&](const FakeServer::Call& c) {
        // Polls are answered first, so the lines below can parse the body as a submission's JSON.
        if (c.method == "GET") return HttpAnswer{200, R"({"accepted":true,"rank":3})"};
        if (json::parse(c.body)["replay"] == Journal("cc", 1)) return HttpAnswer{202, R"({"poll":"/v1/boards/b/runs/ab"})"};
        if (json::parse(c.body)["replay"] == Journal("dd", 1)) return HttpAnswer{422, R"({"accepted":false,"reason":"score differs"})"};
        // The first "ee" finds busy at 1 and gets 503; the second finds 0 and gets 201. That is
        // why "ee" is posted twice.
        return busy-- > 0 ? HttpAnswer{503, "{}"} : HttpAnswer{201, "{}"};
    });
    auto client = Open(server);
    client->Submit("cc", Journal("cc", 1), 0);
    client->Submit("dd", Journal("dd", 1), 0);
    client->Submit("ee", Journal("ee", 1), 0);
    EXPECT_TRUE(client->Flush(5000));
    std::vector<FakeServer::Call> calls = server.Calls();
    // At least five calls: POST cc, its poll, POST dd, and POST ee twice.
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[1].method, "GET");
    // The answer gave only a path, which is joined to the base address without doubling the slash.
    EXPECT_EQ(calls[1].url, "http://scores.test/v1/boards/b/runs/ab");
    // "dd" appears once: a 422 is final, and the queue moves on to the next session.
    EXPECT_EQ(server.Posted(), (std::vector<std::string>{Journal("cc", 1), Journal("dd", 1), Journal("ee", 1), Journal("ee", 1)}));
}

// Only a verdict about the journal itself drops it: whatever else comes back (a proxy's 413, a busy
// server, a limit, a key refused, no answer), the session is sent again later and goes through, in
// order; a refusal of the journal itself is sent once.
TEST_F(ScoresClientTest, OnlyAVerdictAboutTheJournalItselfDropsItAndEveryOtherAnswerIsTriedAgain) {
    const std::vector<HttpAnswer> first = {{413, "<html>too large</html>"}, {503, "{}"}, {429, "{}"}, {401, "{}"},
                                           {403, "{}"},                       {409, "{}"}, {400, "{}"}, {0, ""}};
    FakeServer server;
    std::mutex m;
    std::map<std::string, int> tries;
    server.Rule([&](const FakeServer::Call& c) {
        if (c.method != "POST") return HttpAnswer{200, "{}"};
        const std::string replay = json::parse(c.body)["replay"];
        if (replay == Journal("zz", 1)) return HttpAnswer{422, R"({"accepted":false,"reason":"score differs"})"};
        std::lock_guard<std::mutex> lock(m);
        const int n = std::stoi(replay.substr(replay.find("session s") + 9, 1));
        return tries[replay]++ == 0 ? first[static_cast<size_t>(n)] : HttpAnswer{201, "{}"};
    });
    auto client = Open(server);
    for (size_t n = 0; n < first.size(); ++n) client->Submit("s" + std::to_string(n), Journal("s" + std::to_string(n), 1), 0);
    client->Submit("zz", Journal("zz", 1), 0);
    EXPECT_TRUE(client->Flush(30000));
    std::vector<std::string> posted = server.Posted();
    std::vector<std::string> expected;
    for (size_t n = 0; n < first.size(); ++n) expected.insert(expected.end(), 2, Journal("s" + std::to_string(n), 1));
    expected.push_back(Journal("zz", 1));
    EXPECT_EQ(posted, expected);
}

// A refusal of where a session starts names the profile the server's chain stands at: the queued
// session that starts there goes next, then the one refused.
TEST_F(ScoresClientTest, ARefusalOfTheChainSendsTheSessionThatStartsWhereTheChainStandsFirst) {
    // Journals the replay reader takes (their start profiles are read to pick the next one).
    const std::string later = "seed 1\ncontent 0011223344556677\nsession bbbbbbbb\nprofile 1\nstore text_gold i:50\nend 5\n";
    const std::string earlier = "seed 1\ncontent 0011223344556677\nsession aaaaaaaa\nprofile 0\nend 5\n";  // from a fresh profile
    FakeServer server;
    std::atomic<bool> earlierIn{false}, bothQueued{false};
    server.Rule([&](const FakeServer::Call& c) {
        // The first answer waits until both sessions are queued (the sender may take the first
        // before the second is submitted; the refusal must find the one it names waiting).
        for (int i = 0; i < 500 && !bothQueued; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string replay = json::parse(c.body)["replay"];
        if (replay == earlier) {
            earlierIn = true;
            return HttpAnswer{201, "{}"};
        }
        if (!earlierIn)
            return HttpAnswer{422, json{{"accepted", false}, {"reason", "the session does not start from the profile"}, {"chain", true},
                                        {"verifiedProfile", scores_wire::ProfileHash("profile 0\n")}}
                                       .dump()};
        return HttpAnswer{201, "{}"};
    });
    auto client = Open(server);
    client->Submit("bbbbbbbb", later, 0);  // queued first, though it follows the other
    client->Submit("aaaaaaaa", earlier, 0);
    bothQueued = true;
    EXPECT_TRUE(client->Flush(10000));
    EXPECT_EQ(server.Posted(), (std::vector<std::string>{later, earlier, later}));
}

TEST_F(ScoresClientTest, AJournalKeptByASessionThatDidNotEndGoesFirstAtTheNextStart) {
    FakeServer server;
    server.Rule([](const FakeServer::Call&) { return HttpAnswer{}; });
    {
        auto client = Open(server, "Kept Name");
        client->Keep("ff", Journal("ff", 30), 7);
        EXPECT_EQ(KeptRows(), 1);
        EXPECT_EQ(client->Queued(), 0u);
    }  // killed: nothing more happens
    server.Rule([](const FakeServer::Call&) { return HttpAnswer{201, "{}"}; });
    auto client = Open(server);
    EXPECT_EQ(KeptRows(), 0);  // queued now
    client->Submit("gg", Journal("gg", 3), 0);
    EXPECT_TRUE(client->Flush(5000));
    std::vector<FakeServer::Call> calls = server.Calls();
    ASSERT_EQ(calls.size(), 2u);
    json first = json::parse(calls[0].body);
    EXPECT_EQ(first["replay"], Journal("ff", 30));
    EXPECT_EQ(first["score"], 7);
    EXPECT_EQ(first["name"], "Kept Name");
    EXPECT_EQ(json::parse(calls[1].body)["replay"], Journal("gg", 3));
    // The session's whole journal queued makes its kept one needless.
    client->Keep("gg", Journal("gg", 9), 0);
    client->Submit("gg", Journal("gg", 12), 0);
    client->Forget("gg");
    EXPECT_EQ(KeptRows(), 0);
}

TEST_F(ScoresClientTest, TheBoardReachesTheGameOnTheFrameThreadAndOddFieldsShowAsNothing) {
    FakeServer server;
    server.Rule([](const FakeServer::Call& c) {
        // The board takes two requests: one for the top rows, one for the player's own row. In the
        // second top row each field has the wrong JSON type, which must give rank 0, an empty name
        // and score 0 without losing the row.
        if (c.url.find("/top") != std::string::npos)
            return HttpAnswer{200, R"({"scores":[{"rank":1,"name":"Ann","score":40,"verified":true},{"rank":"2","name":7,"score":"x"}]})"};
        return HttpAnswer{200, R"({"rank":9,"name":"Me\u0001","score":3,"verified":true})"};
    });
    auto client = Open(server, "Me");
    std::atomic<bool> got{false};
    // Not atomic, because the callback that fills it is expected to run on this same thread,
    // inside Step.
    Leaderboard::BoardView view;
    const std::thread::id frameThread = std::this_thread::get_id();
    client->FetchBoard([&](Leaderboard::BoardView v) {
        EXPECT_EQ(std::this_thread::get_id(), frameThread);
        view = std::move(v);
        got = true;
    });
    // Both requests must have been made before the next check means anything; otherwise the
    // callback might be absent only because no answer had come.
    ASSERT_TRUE(Within([&] { return server.Calls().size() >= 2; }));
    EXPECT_FALSE(got);  // not before a frame runs it
    // An answer may still be on its way when the second call is noted, so frames are stepped until
    // it arrives, up to 500 times with 5 ms between.
    for (int i = 0; i < 500 && !got; ++i) {
        world_.Step(1.0f / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(got);
    ASSERT_EQ(view.top.size(), 2u);
    EXPECT_EQ(view.top[0].player, "Ann");
    EXPECT_TRUE(view.top[0].verified);
    EXPECT_EQ(view.top[1].rank, 0);
    EXPECT_EQ(view.top[1].player, "");
    EXPECT_EQ(view.top[1].score, 0);
    ASSERT_TRUE(view.hasPlayer);
    EXPECT_EQ(view.player.rank, 9);
    // The control character U+0001 in the answer is dropped from the name.
    EXPECT_EQ(view.player.player, "Me");
}

TEST_F(ScoresClientTest, ANameIsCleanedAndKeptAndOneWithNothingPrintableIsRefused) {
    FakeServer server;
    auto client = Open(server, "  First\tName  ");
    // The tab is removed, not turned into a space, and the spaces at both ends are trimmed.
    EXPECT_EQ(client->Name(), "FirstName");
    EXPECT_TRUE(client->SetName("An extremely long display name, longer than the board keeps"));
    // Cut to 24 characters, in the middle of "display".
    EXPECT_EQ(client->Name(), "An extremely long displa");
    EXPECT_FALSE(client->SetName(" \x01\x7f "));
    // The byte 0xff never occurs in UTF-8, so the whole name is refused, not repaired. A refusal
    // leaves the previous name in place, as the next check shows.
    EXPECT_FALSE(client->SetName("bad \xff utf-8"));
    EXPECT_EQ(client->Name(), "An extremely long displa");
    const std::string id = client->PlayerId();
    // The first client is closed before the second opens the same directory, so the id and name
    // found next can only come from disk.
    client.reset();
    auto again = Open(server);
    EXPECT_EQ(again->PlayerId(), id);
    EXPECT_EQ(again->Name(), "An extremely long displa");
}

}  // namespace
}  // namespace hf

namespace hf {
namespace {

// The page's SHA-256 gives libcrypto's digest for the standard's examples and for every length
// around the block and padding edges.
TEST(Sha256, ThePagesSmallOneAgreesWithLibcrypto) {
    auto hex = [](const Sha256Digest& d) { return HexOf(d.data(), d.size()); };
    EXPECT_EQ(hex(sha256_small::Digest("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex(sha256_small::Digest("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex(sha256_small::Digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    std::string text;
    for (int n = 0; n < 300; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(hex(sha256_small::Digest(text)), hex(Sha256(text)));
        text += static_cast<char>((n * 131 + 7) & 0xff);
    }
}

// The derivations the server and the game share, pinned to the values the README's rule gives.
TEST(PlayerKeys, TheIdAndABoardSessionsSeedAreDerivedAsDocumented) {
    const std::string secret(64, '0');
    EXPECT_TRUE(scores_wire::SecretOk(secret));
    EXPECT_FALSE(scores_wire::SecretOk(std::string(64, 'A')));
    EXPECT_FALSE(scores_wire::SecretOk(std::string(63, '0')));
    EXPECT_EQ(scores_wire::PlayerIdOfSecret(secret), "60e05bd1b195af2f94112fa7197a5c88");
    EXPECT_EQ(scores_wire::BoardSeed("60e05bd1b195af2f94112fa7197a5c88", "0123456789abcdef0123456789abcdef"), 15574709767894618485ull);
    EXPECT_EQ(scores_wire::ProfileHash("profile 0\n"), "781637122b23f66a57047a41eca7aad1be856a458889c842b9cfc86bcb8d5b95");
    const std::string a = scores_wire::FreshSecret(), b = scores_wire::FreshSecret();
    EXPECT_TRUE(scores_wire::SecretOk(a));
    EXPECT_NE(a, b);
    EXPECT_TRUE(scores_wire::SessionIdOk(scores_wire::FreshSessionId()));
}

}  // namespace
}  // namespace hf
