// The game's tables: resources/DataManager.json, loaded and made into the live instance as the
// game does at start.
#include "engine/core/World.h"
#include "game/data/DataManager.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hf::fuzz::Init();
    const std::string& dir = hf::fuzz::ScratchContent();
    hf::fuzz::WriteFile(std::filesystem::path(dir) / "resources" / "DataManager.json", hf::fuzz::Text(data, size));
    hf::World world;
    hf::Content(world).SetDirectory(dir);
    try {
        hf::DataManager::I(world);
    } catch (const hf::ContentError&) {
    }
    return 0;
}
