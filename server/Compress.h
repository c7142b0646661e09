#pragma once
// zstd frames for the journals the store keeps: a session's journal is text of a few repeated shapes
// and shrinks to a fraction.
#include <optional>
#include <string>
#include <string_view>

namespace hf::scores {

std::string Compress(std::string_view data);
// The frame's content, or nothing when it is not one of ours or would be larger than maxBytes.
std::optional<std::string> Decompress(std::string_view frame, size_t maxBytes);

}  // namespace hf::scores
