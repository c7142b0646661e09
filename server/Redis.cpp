/*
 * Sends Redis commands through hiredis to one server or to the nodes of a cluster, and hands
 * replies back as plain values. Detect settles which of the two it is; from then on a single
 * server gets its commands directly, while a cluster command is sent to the address that slots_
 * holds for its key's slot. Connection owns the hiredis context and reports a lost link as Error
 * replies with a fixed prefix, which the routing code recognises and retries. The calls share
 * nodes_, slots_, mode_ and error_ without a lock, so one object must not be used by two threads
 * at once.
 */
#include "server/Redis.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <map>
#include <thread>

#include "server/RedisCluster.h"

namespace hf::scores {

namespace {
// Nested arrays are copied by recursion, so the caller may free the hiredis reply straight
// afterwards. Strings are taken by length, which keeps embedded zero bytes. A null reply becomes
// an Error, not a Nil, so it cannot pass for a missing key.
Reply Copy(const redisReply* r) {
    Reply out;
    if (!r) {
        out.type = Reply::Type::Error;
        out.str = "no reply";
        return out;
    }
    switch (r->type) {
        case REDIS_REPLY_INTEGER:
            out.type = Reply::Type::Integer;
            out.integer = r->integer;
            break;
        case REDIS_REPLY_STRING:
            out.type = Reply::Type::String;
            out.str.assign(r->str, r->len);
            break;
        case REDIS_REPLY_STATUS:
            out.type = Reply::Type::Status;
            out.str.assign(r->str, r->len);
            break;
        case REDIS_REPLY_ERROR:
            out.type = Reply::Type::Error;
            out.str.assign(r->str, r->len);
            break;
        case REDIS_REPLY_ARRAY:
            out.type = Reply::Type::Array;
            for (size_t i = 0; i < r->elements; ++i) out.elements.push_back(Copy(r->element[i]));
            break;
        // Kinds without a case above end here too, and their content is dropped.
        default: out.type = Reply::Type::Nil; break;
    }
    return out;
}

// This prefix is all that tells a lost link from an error the server sent, so ConnectionError and
// IsConnectionError must go on sharing it.
const char* kConnectionPrefix = "connection: ";

Reply ConnectionError(const std::string& what) {
    Reply r;
    r.type = Reply::Type::Error;
    r.str = kConnectionPrefix + what;
    return r;
}

bool IsConnectionError(const Reply& r) { return r.IsError() && r.str.rfind(kConnectionPrefix, 0) == 0; }
// The cluster is between states (a failover, a slot being moved): worth a moment's wait.
bool IsTransient(const Reply& r) {
    // Redis puts the error code first, so only the start of the text is compared; the same word
    // later in a message does not count.
    return r.IsError() && (r.str.rfind("TRYAGAIN", 0) == 0 || r.str.rfind("CLUSTERDOWN", 0) == 0 || r.str.rfind("LOADING", 0) == 0 ||
                           r.str.rfind("MASTERDOWN", 0) == 0 || r.str.rfind("READONLY", 0) == 0);
}
}  // namespace

// One hiredis connection to one node.
class Redis::Connection {
public:
    Connection(std::string address, int timeoutMs) : address_(std::move(address)), timeoutMs_(timeoutMs) {}
    ~Connection() {
        if (ctx_) redisFree(ctx_);
    }
    const std::string& Address() const { return address_; }
    const std::string& Error() const { return error_; }
    bool Connect() {
        if (ctx_) {
            redisFree(ctx_);
            ctx_ = nullptr;
        }
        auto hp = ParseAddress(address_);
        if (!hp) {
            error_ = address_ + ": not HOST:PORT";
            return false;
        }
        // Splits milliseconds into seconds and microseconds: 1500 gives 1 and 500 * 1000 = 500000.
        timeval tv{timeoutMs_ / 1000, (timeoutMs_ % 1000) * 1000};
        redisContext* c = redisConnectWithTimeout(hp->first.c_str(), hp->second, tv);
        // A failed connect can still return a context, which has to be freed, but only after
        // errstr is copied out of it. ctx_ is set on success alone, so Open can take a non-null
        // ctx_ as connected.
        if (!c || c->err) {
            error_ = address_ + ": " + (c ? c->errstr : "cannot connect");
            if (c) redisFree(c);
            return false;
        }
        // The connect limit does not cover later traffic. With the same limit on reads and writes,
        // a reply that takes too long counts as a broken connection in Pipeline.
        redisSetTimeout(c, tv);
        ctx_ = c;
        error_.clear();
        return true;
    }
    bool Open() { return ctx_ || Connect(); }

