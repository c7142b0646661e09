// settings.json.
#include "engine/core/World.h"
#include "tests/fuzz/FuzzSupport.h"

// Loads the input into a World made anew for each call, and accepts a ContentError as an ordinary
// refusal.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hf::fuzz::Init();
    hf::World world;
    try {
        hf::LoadSettingsText(world, std::string(hf::fuzz::Text(data, size)), "settings.json");
    } catch (const hf::ContentError&) {
    }
    return 0;
}
