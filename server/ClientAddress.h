#pragma once
// Which address a request counts against for the per-address limit. Behind a load balancer or a
// reverse proxy every request comes from the proxy; the proxy names the client in X-Forwarded-For.
// That header is read only from peers the operator lists as proxies (--trust-proxy CIDR): the
// address taken is the last one in the header that is not itself a trusted proxy, since each proxy
// appends the address it saw and anything further left was written by the client.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hf::scores {

struct Cidr {
    std::array<unsigned char, 16> bytes{};  // IPv4 as IPv4-mapped IPv6
    int prefix = 0;                         // of the 128 bits
};

// "10.0.0.0/8", "192.168.1.7" (a /32), "fd00::/8", "::1"; nothing when it is not one.
std::optional<Cidr> ParseCidr(std::string_view text);
bool InAny(std::string_view address, const std::vector<Cidr>& ranges);

// The address to count: `peer` unless it is a trusted proxy, else the last untrusted address of
// X-Forwarded-For (the first one when all are trusted; the nearest trusted hop when an entry is
// not an address).
std::string ClientAddress(const std::string& peer, std::string_view forwardedFor, const std::vector<Cidr>& trusted);

}  // namespace hf::scores
