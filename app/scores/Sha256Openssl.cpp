/*
 * Hashes the whole input in one libcrypto call, with no context to free.
 */
#include <openssl/evp.h>

#include "app/scores/Sha256.h"

namespace hf {

Sha256Digest Sha256(std::string_view data) {
    Sha256Digest out{};
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha256(), nullptr);
    return out;
}

}  // namespace hf
