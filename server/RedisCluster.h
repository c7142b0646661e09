#pragma once
// What routing a command in a Redis Cluster needs, apart from the connections: the slot of a key
// (CRC16 of the key, or of its {hash tag}, modulo 16384), which argument of a command is its key,
// the cluster's slot map as CLUSTER SLOTS gives it, and the redirections a node answers with.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/Redis.h"

namespace hf::scores {

inline constexpr int kClusterSlots = 16384;

// CRC16-CCITT (XMODEM), the cluster's key hash.
uint16_t Crc16(std::string_view data);
// The slot of a key: the part between the first '{' and the next '}' when that is not empty, else
// the whole key.
uint16_t KeySlot(std::string_view key);

// The key a command is routed by (the first one for a multi-key command, whose keys must share a
// slot); nothing for a command without a key (PING, INFO, CONFIG, CLUSTER, ...).
std::optional<std::string> CommandKey(const std::vector<std::string>& argv);

// Slot -> the address ("host:port") of the primary serving it; "" for a slot no node serves.
struct SlotMap {
    std::vector<std::string> primary = std::vector<std::string>(kClusterSlots);
    std::vector<std::string> Nodes() const;  // each primary once
};
// Reads a CLUSTER SLOTS reply; an empty host means the node that answered (`asked`'s host).
std::optional<SlotMap> ParseClusterSlots(const Reply& reply, const std::string& asked);

// "MOVED 3999 127.0.0.1:6381" / "ASK 3999 127.0.0.1:6381".
struct Redirect {
    bool ask = false;  // ASK: this command only, after ASKING; MOVED: the slot has moved for good
    int slot = 0;
    std::string address;
};
std::optional<Redirect> ParseRedirect(const Reply& reply);

}  // namespace hf::scores
