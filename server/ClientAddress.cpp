/*
 * Works out which address a request counts against by walking the forwarded header from its right
 * end while the hops are trusted proxies. ParseAddress turns an address of either family into 16
 * bytes, and ParseCidr shifts IPv4 prefixes to match, so Contains needs a single loop for both.
 * Text that does not parse belongs to no range.
 */
#include "server/ClientAddress.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace hf::scores {

namespace {

std::optional<std::array<unsigned char, 16>> ParseAddress(std::string_view text) {
    std::string s(text);
    std::array<unsigned char, 16> out{};
    in_addr v4{};
    if (inet_pton(AF_INET, s.c_str(), &v4) == 1) {
        out[10] = out[11] = 0xff;
        std::memcpy(out.data() + 12, &v4, 4);
        return out;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, s.c_str(), &v6) == 1) {
        std::memcpy(out.data(), &v6, 16);
        return out;
    }
    return std::nullopt;
}

bool IsMappedV4(const std::array<unsigned char, 16>& a) {
    for (int i = 0; i < 10; ++i)
        if (a[static_cast<size_t>(i)] != 0) return false;
    return a[10] == 0xff && a[11] == 0xff;
}

// Compares whole bytes, then the leading bits of the next one. An IPv4 /12 is stored as prefix
// 108: bytes 0 to 12 must be equal, and byte 13 is compared under the mask 0xf0. A prefix of 0
// compares nothing and contains every address.
bool Contains(const Cidr& range, const std::array<unsigned char, 16>& a) {
    int bits = range.prefix;
    for (size_t i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
        unsigned char mask = bits >= 8 ? 0xff : static_cast<unsigned char>(0xff << (8 - bits));
        if ((a[i] & mask) != (range.bytes[i] & mask)) return false;
    }
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<Cidr> ParseCidr(std::string_view text) {
    size_t slash = text.find('/');
    auto address = ParseAddress(text.substr(0, slash));
    if (!address) return std::nullopt;
    // IPv4 written in its mapped form has a colon; its prefix already counts out of 128 and must
    // not be shifted by 96.
    const bool v4 = IsMappedV4(*address) && text.substr(0, slash).find(':') == std::string_view::npos;
    int prefix = v4 ? 32 : 128;
    if (slash != std::string_view::npos) {
        std::string_view p = text.substr(slash + 1);
        auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), prefix);
        if (ec != std::errc() || end != p.data() + p.size() || p.empty() || prefix < 0 || prefix > (v4 ? 32 : 128)) return std::nullopt;
    }
    Cidr c;
    c.bytes = *address;
    c.prefix = v4 ? prefix + 96 : prefix;
    return c;
}

bool InAny(std::string_view address, const std::vector<Cidr>& ranges) {
    auto a = ParseAddress(address);
    if (!a) return false;
    for (const Cidr& r : ranges)
        if (Contains(r, *a)) return true;
    return false;
}

std::string ClientAddress(const std::string& peer, std::string_view forwardedFor, const std::vector<Cidr>& trusted) {
    if (trusted.empty() || !InAny(peer, trusted)) return peer;
    std::string nearest = peer;
    std::string_view rest = forwardedFor;
    // With the header "A, B, C", where C is a trusted proxy and B is not, C is taken first, then B
    // is returned and A is never read. An empty entry, as after a trailing comma, does not parse
    // and ends the walk at the nearest hop so far.
    while (!Trim(rest).empty()) {
        size_t comma = rest.rfind(',');
        std::string_view entry = Trim(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
        if (!ParseAddress(entry)) return nearest;  // not an address: the hop that added it is what we know
        nearest = std::string(entry);
        if (!InAny(entry, trusted)) return nearest;
    }
    return nearest;
}

}  // namespace hf::scores
