// holdfire-scores on a Redis Cluster of three primaries, each with a replica: six redis-server
// processes on free loopback ports in a temporary folder, joined by redis-cli --cluster create with
// a short node timeout, and stopped at the end. The routing layer's pieces are checked against the
// cluster's own answers; then submissions and reads go through it while a primary is killed and
// while a slot is moved.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

#include "app/scores/ScoresWire.h"
#include "app/scores/Sha256.h"
#include "app/scores/Verify.h"
#include "engine/core/Log.h"
#include "server/Process.h"
#include "server/Redis.h"
#include "server/RedisCluster.h"
#include "server/Scores.h"
#include "tests/TestFiles.h"
#include "tests/server/LocalCluster.h"

namespace hf::scores {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using hf::test::ContentDir;
using hf::scores::test::LocalCluster;

TEST(RedisRouting, KeySlotsFollowTheClusterHashAndItsTags) {
    EXPECT_EQ(Crc16("123456789"), 0x31C3);  // CRC16-XMODEM's check value
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"{user1000}.following", "{user1000}.followers", true},
        {"hf:{b}:board", "hf:{b}:run:0123", true},
        {"foo{}{bar}", "foo{}{zap}", false},  // an empty tag: the whole key
        {"foo{{bar}}zap", "{bar", true},      // the tag is "{bar"
        {"foo{bar}{zap}", "bar", true},       // the first tag only
        {"hf:runs:{0}", "hf:runs:{1}", false},
    };
    for (const Case& c : cases) EXPECT_EQ(KeySlot(c.a) == KeySlot(c.b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(KeySlot("foo"), 12182);
    EXPECT_EQ(KeySlot("foo{}{bar}"), KeySlot("foo{}{bar}"));

    struct KeyCase {
        std::vector<std::string> argv;
        std::optional<std::string> key;
    };
    const KeyCase keys[] = {
        {{"GET", "k"}, "k"},
        {{"EVAL", "return 1", "2", "k1", "k2", "a"}, "k1"},
        {{"EVAL", "return 1", "0"}, std::nullopt},
        {{"XREADGROUP", "GROUP", "g", "c", "COUNT", "8", "BLOCK", "5", "STREAMS", "s", ">"}, "s"},
        {{"XGROUP", "CREATE", "s", "g", "0", "MKSTREAM"}, "s"},
        {{"XINFO", "CONSUMERS", "s", "g"}, "s"},
        {{"PING"}, std::nullopt},
        {{"cluster", "info"}, std::nullopt},
        {{"WAIT", "1", "0"}, std::nullopt},
    };
    for (const KeyCase& k : keys) EXPECT_EQ(CommandKey(k.argv), k.key) << k.argv[0];

    struct RedirectCase {
        const char* error;
        bool parsed, ask;
        int slot;
        const char* address;
    };
    const RedirectCase redirects[] = {
        {"MOVED 3999 127.0.0.1:6381", true, false, 3999, "127.0.0.1:6381"},
        {"ASK 0 10.0.0.2:7000", true, true, 0, "10.0.0.2:7000"},
        {"MOVED 16384 127.0.0.1:6381", false, false, 0, ""},
        {"MOVED x 127.0.0.1:6381", false, false, 0, ""},
        {"MOVED 12 nowhere", false, false, 0, ""},
        {"ERR wrong number of arguments", false, false, 0, ""},
    };
    for (const RedirectCase& c : redirects) {
        Reply r;
        r.type = Reply::Type::Error;
        r.str = c.error;
        std::optional<Redirect> got = ParseRedirect(r);
        ASSERT_EQ(got.has_value(), c.parsed) << c.error;
        if (!got) continue;
        EXPECT_EQ(got->ask, c.ask);
        EXPECT_EQ(got->slot, c.slot);
        EXPECT_EQ(got->address, c.address);
    }
}

class Cluster : public ::testing::Test {
protected:
    static void SetUpTestSuite() { log::SetEcho(false); }

    void SetUp() override {
        if (access("/usr/bin/redis-server", X_OK) != 0 || access("/usr/bin/redis-cli", X_OK) != 0) GTEST_SKIP() << "no redis-server or redis-cli";
        dir_ = fs::temp_directory_path() / ("hf-cluster-" + std::to_string(getpid()) + "-" + std::to_string(counter_++));
        fs::remove_all(dir_);
        std::string error;
        ASSERT_TRUE(cluster_.Start(dir_, error)) << error;
        ports_ = cluster_.Ports();
    }
    void TearDown() override {
        server_.Stop();
        cluster_.Stop();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    static std::string Address(int port) { return LocalCluster::Address(port); }
    std::string Seeds() const { return cluster_.Seeds(); }
    template <class F>
    static bool WaitFor(F ready, int ms = 30000) {
        return LocalCluster::WaitFor(ready, ms);
    }

    void StartServer(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {HF_SCORES_BINARY, "--redis", Seeds(), "--listen", "127.0.0.1:0", "--content", ContentDir(),
                                         "--rate-address", "1000000", "--rate-player", "1000000"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(server_.Start(args));
        std::string line = server_.ReadLine();
        ASSERT_EQ(line.rfind("holdfire-scores: listening on 127.0.0.1:", 0), 0u) << line;
        port_ = std::stoi(line.substr(line.rfind(':') + 1));
    }

    // Player `who`'s key, and the id it proves.
    static std::string Secret(const std::string& who) { return Sha256Hex("cluster key " + who); }
    static std::string Id(const std::string& who) { return scores_wire::PlayerIdOfSecret(Secret(who)); }
    // A short session of `who`, seeded as the server wants, that lands one shot (or, without
    // `shot`, starts a run and fires none: no damage, whatever the seed); `n` makes each journal its own.
    static std::string Journal(const std::string& who, int n, bool shot = true) {
        char session[33];
        std::snprintf(session, sizeof session, "%032x", n + 1);
        return "seed " + std::to_string(scores_wire::BoardSeed(Id(who), session)) + "\ncontent " + ServerContentHash(ContentDir()) +
               "\nsession " + session + "\nprofile 0\nframe 0 resize 1920 1080 160\nframe 2 tap Btn_Go\n" +
               (shot ? "frame 40 press 960 540\nframe 60 release 960 540\n" : "") + "# " + std::to_string(n) + "\nend 90\n";
    }
    // The body of that session claiming what it scores: the seed decides a shot's damage, so a
    // session with one is replayed here first.
    static std::string Body(const std::string& board, const std::string& who, const std::string& name, int n, int64_t* measure = nullptr,
                            bool shot = true) {
        const std::string journal = Journal(who, n, shot);
        const int64_t scored = shot ? VerifySession(journal, ContentDir()).measure : 0;
        if (measure) *measure = scored;
        return json{{"board", board}, {"name", name}, {"score", scored}, {"replay", journal}}.dump();
    }

    // A submission's final answer: 503s and lost connections sent again, 202s polled, as the
    // game's queue does; 0 when no answer came within `seconds`.
    int Submit(const std::string& who, const std::string& body, std::atomic<int>& unavailable, int seconds = 60) {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            httplib::Client c("127.0.0.1", port_);
            c.set_read_timeout(30, 0);
            auto res = c.Post("/v1/runs", {{"Authorization", "Bearer " + Secret(who)}}, body, "application/json");
            if (!res || res->status == 503) {
                ++unavailable;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            if (res->status != 202) return res->status;
            const std::string poll = json::parse(res->body)["poll"];
            while (Clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                auto p = c.Get(poll);
                if (!p || p->status == 503) {
                    ++unavailable;
                    continue;
                }
                if (p->status != 202) return p->status == 200 ? 201 : p->status;
            }
        }
        return 0;
    }

    fs::path dir_;
    LocalCluster cluster_;
    std::vector<int> ports_;
    Child server_;
    int port_ = 0;
    static inline int counter_ = 0;
};

TEST_F(Cluster, TheSlotMapAndTheRoutingAgreeWithTheCluster) {
    Redis r(Seeds());
    ASSERT_TRUE(r.Connected());
    EXPECT_TRUE(r.IsCluster());
    EXPECT_EQ(r.Nodes().size(), 3u);
    std::mt19937 random(7);
    for (int i = 0; i < 100; ++i) {
        std::string key = "k" + std::to_string(random());
        if (i % 3 == 0) key = "hf:{" + std::to_string(random()) + "}:board";
        EXPECT_EQ(r.Command({"CLUSTER", "KEYSLOT", key}).integer, KeySlot(key)) << key;
        ASSERT_EQ(r.Command({"SET", key, std::to_string(i)}).str, "OK") << key;  // on the right node, or MOVED would show
    }
    std::vector<Reply> got = r.Pipeline({{"SET", "a", "1"}, {"SET", "b", "2"}, {"GET", "a"}, {"GET", "b"}, {"INCR", "{a}n"}});
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[2].str, "1");
    EXPECT_EQ(got[3].str, "2");
    EXPECT_EQ(got[4].integer, 1);
}

// 500 submissions over six boards, with a primary killed with SIGKILL part way: the server answers
// throughout (503 while the cluster fails over), never a wrong verdict, and every run answered 201
// is in its player's chain exactly once afterwards (and on the board, when it scored). Verdicts are answered only once a replica holds them
// (--replicas-ack 1), which is what makes the last part hold under asynchronous replication.
TEST_F(Cluster, APrimaryKilledDuringSubmissionsLosesNoAnsweredRun) {
    StartServer({"--workers", "3", "--streams", "4", "--replicas-ack", "1", "--wait-ms", "5000"});
    const int kRuns = 500, kBoards = 6;
    auto board = [](int i) { return "b" + std::to_string(i % kBoards); };
    std::vector<std::string> bodies;
    std::vector<int64_t> measures(kRuns, 0);
    // One run in 25 lands a shot, so that the boards have rows to check; replaying each of those
    // here first is what a shot costs the test.
    auto shot = [](int i) { return i % 25 == 0; };
    for (int i = 0; i < kRuns; ++i)
        bodies.push_back(Body(board(i), "p" + std::to_string(i), "P", i, &measures[static_cast<size_t>(i)], shot(i)));
    std::vector<int> status(kRuns, 0);
    std::atomic<int> next{0}, done{0}, unavailable{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 12; ++t)
        clients.emplace_back([&] {
            for (int i; (i = next++) < kRuns;) {
                // 200: an earlier send of it went through, its answer lost with the connection.
                int answer = Submit("p" + std::to_string(i), bodies[static_cast<size_t>(i)], unavailable);
                status[static_cast<size_t>(i)] = answer == 200 ? 201 : answer;
                ++done;
            }
        });
    // Kill the primary that holds the first board, a fifth of the way in.
    Redis probe(Seeds());
    std::optional<SlotMap> map = ParseClusterSlots(probe.Command({"CLUSTER", "SLOTS"}), Address(ports_[0]));
    ASSERT_TRUE(map);
    const size_t killed = cluster_.IndexOf(map->primary[KeySlot(BoardKey(board(0), "board"))]);
    ASSERT_LT(killed, ports_.size());
    while (done < kRuns / 5) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cluster_.Kill(killed);
    // The cluster fails over to the replica; the shard has no replica then, so its verdicts wait
    // (--replicas-ack) until the node is started again and follows the new primary.
    std::vector<int> alive;
    for (size_t i = 0; i < ports_.size(); ++i)
        if (i != killed) alive.push_back(ports_[i]);
    const bool failedOver = WaitFor([&] { return LocalCluster::Healthy(alive); });
    ASSERT_TRUE(cluster_.Restart(killed));
    for (std::thread& t : clients) t.join();
    ASSERT_TRUE(failedOver) << "no failover";
    std::map<int, int> counts;
    for (int s : status) ++counts[s];
    EXPECT_EQ(counts[201], kRuns) << "answers: 201 x" << counts[201] << ", 422 x" << counts[422] << ", none x" << counts[0];
    EXPECT_EQ(counts[422], 0);  // never a wrong verdict
    for (int i = 0; i < kRuns; ++i)
        if (status[static_cast<size_t>(i)] != 201) {
            Redis r(Seeds());
            Reply run = r.Command({"HGETALL", BoardKey(board(i), "run:" + RunId(Journal("p" + std::to_string(i), i, shot(i))))});
            std::string fields;
            for (const Reply& f : run.elements) fields += f.str.substr(0, 120) + " ";
            ADD_FAILURE() << "p" << i << ": " << status[static_cast<size_t>(i)] << " " << fields;
        }
    Redis r(Seeds());
    std::vector<int> scored(kBoards, 0);
    for (int i = 0; i < kRuns; ++i) scored[static_cast<size_t>(i % kBoards)] += measures[static_cast<size_t>(i)] > 0;
    for (int b = 0; b < kBoards; ++b) EXPECT_EQ(r.Command({"ZCARD", BoardKey(board(b), "board")}).integer, scored[static_cast<size_t>(b)]);
    for (int i = 0; i < kRuns; ++i) {
        if (status[static_cast<size_t>(i)] != 201) continue;
        const std::string player = Id("p" + std::to_string(i));
        const std::string entry = r.Command({"HGET", BoardKey(board(i), "player:" + player), "entry"}).str;
        std::vector<Reply> got = r.Pipeline({{"ZSCORE", BoardKey(board(i), "board"), entry}, {"LLEN", BoardKey(board(i), "accepted:" + player)}});
        if (measures[static_cast<size_t>(i)] > 0) EXPECT_EQ(got[0].str, std::to_string(measures[static_cast<size_t>(i)])) << player;
        EXPECT_EQ(got[1].integer, 1) << player;
    }
    std::cout << "[ cluster ] 503 or no connection, sent again: " << unavailable << "\n";
}

// A board's slot moved to another primary (MIGRATING / IMPORTING, its keys one at a time) while
// reads go on: every answer stays right, through ASK while the slot is split and MOVED after.
TEST_F(Cluster, AnAnswerStaysRightWhileItsSlotIsMoved) {
    StartServer({"--workers", "1"});
    std::atomic<int> unavailable{0};
    const int kPlayers = 4;
    std::vector<int64_t> measures(kPlayers, 0);
    for (int i = 0; i < kPlayers; ++i) {
        // Sessions drawn until each lands its shot: every player has a row.
        std::string body;
        for (int n = 1000 + 10 * i; measures[static_cast<size_t>(i)] == 0 && n < 1010 + 10 * i; ++n)
            body = Body("rs", "r" + std::to_string(i), "R" + std::to_string(i), n, &measures[static_cast<size_t>(i)]);
        ASSERT_GT(measures[static_cast<size_t>(i)], 0);
        ASSERT_EQ(Submit("r" + std::to_string(i), body, unavailable), 201);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, wrong{0};
    std::thread reader([&] {
        httplib::Client c("127.0.0.1", port_);
        while (!stop) {
            auto top = c.Get("/v1/boards/rs/top?n=10");
            auto me = c.Get("/v1/boards/rs/players/" + Id("r2"));
            ++reads;
            bool ok = top && me && top->status == 200 && me->status == 200;
            if (ok) {
                json t = json::parse(top->body), m = json::parse(me->body);
                ok = t["scores"].size() == static_cast<size_t>(kPlayers) && m["score"] == measures[2] && m["name"] == "R2";
                for (const json& row : t["scores"]) ok = ok && row["score"].get<int64_t>() > 0 && row["name"].get<std::string>().size() == 2;
            }
            if (!ok) ++wrong;
        }
    });
    Redis r(Seeds());
    const int slot = KeySlot(BoardKey("rs", "board"));
    std::optional<SlotMap> map = ParseClusterSlots(r.Command({"CLUSTER", "SLOTS"}), Address(ports_[0]));
    ASSERT_TRUE(map);
    const std::string from = map->primary[static_cast<size_t>(slot)];
    std::string to;
    for (const std::string& n : map->Nodes())
        if (n != from) to = n;
    const std::string fromId = r.CommandOn(from, {"CLUSTER", "MYID"}).str, toId = r.CommandOn(to, {"CLUSTER", "MYID"}).str;
    ASSERT_EQ(r.CommandOn(to, {"CLUSTER", "SETSLOT", std::to_string(slot), "IMPORTING", fromId}).str, "OK");
    ASSERT_EQ(r.CommandOn(from, {"CLUSTER", "SETSLOT", std::to_string(slot), "MIGRATING", toId}).str, "OK");
    const auto toHost = Redis::ParseAddress(to);
    for (int guard = 0; guard < 100; ++guard) {
        Reply keys = r.CommandOn(from, {"CLUSTER", "GETKEYSINSLOT", std::to_string(slot), "1"});
        if (keys.elements.empty()) break;
        ASSERT_EQ(r.CommandOn(from, {"MIGRATE", toHost->first, std::to_string(toHost->second), "", "0", "5000", "KEYS", keys.elements[0].str}).str,
                  "OK");
        std::this_thread::sleep_for(std::chrono::milliseconds(40));  // reads meet the slot split between two nodes
    }
    for (const std::string& n : map->Nodes()) r.CommandOn(n, {"CLUSTER", "SETSLOT", std::to_string(slot), "NODE", toId});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
    reader.join();
    EXPECT_GT(reads, 10);
    EXPECT_EQ(wrong, 0) << "of " << reads;
    // And a submission after the move goes to the slot's new home.
    EXPECT_EQ(Submit("late", Body("rs", "late", "L", 2000), unavailable), 201);
}

}  // namespace
}  // namespace hf::scores
