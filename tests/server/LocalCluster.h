/*
 * Brings up a real cluster for a test to break and query. Start launches the nodes, waits until
 * they answer, has redis-cli join them, and returns only when the nodes agree on the slots and the
 * replicas have caught up. After that a caller maps an address to an index with IndexOf, and
 * passes the index to Kill and Restart. Progress is judged by polling the nodes over fresh
 * connections, not by fixed sleeps.
 */
#pragma once
// A Redis Cluster on loopback for the score server's tests and benchmark: six redis-server
// processes (three primaries, a replica each) on free ports in a folder, joined by
// redis-cli --cluster create with a short node timeout; stopped with the object.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "server/Process.h"
#include "server/Redis.h"

namespace hf::scores::test {

// Index i names the same node in ports_, args_ and nodes_. Start appends to the first two without
// clearing them, so an object is started once.
class LocalCluster {
public:
    ~LocalCluster() { Stop(); }

    // Starts the nodes in `dir` and joins them; false with what went wrong.
    bool Start(const std::filesystem::path& dir, std::string& error, const std::vector<std::string>& extra = {}) {
        // The process id and the clock both go into the seed, so test processes running side by
        // side draw different ports.
        std::mt19937 random(static_cast<unsigned>(getpid()) * 7919u + static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
        for (size_t i = 0; i < kNodes; ++i) {
            int port = 0;
            // Drawn again when an earlier node has the port: that node may not have bound it yet,
            // so the probe alone could find it free. 0 ends the loop.
            do port = FreePortPair(random);
            while (port != 0 && std::find(ports_.begin(), ports_.end(), port) != ports_.end());
            if (port == 0) return Failed(error, "no free port pair");
            ports_.push_back(port);
            const std::filesystem::path d = dir / std::to_string(port);
            std::filesystem::create_directories(d);
            // The append-only file and nodes.conf stay in the node's own folder, so a restarted
            // node finds its data and its cluster identity again. The node timeout is in
            // milliseconds and governs how soon a dead primary is noticed.
            std::vector<std::string> args = {"/usr/bin/redis-server", "--port", std::to_string(port), "--bind", "127.0.0.1", "--dir", d.string(),
                                             "--cluster-enabled", "yes", "--cluster-config-file", (d / "nodes.conf").string(),
                                             "--cluster-node-timeout", "1000", "--appendonly", "yes", "--appendfsync", "everysec", "--save", "",
                                             "--logfile", (d / "redis.log").string()};
            args.insert(args.end(), extra.begin(), extra.end());
            args_.push_back(args);
            if (!nodes_[i].Start(args)) return Failed(error, "redis-server did not start");
        }
        for (int port : ports_)
            if (!WaitFor([&] { return Redis(Address(port), 200).CommandOn(Address(port), {"PING"}).str == "PONG"; }))
                return Failed(error, "a node does not answer");
        std::vector<std::string> create = {"/usr/bin/redis-cli", "--cluster", "create"};
        for (int port : ports_) create.push_back(Address(port));
        // Six addresses with one replica each make 6 / (1 + 1) = 3 primaries. Without
        // --cluster-yes, redis-cli would stop to ask for confirmation.
        create.insert(create.end(), {"--cluster-replicas", "1", "--cluster-yes"});
        Child cli;
        if (!cli.Start(create)) return Failed(error, "redis-cli did not start");
        // Output is read before the wait, since a child blocked on a full pipe would never exit.
        while (!cli.ReadLine().empty()) {
        }
        int status = 0;
        waitpid(cli.pid, &status, 0);
        // Already reaped, so the number may come to name another process.
        cli.pid = -1;
        if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) return Failed(error, "redis-cli --cluster create failed");
        if (!WaitFor([&] { return Healthy(ports_); })) return Failed(error, "the cluster did not settle");
        if (!WaitFor([&] { return ReplicasOnline(); })) return Failed(error, "the replicas did not catch up");
        return true;
    }
    void Stop() {
        for (Child& n : nodes_) n.Stop(SIGKILL);
    }

    static std::string Address(int port) { return "127.0.0.1:" + std::to_string(port); }
    const std::vector<int>& Ports() const { return ports_; }
    std::string Seeds() const {
        std::string out;
        for (int port : ports_) out += (out.empty() ? "" : ",") + Address(port);
        return out;
    }
    // The index of the node at `address`, or the count of nodes.
    size_t IndexOf(const std::string& address) const {
        for (size_t i = 0; i < ports_.size(); ++i)
            if (Address(ports_[i]) == address) return i;
        return ports_.size();
    }
    void Kill(size_t i) { nodes_[i].Stop(SIGKILL); }
    // Does not wait for the node to rejoin; poll Healthy for that.
    bool Restart(size_t i) { return nodes_[i].Start(args_[i]); }

    // Every node of `ports` sees a whole cluster of three primaries.
    static bool Healthy(const std::vector<int>& ports) {
        for (int port : ports) {
            Redis r(Address(port), 300);
            std::string info = r.CommandOn(Address(port), {"CLUSTER", "INFO"}).str;
            // cluster_size counts primaries that serve slots, so it is 3 again after a failover. A
            // dead node in `ports` fails the check, so pass only live ones.
            if (info.find("cluster_state:ok") == std::string::npos || info.find("cluster_slots_ok:16384") == std::string::npos ||
                info.find("cluster_size:3") == std::string::npos)
                return false;
        }
        return true;
    }
    // Every primary has its replica online (so WAIT can be answered).
    bool ReplicasOnline() const {
        int primaries = 0;
        for (int port : ports_) {
            Redis r(Address(port), 300);
            std::string info = r.CommandOn(Address(port), {"INFO", "replication"}).str;
            if (info.find("role:master") == std::string::npos) continue;
            ++primaries;
            // A replica counts as connected while it is still copying; only state=online says it
            // has finished.
            if (info.find("connected_slaves:1") == std::string::npos || info.find("state=online") == std::string::npos) return false;
        }
        return primaries == 3;
    }
    template <class F>
    static bool WaitFor(F ready, int ms = 30000) {
        // The deadline is checked between calls, so a slow `ready` can overrun it.
        for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms); std::chrono::steady_clock::now() < end;) {
            if (ready()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    static constexpr size_t kNodes = 6;

    static bool Failed(std::string& error, const char* what) {
        error = what;
        return false;
    }
    // A port whose cluster bus port (+10000) is free too.
    static int FreePortPair(std::mt19937& random) {
        auto free = [](int port) {
            int fd = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            int one = 1;
            // Lets the bind succeed over connections left in TIME_WAIT; a listening socket still
            // makes it fail.
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            close(fd);
            return ok;
        };
        for (int attempt = 0; attempt < 200; ++attempt) {
            // Bus ports fall in 30000 to 39999, for example 23456 gives 33456, so none can equal
            // another node's client port.
            int port = std::uniform_int_distribution<int>(20000, 29999)(random);
            if (free(port) && free(port + 10000)) return port;
        }
        return 0;
    }

    std::vector<int> ports_;
    std::vector<std::vector<std::string>> args_;
    Child nodes_[kNodes];
};

}  // namespace hf::scores::test
