// A sound recipe of audio/, rendered.
#include "engine/audio/Synth.h"
#include "tests/fuzz/FuzzSupport.h"

// Feeds the input to the synth as recipe text; a ContentError is an accepted refusal, any other
// exception escapes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hf::fuzz::Init();
    try {
        hf::Synth::BuildText(std::string(hf::fuzz::Text(data, size)), "Fuzz", "audio/Fuzz.json");
    } catch (const hf::ContentError&) {
    }
    return 0;
}
