/*
 * Accepts connections on a shared event loop and turns each into a chain of asynchronous steps:
 * wait, read the header, read the body, call the handler, write, and wait again. Each pending step
 * holds a shared pointer to its Connection, so a connection lives as long as something is
 * outstanding and gives back its place in the counts when the last step lets go. Listen must
 * succeed before Run, and Stop ends the loop without waiting for answers still under way.
 */
#include "server/HttpServer.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace hf::scores {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// Keys are stored in lower case, so a name with capitals finds nothing. A missing header gives a
// shared empty string, which a caller cannot tell from a header sent empty.
const std::string& HttpRequest::Header(const std::string& lowerName) const {
    static const std::string none;
    auto it = headers.find(lowerName);
    return it == headers.end() ? none : it->second;
}

// The loop and what it shares. Its members outlive the io_context's handlers (declared before it),
// so the connections a stopped loop still holds release their places as it goes.
struct HttpServer::Impl {
    HttpLimits limits;
    Handler handler;
    // Set once by Stop and read on the loop threads: no new accept, wait for a request or
    // keep-alive begins after it is seen.
    std::atomic<bool> stopping{false};
    std::mutex countsMutex;
    // This and perAddress change together under countsMutex, since connections are admitted and
    // released on different loop threads.
    int open = 0;
    std::unordered_map<std::string, int> perAddress;

    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::steady_timer acceptPause{io};

    Impl(const HttpLimits& l, Handler h) : limits(l), handler(std::move(h)) {}

    // A place for one more connection from `address`; false when a cap is reached.
    bool Admit(const std::string& address) {
        std::lock_guard<std::mutex> lock(countsMutex);
        // The total is checked before perAddress is touched, so a full server adds no map entry
        // for an address it turns away.
        if (open >= limits.maxConnections) return false;
        int& mine = perAddress[address];
        if (mine >= limits.maxPerAddress) return false;
        ++mine;
        ++open;
        return true;
    }
    void Release(const std::string& address) {
        std::lock_guard<std::mutex> lock(countsMutex);
        --open;
        auto it = perAddress.find(address);
        // Dropping the entry at zero keeps the map to addresses with open connections instead of
        // every address ever seen.
        if (it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
    }

    void Accept();
};

namespace {

std::string_view View(beast::string_view s) { return std::string_view(s.data(), s.size()); }

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Splits without decoding. "/a?x=1&y&x=2" gives the path "/a" and the query x = "2", y = "": a
// later value replaces an earlier one, and a name without '=' gets an empty value.
void ParseTarget(std::string_view target, HttpRequest& out) {
    size_t q = target.find('?');
    out.path = std::string(target.substr(0, q));
    if (q == std::string_view::npos) return;
    std::string_view rest = target.substr(q + 1);
    while (!rest.empty()) {
        size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        size_t eq = pair.find('=');
        if (!pair.empty()) out.query[std::string(pair.substr(0, eq))] = eq == std::string_view::npos ? "" : std::string(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        rest = rest.substr(amp + 1);
    }
}

// One connection: read a request under its deadlines, hand it to the handler, write the answer,
// and again while keep-alive allows.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(HttpServer::Impl* server, tcp::socket socket, std::string address)
        : server_(server), socket_(std::move(socket)), timer_(socket_.get_executor()), address_(std::move(address)) {}
    // Pairs with the Admit that came before construction. A handler that keeps its respond
    // function keeps the connection, and so its place, occupied.
    ~Connection() { server_->Release(address_); }

    void Start() { WaitForRequest(); }

private:
    // The deadline of what the connection does now; a later one replaces it.
    void Deadline(int ms) {
        // Cancelling a timer cannot recall a completion that is already queued, so each deadline
        // carries a number and an outdated one does nothing. When a current one fires, closing the
        // socket makes the pending read or write fail, and its own handler ends the connection.
        ++deadline_;
        timer_.expires_after(std::chrono::milliseconds(ms));
        timer_.async_wait([self = shared_from_this(), generation = deadline_](error_code ec) {
            if (ec || generation != self->deadline_) return;
            error_code ignored;
            self->socket_.shutdown(tcp::socket::shutdown_both, ignored);
            self->socket_.close(ignored);
        });
    }
    void NoDeadline() {
        ++deadline_;
        timer_.cancel();
    }

    void WaitForRequest() {
        if (server_->stopping) return Close();
        // These bytes have already left the socket, so waiting for it to become readable could
        // stall until the idle timeout.
        if (buffer_.size() > 0) return ReadRequest();  // the next request came with the last one
        Deadline(server_->limits.idleTimeoutMs);
        // Waits for readability without reading, so the idle deadline ends at the first byte and
        // ReadRequest starts the request deadline there.
        socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](error_code ec) {
            if (ec) return self->Close();
            self->ReadRequest();
        });
    }