    // Sends the commands in one round trip; on a broken connection, reconnects once and sends them
    // again (the callers' writes are safe to repeat: a verdict is written once by script, a
    // submission is keyed by its hash).
    std::vector<Reply> Pipeline(const std::vector<std::vector<std::string>>& commands) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!ctx_ && !Connect()) continue;
            for (const auto& argv : commands) {
                std::vector<const char*> args;
                std::vector<size_t> lens;
                for (const std::string& a : argv) {
                    args.push_back(a.data());
                    lens.push_back(a.size());
                }
                // This only copies the command into hiredis's output buffer, so args and lens may
                // go out of scope. The first redisGetReply below sends the whole buffer before it
                // reads.
                redisAppendCommandArgv(ctx_, static_cast<int>(args.size()), args.data(), lens.data());
            }
            std::vector<Reply> out;
            bool broken = false;
            for (size_t i = 0; i < commands.size(); ++i) {
                void* raw = nullptr;
                if (redisGetReply(ctx_, &raw) != REDIS_OK) {
                    broken = true;
                    // Has to come before redisFree, because errstr lives inside the context.
                    error_ = address_ + ": " + ctx_->errstr;
                    break;
                }
                out.push_back(Copy(static_cast<redisReply*>(raw)));
                freeReplyObject(raw);
            }
            // A break throws away the replies already read: if the third of three commands fails,
            // all three are sent again on a new context, as one in error cannot be used further.
            if (!broken) return out;
            redisFree(ctx_);
            ctx_ = nullptr;
        }
        // One error for each command, so callers can match replies to commands by index even when
        // nothing was reached.
        return std::vector<Reply>(commands.size(), ConnectionError(error_));
    }

private:
    std::string address_;
    int timeoutMs_;
    redisContext* ctx_ = nullptr;
    std::string error_;
};

std::optional<std::pair<std::string, int>> Redis::ParseAddress(const std::string& address) {
    // The last colon starts the port, so "::1:6379" splits into "::1" and 6379.
    size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    int port = 0;
    const char* b = address.data() + colon + 1;
    const char* e = address.data() + address.size();
    auto [p, ec] = std::from_chars(b, e, port);
    // Requiring p to reach the end refuses "6379x"; an empty port already fails in from_chars.
    if (ec != std::errc() || p != e || port < 1 || port > 65535) return std::nullopt;
    return std::make_pair(address.substr(0, colon), port);
}

// Stops at the first bad entry and leaves the earlier ones in out. An empty list or a trailing
// comma fails too, since the empty piece has no port.
bool Redis::ParseAddresses(const std::string& list, std::vector<std::string>& out) {
    out.clear();
    size_t at = 0;
    while (true) {
        size_t comma = list.find(',', at);
        std::string one = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (!ParseAddress(one)) return false;
        out.push_back(one);
        if (comma == std::string::npos) return true;
        at = comma + 1;
    }
}

Redis::Redis(std::string addresses, int timeoutMs) : timeoutMs_(timeoutMs) {
    if (!ParseAddresses(addresses, seeds_)) {
        error_ = addresses + ": not HOST:PORT[,HOST:PORT...]";
        // Entries before the bad one were already stored. With none left, Detect has nothing to
        // try and keeps the error set above.
        seeds_.clear();
    }
    Detect();
}

// Defined here because destroying nodes_ and slots_ needs the complete Connection and SlotMap,
// which the header only declares.
Redis::~Redis() = default;

