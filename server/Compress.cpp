#include "server/Compress.h"

#include <zstd.h>

namespace hf::scores {

std::string Compress(std::string_view data) {
    std::string out(ZSTD_compressBound(data.size()), '\0');
    // Level 3 (zstd's default): a few hundred MB/s, so a submission's compression costs far less
    // than its verification.
    size_t n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
    if (ZSTD_isError(n)) return {};
    out.resize(n);
    return out;
}

std::optional<std::string> Decompress(std::string_view frame, size_t maxBytes) {
    unsigned long long size = ZSTD_getFrameContentSize(frame.data(), frame.size());
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN || size > maxBytes) return std::nullopt;
    std::string out(static_cast<size_t>(size), '\0');
    size_t n = ZSTD_decompress(out.data(), out.size(), frame.data(), frame.size());
    if (ZSTD_isError(n) || n != out.size()) return std::nullopt;
    return out;
}

}  // namespace hf::scores
