// holdfire-scores against a real Redis: each test starts redis-server on a free loopback port in a
// temporary folder and the server beside it, and stops both.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "app/scores/ScoresWire.h"
#include "app/scores/Sha256.h"
#include "app/scores/Verify.h"
#include "backend/headless/InputScript.h"
#include "engine/core/Log.h"
#include "server/Process.h"
#include "server/Redis.h"
#include "server/Request.h"
#include "server/Scores.h"
#include "server/ClientAddress.h"
#include "tests/TestFiles.h"
#include "tests/app/PrivateDisplay.h"
#include "tests/server/Siege.h"

namespace hf::scores {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using hf::test::ContentDir;
using hf::test::ReadFile;

class Scores : public ::testing::Test {
protected:
    static void SetUpTestSuite() { log::SetEcho(false); }

    void SetUp() override {
        if (access("/usr/bin/redis-server", X_OK) != 0) GTEST_SKIP() << "no redis-server";
        dir_ = fs::temp_directory_path() / ("hf-scores-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (int attempt = 0; attempt < 5; ++attempt) {
            redisPort_ = FreeLoopbackPort();
            redisServer_.Stop(SIGKILL);
            ASSERT_TRUE(redisServer_.Start({"/usr/bin/redis-server", "--port", std::to_string(redisPort_), "--bind", "127.0.0.1",
                                            "--dir", dir_.string(), "--appendonly", "yes", "--appendfsync", "always", "--save", "",
                                            "--logfile", (dir_ / "redis.log").string()}));
            for (int i = 0; i < 200; ++i) {
                Redis probe(RedisAddress(), 200);
                if (probe.Connected() && probe.Command({"PING"}).str == "PONG") return;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        FAIL() << "redis-server did not start";
    }
    void TearDown() override {
        server_.Stop();
        redisServer_.Stop();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::string RedisAddress() const { return "127.0.0.1:" + std::to_string(redisPort_); }

    void StartServer(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {HF_SCORES_BINARY, "--redis", RedisAddress(), "--listen", "127.0.0.1:0", "--content", ContentDir()};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(server_.Start(args));
        std::string line = server_.ReadLine();
        ASSERT_EQ(line.rfind("holdfire-scores: listening on 127.0.0.1:", 0), 0u) << line;
        port_ = std::stoi(line.substr(line.rfind(':') + 1));
    }

    httplib::Client Client() {
        httplib::Client c("127.0.0.1", port_);
        c.set_read_timeout(30, 0);
        return c;
    }

    // A player of the tests: a key made from the name, and the id it proves.
    static std::string Secret(const std::string& who) { return Sha256Hex("test key " + who); }
    static std::string Id(const std::string& who) { return scores_wire::PlayerIdOfSecret(Secret(who)); }
    static std::string FreshSession() {
        char session[33];
        std::snprintf(session, sizeof session, "%032llx", static_cast<unsigned long long>(++sessions_));
        return session;
    }
    // A session journal of `who`: the shipped first kill's events (or others) from `profile`, seeded as
    // the server wants for that player and session.
    std::string Journal(const std::string& who, const std::string& profile, const std::string& events, const std::string& content = "",
                        int64_t end = 600, std::string session = "") {
        if (session.empty()) session = FreshSession();
        return "seed " + std::to_string(scores_wire::BoardSeed(Id(who), session)) + "\ncontent " +
               (content.empty() ? ServerContentHash(ContentDir()) : content) + "\nsession " + session + "\n" + profile +
               "frame 0 resize 1920 1080 160\n" + events + "end " + std::to_string(end) + "\n";
    }
    static std::string KillEvents() {
        std::string text = ReadFile(std::string(HF_SOURCE_DIR) + "/tests/replays/first_kill.txt"), out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("frame ", 0) == 0 && line.find("resize") == std::string::npos) out += line + "\n";
        return out;
    }
    static std::string OneShotEvents() { return "frame 2 tap Btn_Go\nframe 40 press 960 540\nframe 60 release 960 540\n"; }
    static std::string LongEvents() {
        std::string out = KillEvents();
        for (int f = 300; f < 590; f += 50)
            out += "frame " + std::to_string(f) + " press 960 540\nframe " + std::to_string(f + 20) + " release 960 540\n";
        return out;
    }

    struct Answer {
        int status = 0;
        json body;
    };
    // A submission's answer, sent with `secret` as the player's key ("" for none); a 202 is polled,
    // as the game does, until the verdict comes.
    Answer Post(const std::string& body, const std::string& secret) {
        httplib::Headers headers;
        if (!secret.empty()) headers.emplace("Authorization", "Bearer " + secret);
        auto res = Client().Post("/v1/runs", headers, body, "application/json");
        if (!res) return {};
        Answer a{res->status, json::parse(res->body, nullptr, false)};
        for (int i = 0; i < 600 && a.status == 202 && poll_; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            auto p = Client().Get(a.body["poll"].get<std::string>());
            if (!p) return {};
            if (p->status != 202) return {p->status == 200 ? 201 : p->status, json::parse(p->body, nullptr, false)};
        }
        return a;
    }
    // The body of a session of `who` claiming what the verifier scores, plus `extra` (not
    // thread-safe: one game at a time).
    std::string Body(const std::string& who, const std::string& journal, int64_t extra = 0, SessionVerdict* verdict = nullptr) {
        SessionVerdict v = VerifySession(journal, ContentDir());
        if (verdict) *verdict = v;
        return json{{"board", "total_damage"}, {"player", Id(who)}, {"name", "N " + who}, {"score", v.measure + extra}, {"replay", journal}}
            .dump();
    }
    // Submits a session of `who` with `who`'s key, claiming what the verifier (the same code as the
    // server's) scores, plus `extra`.
    Answer Submit(const std::string& who, const std::string& journal, int64_t extra = 0, SessionVerdict* verdict = nullptr) {
        return Post(Body(who, journal, extra, verdict), Secret(who));
    }
    // The player's best score on the board, -1 when none.
    int64_t BoardScore(const std::string& who) {
        Redis r(RedisAddress());
        Reply entry = r.Command({"HGET", BoardKey("total_damage", "player:" + Id(who)), "entry"});
        if (entry.IsNil()) return -1;
        Reply s = r.Command({"ZSCORE", BoardKey("total_damage", "board"), entry.str});
        return s.IsNil() ? -1 : std::stoll(s.str);
    }
    // The kept journal in the data folder's store file (the first kept session's), "" when none.
    static std::string Kept(const fs::path& data, std::map<std::string, BufferedPreferences::Stored>* store = nullptr) {
        sqlite3* db = nullptr;
        std::string body;
        if (sqlite3_open_v2((data / "prefs.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 1000);
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT body FROM score_journals ORDER BY rowid LIMIT 1", -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                body.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), static_cast<size_t>(sqlite3_column_bytes(st, 0)));
            sqlite3_finalize(st);
            st = nullptr;
            if (store && sqlite3_prepare_v2(db, "SELECT key, type, value FROM prefs", -1, &st, nullptr) == SQLITE_OK) {
                while (sqlite3_step(st) == SQLITE_ROW) {
                    const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                    const int type = sqlite3_column_int(st, 1);
                    if (type == 0) (*store)[key] = sqlite3_column_int(st, 2);
                    else if (type == 1) (*store)[key] = static_cast<float>(sqlite3_column_double(st, 2));
                    else (*store)[key] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
                }
            }
            sqlite3_finalize(st);
        }
        sqlite3_close(db);
        return body;
    }
    std::string Key(const std::string& what, const std::string& who) { return BoardKey("total_damage", what + Id(who)); }
    int64_t Chain(const std::string& who) { return Redis(RedisAddress()).Command({"LLEN", Key("accepted:", who)}).integer; }

    fs::path dir_;
    int redisPort_ = 0, port_ = 0;
    bool poll_ = true;
    Child redisServer_, server_;
    static inline int counter_ = 0;
    static inline uint64_t sessions_ = 0;
};

TEST_F(Scores, TheShippedFirstKillRunIsAcceptedAndRankedAndOneMoreDamageIsRefused) {
    StartServer();
    const std::string journal = Journal("ann", "profile 0\n", KillEvents());
    Answer more = Submit("ann", Journal("ann", "profile 0\n", KillEvents()), 1);
    EXPECT_EQ(more.status, 422) << more.body;
    EXPECT_EQ(more.body["accepted"], false);
    EXPECT_EQ(more.body["reason"].get<std::string>().rfind("score differs", 0), 0u) << more.body;
    EXPECT_EQ(BoardScore("ann"), -1);

    SessionVerdict v;
    Answer ok = Submit("ann", journal, 0, &v);
    ASSERT_EQ(ok.status, 201) << ok.body;
    EXPECT_EQ(ok.body["accepted"], true);
    EXPECT_GT(v.measure, 0);
    EXPECT_EQ(ok.body["score"], v.measure);
    EXPECT_EQ(ok.body["rank"], 1);
    auto top = Client().Get("/v1/boards/total_damage/top?n=5");
    ASSERT_TRUE(top);
    json board = json::parse(top->body);
    ASSERT_EQ(board["scores"].size(), 1u);
    EXPECT_EQ(board["scores"][0]["player"], Id("ann"));
    EXPECT_EQ(board["scores"][0]["name"], "N ann");
    EXPECT_EQ(board["scores"][0]["score"], v.measure);
    auto me = Client().Get("/v1/boards/total_damage/players/" + Id("ann"));
    ASSERT_TRUE(me);
    EXPECT_EQ(json::parse(me->body)["rank"], 1);
    EXPECT_EQ(Client().Get("/v1/boards/total_damage/players/nobody")->status, 404);
    // The journal behind the board entry is kept, so the score can be replayed again.
    Redis r(RedisAddress());
    EXPECT_EQ(KeptJournal(r, "total_damage", Id("ann")), journal);
}

// A page served from a listed origin may call the server from its script; another page's script
// gets no permission to read the answers, and "*" is never answered.
TEST_F(Scores, OnlyAListedPageOriginMayCallTheServerFromTheBrowser) {
    StartServer({"--allow-origin", "http://127.0.0.1:8000", "--allow-origin", "https://game.example"});
    struct Case {
        std::string origin;
        bool allowed;
    };
    for (const Case& c : {Case{"http://127.0.0.1:8000", true}, Case{"https://game.example", true},
                          Case{"http://127.0.0.1:8001", false}, Case{"https://game.example.evil", false}, Case{"null", false}}) {
        SCOPED_TRACE(c.origin);
        httplib::Headers h = {{"Origin", c.origin}, {"Access-Control-Request-Method", "POST"},
                              {"Access-Control-Request-Headers", "content-type"}};
        auto pre = Client().Options("/v1/runs", h);
        ASSERT_TRUE(pre);
        EXPECT_EQ(pre->status, c.allowed ? 204 : 403);
        EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), c.allowed ? c.origin : "");
        if (c.allowed) {
            EXPECT_NE(pre->get_header_value("Access-Control-Allow-Methods").find("POST"), std::string::npos);
            EXPECT_NE(pre->get_header_value("Access-Control-Allow-Headers").find("Content-Type"), std::string::npos);
            EXPECT_NE(pre->get_header_value("Access-Control-Allow-Headers").find("Authorization"), std::string::npos);
        }
        EXPECT_FALSE(pre->has_header("Access-Control-Allow-Credentials"));
        auto top = Client().Get("/v1/boards/total_damage/top?n=3", {{"Origin", c.origin}});
        ASSERT_TRUE(top);
        EXPECT_EQ(top->status, 200);
        EXPECT_EQ(top->get_header_value("Access-Control-Allow-Origin"), c.allowed ? c.origin : "");
        EXPECT_EQ(top->get_header_value("Vary"), "Origin");
        // A refused submission's answer is readable by the listed page too.
        auto bad = Client().Post("/v1/runs", {{"Origin", c.origin}}, "{}", "application/json");
        ASSERT_TRUE(bad);
        EXPECT_EQ(bad->status, 401);
        EXPECT_EQ(bad->get_header_value("Access-Control-Allow-Origin"), c.allowed ? c.origin : "");
    }
    // No origin (the desktop game, a script on a machine): answered as before, with no cross-origin headers.
    auto plain = Client().Get("/v1/boards/total_damage/top?n=3");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->has_header("Access-Control-Allow-Origin"));
}

// A server started with no --allow-origin lets no page's script in.
TEST_F(Scores, NoPageMayCallTheServerUnlessItsOriginIsListed) {
    StartServer();
    auto pre = Client().Options("/v1/runs", {{"Origin", "http://127.0.0.1:8000"}, {"Access-Control-Request-Method", "POST"}});
    ASSERT_TRUE(pre);
    EXPECT_EQ(pre->status, 403);
    EXPECT_FALSE(pre->has_header("Access-Control-Allow-Origin"));
}

TEST_F(Scores, ASessionFromARicherProfileOrOtherContentIsRefused) {
    StartServer();
    // A fresh player whose session starts with gold and a weapon never bought.
    Answer rich = Submit("rich", Journal("rich", "profile 2\nstore armBuy1 i:1\nstore text_gold i:99999\n", KillEvents()));
    EXPECT_EQ(rich.status, 422) << rich.body;
    EXPECT_NE(rich.body["reason"].get<std::string>().find("does not start from the profile"), std::string::npos) << rich.body;
    Answer other = Post(json{{"board", "total_damage"}, {"name", "Old"}, {"score", 26},
                             {"replay", Journal("old", "profile 0\n", KillEvents(), "00000000deadbeef")}}
                            .dump(),
                        Secret("old"));
    EXPECT_EQ(other.status, 422) << other.body;
    EXPECT_EQ(other.body["reason"].get<std::string>().rfind("content of another version", 0), 0u) << other.body;
    EXPECT_EQ(BoardScore("rich"), -1);
    EXPECT_EQ(BoardScore("old"), -1);
}

TEST_F(Scores, AChainOfSessionsIsAcceptedInOrderAndRefusedOutOfOrder) {
    StartServer();
    SessionVerdict v1, v2;
    const std::string s1 = Journal("cal", "profile 0\n", KillEvents());
    v1 = VerifySession(s1, ContentDir());
    const std::string s2 = Journal("cal", v1.endProfile, KillEvents());
    v2 = VerifySession(s2, ContentDir());
    const std::string s3 = Journal("cal", v2.endProfile, KillEvents());
    ASSERT_NE(v1.endProfile, v2.endProfile);  // each session earned gold

    EXPECT_EQ(Submit("cal", s2).status, 422);  // its start is nobody's verified end yet
    EXPECT_EQ(Submit("cal", s1).status, 201);
    Answer early = Submit("cal", s3);
    EXPECT_EQ(early.status, 422) << early.body;
    EXPECT_NE(early.body["reason"].get<std::string>().find("last verified session"), std::string::npos);
    // A refusal of where it starts names the profile the chain has reached, so the client knows
    // which of its sessions goes first.
    EXPECT_EQ(early.body["chain"], true);
    EXPECT_EQ(early.body["verifiedProfile"], scores_wire::ProfileHash(v1.endProfile));
    // Refused sessions may come again: once the one before them is in, the chain is whole.
    EXPECT_EQ(Submit("cal", s2).status, 201);
    EXPECT_EQ(Submit("cal", s3).status, 201);
    EXPECT_EQ(Submit("cal", s1).status, 200);  // accepted once, and only once
    Redis r(RedisAddress());
    EXPECT_EQ(Chain("cal"), 3);
}

// The history the board's damage rests on: gold earned (two rewarded videos in the lobby, paid as
// the replay's stand-in ads decide), a weapon bought with it in the next session, and a run played
// with that weapon in the one after. The run's damage is the bought weapon's, and it counts only
// once the purchase before it is verified.
TEST_F(Scores, AChainThatEarnsThenBuysAWeaponThenPlaysWithItIsAcceptedInOrder) {
    StartServer();
    const std::string earnEvents =
        "frame 40 tap Btn_AdView\nframe 400 tap Btn_VideoClose\nframe 490 tap Btn_Close\n"
        "frame 520 tap Btn_AdView\nframe 880 tap Btn_VideoClose\nframe 970 tap Btn_Close\n";
    const std::string buyEvents =
        "frame 30 tap Btn_Armory\nframe 60 tap Btn_Next\nframe 80 tap Btn_Buy\nframe 90 tap Btn_BuyPopupBuy\nframe 120 tap Btn_Close\n";
    SessionVerdict earned, bought, played, firstWeapon;
    const std::string earn = Journal("dee", "profile 0\n", earnEvents, "", 1000);
    earned = VerifySession(earn, ContentDir());
    ASSERT_TRUE(earned.ok) << earned.reason;
    const std::string buy = Journal("dee", earned.endProfile, buyEvents, "", 150);
    bought = VerifySession(buy, ContentDir());
    ASSERT_TRUE(bought.ok) << bought.reason;
    const std::string play = Journal("dee", bought.endProfile, KillEvents());
    played = VerifySession(play, ContentDir());
    ASSERT_TRUE(played.ok) << played.reason;
    firstWeapon = VerifySession(Journal("dee", "profile 0\n", KillEvents()), ContentDir());
    // Two videos' gold: enough for the next weapon, which the middle session buys.
    EXPECT_NE(earned.endProfile.find("store text_gold i:1600\n"), std::string::npos) << earned.endProfile;
    EXPECT_NE(bought.endProfile.find("store text_gold i:100\n"), std::string::npos) << bought.endProfile;
    EXPECT_NE(bought.endProfile.find(" s:True\n"), std::string::npos) << bought.endProfile;
    // The same shots with the bought weapon do other damage than with the first one.
    EXPECT_GT(played.measure, 0);
    EXPECT_NE(played.measure, firstWeapon.measure);

    EXPECT_EQ(Submit("dee", play).status, 422);  // played with a weapon nobody verified a purchase of
    EXPECT_EQ(Submit("dee", earn).status, 201);
    EXPECT_EQ(Submit("dee", play).status, 422);  // the purchase is still missing
    EXPECT_EQ(Submit("dee", buy).status, 201);
    Answer ok = Submit("dee", play);
    ASSERT_EQ(ok.status, 201) << ok.body;
    EXPECT_EQ(ok.body["score"], played.measure);
    EXPECT_EQ(BoardScore("dee"), played.measure);
}

// A journal is bound to its player by its seed and its session: whatever a thief does with someone
// else's accepted journal, it is refused, nothing of the thief's reaches the board and the owner's
// row and session stay the owner's.
TEST_F(Scores, ACopiedJournalIsRefusedUnderAnotherKeyHoweverItIsDressedUp) {
    StartServer();
    const std::string session = FreshSession();
    const std::string original = Journal("ann", "profile 0\n", KillEvents(), "", 600, session);
    SessionVerdict v;
    ASSERT_EQ(Submit("ann", original, 0, &v).status, 201);
    ASSERT_GT(v.measure, 0);
    auto withSeed = [&](const std::string& journal, uint64_t seed) {
        return "seed " + std::to_string(seed) + journal.substr(journal.find('\n'));
    };
    auto withSession = [&](const std::string& journal, const std::string& fresh) {
        std::string out = journal;
        out.replace(out.find(session), session.size(), fresh);
        return out;
    };
    std::string commented = original;
    commented.insert(commented.find("frame 2 "), "# mine now\n");
    const std::string other = FreshSession();
    struct Case {
        const char* what;
        std::string journal;
        int status;
        const char* reason;
    };
    const Case cases[] = {
        {"as it is", original, 422, "seed is not this player's"},
        {"with a comment added", commented, 422, "seed is not this player's"},
        {"with a new session id", withSession(original, other), 422, "seed is not this player's"},
        {"re-seeded for the thief", withSeed(original, scores_wire::BoardSeed(Id("tom"), session)), 409, "this session is another player's"},
    };
    Redis r(RedisAddress());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string body = json{{"board", "total_damage"}, {"name", "Tom"}, {"score", v.measure}, {"replay", c.journal}}.dump();
        Answer a = Post(body, Secret("tom"));
        EXPECT_EQ(a.status, c.status) << a.body;
        EXPECT_EQ(a.body.value("reason", a.body.value("error", "")), c.reason) << a.body;
        // Nothing of the thief's is kept; the owner keeps the row, the rank and the session.
        EXPECT_EQ(BoardScore("tom"), -1);
        EXPECT_EQ(r.Command({"EXISTS", Key("player:", "tom"), Key("accepted:", "tom")}).integer, 0);
        EXPECT_EQ(r.Command({"EXISTS", BoardKey("total_damage", "run:" + RunId(c.journal))}).integer, c.journal == original ? 1 : 0);
        EXPECT_EQ(r.Command({"GET", BoardKey("total_damage", "session:" + session)}).str, Id("ann"));
        EXPECT_EQ(BoardScore("ann"), v.measure);
        EXPECT_EQ(json::parse(Client().Get("/v1/boards/total_damage/players/" + Id("ann"))->body)["rank"], 1);
    }
    // Re-seeded with a session of the thief's own, it is another game: it counts only for what it
    // scores when played, which is not the original's claim.
    const std::string reseeded = withSeed(withSession(original, other), scores_wire::BoardSeed(Id("tom"), other));
    const SessionVerdict played = VerifySession(reseeded, ContentDir());
    Answer a = Post(json{{"board", "total_damage"}, {"name", "Tom"}, {"score", v.measure}, {"replay", reseeded}}.dump(), Secret("tom"));
    if (played.measure != v.measure) {
        EXPECT_EQ(a.status, 422) << a.body;
        EXPECT_EQ(BoardScore("tom"), -1);
    } else {
        EXPECT_EQ(a.status, 201) << a.body;  // the same damage again, in a game of the thief's own
    }
    EXPECT_EQ(json::parse(Client().Get("/v1/boards/total_damage/players/" + Id("ann"))->body)["rank"], 1);
    EXPECT_EQ(Chain("ann"), 1);
}

// A key proves its player: no key, a malformed one, or a body naming another player than the key's
// is refused before anything is kept, and junk under someone's id costs that player nothing.
TEST_F(Scores, JunkWithAWrongKeyIsRefusedAndTheOwnersNextSubmissionGoesThroughAtOnce) {
    StartServer({"--rate-player", "2"});
    const std::string junk = json{{"board", "total_damage"}, {"player", Id("ann")}, {"name", "Ann"}, {"score", 999999},
                                  {"replay", Journal("ann", "profile 0\n", OneShotEvents())}}
                                 .dump();
    struct Case {
        std::string key;
        int status;
    };
    for (const Case& c : {Case{"", 401}, Case{"short", 401}, Case{std::string(64, 'G'), 401}, Case{Secret("ann").substr(0, 63), 401},
                          Case{Secret("tom"), 403}}) {
        SCOPED_TRACE(c.key);
        httplib::Headers h;
        if (!c.key.empty()) h.emplace("Authorization", "Bearer " + c.key);
        for (int i = 0; i < 15; ++i) EXPECT_EQ(Client().Post("/v1/runs", h, junk, "application/json")->status, c.status);
    }
    EXPECT_EQ(Client().Post("/v1/runs", {{"Authorization", "Basic " + Secret("ann")}}, junk, "application/json")->status, 401);
    Redis r(RedisAddress());
    EXPECT_TRUE(r.Command({"KEYS", "hf:{*"}).elements.empty());
    EXPECT_TRUE(r.Command({"KEYS", "hf:rate:{p:" + Id("ann") + "}*"}).elements.empty());
    Answer owner = Submit("ann", Journal("ann", "profile 0\n", OneShotEvents()));
    EXPECT_EQ(owner.status, 201) << owner.body;
}

// A longer cut of the session verified last must start with the lines of the cut verified: a fork
// with the same session and start but other events is refused for good and moves nothing.
TEST_F(Scores, AForkPosingAsALongerCutIsRefusedAndTheTrueLongerCutIsAccepted) {
    StartServer();
    const std::string session = FreshSession();
    SessionVerdict cut;
    ASSERT_EQ(Submit("ann", Journal("ann", "profile 0\n", KillEvents(), "", 300, session), 0, &cut).status, 201);
    Redis r(RedisAddress());
    const std::string profile = r.Command({"HGET", Key("player:", "ann"), "profile"}).str;
    EXPECT_EQ(profile, cut.endProfile);
    Answer fork = Submit("ann", Journal("ann", "profile 0\n", OneShotEvents(), "", 600, session));
    EXPECT_EQ(fork.status, 422) << fork.body;
    EXPECT_EQ(fork.body["reason"].get<std::string>().rfind("not a longer cut", 0), 0u) << fork.body;
    EXPECT_FALSE(fork.body.contains("chain"));
    EXPECT_EQ(r.Command({"HGET", Key("player:", "ann"), "profile"}).str, profile);
    EXPECT_EQ(Chain("ann"), 1);
    SessionVerdict longer;
    Answer ok = Submit("ann", Journal("ann", "profile 0\n", LongEvents(), "", 600, session), 0, &longer);
    EXPECT_EQ(ok.status, 201) << ok.body;
    EXPECT_EQ(r.Command({"HGET", Key("player:", "ann"), "profile"}).str, longer.endProfile);
    EXPECT_EQ(Chain("ann"), 2);
}

// Of equal scores the one verified first ranks first, whatever the players' ids.
TEST_F(Scores, EqualScoresRankByTheTimeTheyWereFirstVerified) {
    StartServer();
    // Two players whose ids sort the other way round from the order they score in.
    std::string first = "a", second = "b";
    while (Id(first) > Id(second)) second += "b";
    // The damage of a shot depends on the session's seed: sessions are drawn until one scores `measure`.
    auto scoring = [&](const std::string& who, const std::string& profile, int64_t measure) {
        for (int i = 0; i < 40; ++i) {
            std::string j = Journal(who, profile, OneShotEvents());
            if (VerifySession(j, ContentDir()).measure == measure) return j;
        }
        return std::string();
    };
    SessionVerdict v1;
    ASSERT_EQ(Submit(second, Journal(second, "profile 0\n", OneShotEvents()), 0, &v1).status, 201);
    ASSERT_GT(v1.measure, 0);
    const std::string same = scoring(first, "profile 0\n", v1.measure);
    ASSERT_FALSE(same.empty());
    ASSERT_EQ(Submit(first, same).status, 201);
    // The same score again later keeps the time of the first.
    const std::string again = scoring(second, v1.endProfile, v1.measure);
    ASSERT_FALSE(again.empty());
    ASSERT_EQ(Submit(second, again).status, 201);
    json top = json::parse(Client().Get("/v1/boards/total_damage/top?n=5")->body);
    ASSERT_EQ(top["scores"].size(), 2u);
    EXPECT_EQ(top["scores"][0]["player"], Id(second));
    EXPECT_EQ(top["scores"][1]["player"], Id(first));
    EXPECT_EQ(json::parse(Client().Get("/v1/boards/total_damage/players/" + Id(first))->body)["rank"], 2);
}

// A run refused for where it starts stays its player's: the same journal under another player is not
// taken over (it was reset and re-owned once), and a session accepted for one player is not another's.
TEST_F(Scores, ARefusedRunIsNotTakenOverByAnotherPlayer) {
    Redis r(RedisAddress());
    std::string error;
    ASSERT_TRUE(EnsureGroup(r, kStream, error)) << error;
    const std::string journal = Journal("ann", "profile 2\nstore text_gold i:5\nstore armBuy1 s:True\n", OneShotEvents());
    const std::string id = RunId(journal), session = journal.substr(journal.find("session ") + 8, 32);
    ASSERT_EQ(Enqueue(r, "b", id, Id("ann"), "Ann", 0, session, journal, error), EnqueueResult::Queued) << error;
    Verdict chain;
    chain.ok = true;
    chain.startProfile = "profile 2\n";
    chain.session = session;
    chain.frames = 600;
    ASSERT_EQ(Commit(r, "b", id, chain, journal, "w"), "refused");
    EXPECT_EQ(r.Command({"HGET", BoardKey("b", "run:" + id), "chain"}).str, "1");
    EXPECT_EQ(Enqueue(r, "b", id, Id("tom"), "Tom", 0, session, journal, error), EnqueueResult::OtherPlayer);
    EXPECT_EQ(r.Command({"HGET", BoardKey("b", "run:" + id), "player"}).str, Id("ann"));
    EXPECT_EQ(r.Command({"HGET", BoardKey("b", "run:" + id), "status"}).str, "refused");
    // Its own player may send it again; a session accepted for ann is refused to anyone else.
    EXPECT_EQ(Enqueue(r, "b", id, Id("ann"), "Ann", 0, session, journal, error), EnqueueResult::Queued);
    r.Command({"SET", BoardKey("b", "session:" + session), Id("ann")});
    EXPECT_EQ(Enqueue(r, "b", RunId(journal + "#"), Id("tom"), "Tom", 0, session, journal + "#", error), EnqueueResult::OtherSession);
}

TEST_F(Scores, TheSameRunTwiceCountsOnceAndABetterScoreReplacesAWorseOne) {
    StartServer();
    const std::string low = Journal("dee", "profile 0\n", OneShotEvents());
    SessionVerdict vLow;
    Answer first = Submit("dee", low, 0, &vLow);
    ASSERT_EQ(first.status, 201) << first.body;
    Answer twice = Submit("dee", low);
    EXPECT_EQ(twice.status, 200) << twice.body;
    EXPECT_EQ(twice.body["id"], first.body["id"]);
    Redis r(RedisAddress());
    EXPECT_EQ(Chain("dee"), 1);
    EXPECT_EQ(BoardScore("dee"), vLow.measure);

    SessionVerdict vHigh;
    ASSERT_EQ(Submit("dee", Journal("dee", vLow.endProfile, LongEvents()), 0, &vHigh).status, 201);
    ASSERT_GT(vHigh.measure, vLow.measure);
    EXPECT_EQ(BoardScore("dee"), vHigh.measure);
    // And not the reverse: a worse session later leaves the best.
    SessionVerdict vAfter;
    ASSERT_EQ(Submit("dee", Journal("dee", vHigh.endProfile, OneShotEvents()), 0, &vAfter).status, 201);
    EXPECT_LT(vAfter.measure, vHigh.measure);
    EXPECT_EQ(BoardScore("dee"), vHigh.measure);
}

TEST_F(Scores, BadRequestsGetAClearFourHundredAndNothingReachesRedis) {
    StartServer({"--rate-player", "2"});
    const std::string replay = Journal("eve", "profile 0\n", OneShotEvents());
    auto body = [&](json patch) {
        json j = {{"board", "total_damage"}, {"player", Id("eve")}, {"name", "Eve"}, {"score", 1}, {"replay", replay}};
        for (auto& [k, v] : patch.items()) {
            if (v.is_null()) j.erase(k);
            else j[k] = v;
        }
        return j.dump();
    };
    struct Case {
        std::string body;
        const char* reason;
    };
    const Case cases[] = {
        {"not json", "body is not JSON"},
        {"[1,2]", "body is not a JSON object"},
        {body({{"board", nullptr}}), "\"board\" must be a string"},
        {body({{"board", "a b"}}), "\"board\" must be 1 to 64"},
        {body({{"board", std::string(65, 'b')}}), "\"board\" must be 1 to 64"},
        {body({{"player", "../x"}}), "\"player\" must be 1 to 64"},
        {body({{"player", 7}}), "\"player\" must be a string"},
        {body({{"name", "\x01\x02\x1b"}}), "\"name\" must be UTF-8"},
        {body({{"name", "   "}}), "\"name\" must be UTF-8"},
        {body({{"name", "\u200b\u2060\ufeff\u00ad"}}), "\"name\" must be UTF-8"},
        {body({{"name", "\U000E0041\U000E0042\U000E007F"}}), "\"name\" must be UTF-8"},
        {body({{"name", "\u0301\u0308 \u20dd"}}), "\"name\" must be UTF-8"},
        {body({{"name", "\u3164\u00a0\u2003\ufe0f"}}), "\"name\" must be UTF-8"},
        {body({{"player", Id("tom")}}), "\"player\" is not the player of this key"},
        {std::string(R"({"board":"b","player":"p","score":1,"replay":"x","name":")") + "\xff\xfe" + "\"}", "body is not JSON"},
        {body({{"score", -1}}), "\"score\" must be a whole number"},
        {body({{"score", 2.5}}), "\"score\" must be a whole number"},
        {body({{"score", "26"}}), "\"score\" must be a whole number"},
        {body({{"replay", ""}}), "\"replay\" must be 1 to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 80));
        Answer a = Post(c.body, Secret("eve"));
        EXPECT_EQ(a.status, std::string(c.reason).find("is not the player") != std::string::npos ? 403 : 400);
        EXPECT_EQ(a.body["error"].get<std::string>().rfind(c.reason, 0), 0u) << a.body;
    }
    Redis r(RedisAddress());
    Reply keys = r.Command({"KEYS", "hf:{*"});
    EXPECT_TRUE(keys.elements.empty()) << keys.elements.size();

    EXPECT_EQ(Client().Get("/v1/boards/a%20b/top")->status, 400);
    EXPECT_EQ(Client().Get("/v1/boards/b/top?n=0")->status, 400);
    EXPECT_EQ(Client().Get("/v1/boards/b/top?n=1e3")->status, 400);
    EXPECT_EQ(Client().Get("/v1/nothing")->status, 404);

    // Names are cleaned and capped; ids are kept as given.
    RunRequest run;
    std::string reason;
    ASSERT_TRUE(ParseRunRequest(body({{"name", "  Zo\u00eb\x07 the \u202eGreat and Terrible of Holdfire  "}}), run, reason)) << reason;
    EXPECT_EQ(run.name, "Zo\u00eb the Great and Terrib");  // 24 characters
    // Format characters go, and marks with nothing to sit on; a mark on a letter stays.
    ASSERT_TRUE(ParseRunRequest(body({{"name", "\u0301 \u0308Zo\u200b\u00ade\u0301\U000E0041 \u2060"}}), run, reason)) << reason;
    EXPECT_EQ(run.name, "Zoe\u0301");

    // The counter at its edge: the limit's own count passes, the one after it does not, and the next
    // minute counts afresh.
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(UnderRate(r, "hf:rate:p:edge", 2, 7), n <= 2) << "submission " << n << " of minute 7";
    EXPECT_TRUE(UnderRate(r, "hf:rate:p:edge", 2, 8));

    // Two submissions a minute for one player: of five quick ones the first two are taken and three
    // wait (five that straddle the start of a minute are tried again as another player).
    auto minute = [] { return std::chrono::duration_cast<std::chrono::minutes>(std::chrono::system_clock::now().time_since_epoch()).count(); };
    std::vector<bool> waits;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int64_t started = minute();
        waits.clear();
        const std::string who = "eve" + std::to_string(attempt);
        const std::string own = body({{"player", Id(who)}, {"replay", Journal(who, "profile 0\n", OneShotEvents())}});
        for (int i = 0; i < 5; ++i) waits.push_back(Post(own, Secret(who)).status == 429);
        if (minute() == started) break;
    }
    EXPECT_EQ(waits, (std::vector<bool>{false, false, true, true, true}));
}

TEST_F(Scores, TwoVerifiersShareTheStreamAndEachRunIsVerifiedOnce) {
    StartServer({"--workers", "2"});
    const int kRuns = 8;
    std::vector<std::string> bodies;
    for (int i = 0; i < kRuns; ++i) bodies.push_back(Body("p" + std::to_string(i), Journal("p" + std::to_string(i), "profile 0\n", i % 2 ? KillEvents() : OneShotEvents())));
    std::vector<std::thread> clients;
    std::atomic<int> created{0};
    for (int i = 0; i < kRuns; ++i)
        clients.emplace_back([&, i] {
            if (Post(bodies[static_cast<size_t>(i)], Secret("p" + std::to_string(i))).status == 201) ++created;
        });
    for (std::thread& t : clients) t.join();
    EXPECT_EQ(created, kRuns);
    Redis r(RedisAddress());
    for (int i = 0; i < kRuns; ++i)
        EXPECT_EQ(Chain("p" + std::to_string(i)), 1) << i;
    Reply consumers = r.Command({"XINFO", "CONSUMERS", kStream, kGroup});
    EXPECT_EQ(consumers.elements.size(), 2u);
    Reply pending = r.Command({"XPENDING", kStream, kGroup});
    ASSERT_FALSE(pending.elements.empty());
    EXPECT_EQ(pending.elements[0].integer, 0);
}

TEST_F(Scores, ARunIsLostNeitherByASlowVerdictNorBySigkillOfTheServer) {
    // No verifier at first: the answer is 202 with the run's id to poll.
    StartServer({"--workers", "0", "--wait-ms", "50"});
    poll_ = false;
    const int kRuns = 10;
    std::vector<std::string> journals;
    for (int i = 0; i < kRuns; ++i) journals.push_back(Journal("k" + std::to_string(i), "profile 0\n", OneShotEvents()));
    Answer waiting = Submit("k0", journals[0]);
    ASSERT_EQ(waiting.status, 202) << waiting.body;
    const std::string poll = waiting.body["poll"];
    EXPECT_EQ(Client().Get(poll)->status, 202);
    server_.Stop(SIGKILL);

    // Submissions while the server is killed under them, then started again with verifiers.
    StartServer({"--workers", "2"});
    poll_ = true;
    std::vector<int> status(kRuns, 0);
    std::vector<std::string> bodies;
    for (int i = 0; i < kRuns; ++i) bodies.push_back(Body("k" + std::to_string(i), journals[static_cast<size_t>(i)]));
    std::vector<std::thread> clients;
    for (int i = 1; i < kRuns; ++i)
        clients.emplace_back([&, i] { status[static_cast<size_t>(i)] = Post(bodies[static_cast<size_t>(i)], Secret("k" + std::to_string(i))).status; });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    server_.Stop(SIGKILL);
    for (std::thread& t : clients) t.join();
    StartServer({"--workers", "2"});
    // Every run accepted before the kill is still there; the others are sent again and go through.
    for (int i = 0; i < kRuns; ++i) {
        SCOPED_TRACE(i);
        if (status[static_cast<size_t>(i)] == 201) {
            EXPECT_GT(BoardScore("k" + std::to_string(i)), 0);
        }
        Answer again = Post(bodies[static_cast<size_t>(i)], Secret("k" + std::to_string(i)));
        EXPECT_TRUE(again.status == 200 || again.status == 201) << again.status << " " << again.body;
        EXPECT_GT(BoardScore("k" + std::to_string(i)), 0);
    }
    Redis r(RedisAddress());
    for (int i = 0; i < kRuns; ++i)
        EXPECT_EQ(Chain("k" + std::to_string(i)), 1) << i;
}

// The game's side: the real program plays a replayed session with a server set. With the server
// down, the session waits in the data folder; at the next start it goes first, and the next session
// (which starts where the first one ended) after it: both verified, in order.
TEST_F(Scores, TheGameQueuesASessionWhileTheServerIsDownAndSendsItInOrderLater) {
    const fs::path data = dir_ / "player";
    auto play = [&](const std::string& replay, int port) {
        Child game;
        EXPECT_TRUE(game.Start({HF_APP_BINARY, "--headless", "--replay", replay, "--data-dir", data.string(), "--content", ContentDir(),
                                "--set", "leaderboardServer=http://127.0.0.1:" + std::to_string(port), "leaderboardName=Queue Tester"}));
        int status = 0;
        waitpid(game.pid, &status, 0);
        game.pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    auto queued = [&] {
        std::error_code ec;
        size_t n = 0;
        for (fs::directory_iterator it(data / "scores-queue", ec), end; !ec && it != end; it.increment(ec)) n += it->path().extension() == ".json";
        return n;
    };
    ASSERT_EQ(play(std::string(HF_SOURCE_DIR) + "/tests/replays/first_kill.txt", FreeLoopbackPort()), 0);
    EXPECT_EQ(queued(), 1u);  // the server was not there

    StartServer();
    const fs::path second = dir_ / "second.txt";
    std::ofstream(second) << "seed 7\nframe 0 resize 1920 1080 160\n" << KillEvents() << "end 600\n";
    ASSERT_EQ(play(second.string(), port_), 0);
    // The game waits a few seconds for the queue at its end; on a busy machine the rest goes at the
    // next start, which a short session gives.
    const fs::path brief = dir_ / "brief.txt";
    std::ofstream(brief) << "seed 9\nframe 0 resize 1920 1080 160\nend 1\n";
    for (int i = 0; i < 10 && queued() > 0; ++i) ASSERT_EQ(play(brief.string(), port_), 0);
    EXPECT_EQ(queued(), 0u);
    std::istringstream ids(ReadFile((data / "scores-player.txt").string()));
    std::string player, name;
    std::getline(ids, player);
    std::getline(ids, name);
    EXPECT_EQ(name, "Queue Tester");
    Redis r(RedisAddress());
    // Both sessions, in order (and the short ones after them, each following the one before).
    Reply chain = r.Command({"LRANGE", BoardKey("HF_LB_TOTAL_DAMAGE", "accepted:" + player), "0", "-1"});
    EXPECT_GE(chain.elements.size(), 2u);
    Reply entry = r.Command({"HGET", BoardKey("HF_LB_TOTAL_DAMAGE", "player:" + player), "entry"});
    Reply best = r.Command({"ZSCORE", BoardKey("HF_LB_TOTAL_DAMAGE", "board"), entry.str});
    EXPECT_FALSE(best.IsNil());
}

// A session killed before its end (a crash, the phone's system ending the game): the journal as it
// stood at the store's last save goes at the next start, ending where the run was, and the next
// session, which starts from what the store held, follows it on the server.
TEST_F(Scores, ASessionKilledBeforeItsEndIsSentAsItStoodAtItsLastSaveAndTheChainGoesOn) {
    StartServer();
    const fs::path data = dir_ / "player";
    const std::string server = "leaderboardServer=http://127.0.0.1:" + std::to_string(port_);
    // A first kill, then a session far longer than the test waits for: it is killed mid-run.
    const fs::path longer = dir_ / "long.txt";
    std::ofstream(longer) << "seed 42\nframe 0 resize 1920 1080 160\n" << KillEvents() << "end 2000000\n";
    {
        Child game;
        ASSERT_TRUE(game.Start({HF_APP_BINARY, "--headless", "--replay", longer.string(), "--data-dir", data.string(), "--content",
                                ContentDir(), "--set", server}));
        // Killed once a save after the first kill has kept the journal (with the store, in its file).
        auto damage = [&] {
            json j = json::parse(Kept(data), nullptr, false);
            return j.is_object() && j["score"].is_number_integer() ? j["score"].get<int64_t>() : 0;
        };
        for (int i = 0; i < 6000 && damage() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        game.Stop(SIGKILL);
    }
    ASSERT_FALSE(Kept(data).empty()) << "no save after the first kill kept the journal";
    json kept = json::parse(Kept(data));
    const std::string journal = kept["replay"];
    EXPECT_EQ(journal.find("end 2000000"), std::string::npos);  // it ends where the store was saved
    EXPECT_GT(kept["score"].get<int64_t>(), 0);                 // in the middle of the run, after the kill

    // The next start: the kept journal goes first, then this session (which starts where it ended).
    // The game waits a few seconds for the queue at its end; on a busy machine the rest goes at the
    // next start, which another short session gives.
    const fs::path brief = dir_ / "brief.txt";
    std::ofstream(brief) << "seed 9\nframe 0 resize 1920 1080 160\nend 1\n";
    auto queued = [&] {
        std::error_code ec;
        size_t n = 0;
        for (fs::directory_iterator it(data / "scores-queue", ec), end; !ec && it != end; it.increment(ec)) n += it->path().extension() == ".json";
        return n;
    };
    for (int i = 0; i < 10 && (i == 0 || queued() > 0); ++i) {
        Child next;
        ASSERT_TRUE(next.Start({HF_APP_BINARY, "--headless", "--replay", brief.string(), "--data-dir", data.string(), "--content",
                                ContentDir(), "--set", server}));
        int status = 0;
        waitpid(next.pid, &status, 0);
        next.pid = -1;
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(queued(), 0u);
    EXPECT_TRUE(Kept(data).empty());
    std::istringstream ids(ReadFile((data / "scores-player.txt").string()));
    std::string player;
    std::getline(ids, player);
    Redis r(RedisAddress());
    // The killed session first, then the next one, which starts from the end the server verified
    // for the killed one: the chain is whole. The board has the killed session's damage.
    const std::string accepted = BoardKey("HF_LB_TOTAL_DAMAGE", "accepted:" + player);
    ASSERT_GE(r.Command({"LLEN", accepted}).integer, 2);
    // The board's entry is the killed session's, so its journal is the one kept; the one after it
    // was accepted, which the chain allows only from the end verified for the killed one.
    EXPECT_EQ(KeptJournal(r, "HF_LB_TOTAL_DAMAGE", player), journal);
    const std::string second = r.Command({"LINDEX", accepted, "1"}).str;
    EXPECT_EQ(r.Command({"HGET", BoardKey("HF_LB_TOTAL_DAMAGE", "run:" + second), "status"}).str, "accepted");
    SessionVerdict killed = VerifySession(journal, ContentDir());
    ASSERT_TRUE(killed.ok) << killed.reason;
    EXPECT_NE(killed.endProfile, "profile 0\n");
    const std::string entry = r.Command({"HGET", BoardKey("HF_LB_TOTAL_DAMAGE", "player:" + player), "entry"}).str;
    EXPECT_EQ(r.Command({"ZSCORE", BoardKey("HF_LB_TOTAL_DAMAGE", "board"), entry}).str, std::to_string(kept["score"].get<int64_t>()));
}

// The kill race: a session with purchases (gold from two rewarded videos, a weapon bought with it)
// stopped at 100 random instants across its saves, its data folder copied as it stands each time,
// which is exactly what a kill at that instant leaves on disk (SQLite finishes or forgets a commit
// at the next open). Every copy's kept journal, replayed as the server replays it, ends with the
// profile its store holds, so the session after it (which starts from that store) is accepted.
TEST_F(Scores, AGameKilledAtAnyInstantLeavesAKeptJournalThatEndsWhereItsStoreEnds) {
    const fs::path data = dir_ / "player";
    const fs::path session = dir_ / "purchases.txt";
    std::ofstream(session) << "seed 5\nframe 0 resize 1920 1080 160\n"
                           << "frame 40 tap Btn_AdView\nframe 400 tap Btn_VideoClose\nframe 490 tap Btn_Close\n"
                           << "frame 520 tap Btn_AdView\nframe 880 tap Btn_VideoClose\nframe 970 tap Btn_Close\n"
                           << "frame 1030 tap Btn_Armory\nframe 1060 tap Btn_Next\nframe 1080 tap Btn_Buy\nframe 1090 tap Btn_BuyPopupBuy\n"
                           << "frame 1120 tap Btn_Close\nend 1200\n";
    // No server answers (the port is free): the session only keeps its journal.
    const std::vector<std::string> args = {HF_APP_BINARY, "--headless", "--replay", session.string(), "--data-dir", data.string(), "--content",
                                           ContentDir(), "--set", "leaderboardServer=http://127.0.0.1:" + std::to_string(FreeLoopbackPort())};
    auto play = [&](const std::vector<double>& stops, std::vector<fs::path>* copies) {
        fs::remove_all(data);
        Child game;
        EXPECT_TRUE(game.Start(args));
        const auto start = std::chrono::steady_clock::now();
        for (double at : stops) {
            std::this_thread::sleep_until(start + std::chrono::duration<double>(at));
            if (kill(game.pid, SIGSTOP) != 0) break;
            const fs::path copy = dir_ / ("kill-" + std::to_string(copies->size()));
            fs::create_directories(copy);
            std::error_code ec;
            for (const char* name : {"prefs.db", "prefs.db-wal"}) fs::copy_file(data / name, copy / name, ec);
            fs::copy(data / "scores-queue", copy / "scores-queue", ec);
            copies->push_back(copy);
            kill(game.pid, SIGCONT);
        }
        int status = 0;
        waitpid(game.pid, &status, 0);
        game.pid = -1;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<fs::path> none;
    const double length = play({}, &none);
    // The store as the whole session leaves it: the gold was earned and spent on the weapon.
    std::map<std::string, BufferedPreferences::Stored> last;
    Kept(data, &last);
    ASSERT_TRUE(last.count("armBuy1")) << FormatProfile(last);
    std::mt19937 random(20270105);
    std::uniform_real_distribution<double> instant(0.0, length);
    std::vector<double> stops;
    for (int i = 0; i < 100; ++i) stops.push_back(instant(random));
    std::sort(stops.begin(), stops.end());
    std::vector<fs::path> copies;
    play(stops, &copies);
    ASSERT_EQ(copies.size(), 100u);
    std::map<std::string, std::string> ends;  // journal -> the profile its replay ends with
    std::set<std::string> stores;
    for (const fs::path& copy : copies) {
        SCOPED_TRACE(copy.filename().string());
        std::map<std::string, BufferedPreferences::Stored> store;
        std::string kept = Kept(copy, &store);
        const std::string profile = FormatProfile(store);
        stores.insert(profile);
        // Once the session's whole journal is queued, the kept one is done with: the queue says it.
        std::vector<fs::path> queued;
        std::error_code ec;
        for (fs::directory_iterator it(copy / "scores-queue", ec), end; !ec && it != end; it.increment(ec)) queued.push_back(it->path());
        std::sort(queued.begin(), queued.end());
        if (kept.empty() && !queued.empty()) kept = ReadFile(queued.back().string());
        if (kept.empty()) {
            EXPECT_EQ(profile, kFreshProfile);  // stopped before the first save: nothing to chain from yet
            continue;
        }
        const std::string journal = json::parse(kept)["replay"];
        auto end = ends.find(journal);
        if (end == ends.end()) {
            const SessionVerdict v = VerifySession(journal, ContentDir());
            ASSERT_TRUE(v.ok) << v.reason;
            end = ends.emplace(journal, v.endProfile).first;
        }
        EXPECT_EQ(end->second, profile);
    }
    // The instants fell across the session's saves: stores before the first purchase and after it.
    EXPECT_GE(stores.size(), 3u);
    std::cout << "[ kill race ] " << copies.size() << " kills, " << stores.size() << " stores, " << ends.size() << " kept journals replayed\n";
}

// Only a game whose store saves has sessions: a replay that carries its profile plays it in memory,
// and a second game on the folder of one that plays (the profile read-only) journals nothing, sends
// nothing and touches no file of the scores; the owner's chain goes on whole.
TEST_F(Scores, AGameWhoseStoreIsNotSavedNeitherJournalsNorSubmits) {
    StartServer();
    const fs::path data = dir_ / "player";
    const std::string server = "leaderboardServer=http://127.0.0.1:" + std::to_string(port_);
    auto run = [&](const std::vector<std::string>& args) {
        Child game;
        std::vector<std::string> all = {HF_APP_BINARY, "--data-dir", data.string(), "--content", ContentDir(), "--set", server};
        all.insert(all.begin() + 1, args.begin(), args.end());
        EXPECT_TRUE(game.Start(all));
        int status = 0;
        waitpid(game.pid, &status, 0);
        game.pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    Redis r(RedisAddress());
    const fs::path withProfile = dir_ / "with-profile.txt";
    std::ofstream(withProfile) << Journal("ann", "profile 0\n", OneShotEvents());
    ASSERT_EQ(run({"--headless", "--replay", withProfile.string()}), 0);
    EXPECT_FALSE(fs::exists(data / "journal.txt"));
    EXPECT_FALSE(fs::exists(data / "scores-player.txt"));
    EXPECT_FALSE(fs::exists(data / "scores-queue"));
    EXPECT_TRUE(r.Command({"KEYS", "hf:{*"}).elements.empty());

    std::string xvfb = hf::test::FindXvfb();
    if (xvfb.empty()) GTEST_SKIP() << "no X server for the second game's window";
    hf::test::XServer x;
    std::string why;
    if (!x.Start(xvfb, 640, 360, why)) GTEST_SKIP() << "no X server can be started (" << why << ")";
    // The owner plays on (in the lobby) and keeps its journal with its store.
    const fs::path idle = dir_ / "idle.txt";
    std::ofstream(idle) << "seed 3\nframe 0 resize 1920 1080 160\nend 2000000\n";
    Child owner;
    ASSERT_TRUE(owner.Start({HF_APP_BINARY, "--headless", "--replay", idle.string(), "--data-dir", data.string(), "--content", ContentDir(),
                             "--set", server}));
    for (int i = 0; i < 3000 && Kept(data).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::string kept = Kept(data);
    ASSERT_FALSE(kept.empty());
    const std::string player = ReadFile((data / "scores-player.txt").string()), journal = ReadFile((data / "journal.txt").string());
    // A second game in a window: it plays a run on the owner's profile, read-only.
    const fs::path second = dir_ / "second.txt";
    std::ofstream(second) << "seed 8\nframe 0 resize 640 360 160\n" << KillEvents() << "end 600\n";
    setenv("DISPLAY", x.display.c_str(), 1);
    const int status = run({"--replay", second.string()});  // 1: it says its store could not be saved
    EXPECT_TRUE(status == 0 || status == 1) << status;
    unsetenv("DISPLAY");
    EXPECT_EQ(ReadFile((data / "scores-player.txt").string()), player);
    EXPECT_EQ(ReadFile((data / "journal.txt").string()).substr(0, journal.size()), journal);  // the owner's, still growing
    EXPECT_TRUE(fs::is_empty(data / "scores-queue"));
    EXPECT_TRUE(r.Command({"KEYS", BoardKey("HF_LB_TOTAL_DAMAGE", "run:*")}).elements.empty());
    owner.Stop(SIGKILL);
    // The owner's next start: its kept journal, then the session after it, both accepted.
    const fs::path brief = dir_ / "brief.txt";
    std::ofstream(brief) << "seed 9\nframe 0 resize 1920 1080 160\nend 1\n";
    for (int i = 0; i < 10 && (i == 0 || !fs::is_empty(data / "scores-queue")); ++i) ASSERT_EQ(run({"--headless", "--replay", brief.string()}), 0);
    std::istringstream ids(player);
    std::string id;
    std::getline(ids, id);
    EXPECT_GE(r.Command({"LLEN", BoardKey("HF_LB_TOTAL_DAMAGE", "accepted:" + id)}).integer, 2);
}

// What one submission may cost, whatever it holds: a deep body stops its parse at once (the
// server's peak memory stays a small multiple of the body), a body that is not application/json
// is turned away before anything is counted or stored, and a replay over its CPU budget is refused.
TEST_F(Scores, NoSubmissionCostsMoreThanItsBoundsAndOnlyJsonIsTaken) {
    // The sanitizer keeps freed memory in quarantine; a small one keeps the figure the server's own.
    setenv("ASAN_OPTIONS", "quarantine_size_mb=8:detect_leaks=0", 1);
    StartServer({"--verify-cpu-ms", "1", "--verify-frame-us", "1"});
    unsetenv("ASAN_OPTIONS");
    const std::string body = Body("tim", Journal("tim", "profile 0\n", OneShotEvents()));
    struct Case {
        const char* type;
        int status;
    };
    for (const Case& c : {Case{"text/plain", 415}, Case{"application/x-www-form-urlencoded", 415}, Case{"multipart/form-data; boundary=x", 415},
                          Case{"application/jsonp", 415}, Case{"", 415}}) {
        SCOPED_TRACE(c.type);
        auto res = Client().Post("/v1/runs", body, c.type);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
    }
    Redis r(RedisAddress());
    // Not even a rate counter: only the stream made at the start and the verifier's heartbeat.
    for (const Reply& key : r.Command({"KEYS", "*"}).elements)
        EXPECT_TRUE(key.str == kStream || key.str.rfind("hf:verifier:", 0) == 0) << key.str;
    for (const char* type : {"application/json; charset=utf-8", "Application/JSON"}) {
        EXPECT_TRUE(IsJsonContentType(type)) << type;
    }

    const std::string deep(60u << 20, '[');
    auto nested = Client().Post("/v1/runs", {{"Authorization", "Bearer " + Secret("tim")}}, deep, "application/json");
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->status, 400);
    EXPECT_EQ(json::parse(nested->body)["error"], "body is not a JSON object");
    const std::string deepInside = R"({"board":"b","x":)" + std::string(1000, '[');
    Answer inside = Post(deepInside, Secret("tim"));
    EXPECT_EQ(inside.status, 400);
    EXPECT_EQ(inside.body["error"].get<std::string>().rfind("body nests deeper than", 0), 0u) << inside.body;
    auto peakKiB = [&] {
        std::istringstream status(ReadFile("/proc/" + std::to_string(server_.pid) + "/status"));
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
        return 0l;
    };
    EXPECT_LT(peakKiB(), 256l << 10);

    // A budget of 1 ms for the start: no replay fits, and the verdict says why.
    Answer slow = Post(body, Secret("tim"));
    EXPECT_EQ(slow.status, 422) << slow.body;
    EXPECT_EQ(slow.body["reason"].get<std::string>().rfind("over the CPU budget of a verification", 0), 0u) << slow.body;
}

// What the store keeps: the journal behind each board entry (compressed, on the player's shard),
// none of the others once their verdict is in; refused runs' records expire; verified entries leave
// the stream, and the stream is capped even when no verifier reads it.
TEST_F(Scores, TheStoreKeepsOnlyTheJournalsBehindBoardEntriesAndTheStreamStaysBounded) {
    StartServer();
    SessionVerdict v1, v2, v3;
    const std::string s1 = Journal("kim", "profile 0\n", KillEvents());
    v1 = VerifySession(s1, ContentDir());
    const std::string s2 = Journal("kim", v1.endProfile, OneShotEvents());
    v2 = VerifySession(s2, ContentDir());
    const std::string s3 = Journal("kim", v2.endProfile, LongEvents());
    v3 = VerifySession(s3, ContentDir());
    ASSERT_LT(v2.measure, v1.measure);
    ASSERT_GT(v3.measure, v1.measure);
    Redis r(RedisAddress());
    auto journals = [&] { return r.Command({"KEYS", BoardKey("total_damage", "journal:*")}).elements.size(); };
    Answer first = Submit("kim", s1);
    ASSERT_EQ(first.status, 201) << first.body;
    EXPECT_EQ(KeptJournal(r, "total_damage", Id("kim")), s1);
    ASSERT_EQ(Submit("kim", s2).status, 201);  // a worse session: the better one stays kept
    EXPECT_EQ(KeptJournal(r, "total_damage", Id("kim")), s1);
    ASSERT_EQ(Submit("kim", s3).status, 201);
    EXPECT_EQ(KeptJournal(r, "total_damage", Id("kim")), s3);
    EXPECT_LT(r.Command({"STRLEN", "hf:kept:{" + Id("kim") + "}:total_damage"}).integer, static_cast<long long>(s3.size()));
    Answer refused = Submit("kim", Journal("kim", "profile 0\n", OneShotEvents()), 1);
    ASSERT_EQ(refused.status, 422) << refused.body;
    const std::string refusedRun = BoardKey("total_damage", "run:" + refused.body["id"].get<std::string>());
    EXPECT_GT(r.Command({"TTL", refusedRun}).integer, 0);
    EXPECT_EQ(r.Command({"TTL", BoardKey("total_damage", "run:" + first.body["id"].get<std::string>())}).integer, -1);
    EXPECT_EQ(journals(), 0u);
    EXPECT_EQ(r.Command({"XLEN", kStream}).integer, 0);
    server_.Stop();

    // No verifier: the stream is trimmed to about its cap however many runs come.
    StartServer({"--workers", "0", "--wait-ms", "0", "--stream-max", "100", "--rate-address", "1000000", "--rate-player", "1000000"});
    const int kRuns = 1000;
    httplib::Client c = Client();
    std::string firstBody;
    const httplib::Headers firstKey = {{"Authorization", "Bearer " + Secret("q0")}};
    for (int i = 0; i < kRuns; ++i) {
        const std::string who = "q" + std::to_string(i % 50);
        const std::string b = json{{"board", "total_damage"}, {"name", "Q"}, {"score", 1},
                                   {"replay", Journal(who, "profile 0\n", OneShotEvents() + "# " + std::to_string(i) + "\n")}}
                                  .dump();
        if (i == 0) firstBody = b;
        auto res = c.Post("/v1/runs", {{"Authorization", "Bearer " + Secret(who)}}, b, "application/json");
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 202) << res->body;
    }
    const long long length = r.Command({"XLEN", kStream}).integer;
    EXPECT_GE(length, 100);
    EXPECT_LT(length, 300);
    // The first run's entry was trimmed before any verifier read it: sent again, it is queued again.
    auto again = c.Post("/v1/runs", firstKey, firstBody, "application/json");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 202);
    const std::string id = json::parse(again->body)["id"];
    const std::string entry = r.Command({"HGET", BoardKey("total_damage", "run:" + id), "queued"}).str;
    EXPECT_EQ(r.Command({"XRANGE", kStream, entry, entry}).elements.size(), 1u);
}

// The front end under siege: a thousand idle connections, two hundred sending a header byte a
// second and fifty whose bodies stop short hold no thread, so an honest client's requests are all
// answered meanwhile, and the deadlines close every hostile connection (the idle ones at the
// keep-alive deadline, the others at the whole request's, however steadily they trickle).
TEST_F(Scores, HostileConnectionsNeitherStopHonestAnswersNorStayOpen) {
    StartServer({"--idle-timeout-ms", "5000", "--request-timeout-ms", "5000", "--rate-address", "1000000"});
    // A run verified before the siege: sent again during it, it is answered by the front end and Redis.
    const std::string body = Body("hon", Journal("hon", "profile 0\n", OneShotEvents()));
    const httplib::Headers key = {{"Authorization", "Bearer " + Secret("hon")}};
    ASSERT_EQ(Post(body, Secret("hon")).status, 201);
    siege::Siege siege(port_, {1000, 200, 50});
    siege.Start();
    for (int i = 0; i < 500 && !siege.Ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(siege.Ready());
    EXPECT_EQ(siege.Opened(), 1250);
    // The honest client, over one kept-alive connection and over fresh ones.
    httplib::Client keep = Client();
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        httplib::Client fresh = Client();
        auto top = (i % 2 ? keep : fresh).Get("/v1/boards/total_damage/top?n=3");
        ASSERT_TRUE(top);
        ASSERT_EQ(top->status, 200);
        EXPECT_EQ(json::parse(top->body)["scores"][0]["player"], Id("hon"));
        auto again = (i % 2 ? fresh : keep).Post("/v1/runs", key, body, "application/json");
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, 200);
        auto bad = keep.Post("/v1/runs", key, "{}", "application/json");
        ASSERT_TRUE(bad);
        EXPECT_EQ(bad->status, 400);
    }
    EXPECT_LT(siege.ClosedByServer(), 1250);  // the siege was still on while those were answered
    for (int i = 0; i < 500 && siege.ClosedByServer() < siege.Opened(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(siege.ClosedByServer(), siege.Opened());
    siege.Stop();
    EXPECT_EQ(Client().Get("/v1/boards/total_damage/top?n=3")->status, 200);
}

// The caps on open connections: past its share an address's connection is closed at once, and past
// the total so is anyone's, while what is open goes on being served.
TEST_F(Scores, ConnectionsPastTheCapsAreClosedAtOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> flags;
        int idle, addresses, closed;
    };
    const Case cases[] = {
        {"per address", {"--max-per-address", "50"}, 200, 1, 150},
        {"in all", {"--max-connections", "120"}, 200, 20, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> flags = c.flags;
        flags.insert(flags.end(), {"--idle-timeout-ms", "60000"});
        StartServer(flags);
        siege::Siege siege(port_, {c.idle, 0, 0}, c.addresses);
        siege.Start();
        for (int i = 0; i < 500 && siege.ClosedByServer() < c.closed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(siege.Opened(), c.idle);
        EXPECT_EQ(siege.ClosedByServer(), c.closed);  // the ones within the caps stay open
        if (std::string(c.name) == "per address") {
            auto top = Client().Get("/v1/boards/total_damage/top");  // 127.0.0.1 has its own share
            ASSERT_TRUE(top);
            EXPECT_EQ(top->status, 200);
        }
        siege.Stop();
        server_.Stop();
    }
}

TEST(ClientAddress, TheLastUntrustedForwardedAddressFromTrustedPeersOnly) {
    std::vector<Cidr> trusted;
    for (const char* range : {"10.0.0.0/8", "192.168.1.7", "fd00::/8"}) {
        std::optional<Cidr> c = ParseCidr(range);
        ASSERT_TRUE(c) << range;
        trusted.push_back(*c);
    }
    for (const char* bad : {"10.0.0.0/33", "10.0.0/8", "fd00::/129", "", "x", "10.0.0.0/", "10.0.0.0/8x"}) EXPECT_FALSE(ParseCidr(bad)) << bad;
    struct Case {
        const char* peer;
        const char* forwarded;
        const char* counted;
    };
    const Case cases[] = {
        {"203.0.113.9", "1.2.3.4", "203.0.113.9"},                   // not a proxy: its header is ignored
        {"10.1.2.3", "", "10.1.2.3"},                                // a proxy that names nobody
        {"10.1.2.3", "198.51.100.4", "198.51.100.4"},                // the client the proxy saw
        {"10.1.2.3", "6.6.6.6, 198.51.100.4", "198.51.100.4"},       // what the client wrote itself is left of it
        {"10.1.2.3", "198.51.100.4, 10.9.9.9", "198.51.100.4"},      // through two proxies
        {"10.1.2.3", "198.51.100.4,192.168.1.7 ", "198.51.100.4"},   // spacing
        {"10.1.2.3", "10.4.4.4, 10.5.5.5", "10.4.4.4"},              // all trusted: the first
        {"10.1.2.3", "evil, 10.5.5.5", "10.5.5.5"},                  // not an address: the hop that added it
        {"10.1.2.3", "2001:db8::1", "2001:db8::1"},
        {"fd12::1", "198.51.100.4", "198.51.100.4"},
        {"192.168.1.8", "198.51.100.4", "192.168.1.8"},              // next to a trusted host, not it
        {"::ffff:10.1.2.3", "198.51.100.4", "198.51.100.4"},         // an IPv4 peer on an IPv6 socket
    };
    for (const Case& c : cases) EXPECT_EQ(ClientAddress(c.peer, c.forwarded, trusted), c.counted) << c.peer << " | " << c.forwarded;
    EXPECT_EQ(ClientAddress("10.1.2.3", "198.51.100.4", {}), "10.1.2.3");  // no --trust-proxy: never read
}

// Behind a proxy the per-address budget is the client's, not the proxy's; without --trust-proxy a
// client cannot spread itself over addresses it makes up.
TEST_F(Scores, TheAddressLimitReadsForwardedForOnlyFromTrustedProxies) {
    for (bool trust : {false, true}) {
        SCOPED_TRACE(trust);
        std::vector<std::string> flags = {"--rate-address", "2"};
        if (trust) flags.insert(flags.end(), {"--trust-proxy", "127.0.0.1/32"});
        StartServer(flags);
        Redis(RedisAddress()).Command({"FLUSHALL"});
        auto post = [&](const char* client) {
            auto res = Client().Post("/v1/runs", {{"X-Forwarded-For", client}, {"Authorization", "Bearer " + Secret("fwd")}}, "{}",
                                     "application/json");
            return res ? res->status : 0;
        };
        EXPECT_EQ(post("198.51.100.1"), 400);
        EXPECT_EQ(post("198.51.100.2"), 400);
        // A third from another forwarded address: its own budget behind a trusted proxy, the
        // proxy's (spent) otherwise. (Two minutes' counts at most, when the calls straddle a minute.)
        int third = post("198.51.100.3");
        if (trust) EXPECT_EQ(third, 400);
        int limited = third == 429;
        for (int i = 0; i < 3; ++i) limited += post(trust ? "198.51.100.1" : "198.51.100.9") == 429;
        EXPECT_GE(limited, 1);
        server_.Stop();
    }
}

// A session's cuts go to the verifier that holds its game (the one that verified its last cut),
// whichever verifier reads them from the stream; a holder that is not running takes nothing.
TEST_F(Scores, TheCutsOfASessionGoToTheVerifierThatHoldsItsGame) {
    StartServer({"--workers", "2"});
    const std::string session = Journal("ses", "profile 0\n", LongEvents());
    auto cut = [&](int64_t frame) {
        std::string out;
        std::istringstream in(session);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("end ", 0) != 0 && !(line.rfind("frame ", 0) == 0 && std::stoll(line.substr(6)) >= frame)) out += line + "\n";
        return out + "end " + std::to_string(frame) + "\n";
    };
    Redis r(RedisAddress());
    std::set<std::string> workers;
    for (int64_t end = 100; end <= 600; end += 100) {
        SCOPED_TRACE(end);
        Answer a = Submit("ses", cut(end));
        ASSERT_EQ(a.status, 201) << a.body;
        workers.insert(r.Command({"HGET", BoardKey("total_damage", "run:" + a.body["id"].get<std::string>()), "worker"}).str);
    }
    EXPECT_EQ(workers.size(), 1u);
    // A holder that is gone: the next verifier to read the run verifies it.
    r.Command({"SET", BoardKey("total_damage", "holder:" + Id("ghostly")), "nobody-w9", "EX", "300"});
    EXPECT_EQ(Submit("ghostly", Journal("ghostly", "profile 0\n", OneShotEvents())).status, 201);
}

}  // namespace
}  // namespace hf::scores
