#pragma once
// One hash of everything in a content folder, so a recording says which content it was played on and
// a replay on other content can be told apart before it is played.
#include <string>

namespace hf {

// 16 hex digits over every regular file below `dir` (its path from `dir` and its bytes, in path
// order); empty when the folder cannot be read.
std::string ContentHash(const std::string& dir);

}  // namespace hf
