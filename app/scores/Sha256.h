#pragma once
// SHA-256, the one hash the score server and the game agree on (run ids, player ids from their keys,
// the seeds of board sessions, the hashes of verified profiles and cuts). The desktop and the server
// use OpenSSL's libcrypto; the page, which has no libcrypto and whose crypto.subtle only answers
// later (a promise), compiles the small one of Sha256Small.cpp, checked against libcrypto by the tests.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace hf {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest Sha256(std::string_view data);
// The digest as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view data);
std::string HexOf(const uint8_t* bytes, size_t n);

namespace sha256_small {
// The page's implementation (also built into the tests, which compare it with libcrypto's).
Sha256Digest Digest(std::string_view data);
}  // namespace sha256_small

}  // namespace hf
