/*
 * Lists the files under a folder, sorts their relative paths, then runs each path and its bytes
 * through one running 64-bit state that is printed as hex.
 */
#include "engine/content/ContentHash.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace hf {

namespace fs = std::filesystem;

namespace {
// FNV-1a, 64 bits: tells versions apart; it is not a defence against a forger (the server replays the
// run on its own content either way).
struct Fnv {
    uint64_t h = 1469598103934665603ull;
    void Add(const char* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            h ^= static_cast<unsigned char>(p[i]);
            h *= 1099511628211ull;
        }
    }
};
}  // namespace

std::string ContentHash(const std::string& dir) {
    std::error_code ec;
    std::vector<std::string> files;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(fs::relative(it->path(), dir, ec).generic_string());
    if (ec || files.empty()) return "";
    // Directory iteration order is unspecified, so without the sort equal folders could hash
    // differently.
    std::sort(files.begin(), files.end());
    Fnv fnv;
    std::vector<char> buf(1 << 16);
    for (const std::string& f : files) {
        // The extra byte is the terminating zero, which keeps path "ab" with content "c" distinct
        // from "a" with "bc".
        fnv.Add(f.c_str(), f.size() + 1);
        std::ifstream in(fs::path(dir) / f, std::ios::binary);
        if (!in) return "";
        while (in) {
            in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
            // The last read usually comes up short and fails the stream, but gcount still gives
            // the bytes to add.
            fnv.Add(buf.data(), static_cast<size_t>(in.gcount()));
        }
        fnv.Add("", 1);
    }
    static const char* hex = "0123456789abcdef";
    std::string out(16, '0');
    // Highest digit first: i = 0 shifts by 60, i = 15 by 0.
    for (int i = 0; i < 16; ++i) out[static_cast<size_t>(i)] = hex[(fnv.h >> (60 - 4 * i)) & 15];
    return out;
}

}  // namespace hf
