// A scene file: built and checked against the shipped prefabs, then taken out again.
#include "engine/core/World.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    hf::fuzz::Init();
    hf::World world;
    hf::Content(world).SetDirectory(hf::DesktopPaths().ContentDirectory());
    try {
        hf::Content(world).CheckSceneText(world, std::string(hf::fuzz::Text(data, size)), "scenes/Main.json");
    } catch (const hf::ContentError&) {
    }
    return 0;
}
