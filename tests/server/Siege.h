#pragma once
// Hostile connections against a server on loopback, for the score server's test and its benchmark:
// idle ones that never send a byte, slow ones that send a header byte a second, and ones whose body
// stops short. They come from loopback source addresses other than 127.0.0.1 (127.0.0.2 and up, all
// the same loopback interface), so that an honest client on 127.0.0.1 has its own per-address share.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace hf::scores::siege {

struct Counts {
    int idle = 0, slow = 0, unfinished = 0;
};

class Siege {
public:
    // `addresses`: how many source addresses the connections are spread over.
    // `reconnect`: a connection the server closes is opened again at once, as an attacker would.
    Siege(int port, Counts counts, int addresses = 20, bool reconnect = false)
        : port_(port), counts_(counts), addresses_(addresses), reconnect_(reconnect) {}
    ~Siege() { Stop(); }

    void Start() {
        thread_ = std::thread([this] { Run(); });
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (Conn& c : conns_)
            if (c.fd >= 0) close(c.fd);
        conns_.clear();
    }
    // Connections the server has closed so far, and those that were connected at all.
    int ClosedByServer() const { return closedByServer_; }
    int Opened() const { return opened_; }
    bool Ready() const { return ready_; }

private:
    enum class Kind { Idle, Slow, Unfinished };
    struct Conn {
        int fd = -1;
        Kind kind;
        size_t sent = 0;
        bool closed = false;
    };

    int Connect(int index) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return -1;
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(0x7f000002u + static_cast<uint32_t>(index % addresses_));
        bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port_));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            close(fd);
            return -1;
        }
        fcntl(fd, F_SETFL, O_NONBLOCK);
        return fd;
    }

    void Run() {
        static const std::string header = "GET /v1/boards/b/top?n=3 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: ";
        static const std::string body =
            "POST /v1/runs HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n{\"board\":";
        int index = 0;
        auto connect = [&](Kind kind) {
            int fd = Connect(index++);
            if (fd < 0) return -1;
            ++opened_;
            if (kind == Kind::Unfinished) {
                ssize_t w = send(fd, body.data(), body.size(), MSG_NOSIGNAL);
                (void)w;
            }
            return fd;
        };
        auto open = [&](Kind kind, int n) {
            for (int i = 0; i < n && !stop_; ++i) {
                int fd = connect(kind);
                if (fd >= 0) conns_.push_back(Conn{fd, kind, 0, false});
            }
        };
        open(Kind::Idle, counts_.idle);
        open(Kind::Slow, counts_.slow);
        open(Kind::Unfinished, counts_.unfinished);
        ready_ = true;
        auto nextByte = std::chrono::steady_clock::now();
        while (!stop_) {
            const bool byteDue = std::chrono::steady_clock::now() >= nextByte;
            if (byteDue) nextByte += std::chrono::seconds(1);
            for (Conn& c : conns_) {
                if (c.closed) continue;
                char buf[4096];
                ssize_t r = recv(c.fd, buf, sizeof buf, 0);
                if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                    ++closedByServer_;
                    close(c.fd);
                    c.fd = reconnect_ ? connect(c.kind) : -1;
                    c.sent = 0;
                    c.closed = c.fd < 0;
                    continue;
                }
                if (byteDue && c.kind == Kind::Slow) {
                    char byte = c.sent < header.size() ? header[c.sent] : 'x';
                    if (send(c.fd, &byte, 1, MSG_NOSIGNAL) == 1) ++c.sent;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    int port_;
    Counts counts_;
    int addresses_;
    bool reconnect_;
    std::vector<Conn> conns_;
    std::thread thread_;
    std::atomic<bool> stop_{false}, ready_{false};
    std::atomic<int> closedByServer_{0}, opened_{0};
};

}  // namespace hf::scores::siege
