// make bench-scores: the score server's figures on this machine, on loopback. Starts its own
// redis-server (in a temporary folder) and holdfire-scores, and stops both.
//
//   holdfire-scores-bench SERVER_BINARY CONTENT_DIR [--workers N] [--runs N]
//
// Prints: verifications per second per core (in process), submissions per second and p50/p99
// latency with 1, 4 and 16 concurrent clients (new runs, which wait for their verdict, and runs
// already known, which measure the front end and Redis alone) under appendfsync always and everysec,
// and Redis's memory per 100,000 scores.
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <functional>
#include <thread>
#include <ctime>

#include "app/scores/ScoresWire.h"
#include "app/scores/Sha256.h"
#include "app/scores/Verify.h"
#include "engine/core/Log.h"
#include "server/Process.h"
#include "server/Redis.h"
#include "server/Scores.h"
#include "server/Compress.h"
#include "tests/server/LocalCluster.h"
#include "tests/server/Siege.h"

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace hf;
using namespace hf::scores;

namespace {

// Measures the score server over HTTP and the replay code by direct calls, and prints a table or a
// line for each figure. A submission is built from a player number: it gives the key, key and
// session give the journal's seed, and a local replay gives the score to claim. PostRuns and
// SiegeFigures send such submissions to a server child that works on a Redis started for that
// round. The sections run in a fixed order, or one alone when it is named on the command line, and
// their stores lie under one temporary folder that main removes.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Picks a value from a sorted copy, with no interpolation: the index is p times the count, cut to
// a whole number. With 48 values, 0.5 gives index 24 and 0.99 gives 47, the slowest of them, so
// the p99 of a small batch is its maximum. For p = 1.0 the index would be one past the end, which
// the min brings back.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

struct RedisServer {
    Child child;
    std::string address;
    bool Start(const fs::path& dir, const std::vector<std::string>& extra = {}) {
        fs::create_directories(dir);
        const int port = FreeLoopbackPort();
        std::vector<std::string> args = {"/usr/bin/redis-server", "--port", std::to_string(port), "--bind", "127.0.0.1", "--dir", dir.string(),
                                         "--save", "", "--logfile", (dir / "redis.log").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        if (!child.Start(args)) return false;
        address = "127.0.0.1:" + std::to_string(port);
        // Up to 300 tries 10 ms apart, so a Redis that never comes up costs three seconds or more
        // before false is returned.
        for (int i = 0; i < 300; ++i) {
            Redis probe(address, 200);
            // A connection alone is not enough: Redis accepts clients while it still loads its
            // data, and answers their commands with an error until it is done.
            if (probe.Connected() && probe.Command({"PING"}).str == "PONG") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

// Starts the binary and learns its port from the line it prints. The callers ask for port 0, so
// the number is known only from that line: one that ends in :41234 gives 41234. Minus one stands
// for a child that did not start or whose line says something else.
int StartScores(Child& server, const std::string& binary, const std::vector<std::string>& args) {
    std::vector<std::string> all = {binary};
    all.insert(all.end(), args.begin(), args.end());
    if (!server.Start(all)) return -1;
    const std::string line = server.ReadLine();
    if (line.find("listening on") == std::string::npos) return -1;
    return std::stoi(line.substr(line.rfind(':') + 1));
}

// An honest client's answers (a board read and a known run sent again, in turn, each over a fresh
// connection) for `seconds`, with or without the siege.
void SiegeFigures(const std::string& serverBinary, const std::string& content, const std::string& knownBody, const std::string& key,
                  const fs::path& dir) {
    std::printf("\nfront end under siege (1,000 idle connections, 200 sending a header byte a second, 50 unfinished bodies;\n"
                "attackers reconnect when closed; the honest client opens a connection per request, 5 s timeout)\n");
    std::printf("%-10s %8s %8s %10s %10s %10s\n", "siege", "answers", "failed", "p50 ms", "p99 ms", "max ms");
    for (bool siegeOn : {false, true}) {
        RedisServer redis;
        if (!redis.Start(dir / (siegeOn ? "siege" : "calm"))) return;
        Child server;
        // Both rates are raised to a million because the whole load comes from one loopback
        // address and one key. At the server's defaults, 600 and 30 submissions a minute, further
        // sends would be answered 429 and the table would show the limiter.
        const int port = StartScores(server, serverBinary, {"--redis", redis.address, "--listen", "127.0.0.1:0", "--content", content,
                                                            "--workers", "1", "--rate-address", "1000000", "--rate-player", "1000000"});
        if (port < 0) return;
        {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(60, 0);
            c.Post("/v1/runs", {{"Authorization", "Bearer " + key}}, knownBody, "application/json");  // verified once, so later sends measure the front end
        }
        hf::scores::siege::Siege siege(port, {1000, 200, 50}, 20, true);
        if (siegeOn) {
            siege.Start();
            for (int i = 0; i < 1000 && !siege.Ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        std::vector<double> latency;
        int failed = 0;
        const auto end = Clock::now() + std::chrono::seconds(12);
        for (int i = 0; Clock::now() < end; ++i) {
            httplib::Client c("127.0.0.1", port);
            c.set_connection_timeout(5, 0);
            c.set_read_timeout(5, 0);
            c.set_write_timeout(5, 0);
            auto t = Clock::now();
            // Even turns send the known run and odd turns read the board. A run already known is
            // answered 200, not 201, which is why 200 is the one status that counts here; a 202
            // for a verdict still pending counts as failed.
            auto res = i % 2 ? c.Get("/v1/boards/bench/top?n=10") : c.Post("/v1/runs", {{"Authorization", "Bearer " + key}}, knownBody, "application/json");
            // Failed requests keep their time in the list as well, so a client held until its 5 s
            // timeout pulls p99 and the maximum up instead of vanishing from the table.
            latency.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
            if (!res || (res->status != 200)) ++failed;
        }
        siege.Stop();
        std::printf("%-10s %8zu %8d %10.1f %10.1f %10.1f\n", siegeOn ? "on" : "off", latency.size() - static_cast<size_t>(failed), failed,
                    Percentile(latency, 0.5), Percentile(latency, 0.99), Percentile(latency, 1.0));
        server.Stop();
        redis.child.Stop();
    }
}

// A session of `minutes` minutes: the first kill's run, then a shot every 50 frames (a press held 20
// frames) at the middle of the screen, as a long session's journal reads.
std::string LongSession(const std::string& content, const std::string& kill, int n, int minutes) {
    std::string events;
    std::istringstream in(kill);
    // Takes the kill's events without its header, its end line and its resize, since the text put
    // together at the bottom writes those itself.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("frame ", 0) == 0 && line.find("resize") == std::string::npos) events += line + "\n";
    const int frames = minutes * 3600;
    // The bound is on the release and not on the press, so no press is left open at the end. Ten
    // minutes at 3600 frames each make 36000: the shots start at 600, and the last is pressed at
    // 35950 and released at 35970, 708 in all.
    for (int f = 600; f + 20 < frames; f += 50)
        events += "frame " + std::to_string(f) + " press 960 540\nframe " + std::to_string(f + 20) + " release 960 540\n";
    // The session number carries n, so different n give different journals although seed and shots
    // are equal. The seed is a fixed 42, not one derived from a player, and the callers use the
    // text for direct replays and memory figures.
    return "seed 42\ncontent " + ServerContentHash(content) + "\nsession " + std::to_string(2000000000 + n) +
           "\nprofile 0\nframe 0 resize 1920 1080 160\n" + events + "end " + std::to_string(frames) + "\n";
}

// CPU time of the calling thread alone: sleeping and other programs do not count, and neither
// would work that a replay handed to another thread.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The cut of `journal` that ends at `frame`: its lines before that frame, then the end line.
std::string CutAt(const std::string& journal, int64_t frame) {
    std::string out;
    std::istringstream in(journal);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("end ", 0) == 0) continue;
        // The number starts at character 6, right after "frame ". An event on the cut's own frame
        // is left out: a cut at 600 of a long session drops the press on 600 and keeps what came
        // before, so successive cuts share their beginnings line for line.
        if (line.rfind("frame ", 0) == 0 && std::atoll(line.c_str() + 6) >= frame) continue;
        out += line + "\n";
    }
    return out + "end " + std::to_string(frame) + "\n";
}

// A session cut at each of its 30 runs' ends, every cut verified as it comes, against the session
// verified once: the verifier's CPU for a session.
void SessionFigures(const std::string& content, const std::string& kill) {
    const int kCuts = 30;
    const std::string session = LongSession(content, kill, 1, 10);
    const int64_t frames = 10 * 3600;
    VerifySession(CutAt(session, 600), content);  // the content's hash and first load, outside the figures
    double t = CpuSeconds();
    SessionVerdict whole = VerifySession(session, content);
    const double once = CpuSeconds() - t;
    t = CpuSeconds();
    bool same = true;
    // Cut k ends at frame 1200 k, from 1200 up to 36000. Replayed from the start each time, the
    // cuts add up to 1 + 2 + ... + 30 thirtieths, 15.5 times the frames of the session, which is
    // about the ratio to expect if CPU follows frames.
    for (int k = 1; k <= kCuts; ++k) {
        SessionVerdict cut = VerifySession(CutAt(session, frames * k / kCuts), content);
        if (k == kCuts) same = cut.ok && cut.measure == whole.measure && cut.endProfile == whole.endProfile;
    }
    const double cuts = CpuSeconds() - t;
    auto rssKiB = [] {
        std::ifstream in("/proc/self/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
        return 0l;
    };
    const long rssBefore = rssKiB();
    t = CpuSeconds();
    // One object must serve all 30 cuts, because it keeps the session's game from one cut to the
    // next. The cuts ascend, so each adds 1200 frames to the one before.
    SessionReplays replays;
    bool sameLinear = true;
    for (int k = 1; k <= kCuts; ++k) {
        SessionVerdict cut = replays.Verify(CutAt(session, frames * k / kCuts), content);
        if (k == kCuts) sameLinear = cut.ok && cut.measure == whole.measure && cut.endProfile == whole.endProfile;
    }
    const double linear = CpuSeconds() - t;
    std::printf("\nsession of %lld frames cut at 30 run ends, verifier CPU: the session once %.2f s; each cut in full %.2f s (%.1fx); "
                "each cut on the kept session %.2f s (%.2fx)%s\n",
                static_cast<long long>(frames), once, cuts, cuts / once, linear, linear / once,
                same && sameLinear ? "" : "  (a last cut's verdict differs!)");
    (void)rssBefore;
    // What a kept game costs: eight sessions kept at once, on top of what the replays above left.
    const long rssKept = rssKiB();
    // Eight different session numbers, as many as the object is told to keep. The cuts are only
    // 600 frames long, since the cost wanted is that of a game held, not of its replay.
    SessionReplays eight(8);
    for (int n = 0; n < 8; ++n) eight.Verify(CutAt(LongSession(content, kill, 100 + n, 10), 600), content);
    std::printf("  a kept session's game: about %.1f MiB resident (eight kept)\n", static_cast<double>(rssKiB() - rssKept) / 1024 / 8);
}

// Posts each body with its player's key from `clients` threads, one connection each: each body's
// latency in ms, how many were answered other than 200/201, and the seconds it all took.
struct Posted {
    std::vector<double> latency;
    int failed = 0;
    double secs = 0;
};
Posted PostRuns(int port, int clients, const std::vector<std::string>& bodies, const std::vector<std::string>& keys) {
    const int runs = static_cast<int>(bodies.size());
    Posted out;
    // Sized before the threads start, so each one writes its own elements and no lock is needed; a
    // push_back in the threads could move the array under the others.
    out.latency.resize(bodies.size());
    // A thread takes the index that next++ returns, so no body is sent twice. Each thread stops on
    // its first index past the end, which leaves next at 52 for 48 runs and 4 clients.
    std::atomic<int> next{0}, failed{0};
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            httplib::Client http("127.0.0.1", port);
            // Longer than the 30 seconds the callers give the server through --wait-ms, so a slow
            // verdict comes back as an answer with a status and not as a client timeout.
            http.set_read_timeout(60, 0);
            for (int i; (i = next++) < runs;) {
                auto t = Clock::now();
                auto res = http.Post("/v1/runs", {{"Authorization", "Bearer " + keys[static_cast<size_t>(i)]}},
                                     bodies[static_cast<size_t>(i)], "application/json");
                out.latency[static_cast<size_t>(i)] = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
                // 201 is a new run accepted and 200 a known one. A 202, which means that the
                // server's wait ran out, counts as failed, and so does no response at all.
                if (!res || (res->status != 201 && res->status != 200)) ++failed;
            }
        });
    for (std::thread& t : threads) t.join();
    out.secs = std::chrono::duration<double>(Clock::now() - start).count();
    out.failed = failed;
    return out;
}

// Store throughput for new runs (each verified) on one node and on a cluster of three primaries
// (with and without --replicas-ack 1), runs spread over six boards.
void StoreFigures(const std::string& serverBinary, const std::string& content, int workers, const fs::path& dir,
                  const std::function<std::string(int)>& journal, const std::function<std::string(int)>& secret,
                  const std::function<int64_t(int)>& measure) {
    std::printf("\nnew runs a second, one node beside a Redis Cluster of 3 primaries (a replica each), %d verifier processes\n", workers);
    std::printf("%-22s %-8s %-6s %10s %10s %10s\n", "store", "clients", "runs", "per sec", "p50 ms", "p99 ms");
    int serial = 5000000;
    struct Store {
        const char* name;
        bool cluster;
        int ack;
    };
    for (const Store& st : {Store{"one node", false, 0}, Store{"cluster", true, 0}, Store{"cluster, WAIT 1", true, 1}}) {
        RedisServer single;
        hf::scores::test::LocalCluster cluster;
        std::string seeds, error;
        const fs::path where = dir / (std::string("store-") + std::to_string(serial));
        if (st.cluster) {
            if (!cluster.Start(where, error)) {
                std::printf("%-22s the cluster did not start: %s\n", st.name, error.c_str());
                continue;
            }
            seeds = cluster.Seeds();
        } else {
            if (!single.Start(where, {"--appendonly", "yes", "--appendfsync", "everysec"})) continue;
            seeds = single.address;
        }
        Child server;
        const int port = StartScores(server, serverBinary, {"--redis", seeds, "--listen", "127.0.0.1:0", "--content", content, "--workers",
                                                            std::to_string(workers), "--wait-ms", "30000", "--rate-player", "1000000",
                                                            "--rate-address", "1000000", "--streams", st.cluster ? "6" : "1",
                                                            "--replicas-ack", std::to_string(st.ack), "--threads", "8"});
        if (port < 0) continue;
        for (int clients : {1, 16, 64}) {
            // At least 48 runs and at least four for each client: 48, 64 and 256 for the three
            // levels, which makes 368 players for a store.
            const int runs = std::max(48, clients * 4);
            std::vector<std::string> bodies, keys;
            // Everything is prepared before PostRuns starts its clock. measure(n) replays the
            // session in this process the first time it is asked, which would otherwise be counted
            // against the server.
            for (int i = 0; i < runs; ++i) {
                const int n = serial++;
                bodies.push_back(
                    json{{"board", "b" + std::to_string(n % 6)}, {"name", "Bench"}, {"score", measure(n)}, {"replay", journal(n)}}.dump());
                keys.push_back(secret(n));
            }
            // New runs (verified: the verifiers' pace), then the same again (known: the front end and
            // the store alone).
            for (bool known : {false, true}) {
                const Posted p = PostRuns(port, clients, bodies, keys);
                std::printf("%-22s %-8d %-6s %10.1f %10.1f %10.1f%s\n", st.name, clients, known ? "known" : "new", runs / p.secs,
                            Percentile(p.latency, 0.5), Percentile(p.latency, 0.99), p.failed ? "  (some failed)" : "");
            }
        }
        server.Stop();
        single.child.Stop();
        cluster.Stop();
    }
}

// Redis memory per 100,000 players, each with a board row, a player record, the record of the run
// behind the entry and of a refused one, the chain list, and the kept journal of a ten-minute
// session (zstd); measured on 10,000 and scaled.
void MemoryFigures(const std::string& content, const std::string& kill, const std::string& profile, const fs::path& dir) {
    RedisServer redis;
    if (!redis.Start(dir / "memory")) return;
    Redis r(redis.address);
    // The colon in the search text keeps used_memory_human and its like from matching. The 12
    // skipped characters are the length of the name with its colon, and atoll stops at the end of
    // the line.
    auto used = [&] {
        std::string info = r.Command({"INFO", "memory"}).str;
        size_t at = info.find("used_memory:");
        return std::atoll(info.c_str() + at + 12);
    };
    const std::string sample = LongSession(content, kill, 0, 10);
    const size_t packed = Compress(sample).size();
    const long long before = used();
    const int kPlayers = 10000;
    for (int chunk = 0; chunk < kPlayers / 500; ++chunk) {
        std::vector<std::vector<std::string>> cmds;
        for (int i = 0; i < 500; ++i) {
            const int n = chunk * 500 + i;
            const std::string p = "p" + std::to_string(n) + "0123456789abcdef0123456789";
            const std::string journal = LongSession(content, kill, n, 10);
            const std::string id = RunId(journal);
            cmds.push_back({"ZADD", BoardKey("mem", "board"), std::to_string(1000 + n), p});
            cmds.push_back({"HSET", BoardKey("mem", "player:" + p), "name", "Player " + p.substr(0, 8), "profile", profile, "startProfile", profile,
                            "session", "0123456789abcdef", "frames", "36000"});
            cmds.push_back({"HSET", BoardKey("mem", "run:" + id), "status", "accepted", "player", p, "name", "Player", "score", "1234", "verified",
                            "1234", "rank", "17", "worker", "host-w1", "best", "1", "queued", "1799106946378-0", "acked", "1"});
            cmds.push_back({"RPUSH", BoardKey("mem", "accepted:" + p), id});
            // The braces are Redis Cluster's hash tag: the text between them decides the slot. On
            // the single node used here they are merely two more bytes of the key.
            cmds.push_back({"HSET", "hf:kept:{" + p + "}:mem", "score", "1234", "run", id, "journal", Compress(journal)});
        }
        r.Pipeline(cmds);
    }
    // Bytes for one player, scaled below by 100000 and divided by 2^20: about 1049 bytes a player
    // would print as 100 MiB.
    const double perPlayer = static_cast<double>(used() - before) / kPlayers;
    std::printf("\nRedis memory per 100,000 players (board row, player record, run record, chain, kept journal of a ten-minute "
                "session: %zu bytes, %zu zstd): %.0f MiB\n",
                sample.size(), packed, perPlayer * 100000 / (1 << 20));
    // As the store was: every accepted cut's journal kept whole (a session sent at each of 30 runs).
    size_t allCuts = 0;
    for (int k = 1; k <= 30; ++k) allCuts += CutAt(sample, 36000ll * k / 30).size();
    std::printf("  (keeping every cut's journal whole, as before: %.0f MiB more per 100,000 players)\n",
                static_cast<double>(allCuts) * 100000 / (1 << 20));
    redis.child.Stop();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: holdfire-scores-bench SERVER_BINARY CONTENT_DIR [--workers N] [--runs N]\n";
        return 2;
    }
    const std::string serverBinary = argv[1], content = argv[2];
    int workers = 4, runs = 48;
    std::string only;  // one section: siege
    // Options are read in pairs. A name without a value at the end is not looked at, an unknown
    // name is passed over with its value, and atoi turns text into 0.
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--workers") workers = std::atoi(argv[i + 1]);
        if (std::string(argv[i]) == "--runs") runs = std::atoi(argv[i + 1]);
        if (std::string(argv[i]) == "--only") only = argv[i + 1];
    }
    log::SetEcho(false);
    const std::string kill = ReadFile(std::string(HF_SOURCE_DIR) + "/tests/replays/first_kill.txt");
    // Player n's key and its session: the journal is seeded for them, as the server wants.
    auto secret = [](int n) { return Sha256Hex("bench key " + std::to_string(n)); };
    auto journal = [&](int n) {
        char session[33];
        std::snprintf(session, sizeof session, "%032x", n);
        // The seed depends on the player as well as on the session, so a journal goes with one
        // key, and bodies and keys must be paired by the same n.
        const uint64_t seed = scores_wire::BoardSeed(scores_wire::PlayerIdOfSecret(secret(n)), session);
        return "seed " + std::to_string(seed) + "\ncontent " + ServerContentHash(content) + "\nsession " + session + "\nprofile 0\n" +
               kill.substr(kill.find("\nend ") + 1);
    };
    std::map<int, int64_t> measures;  // what each player's session scores (its seed decides the damage)
    auto measure = [&](int n) {
        // A replay is costly, so it runs once for a player and the known rounds take the score
        // from the map. The map has no lock: it is used on the main thread alone, while bodies are
        // built.
        auto it = measures.find(n);
        if (it == measures.end()) it = measures.emplace(n, VerifySession(journal(n), content).measure).first;
        return it->second;
    };

    const fs::path benchDir = fs::temp_directory_path() / ("hf-scores-bench-" + std::to_string(getpid()));
    if (only == "session") {
        SessionFigures(content, kill);
        return 0;
    }
    if (only == "memory") {
        MemoryFigures(content, kill, VerifySession(journal(0), content).endProfile, benchDir);
        fs::remove_all(benchDir);
        return 0;
    }
    if (only == "stores") {
        StoreFigures(serverBinary, content, workers, benchDir, journal, secret, measure);
        fs::remove_all(benchDir);
        return 0;
    }
    if (only == "siege") {
        SessionVerdict known = VerifySession(journal(0), content);
        SiegeFigures(serverBinary, content,
                     json{{"board", "bench"}, {"name", "Honest"}, {"score", known.measure}, {"replay", journal(0)}}.dump(), secret(0),
                     benchDir);
        fs::remove_all(benchDir);
        return 0;
    }
    // 1. Verification alone, in this process: one core.
    const int kVerify = 20;
    SessionVerdict v = VerifySession(journal(0), content);  // the first loads and warms what is shared
    auto t0 = Clock::now();
    // Twenty different sessions in wall time on one thread: 25 ms each would print as 40
    // verifications a second. v is left as the last verdict, and its frames and end profile are
    // used further down.
    for (int i = 0; i < kVerify; ++i) v = VerifySession(journal(i), content);
    double perRun = std::chrono::duration<double>(Clock::now() - t0).count() / kVerify;
    std::printf("verification (first-kill session, %lld frames): %.1f ms each, %.1f verifications/s per core, %.1f us a frame\n",
                static_cast<long long>(v.frames), perRun * 1e3, 1 / perRun, perRun * 1e6 / static_cast<double>(v.frames));
    std::printf("journal size: %zu bytes for %lld frames\n", journal(0).size(), static_cast<long long>(v.frames));

    // The same path as benchDir. Each round below empties it, so the second Redis starts without
    // the append-only file of the first.
    const fs::path dir = fs::temp_directory_path() / ("hf-scores-bench-" + std::to_string(getpid()));
    int serial = 1;
    for (const char* fsync : {"always", "everysec"}) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        int redisPort = FreeLoopbackPort();
        Child redis;
        // With always, Redis syncs its file before it answers a write; with everysec, about once a
        // second. The gap between the two tables thus shows the price of the disk.
        redis.Start({"/usr/bin/redis-server", "--port", std::to_string(redisPort), "--bind", "127.0.0.1", "--dir", dir.string(),
                             "--appendonly", "yes", "--appendfsync", fsync, "--save", "", "--logfile", (dir / "redis.log").string()});
        const std::string address = "127.0.0.1:" + std::to_string(redisPort);
        for (int i = 0; i < 300; ++i) {
            Redis probe(address, 200);
            if (probe.Connected() && probe.Command({"PING"}).str == "PONG") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Child server;
        server.Start({serverBinary, "--redis", address, "--listen", "127.0.0.1:0", "--content", content, "--workers",
                              std::to_string(workers), "--wait-ms", "30000", "--rate-player", "1000000", "--rate-address", "1000000"});
        const std::string line = server.ReadLine();
        const int port = std::stoi(line.substr(line.rfind(':') + 1));
        std::printf("\nappendfsync %s, %d verifier processes\n", fsync, workers);
        std::printf("%-8s %-10s %10s %10s %10s\n", "clients", "runs", "per sec", "p50 ms", "p99 ms");
        for (int clients : {1, 4, 16}) {
            for (bool known : {false, true}) {
                std::vector<std::string> bodies, keys;
                // serial has already moved past the new batch when the known one is built. With 48
                // runs the first new batch is 1 to 48 and leaves serial at 49, so the known one
                // starts at 49 - 48 = 1 and repeats the same players.
                const int base = serial;
                for (int i = 0; i < runs; ++i) {
                    int n = known ? base - runs + i : serial++;  // known: the previous level's runs again
                    bodies.push_back(json{{"board", "bench"}, {"name", "Bench"}, {"score", measure(n)}, {"replay", journal(n)}}.dump());
                    keys.push_back(secret(n));
                }
                const Posted p = PostRuns(port, clients, bodies, keys);
                std::printf("%-8d %-10s %10.1f %10.1f %10.1f%s\n", clients, known ? "known" : "new", runs / p.secs, Percentile(p.latency, 0.5),
                            Percentile(p.latency, 0.99), p.failed ? "  (some failed)" : "");
            }
        }
        // The server has to be down before the memory part below, which empties the store its
        // verifiers work on.
        server.Stop();
        if (std::string(fsync) == "everysec") {
            // 3. Memory per 100,000 scores: board rows with their player records (profile text of a
            // played career), journals not counted (their size is above).
            Redis r(address);
            r.Command({"FLUSHALL"});
            auto used = [&] {
                std::string info = r.Command({"INFO", "memory"}).str;
                size_t at = info.find("used_memory:");
                return std::atoll(info.c_str() + at + 12);
            };
            long long before = used();
            std::string profile = v.endProfile;
            // Here the full 100000 players are written, in 100 pipelines of 1000, so the
            // difference is printed without scaling.
            for (int chunk = 0; chunk < 100; ++chunk) {
                std::vector<std::vector<std::string>> cmds;
                for (int i = 0; i < 1000; ++i) {
                    std::string p = "p" + std::to_string(chunk * 1000 + i) + "0123456789abcdef0123456789";
                    cmds.push_back({"ZADD", BoardKey("mem", "board"), std::to_string(1000 + chunk * 1000 + i), p});
                    cmds.push_back({"HSET", BoardKey("mem", "player:" + p), "name", "Player " + p.substr(0, 8), "profile", profile,
                                    "startProfile", profile, "session", "0123456789abcdef0123456789abcdef", "frames", "36000"});
                }
                r.Pipeline(cmds);
            }
            long long after = used();
            std::printf("\nRedis memory per 100,000 scores (board row + player record, %zu-byte profiles): %.1f MiB\n", profile.size(),
                        static_cast<double>(after - before) / (1 << 20));
        }
        redis.Stop();
    }
    fs::remove_all(dir);
    StoreFigures(serverBinary, content, workers, benchDir, journal, secret, measure);
    SiegeFigures(serverBinary, content,
                 json{{"board", "bench"}, {"name", "Honest"}, {"score", v.measure}, {"replay", journal(0)}}.dump(), secret(0), benchDir);
    SessionFigures(content, kill);
    MemoryFigures(content, kill, v.endProfile, benchDir);
    fs::remove_all(benchDir);
    return 0;
}