// Adds an unknown address without connecting to it. The vector holds pointers, so a Connection&
// stays valid when later calls add nodes.
Redis::Connection& Redis::Node(const std::string& address) {
    for (auto& n : nodes_)
        if (n->Address() == address) return *n;
    nodes_.push_back(std::make_unique<Connection>(address, timeoutMs_));
    return *nodes_.back();
}

// Which kind of deployment answers: the first seed that answers CLUSTER INFO tells.
bool Redis::Detect() {
    if (mode_ != Mode::Unknown) return true;
    for (const std::string& seed : seeds_) {
        Connection& c = Node(seed);
        if (!c.Open()) {
            error_ = c.Error();
            continue;
        }
        std::vector<Reply> info = c.Pipeline({{"CLUSTER", "INFO"}});
        // Only a lost link moves on to the next seed. An error sent by the server is still an
        // answer, and means a single node below.
        if (IsConnectionError(info[0])) {
            error_ = info[0].str;
            continue;
        }
        if (info[0].IsError() || info[0].str.find("cluster_state:") == std::string::npos) {
            // A single node (cluster support disabled, or CLUSTER not allowed): used as it is. Only
            // that node is talked to; any further seeds are ignored.
            mode_ = Mode::Single;
            // Leaves the answering node at the front, which is where Command, CommandFor, Pipeline
            // and Nodes look for it in single mode.
            nodes_.erase(std::remove_if(nodes_.begin(), nodes_.end(), [&](const auto& n) { return n->Address() != seed; }), nodes_.end());
            error_.clear();
            return true;
        }
        mode_ = Mode::Cluster;
        if (RefreshSlots()) return true;
        // Back to Unknown, so the next seed is tried now and a later call can detect again.
        mode_ = Mode::Unknown;
    }
    if (error_.empty()) error_ = "no Redis node answered";
    return false;
}

// True once the kind of deployment is known, even if the link has dropped since; until then each
// call tries the seeds again.
bool Redis::Connected() { return Detect(); }

// The slot map from the first node that gives one: the known primaries first, then the seeds.
bool Redis::RefreshSlots() {
    // The addresses are copied before the loop because Node may add to nodes_ while it runs.
    std::vector<std::string> ask = slots_ ? slots_->Nodes() : std::vector<std::string>{};
    for (const std::string& s : seeds_) ask.push_back(s);
    for (const auto& n : nodes_) ask.push_back(n->Address());
    for (const std::string& address : ask) {
        Connection& c = Node(address);
        if (!c.Open()) continue;
        std::vector<Reply> r = c.Pipeline({{"CLUSTER", "SLOTS"}});
        std::optional<SlotMap> map = ParseClusterSlots(r[0], address);
        if (!map) continue;
        slots_ = std::make_unique<SlotMap>(std::move(*map));
        return true;
    }
    error_ = "no cluster node gave its slot map";
    return false;
}

std::vector<std::string> Redis::Nodes() {
    if (!Detect()) return {};
    if (mode_ == Mode::Single) return {nodes_.front()->Address()};
    return slots_ ? slots_->Nodes() : std::vector<std::string>{};
}

// Where a command without a key goes: a primary, else a seed.
std::string Redis::AnyNode() const {
    std::vector<std::string> primaries = slots_ ? slots_->Nodes() : std::vector<std::string>{};
    if (!primaries.empty()) return primaries.front();
    return seeds_.empty() ? std::string() : seeds_.front();
}

// Skips Detect and the slot map, so a MOVED or ASK answer comes back to the caller as an Error.
Reply Redis::CommandOn(const std::string& address, const std::vector<std::string>& argv) { return Node(address).Pipeline({argv})[0]; }

