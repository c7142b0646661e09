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

class Redis {
public:
    // "HOST:PORT"; connects at once (Connected() says whether it did).
    explicit Redis(std::string address, int timeoutMs = 5000);
    ~Redis();
    Redis(const Redis&) = delete;
    Redis& operator=(const Redis&) = delete;

    bool Connected() const { return ctx_ != nullptr; }
    const std::string& Error() const { return error_; }

    // One command; on a broken connection it reconnects once and tries again. A reply of type Error
    // is also how a lost connection shows.
    Reply Command(const std::vector<std::string>& argv);
    // Several commands in one round trip.
    std::vector<Reply> Pipeline(const std::vector<std::vector<std::string>>& commands);

    // Splits "HOST:PORT"; nothing when it is not one.
    static std::optional<std::pair<std::string, int>> ParseAddress(const std::string& address);

private:
    bool Connect();
    std::string address_;
    int timeoutMs_;
    redisContext* ctx_ = nullptr;
    std::string error_;
};

}  // namespace hf::scores