    void ReadRequest() {
        Deadline(server_->limits.requestTimeoutMs);
        // A parser handles one message, so each request gets a new one and the limits must be set
        // again. buffer_ is kept, as it may hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_->limits.maxHeaderBytes));
        parser_->body_limit(server_->limits.maxBodyBytes);
        http::async_read_header(socket_, buffer_, *parser_, [self = shared_from_this()](error_code ec, size_t) {
            if (ec) return self->ReadFailed(ec);
            // A client that waits for leave to send its body (curl does for large ones) gets it.
            const auto& header = self->parser_->get();
            auto expect = header.find(http::field::expect);
            if (expect != header.end() && Lower(View(expect->value())) == "100-continue" && !self->parser_->is_done()) {
                // Shared with the completion handler because the bytes must stay alive until the
                // write ends. No new deadline is set, so the time spent here counts against the
                // request.
                auto cont = std::make_shared<std::string>("HTTP/1.1 100 Continue\r\n\r\n");
                asio::async_write(self->socket_, asio::buffer(*cont), [self, cont](error_code wec, size_t) {
                    if (wec) return self->Close();
                    self->ReadBody();
                });
                return;
            }
            self->ReadBody();
        });
    }

    void ReadBody() {
        http::async_read(socket_, buffer_, *parser_, [self = shared_from_this()](error_code ec, size_t) {
            if (ec) return self->ReadFailed(ec);
            self->Handle();
        });
    }

    void ReadFailed(error_code ec) {
        if (ec == http::error::body_limit) return Fail(413, "body too large");
        if (ec == http::error::header_limit) return Fail(431, "request headers too large");
        // bad_target only serves to name the category that Beast's HTTP errors share. The two
        // limits above belong to it as well and must be tested first, or they would be answered
        // with 400.
        if (ec.category() == http::make_error_code(http::error::bad_target).category() && ec != http::error::end_of_stream &&
            ec != http::error::partial_message)
            return Fail(400, "malformed request");
        Close();  // gone, timed out or cut short: nobody to answer
    }

    void Fail(int status, const std::string& reason) {
        HttpResponse r;
        r.status = status;
        // The reason is put into the JSON unescaped, so it must contain no quotes or backslashes;
        // the callers pass fixed text.
        r.body = "{\"error\":\"" + reason + "\"}";
        // After a failed read it is unknown where the next request would begin, so the connection
        // cannot be reused.
        keepAlive_ = false;
        Write(std::move(r));
    }

    void Handle() {
        // No deadline runs while the handler works; the next one is set by Write.
        NoDeadline();
        ++served_;
        auto& msg = parser_->get();
        // With a limit of 100, the 100th request makes served_ 100, the comparison fails, and that
        // answer is the connection's last.
        keepAlive_ = msg.keep_alive() && served_ < server_->limits.maxRequestsPerConnection && !server_->stopping;
        HttpRequest req;
        req.method = std::string(View(msg.method_string()));
        ParseTarget(View(msg.target()), req);
        for (const auto& field : msg) req.headers[Lower(View(field.name_string()))] = std::string(View(field.value()));
        req.body = std::move(msg.body());
        req.peer = address_;
        // msg refers into the parser, so this has to come after everything needed has been copied
        // or moved into req.
        parser_.reset();
        auto self = shared_from_this();
        auto respond = [self](HttpResponse r) {
            // Answers may come from any thread; posting to the socket's executor brings the write
            // back to where the connection's other steps run.
            asio::post(self->socket_.get_executor(), [self, r = std::move(r)]() mutable { self->Write(std::move(r)); });
        };
        try {
            // req is a local of this function, so a handler that answers later must copy or move
            // out what it still needs.
            server_->handler(req, respond);
        } catch (const std::exception& e) {
            std::cerr << "holdfire-scores: a request failed: " << e.what() << "\n";
            respond(HttpResponse{500, "{\"error\":\"internal error\"}", "application/json", {}});
        }
    }

