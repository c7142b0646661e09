#pragma once
// The files the tests read: the shipped content and replays, and any file whole.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace hf::test {

// The content folder the test programs run on (ctest sets HF_CONTENT_DIR; else the source tree's).
inline std::string ContentDir() {
    const char* d = std::getenv("HF_CONTENT_DIR");
    return d && *d ? d : std::string(HF_SOURCE_DIR) + "/content";
}

// The whole file, or nothing when it cannot be read.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace hf::test
