// A prefab file, standing in as prefabs/Fuzz.json next to the shipped prefabs it may place.
#include "engine/core/World.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hf::fuzz::Init();
    const std::string& dir = hf::fuzz::ScratchContent();
    hf::fuzz::WriteFile(std::filesystem::path(dir) / "prefabs" / "Fuzz.json", hf::fuzz::Text(data, size));
    hf::World world;
    hf::Content(world).SetDirectory(dir);
    try {
        hf::Content(world).Prefab(world, "Fuzz");
    } catch (const hf::ContentError&) {
    }
    return 0;
}
