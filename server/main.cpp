// holdfire-scores: the leaderboard service. It takes a session's journal, has a verifier replay it
// headless on the server's own content, and ranks what the replay scored.
//
//   holdfire-scores --redis HOST:PORT [--listen 127.0.0.1:PORT] [--workers N] [--content DIR]
//   holdfire-scores --redis HOST:PORT --verifier NAME [--content DIR]     (one verifier process)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/Boot.h"
#include "engine/core/Log.h"
#include "server/ClientAddress.h"
#include "server/HttpServer.h"
#include "server/Process.h"
#include "server/Redis.h"
#include "server/Request.h"
#include "server/Scores.h"
#include "server/Verifier.h"

namespace hf::scores {
namespace {

using nlohmann::json;

// Serves the leaderboard over HTTP and starts the verifier processes behind it, both from one
// program. A POST goes from Route to Submit, which checks the run and queues it in Redis; a
// verifier replays it, and Poll reads its record on timers until there is something to answer.
// Reads go from Route to the store and are answered at once. Main checks the options, prepares the
// stream groups, blocks the stop signals and spawns the verifiers before it runs the loop. gStop
// is the shared flag that ends all of it; until it is set, a reaper thread replaces verifiers that
// die.
struct Options {
    std::string redis, listen = "127.0.0.1:8080", content, verifier;
    int workers = 1;
    int parent = 0;
    int waitMs = 3000;
    int ratePlayer = 30, rateAddress = 600;  // submissions a minute
    int64_t streamMax = kDefaultStreamMax;
    int keepSessions = 64;  // per verifier: sessions whose game waits for their next cut
    int replicasAck = 0;  // replicas that must hold a verdict before it is answered (WAIT)
    int streams = 1;  // verification streams (over a cluster's shards); every process of one store the same
    // A verification's CPU budget: its start plus a floor on the frames a second it must replay at.
    int verifyCpuMs = 5000, verifyFrameUs = 250;
    // Pages (scheme://host[:port]) whose scripts may call the server; none by default.
    std::vector<std::string> allowOrigins;
    // Proxies whose X-Forwarded-For names the client (none by default: the header is ignored).
    std::vector<std::string> trustProxy;
    std::vector<Cidr> trustedProxies;
    HttpLimits http;
};

// Set by the signal handlers in a verifier and by Main's threads in the front end. A signal
// handler may do little more than such a store, so the work of stopping is left to whoever reads
// the flag.
std::atomic<bool> gStop{false};

HttpResponse Json(int status, const json& body) {
    HttpResponse r;
    r.status = status;
    r.body = body.dump();
    return r;
}
HttpResponse Fail(int status, const std::string& reason) { return Json(status, json{{"error", reason}}); }

// Each loop thread keeps its own connection.
Redis& ThreadRedis(const std::string& address) {
    // The address counts on a thread's first call alone; later calls return the connection already
    // made, whatever they pass.
    thread_local std::unique_ptr<Redis> redis;
    if (!redis) redis = std::make_unique<Redis>(address, 1000);
    return *redis;
}

// Whole minutes since the epoch, 119 seconds giving 1, used as the window of the rate counts.
// Front ends that share a Redis must come to the same number, which a steady clock would not give
// them.
int64_t Minute() {
    return std::chrono::duration_cast<std::chrono::minutes>(std::chrono::system_clock::now().time_since_epoch()).count();
}

json RowJson(const Row& r) { return json{{"rank", r.rank}, {"player", r.player}, {"name", r.name}, {"score", r.score}, {"verified", true}}; }

// The run's verdict, or 202 when it is still waiting. A refusal of where the session starts names
// the profile the player's chain has reached (its hash), so that the client sends the session that
// starts there first.
HttpResponse RunAnswer(Redis& redis, const std::string& board, const std::string& id, const RunState& s, bool created) {
    if (s.status == "accepted")
        return Json(created ? 201 : 200, json{{"accepted", true}, {"score", s.verified}, {"rank", s.rank}, {"id", id}});
    if (s.status == "refused") {
        json body{{"accepted", false}, {"reason", s.reason}, {"id", id}};
        if (s.chain) {
            body["chain"] = true;
            body["verifiedProfile"] = VerifiedProfileHash(redis, board, s.player);
        }
        return Json(422, body);
    }
    // The poll path is the one Read serves in its runs branch, so a client that got 202 can ask
    // there until the verdict is in.
    return Json(202, json{{"id", id}, {"status", "pending"}, {"poll", "/v1/boards/" + board + "/runs/" + id}});
}

// A submission waiting for its verdict: polled on the loop's timers, never holding a thread, and
// answered 202 once --wait-ms has passed.
struct Waiting {
    std::string redis, board, id, player;
    int replicasAck = 0;
    bool created = false;
    std::chrono::steady_clock::time_point until;
    int pause = 2;
    HttpServer::Respond respond;
};

// One turn of the wait. It either answers and lets go of w, or books the next turn, so a
// submission is answered once.
void Poll(HttpServer& http, std::shared_ptr<Waiting> w) {
    std::optional<RunState> s = ReadRun(ThreadRedis(w->redis), w->board, w->id);
    if (!s) return w->respond(Fail(503, "the score store is not answering"));
    // A second look at the owner, from the record itself, so one player's submission is not
    // answered with another's verdict. A record that names no player passes.
    if (!s->player.empty() && s->player != w->player) return w->respond(Fail(409, "this run was submitted by another player"));
    const bool late = std::chrono::steady_clock::now() >= w->until;
    if (s->status != "pending") {
        // A verdict answered is one a failover keeps: with --replicas-ack the replicas have it first
        // (a short WAIT; the loop's timer waits between tries).
        if (Replicated(ThreadRedis(w->redis), w->board, w->id, w->replicasAck, 100))
            return w->respond(RunAnswer(ThreadRedis(w->redis), w->board, w->id, *s, w->created && s->status == "accepted"));
        if (late) return w->respond(Fail(503, "the score store has not replicated the verdict yet"));
    } else if (late) {
        return w->respond(RunAnswer(ThreadRedis(w->redis), w->board, w->id, *s, false));
    }
    const int pause = w->pause;
    // The pauses go 2, 4, 8, 16, 32 and then 50 for good: a quick verdict is seen almost at once,
    // and a slow one does not load Redis with reads.
    w->pause = std::min(w->pause * 2, 50);
    // The lambda's copy of w keeps the submission alive between turns. http is held by reference,
    // so the server must outlive its timers.
    http.After(pause, [&http, w] { Poll(http, w); });
}

void Submit(const Options& o, HttpServer& http, HttpRequest& req, HttpServer::Respond respond) {
    // Before anything is counted or stored: a page's simple cross-site POST cannot be JSON.
    if (!IsJsonContentType(req.Header("content-type"))) return respond(Fail(415, "submissions are application/json"));
    Redis& redis = ThreadRedis(o.redis);
    const std::string address = ClientAddress(req.peer, req.Header("x-forwarded-for"), o.trustedProxies);
    // The address is counted before the key is looked at, so requests with a bad key use up the
    // allowance too. The prefixes a: and p: keep address counts and player counts apart.
    if (!UnderRate(redis, "a:" + address, o.rateAddress, Minute()))
        return respond(Fail(429, "too many submissions from this address; try again in a minute"));
    // The player is who the key proves; the key goes no further.
    std::string player;
    if (!PlayerOfAuthorization(req.Header("authorization"), player)) {
        HttpResponse r = Fail(401, "a player's key is wanted: Authorization: Bearer and 64 hex digits");
        r.headers.emplace_back("WWW-Authenticate", "Bearer");
        return respond(std::move(r));
    }
    RunRequest run;
    std::string reason;
    if (!ParseRunRequest(req.body, run, reason)) return respond(Fail(400, reason));
    req.body.clear();
    if (!run.player.empty() && run.player != player) return respond(Fail(403, "\"player\" is not the player of this key"));
    run.player = player;
    if (!UnderRate(redis, "p:" + run.player, o.ratePlayer, Minute()))
        return respond(Fail(429, "too many submissions for this player; try again in a minute"));
    std::string session;
    if (!CheckJournalOwner(run.replay, run.player, session, reason)) return respond(Json(422, json{{"accepted", false}, {"reason", reason}}));
    // The id comes from the journal alone, so the same journal sent again leads to the run already
    // stored and shares its verdict.
    const std::string id = RunId(run.replay);
    std::string error;
    const EnqueueResult queued = Enqueue(redis, run.board, id, run.player, run.name, run.score, session, run.replay, error,
                                         QueueOptions{o.streamMax, o.streams, o.replicasAck});
    if (queued == EnqueueResult::Failed) return respond(Fail(503, "the score store is not answering"));
    if (queued == EnqueueResult::OtherPlayer) return respond(Fail(409, "this run was submitted by another player"));
    if (queued == EnqueueResult::OtherSession) return respond(Fail(409, "this session is another player's"));
    const bool known = queued == EnqueueResult::Known;
    auto w = std::make_shared<Waiting>();
    w->redis = o.redis;
    w->board = run.board;
    w->id = id;
    w->player = run.player;
    w->replicasAck = o.replicasAck;
    w->created = !known;
    // Counted from here, after the run is queued. With --wait-ms 0 the first Poll is already late,
    // so a run still pending is answered 202 at once.
    w->until = std::chrono::steady_clock::now() + std::chrono::milliseconds(o.waitMs);
    w->respond = std::move(respond);
    Poll(http, w);
}

// "/v1/boards/B/rest..." split at slashes.
std::vector<std::string> Segments(const std::string& path) {
    std::vector<std::string> out;
    // Starts behind the leading slash. A path like /v1/boards/b/top gives v1, boards, b and top; a
    // slash at the end adds an empty segment, so /v1/ gives two, and the counts checked in Read
    // then no longer fit.
    size_t at = 1;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        out.push_back(path.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    return out;
}

bool IsRunId(const std::string& s) {
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Route has checked that there are at least four segments, so seg[2] and seg[3] exist. Ids from
// the path are checked for their form before the store is asked about them.
HttpResponse Read(const Options& o, const HttpRequest& req, const std::vector<std::string>& seg) {
    // boards/B/top, boards/B/players/P, boards/B/runs/ID
    const std::string& board = seg[2];
    if (seg.size() == 4 && seg[3] == "top") {
        if (!ValidId(board)) return Fail(400, "bad board id");
        int n = 10;
        if (auto it = req.query.find("n"); it != req.query.end()) {
            const std::string& t = it->second;
            // from_chars stops at the first character that does not belong to the number, so the
            // end is compared too: 10x reads as 10 but leaves the x and is refused, as are 0, 101
            // and an empty value.
            auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
            if (ec != std::errc() || p != t.data() + t.size() || n < 1 || n > 100) return Fail(400, "n must be 1 to 100");
        }
        json scores = json::array();
        for (const Row& r : Top(ThreadRedis(o.redis), board, n)) scores.push_back(RowJson(r));
        return Json(200, json{{"scores", scores}});
    }
    if (seg.size() == 5 && seg[3] == "players") {
        const std::string& player = seg[4];
        if (!ValidId(board) || !ValidId(player)) return Fail(400, "bad board or player id");
        std::vector<Row> around;
        std::optional<Row> row = PlayerRow(ThreadRedis(o.redis), board, player, 2, around);
        if (!row) return Fail(404, "no verified score for this player");
        json near = json::array();
        for (const Row& r : around) near.push_back(RowJson(r));
        json body = RowJson(*row);
        body["around"] = near;
        return Json(200, body);
    }
    if (seg.size() == 5 && seg[3] == "runs" && IsRunId(seg[4])) {
        if (!ValidId(board)) return Fail(400, "bad board id");
        std::optional<RunState> s = ReadRun(ThreadRedis(o.redis), board, seg[4]);
        if (!s) return Fail(503, "the score store is not answering");
        if (s->status.empty()) return Fail(404, "no such run");
        // Told as pending and not as 503, unlike in Poll: the client is polling here anyway and
        // can ask again.
        if (s->status != "pending" && !Replicated(ThreadRedis(o.redis), board, seg[4], o.replicasAck, 100)) s->status = "pending";
        return RunAnswer(ThreadRedis(o.redis), board, seg[4], *s, false);
    }
    return Fail(404, "no such resource");
}

// Every request: the browser's cross-origin rules around the routes. Only a listed page's origin is
// named back (never "*"), and no cookies are asked for or allowed (the player's key goes in the
// Authorization header, which the preflight allows); any other page's script cannot read the answers.
void Route(const Options& o, HttpServer& http, HttpRequest& req, HttpServer::Respond respond) {
    const std::string origin = req.Header("origin");
    const bool hasOrigin = req.headers.count("origin") > 0;
    const bool allowed = !origin.empty() && std::find(o.allowOrigins.begin(), o.allowOrigins.end(), origin) != o.allowOrigins.end();
    // Takes respond over, so from here answers go through this wrapper, and Submit is handed it as
    // its own respond. A late answer from a timer thus carries the same headers as an immediate
    // one.
    auto answer = [respond = std::move(respond), hasOrigin, allowed, origin](HttpResponse r) {
        // Vary is sent for unlisted origins too, because a shared cache must not hand the answer
        // made for one origin to another.
        if (hasOrigin) r.headers.emplace_back("Vary", "Origin");
        if (allowed) r.headers.emplace_back("Access-Control-Allow-Origin", origin);
        respond(std::move(r));
    };
    const std::vector<std::string> seg = Segments(req.path);
    const bool v1 = seg.size() >= 2 && seg[0] == "v1";
    // The browser's preflight, sent before a cross-origin POST with JSON or an Authorization
    // header. Without the allow headers the browser does not send the real request, and Max-Age
    // lets it reuse the answer for 600 seconds.
    if (req.method == "OPTIONS" && v1) {
        if (!allowed) return answer(Fail(403, "this page's origin may not call the score server"));
        HttpResponse r;
        r.status = 204;
        r.headers = {{"Access-Control-Allow-Methods", "GET, POST"}, {"Access-Control-Allow-Headers", "Content-Type, Authorization"},
                     {"Access-Control-Max-Age", "600"}};
        return answer(std::move(r));
    }
    if (req.method == "POST" && req.path == "/v1/runs") return Submit(o, http, req, std::move(answer));
    if (req.method == "GET" && v1 && seg[1] == "boards" && seg.size() >= 4) return answer(Read(o, req, seg));
    answer(Fail(404, "no such resource"));
}

// The verifier processes: this program again with --verifier, started without a shell; each dies with
// its parent, and one that dies on its own is started again.
struct Workers {
    const Options& o;
    // Entry i holds worker i + 1. The reaper replaces entries and the shutdown reads them, both
    // under workersMutex in Main.
    std::vector<pid_t> pids;
    std::string self;
    std::string host;

    // The name is host-w1, host-w2 and so on, the same for a replacement as for the one that died,
    // so the new process carries on under the old consumer name and can finish its runs. The
    // streams, limits and counts are passed on so that both sides work with the same values.
    pid_t Spawn(int index) {
        std::vector<std::string> args = {self, "--redis", o.redis, "--verifier", host + "-w" + std::to_string(index), "--parent",
                                         std::to_string(getpid()), "--verify-cpu-ms", std::to_string(o.verifyCpuMs),
                                         "--verify-frame-us", std::to_string(o.verifyFrameUs), "--streams",
                                         std::to_string(o.streams), "--replicas-ack", std::to_string(o.replicasAck), "--keep-sessions",
                                         std::to_string(o.keepSessions)};
        if (!o.content.empty()) {
            args.push_back("--content");
            args.push_back(o.content);
        }
        // No listening socket or client connection outlives the server in a verifier (the child keeps
        // no descriptor of ours); a verifier is stopped gently when the server dies.
        return SpawnChild(args, ChildOptions{SIGTERM, false, false});
    }
};

// Each open connection is a descriptor: as many as the system allows this process.
void RaiseDescriptorLimit() {
    // Raises the soft limit to the hard one, which needs no privilege. A failure is not reported;
    // the old limit then stays.
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        setrlimit(RLIMIT_NOFILE, &r);
    }
}

std::string SelfPath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

void ReportPersistence(Redis& redis) {
    Reply aof = redis.Command({"CONFIG", "GET", "appendonly"});
    Reply fsync = redis.Command({"CONFIG", "GET", "appendfsync"});
    // CONFIG GET answers with the name and then the value, so a good reply has two elements and
    // the second is wanted. This only reports; the server starts either way.
    if (aof.elements.size() == 2 && fsync.elements.size() == 2) {
        std::cerr << "holdfire-scores: Redis persistence: appendonly " << aof.elements[1].str << ", appendfsync "
                  << fsync.elements[1].str << "\n";
        if (aof.elements[1].str != "yes")
            std::cerr << "holdfire-scores: warning: Redis keeps no append-only file; a crash of Redis loses accepted runs\n";
    } else {
        std::cerr << "holdfire-scores: Redis persistence could not be read (CONFIG is not allowed): " << aof.str << "\n";
    }
}

// Exit status 2 is for options that do not hold, 1 for a Redis or a listen address that cannot be
// used, and 0 for a normal stop; in verifier mode it is RunVerifier's.
int Main(int argc, char** argv) {
    Options o;
    CLI::App cli("holdfire-scores: the leaderboard service that verifies each run by replaying it", "holdfire-scores");
    cli.add_option("--redis", o.redis, "Redis server, or seed nodes of a Redis Cluster")->option_text("HOST:PORT[,HOST:PORT...]")->required();
    cli.add_option("--keep-sessions", o.keepSessions, "Sessions each verifier keeps the game of, for their next cut (five minutes)")
        ->check(CLI::Range(0, 4096));
    cli.add_option("--replicas-ack", o.replicasAck,
                   "Replicas that must hold a verdict (Redis WAIT) before it is answered; 0: the primary's word")
        ->check(CLI::Range(0, 16));
    cli.add_option("--streams", o.streams, "Verification streams, spread over a cluster's shards (the same for every process)")
        ->check(CLI::Range(1, 1024));
    cli.add_option("--listen", o.listen, "Address to listen on (default 127.0.0.1:8080; port 0 picks a free one)")
        ->option_text("HOST:PORT");
    cli.add_option("--workers", o.workers, "Verifier processes to start (0: only remote ones)")->check(CLI::Range(0, 256));
    cli.add_option("--content", o.content, "Content folder the runs are replayed on")->option_text("DIR");
    cli.add_option("--verifier", o.verifier, "Run as one verifier process of this consumer name")->option_text("NAME");
    cli.add_option("--parent", o.parent, "With --verifier: the front end that started it (it stops when that one is gone)")
        ->option_text("PID");
    cli.add_option("--wait-ms", o.waitMs, "How long a submission waits for its verdict before 202")->check(CLI::Range(0, 60000));
    cli.add_option("--rate-player", o.ratePlayer, "Submissions a minute per player")->check(CLI::Range(1, 1000000));
    cli.add_option("--rate-address", o.rateAddress, "Submissions a minute per address")->check(CLI::Range(1, 1000000));
    cli.add_option("--stream-max", o.streamMax, "Entries the verification stream keeps at most (XADD MAXLEN ~)")
        ->check(CLI::Range(int64_t{10}, int64_t{1} << 40));
    cli.add_option("--verify-cpu-ms", o.verifyCpuMs, "CPU a verification may take for its start, in ms (0: no budget)")
        ->check(CLI::Range(0, 3600000));
    cli.add_option("--verify-frame-us", o.verifyFrameUs, "CPU a verification may take for each frame it replays, in us")
        ->check(CLI::Range(0, 1000000));
    cli.add_option("--trust-proxy", o.trustProxy,
                   "A proxy (CIDR) whose X-Forwarded-For names the client for the per-address limit; may be given again")
        ->option_text("CIDR");
    cli.add_option("--threads", o.http.threads, "Threads of the HTTP loop")->check(CLI::Range(1, 256));
    cli.add_option("--max-connections", o.http.maxConnections, "Open connections at most, in all")->check(CLI::Range(1, 1000000));
    cli.add_option("--max-per-address", o.http.maxPerAddress, "Open connections at most from one address")->check(CLI::Range(1, 1000000));
    cli.add_option("--request-timeout-ms", o.http.requestTimeoutMs, "Time for a whole request from its first byte")
        ->check(CLI::Range(100, 600000));
    cli.add_option("--idle-timeout-ms", o.http.idleTimeoutMs, "Time a kept-alive connection may wait for its next request")
        ->check(CLI::Range(100, 600000));
    cli.add_option("--allow-origin", o.allowOrigins,
                   "A page (scheme://host[:port]) whose scripts may call the server; may be given again (default: none)")
        ->option_text("ORIGIN");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e) == 0 ? 0 : 2;
    }
    // The search for a slash starts behind the two of the scheme, so even a lone slash at the end
    // is refused. Browsers send an Origin without one, and Route compares whole strings, so such
    // an entry could never match.
    for (const std::string& origin : o.allowOrigins)
        if (!(origin.starts_with("http://") || origin.starts_with("https://")) || origin.find('/', origin.find("//") + 2) != std::string::npos) {
            std::cerr << "holdfire-scores: --allow-origin wants one page's origin (scheme://host[:port], no path), got \"" << origin << "\"\n";
            return 2;
        }
    for (const std::string& range : o.trustProxy) {
        std::optional<Cidr> c = ParseCidr(range);
        if (!c) {
            std::cerr << "holdfire-scores: --trust-proxy wants an address or ADDRESS/BITS, got \"" << range << "\"\n";
            return 2;
        }
        o.trustedProxies.push_back(*c);
    }
    std::vector<std::string> seeds;
    if (!Redis::ParseAddresses(o.redis, seeds)) {
        std::cerr << "holdfire-scores: --redis wants HOST:PORT[,HOST:PORT...], got \"" << o.redis << "\"\n";
        return 2;
    }
    o.content = ContentFolder(o.content);
    if (!o.verifier.empty()) {
        if (!ValidId(o.verifier)) {
            std::cerr << "holdfire-scores: --verifier wants a name of letters, digits, '_', '.' or '-'\n";
            return 2;
        }
        log::SetEcho(false);  // the replayed game's own lines
        signal(SIGTERM, [](int) { gStop = true; });
        signal(SIGINT, [](int) { gStop = true; });
        VerifierOptions vo;
        vo.redis = o.redis;
        vo.name = o.verifier;
        vo.contentDir = o.content;
        vo.parent = o.parent;
        vo.limits.cpuBaseMs = o.verifyCpuMs;
        vo.limits.cpuMicrosPerFrame = o.verifyFrameUs;
        vo.streams = o.streams;
        vo.replicasAck = o.replicasAck;
        vo.keepSessions = o.keepSessions;
        return RunVerifier(vo, gStop);
    }
    std::string listenHost = o.listen.substr(0, o.listen.rfind(':'));
    int listenPort = -1;
    // Split at the last colon, so a host that has colons itself stays whole. Without any colon the
    // port stays at -1, and a port such as 80a is set back to it, so both end in the message
    // below.
    if (size_t c = o.listen.rfind(':'); c != std::string::npos) {
        auto t = o.listen.substr(c + 1);
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), listenPort);
        if (ec != std::errc() || p != t.data() + t.size()) listenPort = -1;
    }
    if (listenHost.empty() || listenPort < 0 || listenPort > 65535) {
        std::cerr << "holdfire-scores: --listen wants HOST:PORT, got \"" << o.listen << "\"\n";
        return 2;
    }
    {
        Redis redis(o.redis);
        std::string error;
        bool ready = redis.Connected();
        // The groups must exist before a verifier reads from them, so this comes before any is
        // spawned. The && stops at the first stream that fails and keeps its message.
        for (const std::string& stream : StreamKeys(o.streams)) ready = ready && EnsureGroup(redis, stream, error);
        if (!ready) {
            std::cerr << "holdfire-scores: Redis at " << o.redis << ": " << (redis.Connected() ? error : redis.Error()) << "\n";
            return 1;
        }
        if (redis.IsCluster()) std::cerr << "holdfire-scores: Redis Cluster of " << redis.Nodes().size() << " primaries\n";
        ReportPersistence(redis);
    }
    // Signals go to one thread that stops the server; every other thread blocks them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Must come before the first thread is started, because threads inherit the mask. A thread
    // without it could take the signal and end the process by the default action, and sigwait
    // would not see it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a client that has gone then fails with an error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    char hostname[256] = "host";
    // One byte less than the array, so the last stays zero and the name is terminated even when it
    // is cut.
    gethostname(hostname, sizeof hostname - 1);
    Workers workers{o, {}, SelfPath(), hostname};
    for (int i = 1; i <= o.workers; ++i) workers.pids.push_back(workers.Spawn(i));
    std::mutex workersMutex;
    // waitpid(-1) blocks until some child ends. Once gStop is set nothing is restarted, but the
    // loop goes on collecting until no child is left, so joining this thread at the end means that
    // the verifiers are gone.
    std::thread reaper([&] {
        while (true) {
            int status = 0;
            pid_t dead = waitpid(-1, &status, 0);
            // With --workers 0 there is no child and waitpid fails at once; the sleep keeps this
            // from spinning until a stop.
            if (dead < 0) {
                if (gStop) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            if (gStop) continue;
            std::lock_guard<std::mutex> lock(workersMutex);
            for (size_t i = 0; i < workers.pids.size(); ++i)
                if (workers.pids[i] == dead) {
                    std::cerr << "holdfire-scores: verifier " << i + 1 << " ended; starting it again\n";
                    // Holds a verifier that dies at each start to about two tries a second at
                    // most.
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                    workers.pids[i] = workers.Spawn(static_cast<int>(i) + 1);
                }
        }
    });

    o.http.maxBodyBytes = MaxRunBodyBytes();
    RaiseDescriptorLimit();
    HttpServer http(o.http, [&o, &http](HttpRequest& req, HttpServer::Respond respond) { Route(o, http, req, std::move(respond)); });
    int port = http.Listen(listenHost, listenPort);
    if (port < 0) {
        std::cerr << "holdfire-scores: cannot listen on " << o.listen << "\n";
        gStop = true;
    } else {
        // endl also flushes, which matters when stdout is a pipe: a parent such as the bench reads
        // this line to learn the port picked for :0.
        std::cout << "holdfire-scores: listening on " << listenHost << ":" << port << std::endl;
    }
    // sigwait takes the blocked signal as an ordinary call, so http.Stop runs in a normal thread
    // and not under the restrictions of a signal handler.
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        gStop = true;
        http.Stop();
    });
    if (port >= 0) http.Run();
    // Set before the kills, so the reaper does not take the ended verifiers for crashed ones and
    // start them again.
    gStop = true;
    {
        std::lock_guard<std::mutex> lock(workersMutex);
        for (pid_t p : workers.pids) kill(p, SIGTERM);
    }
    // Wake the signal thread if the server ended on its own.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    reaper.join();
    return port < 0 ? 1 : 0;
}

}  // namespace
}  // namespace hf::scores

int main(int argc, char** argv) { return hf::scores::Main(argc, argv); }
