// The scene key: a frame whose key equals the last one's is shown from the kept picture of the 3D
// view, so every change that the drawn view would show must change the key. No window is needed:
// the key reads the world only.
#include <gtest/gtest.h>

#include <functional>

#include "backend/gl/SceneRenderer.h"
#include "engine/anim/ParticleSystem.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"

namespace hf {
namespace {

// Members are built in the order they are declared, so world has to come first and each object
// before the component reference taken from it; stage likewise precedes the rock that is parented
// to it. The references point into this world's own objects, which is why a case changes them
// directly and why they last no longer than the struct.
struct SceneWorld {
    World world;
    GameObject& cameraObject = world.CreateObject("Camera");
    Camera& camera = cameraObject.AddComponent<Camera>();
    GameObject& gunCameraObject = world.CreateObject("GunCamera");
    Camera& gunCamera = gunCameraObject.AddComponent<Camera>();
    GameObject& lightObject = world.CreateObject("Light");
    Light& light = lightObject.AddComponent<Light>();
    GameObject& treeObject = world.CreateObject("Tree");
    MeshRenderer& tree = treeObject.AddComponent<MeshRenderer>();
    GameObject& stage = world.CreateObject("Stage");
    GameObject& rockObject = world.CreateObject("Rock", &stage.transform());
    MeshRenderer& rock = rockObject.AddComponent<MeshRenderer>();

