/*
 * Sends batches of commands over one hiredis connection and turns the answers into Reply values
 * that own their data. Command is a Pipeline of one, and Pipeline opens the connection again when
 * ctx_ is null. Failures come back as Error replies rather than exceptions, with the latest
 * connection error kept in error_.
 */
#include "server/Redis.h"

#include <hiredis/hiredis.h>

#include <charconv>

namespace hf::scores {

namespace {
// Copies recursively, so the caller can free the hiredis reply straight afterwards. Strings are
// taken by length, which keeps zero bytes inside them, and a reply type not listed here becomes
// Nil.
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
        default: out.type = Reply::Type::Nil; break;
    }
    return out;
}

Reply ConnectionError(const std::string& what) {
    Reply r;
    r.type = Reply::Type::Error;
    r.str = "connection: " + what;
    return r;
}
}  // namespace

std::optional<std::pair<std::string, int>> Redis::ParseAddress(const std::string& address) {
    // The last colon splits the text, so "::1:6379" gives host "::1" and port 6379.
    size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    int port = 0;
    const char* b = address.data() + colon + 1;
    const char* e = address.data() + address.size();
    auto [p, ec] = std::from_chars(b, e, port);
    // p != e rejects trailing text as in "6379x"; an empty port already fails in from_chars.
    if (ec != std::errc() || p != e || port < 1 || port > 65535) return std::nullopt;
    return std::make_pair(address.substr(0, colon), port);
}

Redis::Redis(std::string address, int timeoutMs) : address_(std::move(address)), timeoutMs_(timeoutMs) { Connect(); }

Redis::~Redis() {
    if (ctx_) redisFree(ctx_);
}

bool Redis::Connect() {
    if (ctx_) {
        redisFree(ctx_);
        ctx_ = nullptr;
    }
    auto hp = ParseAddress(address_);
    if (!hp) {
        error_ = address_ + ": not HOST:PORT";
        return false;
    }
    // 1500 ms becomes 1 s and 500000 us.
    timeval tv{timeoutMs_ / 1000, (timeoutMs_ % 1000) * 1000};
    redisContext* c = redisConnectWithTimeout(hp->first.c_str(), hp->second, tv);
    // hiredis can return a context that carries an error; its text is copied before the context is
    // freed.
    if (!c || c->err) {
        error_ = address_ + ": " + (c ? c->errstr : "cannot connect");
        if (c) redisFree(c);
        return false;
    }
    // The connect timeout does not cover later reads and writes, so it is set again for those.
    redisSetTimeout(c, tv);
    ctx_ = c;
    error_.clear();
    return true;
}

Reply Redis::Command(const std::vector<std::string>& argv) {
    std::vector<Reply> r = Pipeline({argv});
    return r.empty() ? ConnectionError(error_) : r[0];
}

std::vector<Reply> Redis::Pipeline(const std::vector<std::vector<std::string>>& commands) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A failed connect uses up an attempt, so an unreachable server can cost two connect
        // timeouts, about 10 s at the default 5000 ms.
        if (!ctx_ && !Connect()) continue;
        for (const auto& argv : commands) {
            std::vector<const char*> args;
            std::vector<size_t> lens;
            for (const std::string& a : argv) {
                args.push_back(a.data());
                lens.push_back(a.size());
            }
            // This only fills the output buffer; the first redisGetReply sends the whole batch,
            // and replies come back in command order.
            redisAppendCommandArgv(ctx_, static_cast<int>(args.size()), args.data(), lens.data());
        }
        std::vector<Reply> out;
        bool broken = false;
        for (size_t i = 0; i < commands.size(); ++i) {
            void* raw = nullptr;
            // An error answered by the server still returns REDIS_OK and is copied as a reply.
            // Failure here means the connection is lost, so replies already read are dropped and
            // the whole batch is repeated.
            if (redisGetReply(ctx_, &raw) != REDIS_OK) {
                broken = true;
                error_ = ctx_->errstr;
                break;
            }
            out.push_back(Copy(static_cast<redisReply*>(raw)));
            freeReplyObject(raw);
        }
        if (!broken) return out;
        redisFree(ctx_);
        ctx_ = nullptr;
        // Only a read-only or idempotent batch is safe to send twice; the callers' writes are (a
        // verdict is written once by script, a submission is keyed by its hash).
    }
    // One error per command, so callers can index the result as they would on success.
    std::vector<Reply> failed(commands.size(), ConnectionError(error_));
    return failed;
}

}  // namespace hf::scores
