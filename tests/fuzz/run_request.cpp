// The score server's POST /v1/runs body. What is accepted has valid ids (the player's may be left
// out) and a clean name of at most 24 characters; nothing else may come through.
#include <cstdlib>

#include "server/Request.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hf::scores::RunRequest run;
    std::string reason;
    if (!hf::scores::ParseRunRequest(hf::fuzz::Text(data, size), run, reason)) {
        if (reason.empty()) std::abort();
        return 0;
    }
    if (!hf::scores::ValidId(run.board) || (!run.player.empty() && !hf::scores::ValidId(run.player)) || run.score < 0 || run.replay.empty())
        std::abort();
    std::string again;
    if (!hf::scores::SanitizeName(run.name, again) || again != run.name) std::abort();  // clean stays clean
    size_t chars = 0;
    for (unsigned char c : run.name) {
        if (c < 0x20 || c == 0x7f) std::abort();
        chars += (c & 0xC0) != 0x80;
    }
    if (chars > hf::scores::kMaxNameChars) std::abort();
    return 0;
}