    SceneWorld() {
        // This camera clears depth only and has depth 1, which gives the case that sets its order
        // to -1 a real change to make.
        gunCamera.clearFlags = CameraClearFlags::DepthOnly;
        gunCamera.depth = 1;
        tree.primitive = PrimitiveType::Cone;
        treeObject.transform().SetPosition({2, 0, 10});
        rock.primitive = PrimitiveType::Sphere;
        rockObject.transform().SetPosition({-3, 0, 12});
        // One step runs before a key is taken, so the comparisons start from a world that has
        // already been through a frame.
        world.Step(1.0f / 60);
    }
};

// Each call uses a new renderer, so two keys can match only through the world and the size, not
// through something a renderer remembered.
std::vector<uint32_t> KeyOf(World& world, int width = 1280, int height = 720) {
    SceneRenderer renderer;  // not started: the key needs no context
    std::vector<uint32_t> key;
    EXPECT_TRUE(renderer.Key(world, width, height, key));
    EXPECT_FALSE(key.empty());
    return key;
}

TEST(SceneKey, StaysTheSameWhileNothingDrawnChanges) {
    SceneWorld s;
    const std::vector<uint32_t> before = KeyOf(s.world);
    // The steps move time and the frame count on, so neither may be part of the key; otherwise the
    // kept picture would never be used again.
    for (int i = 0; i < 3; ++i) s.world.Step(1.0f / 60);
    EXPECT_EQ(KeyOf(s.world), before);
}

// No step runs between a change and the second key, so the key has to read current values. Moving
// the stage leaves the rock's local position alone, so its place in the world must count. The tree
// goes from 2 to 2.0001, which a key rounded to thousandths would miss.
TEST(SceneKey, ChangesWithEverythingTheViewShows) {
    struct Case {
        const char* what;
        std::function<void(SceneWorld&)> change;
    } cases[] = {
        {"a mesh moved a little", [](SceneWorld& s) { s.treeObject.transform().SetPosition({2.0001f, 0, 10}); }},
        {"a mesh turned", [](SceneWorld& s) { s.rockObject.transform().SetLocalEulerAngles({0, 1, 0}); }},
        {"a mesh scaled", [](SceneWorld& s) { s.treeObject.transform().SetLocalScale({1, 1.5f, 1}); }},
        {"its parent moved", [](SceneWorld& s) { s.stage.transform().SetLocalPosition({0, 0.01f, 0}); }},
        {"a mesh's colour", [](SceneWorld& s) { s.tree.color.a = 0.5f; }},
        {"a mesh's shape", [](SceneWorld& s) { s.rock.primitive = PrimitiveType::Capsule; }},
        {"a mesh unlit", [](SceneWorld& s) { s.rock.unlit = true; }},
        {"a mesh's layer", [](SceneWorld& s) { s.treeObject.SetLayer(5); }},
        {"a mesh hidden", [](SceneWorld& s) { s.rockObject.SetActive(false); }},
        {"a mesh switched off", [](SceneWorld& s) { s.tree.SetEnabled(false); }},
        {"a mesh added", [](SceneWorld& s) { s.world.CreateObject("Hill").AddComponent<MeshRenderer>(); }},
        {"the camera turned", [](SceneWorld& s) { s.cameraObject.transform().SetLocalEulerAngles({0.01f, 0, 0}); }},
        {"the camera zoomed", [](SceneWorld& s) { s.camera.fieldOfView = 20; }},
        {"the camera's far plane", [](SceneWorld& s) { s.camera.farClip = 500; }},
        {"the camera's background", [](SceneWorld& s) {
             // The clear flags change along with the colour, so that the colour is one this camera
             // clears with.
             s.camera.clearFlags = CameraClearFlags::SolidColor;
             s.camera.backgroundColor.g = 0.9f;
         }},
        {"the camera's layers", [](SceneWorld& s) { s.camera.cullingMask = 1; }},
        {"a camera's order", [](SceneWorld& s) { s.gunCamera.depth = -1; }},
        {"a camera off", [](SceneWorld& s) { s.gunCamera.SetEnabled(false); }},
        {"the light turned", [](SceneWorld& s) { s.lightObject.transform().SetLocalEulerAngles({40, 10, 0}); }},
        {"the light's colour", [](SceneWorld& s) { s.light.color.r = 0.5f; }},
        {"the light's strength", [](SceneWorld& s) { s.light.intensity = 0.8f; }},
        {"the ambient light", [](SceneWorld& s) { s.light.ambientColor.b = 0.9f; }},
    };
    for (const Case& c : cases) {
        // A fresh world for each case keeps the changes from adding up, so a failure belongs to
        // the case it names.
        SceneWorld s;
        const std::vector<uint32_t> before = KeyOf(s.world);
        c.change(s);
        EXPECT_NE(KeyOf(s.world), before) << c.what;
    }
    SceneWorld s;
    const std::vector<uint32_t> before = KeyOf(s.world);
    EXPECT_NE(KeyOf(s.world, 1280, 721), before) << "the drawable's size";
    // 720 x 1280 has as many pixels as 1280 x 720, so width and height must enter the key
    // separately, not as an area.
    EXPECT_NE(KeyOf(s.world, 720, 1280), before) << "the drawable turned";
}

// Particles move by themselves every frame: a view with live ones is never kept.
TEST(SceneKey, NoKeyWhileParticlesLive) {
    SceneWorld s;
    ParticleSystem& sparks = s.world.CreateObject("Sparks").AddComponent<ParticleSystem>();
    // Without looping and with a rate of 0, nothing follows the burst of five. A lifetime of 0.05
    // s is three frames at 1/60, so the particles are still alive after the single step below.
    sparks.loop = false;
    sparks.burstCount = 5;
    sparks.rateOverTime = 0;
    sparks.startLifetime = 0.05f;
    sparks.Play();
    s.world.Step(1.0f / 60);
    SceneRenderer renderer;
    // The key starts with old contents to show that a refusal also empties it; a leftover key
    // could later be taken for a match.
    std::vector<uint32_t> key{1, 2, 3};
    EXPECT_FALSE(renderer.Key(s.world, 1280, 720, key));
    EXPECT_TRUE(key.empty());
    // Ten steps are about 0.17 s, more than three times the lifetime. The same renderer then gives
    // a key again, so a refusal does not stick.
    for (int i = 0; i < 10; ++i) s.world.Step(1.0f / 60);  // the burst has died out
    EXPECT_TRUE(renderer.Key(s.world, 1280, 720, key));
}

}  // namespace
}  // namespace hf
