#pragma once
// A connection to Redis through hiredis, with commands given as argument vectors: every value goes
// over the wire as its own bulk string, never spliced into a command text, so no player-supplied byte
// can change what a command does.
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct redisContext;
struct redisReply;

namespace hf::scores {

// A reply, copied out of hiredis's.
struct Reply {
    enum class Type { Nil, Integer, String, Status, Error, Array } type = Type::Nil;
    long long integer = 0;
    std::string str;  // String, Status, Error
    std::vector<Reply> elements;

    bool IsError() const { return type == Type::Error; }
    bool IsNil() const { return type == Type::Nil; }
};

struct SlotMap;

// One node, or a Redis Cluster found from its seed nodes. With a cluster, each command goes to the
// primary that serves its key's slot (server/RedisCluster.h), a MOVED answer updates the slot map
// and sends the command there, ASK sends it once to the node named (after ASKING), and a node that
// cannot be reached has the map read again from another (after a failover the replica promoted in
// its place serves its slots). A single node is used as it is, with no cluster command but the one
// that tells (CLUSTER INFO).
class Redis {
public:
    // "HOST:PORT" or "HOST:PORT,HOST:PORT,...": one node, or seeds of one cluster. Connects at
    // once (Connected() says whether it did).
    explicit Redis(std::string addresses, int timeoutMs = 5000);
    ~Redis();
    Redis(const Redis&) = delete;
    Redis& operator=(const Redis&) = delete;

    bool Connected();
    const std::string& Error() const { return error_; }
    // Known once connected.
    bool IsCluster() const { return mode_ == Mode::Cluster; }

    // One command; on a broken connection it reconnects once and tries again (with a cluster, a few
    // times as the map settles). A reply of type Error is also how a lost connection shows.
    Reply Command(const std::vector<std::string>& argv);
    // Several commands in one round trip per node. Commands to one node keep their order; commands
    // to different nodes of a cluster are not ordered with each other.
    std::vector<Reply> Pipeline(const std::vector<std::vector<std::string>>& commands);
    // A key-less command (WAIT, say) on the node that serves `key`.
    Reply CommandFor(const std::string& key, const std::vector<std::string>& argv);
    // The primaries of the cluster (or the one node).
    std::vector<std::string> Nodes();
    // One command on the node at `address` (a key-less one, say INFO on each primary).
    Reply CommandOn(const std::string& address, const std::vector<std::string>& argv);

    // Splits "HOST:PORT"; nothing when it is not one.
    static std::optional<std::pair<std::string, int>> ParseAddress(const std::string& address);
    // Splits a comma-separated list of HOST:PORT; false when one is not.
    static bool ParseAddresses(const std::string& list, std::vector<std::string>& out);

private:
    class Connection;
    enum class Mode { Unknown, Single, Cluster };
    bool Detect();
    bool RefreshSlots();
    Connection& Node(const std::string& address);
    std::string AnyNode() const;
    Reply ClusterCommand(const std::vector<std::string>& argv, const std::optional<std::string>& key);

    std::vector<std::string> seeds_;
    int timeoutMs_;
    Mode mode_ = Mode::Unknown;
    std::vector<std::unique_ptr<Connection>> nodes_;
    std::unique_ptr<SlotMap> slots_;
    std::string error_;
};

}  // namespace hf::scores
