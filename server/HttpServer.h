#pragma once
// The score server's HTTP front end: one event loop (Boost.Asio, HTTP/1.1 by Boost.Beast) on a few
// threads, where no connection holds a thread while it sends slowly or waits. Every connection has
// deadlines: an idle one (keep-alive) for the first byte of its next request, one for the whole
// request from that byte (headers and body together, not per byte), and one for writing the
// answer. Open connections are capped in all and per address, a connection serves a bounded number
// of requests, and a handler answers when it is ready (a submission waiting for its verdict waits
// on a timer of the loop, not on a thread).
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hf::scores {

struct HttpRequest {
    std::string method;  // GET, POST, OPTIONS, ...
    std::string path;    // the target up to '?', as sent (not decoded)
    std::map<std::string, std::string> query;    // name -> value (as sent)
    std::map<std::string, std::string> headers;  // lower-case name -> value (the last one given)
    std::string body;
    std::string peer;  // the connection's address (IPv4 dotted or IPv6 text)

    const std::string& Header(const std::string& lowerName) const;
};

struct HttpResponse {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
};

struct HttpLimits {
    int threads = 4;
    int idleTimeoutMs = 5000;       // keep-alive: the wait for a request's first byte
    int requestTimeoutMs = 10000;   // the whole request from its first byte
    int writeTimeoutMs = 10000;     // the whole answer
    int maxConnections = 8192;      // open at once, in all
    int maxPerAddress = 128;        // open at once from one address
    int maxRequestsPerConnection = 100;
    size_t maxHeaderBytes = 16 * 1024;
    size_t maxBodyBytes = 1 << 20;
};

class HttpServer {
public:
    using Respond = std::function<void(HttpResponse)>;
    // Called on a loop thread for each whole request; calls `respond` once, now or later, from any
    // thread.
    using Handler = std::function<void(HttpRequest&, Respond)>;

    HttpServer(const HttpLimits& limits, Handler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds host:port (0 picks a free one); the port, or -1.
    int Listen(const std::string& host, int port);
    // Serves on limits.threads threads until Stop.
    void Run();
    void Stop();
    // Runs `f` on a loop thread after `ms` milliseconds.
    void After(int ms, std::function<void()> f);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace hf::scores
