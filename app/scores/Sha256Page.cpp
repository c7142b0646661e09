// The page has no libcrypto: its SHA-256 is the small one.
#include "app/scores/Sha256.h"

namespace hf {

Sha256Digest Sha256(std::string_view data) { return sha256_small::Digest(data); }

}  // namespace hf