    void Write(HttpResponse r) {
        // 11 means HTTP/1.1. The response is shared with the completion handler because
        // async_write only refers to it.
        auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(r.status), 11);
        res->set(http::field::content_type, r.contentType);
        for (auto& [k, v] : r.headers) res->set(k, v);
        res->keep_alive(keepAlive_);
        res->body() = std::move(r.body);
        // Sets the content length from the body, so it must follow the body's assignment.
        res->prepare_payload();
        Deadline(server_->limits.writeTimeoutMs);
        http::async_write(socket_, *res, [self = shared_from_this(), res](error_code ec, size_t) {
            if (ec || !self->keepAlive_) return self->Close();
            self->WaitForRequest();
        });
    }

    void Close() {
        NoDeadline();
        error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        // Closing also cancels what is still pending on the socket, and those handlers then
        // release their hold on the connection. Errors are ignored because the peer or a deadline
        // may have closed it first.
        socket_.close(ignored);
    }

    HttpServer::Impl* server_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    std::string address_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    uint64_t deadline_ = 0;
    int served_ = 0;
    bool keepAlive_ = true;
};

}  // namespace

void HttpServer::Impl::Accept() {
    // Each accepted socket gets a strand of its own, which its timer and posted answers use too,
    // so one connection's completion handlers do not overlap even with several loop threads.
    acceptor.async_accept(asio::make_strand(io), [self = this](error_code ec, tcp::socket socket) {
        if (self->stopping) return;
        if (ec) {
            // Out of descriptors or the like: pause instead of spinning.
            self->acceptPause.expires_after(std::chrono::milliseconds(50));
            self->acceptPause.async_wait([self](error_code) {
                if (!self->stopping) self->Accept();
            });
            return;
        }
        error_code aec;
        tcp::endpoint remote = socket.remote_endpoint(aec);
        std::string address = aec ? std::string() : remote.address().to_string();
        if (!aec && self->Admit(address)) {
            error_code nd;
            socket.set_option(tcp::no_delay(true), nd);
            std::make_shared<Connection>(self, std::move(socket), address)->Start();
        } else {
            error_code ignored;
            socket.close(ignored);  // over a cap: turned away at once, holding nothing
        }
        // One accept is outstanding at a time; leaving this out on any path but stopping would end
        // the accepting of connections.
        self->Accept();
    });
}

HttpServer::HttpServer(const HttpLimits& limits, Handler handler) : impl_(std::make_unique<Impl>(limits, std::move(handler))) {}

// Stop does not wait for the loop, so Run must have returned before the object is destroyed.
HttpServer::~HttpServer() { Stop(); }

int HttpServer::Listen(const std::string& host, int port) {
    error_code ec;
    // make_address takes IPv6 without brackets, so "[::1]" becomes "::1". Apart from "localhost"
    // no names are looked up; any other name gives -1.
    std::string bare = host.size() > 2 && host.front() == '[' && host.back() == ']' ? host.substr(1, host.size() - 2) : host;
    asio::ip::address address = asio::ip::make_address(bare == "localhost" ? "127.0.0.1" : bare, ec);
    if (ec) return -1;
    tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    impl_->acceptor.open(endpoint.protocol(), ec);
    if (ec) return -1;
    // A failure here is let pass, since bind overwrites ec. The option lets a restarted server
    // bind while old connections linger in TIME_WAIT.
    impl_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    impl_->acceptor.bind(endpoint, ec);
    if (ec) return -1;
    impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return -1;
    return impl_->acceptor.local_endpoint().port();
}

void HttpServer::Run() {
    // Must come before the loop runs, because io.run returns at once when there is no work.
    impl_->Accept();
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread serves too: a limit of 4 adds three threads, and a
    // limit of 0 still leaves the caller.
    for (int i = 1; i < std::max(1, impl_->limits.threads); ++i) threads.emplace_back([this] { impl_->io.run(); });
    impl_->io.run();
    for (std::thread& t : threads) t.join();
}

void HttpServer::Stop() {
    // Makes a second call do nothing, such as the destructor's after an explicit Stop.
    if (impl_->stopping.exchange(true)) return;
    asio::post(impl_->io, [impl = impl_.get()] {
        error_code ignored;
        impl->acceptor.close(ignored);
        impl->io.stop();
    });
}

void HttpServer::After(int ms, std::function<void()> f) {
    // The timer is captured by its own handler, which keeps it alive until it fires. If the loop
    // stops first, f is dropped without running.
    auto timer = std::make_shared<asio::steady_timer>(impl_->io, std::chrono::milliseconds(ms));
    timer->async_wait([timer, f = std::move(f)](error_code ec) {
        if (!ec) f();
    });
}

}  // namespace hf::scores