Reply Redis::ClusterCommand(const std::vector<std::string>& argv, const std::optional<std::string>& key) {
    const int slot = key ? KeySlot(*key) : -1;
    std::string askAt;
    Reply last = ConnectionError("no node serves this key");
    // Redirections are followed a few times; a node that is gone or a cluster between states is
    // waited for briefly (a failover takes about the cluster's node timeout), then the error is
    // the caller's to report.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string address = askAt;
        if (address.empty()) {
            if (!slots_ && !RefreshSlots()) return ConnectionError(error_);
            address = slot >= 0 ? slots_->primary[static_cast<size_t>(slot)] : AnyNode();
        }
        if (address.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            RefreshSlots();
            continue;
        }
        Connection& c = Node(address);
        // ASKING holds only for the next command on the same connection, so both go in one
        // pipeline, and back() is the reply to the real command.
        std::vector<Reply> r = askAt.empty() ? c.Pipeline({argv}) : c.Pipeline({{"ASKING"}, argv});
        last = r.back();
        askAt.clear();
        if (std::optional<Redirect> to = ParseRedirect(last)) {
            if (to->ask) {
                askAt = to->address;
            } else {
                // ParseRedirect has checked the slot's range, so it can index the map directly.
                slots_->primary[static_cast<size_t>(to->slot)] = to->address;
                if (attempt > 0) RefreshSlots();  // more than one slot has likely moved
            }
            continue;
        }
        if (IsConnectionError(last) || IsTransient(last)) {
            // Waits 25, 50, 100 and then 200 ms from the fourth attempt on; eight such failures
            // add up to 1175 ms of sleep, plus the time spent on the connections.
            std::this_thread::sleep_for(std::chrono::milliseconds(25 << std::min(attempt, 3)));
            RefreshSlots();
            continue;
        }
        return last;
    }
    return last;
}

Reply Redis::Command(const std::vector<std::string>& argv) {
    if (!Detect()) return ConnectionError(error_);
    if (mode_ == Mode::Single) return nodes_.front()->Pipeline({argv})[0];
    return ClusterCommand(argv, CommandKey(argv));
}

Reply Redis::CommandFor(const std::string& key, const std::vector<std::string>& argv) {
    if (!Detect()) return ConnectionError(error_);
    if (mode_ == Mode::Single) return nodes_.front()->Pipeline({argv})[0];
    return ClusterCommand(argv, key);
}

std::vector<Reply> Redis::Pipeline(const std::vector<std::vector<std::string>>& commands) {
    if (!Detect()) return std::vector<Reply>(commands.size(), ConnectionError(error_));
    if (mode_ == Mode::Single) return nodes_.front()->Pipeline(commands);
    // One round trip per node; what comes back redirected or failed is sent again on its own.
    std::vector<Reply> out(commands.size());
    // Keeps the commands' indices, not the commands, so each reply can be put back at its caller's
    // position whatever node it came from.
    std::map<std::string, std::vector<size_t>> byNode;
    if (!slots_ && !RefreshSlots()) return std::vector<Reply>(commands.size(), ConnectionError(error_));
    for (size_t i = 0; i < commands.size(); ++i) {
        std::optional<std::string> key = CommandKey(commands[i]);
        std::string address = key ? slots_->primary[KeySlot(*key)] : AnyNode();
        byNode[address].push_back(i);
    }
    std::vector<size_t> again;
    for (auto& [address, indices] : byNode) {
        if (address.empty()) {
            // No known primary for these slots; ClusterCommand reads the map again and waits for
            // one.
            again.insert(again.end(), indices.begin(), indices.end());
            continue;
        }
        std::vector<std::vector<std::string>> batch;
        for (size_t i : indices) batch.push_back(commands[i]);
        std::vector<Reply> r = Node(address).Pipeline(batch);
        for (size_t k = 0; k < indices.size(); ++k) {
            if (ParseRedirect(r[k]) || IsConnectionError(r[k]) || IsTransient(r[k])) again.push_back(indices[k]);
            else out[indices[k]] = std::move(r[k]);
        }
    }
    // Indices were gathered node by node; sorting makes the retries run in the caller's order.
    std::sort(again.begin(), again.end());
    for (size_t i : again) out[i] = ClusterCommand(commands[i], CommandKey(commands[i]));
    return out;
}

}  // namespace hf::scores
