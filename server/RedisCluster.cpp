/*
 * Works out where a cluster command belongs and reads the cluster's own answers about it, without
 * any I/O. CommandKey picks the key out of a command and KeySlot turns it into an index into
 * SlotMap::primary, which ParseClusterSlots fills. ParseRedirect reads the corrections that nodes
 * send back when that map is out of date. The parsers return nothing for input they cannot use, so
 * a caller has to test the result first.
 */
#include "server/RedisCluster.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>

namespace hf::scores {

uint16_t Crc16(std::string_view data) {
    uint16_t crc = 0;
    for (unsigned char byte : data) {
        crc = static_cast<uint16_t>(crc ^ (byte << 8));
        // Shifts out one bit at a time, applying the polynomial when the top bit was set; the cast
        // drops what overflows 16 bits.
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

uint16_t KeySlot(std::string_view key) {
    size_t open = key.find('{');
    if (open != std::string_view::npos) {
        size_t close = key.find('}', open + 1);
        // "{u7}:runs" hashes only "u7", so keys with that tag share a slot. "{}x" has nothing
        // between the braces and is hashed whole.
        if (close != std::string_view::npos && close > open + 1) key = key.substr(open + 1, close - open - 1);
    }
    return static_cast<uint16_t>(Crc16(key) % kClusterSlots);
}

std::optional<std::string> CommandKey(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::nullopt;
    std::string name = argv[0];
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto at = [&](size_t i) -> std::optional<std::string> {
        if (i < argv.size()) return argv[i];
        return std::nullopt;
    };
    // A command missing from this set has its first argument taken as a key, so a new key-less
    // command must be added here.
    static const std::set<std::string> keyless = {"PING", "INFO", "CONFIG", "CLUSTER", "KEYS", "FLUSHALL", "DBSIZE", "WAIT",
                                                  "ASKING", "READONLY", "SCAN", "SCRIPT", "FUNCTION", "TIME", "LASTSAVE"};
    if (keyless.count(name)) return std::nullopt;
    if (name == "EVAL" || name == "EVALSHA") {  // EVAL script numkeys key ...
        // With a key count of "0", argv[3] is an ordinary script argument and must not decide the
        // node.
        if (argv.size() > 3 && argv[2] != "0") return argv[3];
        return std::nullopt;
    }
    if (name == "XGROUP" || name == "XINFO") return at(2);  // XGROUP CREATE key ..., XINFO CONSUMERS key ...
    if (name == "XREAD" || name == "XREADGROUP") {
        // The options before STREAMS vary in length, so the word is searched for; the bound i + 1
        // guarantees that an argument follows it.
        for (size_t i = 1; i + 1 < argv.size(); ++i) {
            std::string word = argv[i];
            for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (word == "STREAMS") return argv[i + 1];
        }
        return std::nullopt;
    }
    return at(1);
}

std::vector<std::string> SlotMap::Nodes() const {
    std::vector<std::string> out;
    for (const std::string& a : primary)
        if (!a.empty() && std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
    return out;
}

std::optional<SlotMap> ParseClusterSlots(const Reply& reply, const std::string& asked) {
    if (reply.type != Reply::Type::Array) return std::nullopt;
    const std::string askedHost = asked.substr(0, asked.rfind(':'));
    SlotMap map;
    for (const Reply& range : reply.elements) {
        if (range.elements.size() < 3 || range.elements[0].type != Reply::Type::Integer ||
            range.elements[1].type != Reply::Type::Integer || range.elements[2].elements.size() < 2)
            return std::nullopt;
        const long long from = range.elements[0].integer, to = range.elements[1].integer;
        // These bounds protect the indexing below. Slots that no range covers keep their empty
        // address.
        if (from < 0 || to >= kClusterSlots || from > to) return std::nullopt;
        const Reply& node = range.elements[2];
        std::string host = node.elements[0].str;
        // A nil host was copied as an empty string, so it is covered too: asked at "a:7000", a
        // port of 7001 gives "a:7001".
        if (host.empty() || host == "?") host = askedHost;
        if (node.elements[1].type != Reply::Type::Integer) return std::nullopt;
        const std::string address = host + ":" + std::to_string(node.elements[1].integer);
        for (long long s = from; s <= to; ++s) map.primary[static_cast<size_t>(s)] = address;
    }
    return map;
}

std::optional<Redirect> ParseRedirect(const Reply& reply) {
    if (!reply.IsError()) return std::nullopt;
    const std::string& s = reply.str;
    Redirect r;
    size_t at;
    if (s.rfind("MOVED ", 0) == 0) {
        at = 6;
    } else if (s.rfind("ASK ", 0) == 0) {
        r.ask = true;
        at = 4;
    } else {
        return std::nullopt;
    }
    // In "MOVED 3999 h:6381" at is 6 and space is 10, so the slot is read from characters 6 to 9
    // and the address starts at 11.
    size_t space = s.find(' ', at);
    if (space == std::string::npos) return std::nullopt;
    auto [p, ec] = std::from_chars(s.data() + at, s.data() + space, r.slot);
    if (ec != std::errc() || p != s.data() + space || r.slot < 0 || r.slot >= kClusterSlots) return std::nullopt;
    r.address = s.substr(space + 1);
    if (!Redis::ParseAddress(r.address)) return std::nullopt;
    return r;
}

}  // namespace hf::scores
