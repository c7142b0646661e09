/*
 * Checks that a camera's view of the world agrees with itself: the ray through a pixel, the pixel
 * of a point and the matrices used for drawing must describe one projection. The camera tests
 * share a fixture with a camera parented to a rig; they place the two, then send points or pixels
 * through one path and compare with another path or with the transform's own axes. The remaining
 * tests cover which cameras draw and in what order, how designer fields load from JSON and fail on
 * bad values, and how animation writes reach the components.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Types.h"

namespace hf {
namespace {

// Compares component by component, so a failure shows which axis is off; eps bounds each axis, not
// the distance between the points.
void ExpectNear(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Members are initialised in the order declared, and the references point at what the world
// created, so world must stay first and camObj must come after the rig it is parented to.
struct CameraFixture : ::testing::Test {
    World world;
    GameObject& rig = world.CreateObject("Rig");
    GameObject& camObj = world.CreateObject("Camera", &rig.transform());
    Camera& cam = camObj.AddComponent<Camera>();
};

// Placements of the rig and camera; the centre ray is the camera's forward for every one of them.
TEST_F(CameraFixture, CentreRayIsForwardForAnyPlacement) {
    struct Case {
        Vec3 rigPos, rigEuler, camPos, camEuler;
        float fov;
    };
    // The field of view varies as well because it must not matter here: the middle of the screen
    // looks straight ahead at any angle. The last case only needs 500 to yield a finite, correct
    // ray.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 60},
        {{0, 0, 0}, {0, 0, 0}, {0, 10, -20}, {30, 0, 0}, 90},    // pitched down
        {{5, 1, 2}, {0, 90, 0}, {0, 0, 1}, {-10, 45, 0}, 30},    // yawed rig, camera turned inside it
        {{0, 0, 0}, {0, 0, 0}, {1, 2, 3}, {15, 200, 33}, 120},   // rolled
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 500},       // unusable fov is made usable
    };
    for (const Case& c : cases) {
        rig.transform().SetLocalPosition(c.rigPos);
        rig.transform().SetLocalEulerAngles(c.rigEuler);
        camObj.transform().SetLocalPosition(c.camPos);
        camObj.transform().SetLocalEulerAngles(c.camEuler);
        cam.fieldOfView = c.fov;
        // Landscape, portrait and an empty screen. For 0 by 0 the centre below becomes (0.5, 0.5),
        // the middle of a single pixel.
        for (auto [w, h] : {std::pair{1920, 1080}, {1080, 1920}, {0, 0}}) {
            // A screen of no size counts as 1x1.
            Vec2 centre(std::max(w, 1) / 2.0f, std::max(h, 1) / 2.0f);
            ScreenRay r = ScreenPointToRay(cam, centre, w, h);
            ExpectNear(r.direction, camObj.transform().Forward());
            // It starts on the near plane, straight ahead of the camera.
            ExpectNear(r.origin, camObj.transform().Position() + camObj.transform().Forward() * cam.nearClip, 1e-3f);
        }
    }
}

TEST_F(CameraFixture, ScreenEdgesFollowTheFieldOfViewAndConventions) {
    cam.fieldOfView = 90;  // the top edge is 45 degrees up
    // x 960 is half of 1920, so the ray has no sideways part; with a half angle of 45 degrees it
    // rises one unit for each unit forward, giving (0, 1, 1) before normalizing.
    ScreenRay top = ScreenPointToRay(cam, {960, 1080}, 1920, 1080);
    ExpectNear(top.direction, glm::normalize(Vec3(0, 1, 1)));
    // Pointer origin is bottom left: y 0 is the bottom of the screen, x 0 the left.
    ScreenRay bottomLeft = ScreenPointToRay(cam, {0, 0}, 1920, 1080);
    EXPECT_LT(bottomLeft.direction.x, 0);
    EXPECT_LT(bottomLeft.direction.y, 0);
    // Positive pitch looks down: the centre ray goes down.
    camObj.transform().SetLocalEulerAngles({20, 0, 0});
    EXPECT_LT(ScreenPointToRay(cam, {960, 540}, 1920, 1080).direction.y, 0);
}

TEST_F(CameraFixture, WorldToScreenPointInvertsTheRay) {
    camObj.transform().SetLocalPosition({1, 2, -3});
    camObj.transform().SetLocalEulerAngles({10, 30, 0});
    for (Vec2 px : {Vec2(960, 540), Vec2(0, 0), Vec2(1700, 200), Vec2(100, 1000)}) {
        ScreenRay r = ScreenPointToRay(cam, px, 1920, 1080);
        // Any point along the ray has to land on the same pixel, so the 25 is arbitrary; it only
        // has to lie in front of the camera for the depth check below.
        Vec3 p = r.origin + r.direction * 25.0f;
        Vec3 s = WorldToScreenPoint(cam, p, 1920, 1080);
        EXPECT_NEAR(s.x, px.x, 0.05f);
        EXPECT_NEAR(s.y, px.y, 0.05f);
        EXPECT_GT(s.z, 0);
    }
    // Behind the camera: negative distance.
    Vec3 behind = camObj.transform().Position() - camObj.transform().Forward() * 5.0f;
    // Only the sign of z is checked here. Callers need it to tell a point behind the camera from
    // one in front, as x and y alone do not say.
    EXPECT_LT(WorldToScreenPoint(cam, behind, 1920, 1080).z, 0);
}

// A framing (scale about the centre, then a shift) moves the picture the same way in the three
// places that project: the matrix the renderer draws with, the point on screen and the ray through a
// pixel; the plain framing changes nothing.
TEST_F(CameraFixture, AFramingMovesThePictureAlikeForDrawingPointsAndRays) {
    camObj.transform().SetLocalPosition({0.5f, 1.5f, -2});
    camObj.transform().SetLocalEulerAngles({8, -15, 0});
    // The two screen sizes lie on either side of this limit: 1920 by 1080 is about 1.78 and 1080
    // by 1920 about 0.56.
    cam.minAspect = 1.5f;
    // The point is off the centre both ways; one straight ahead would stay put under any scale and
    // leave that part untested.
    const Vec3 p = camObj.transform().Position() + camObj.transform().Forward() * 6.0f + camObj.transform().Right() * 1.2f +
                   camObj.transform().Up() * 0.7f;
    for (auto [w, h] : {std::pair{1920, 1080}, {1080, 1920}}) {
        // Measured while the framing is still the plain one, since the expected positions below
        // are worked out from it.
        const Vec3 plain = WorldToScreenPoint(cam, p, w, h);
        struct Frame {
            float scale;
            Vec2 shift;
        };
        for (Frame f : {Frame{1, {0, 0}}, Frame{0.5f, {0, 0.3f}}, Frame{0.62f, {-0.2f, 0.45f}}}) {
            cam.frameScale = f.scale;
            cam.frameShift = f.shift;
            const Vec2 half(w * 0.5f, h * 0.5f);
            // A shift of 1 is half a screen. With scale 0.5 and shift 0.3 on a 1080 high screen, a
            // plain y of 640 becomes 540 + 100 * 0.5 + 0.3 * 540 = 752.
            const Vec2 expected = half + (Vec2(plain) - half) * f.scale + f.shift * half;
            const Vec3 s = WorldToScreenPoint(cam, p, w, h);
            EXPECT_NEAR(s.x, expected.x, 0.05f);
            EXPECT_NEAR(s.y, expected.y, 0.05f);
            const Vec4 c = ProjectionMatrix(cam, static_cast<float>(w) / static_cast<float>(h)) * ViewMatrix(cam) * Vec4(p, 1);
            // Dividing by w gives -1 to 1 across the screen, which this maps to 0 to w; 0 lands on
            // the middle pixel. y needs no flip because both run upwards.
            EXPECT_NEAR((c.x / c.w + 1) * 0.5f * w, expected.x, 0.05f);
            EXPECT_NEAR((c.y / c.w + 1) * 0.5f * h, expected.y, 0.05f);
            const ScreenRay r = ScreenPointToRay(cam, expected, w, h);
            // The direction is taken from the ray's own origin, which lies on the near plane and
            // not at the camera's position.
            ExpectNear(r.direction, glm::normalize(p - r.origin), 1e-3f);
        }
        // Back to the plain framing, or the next screen size would measure its plain point already
        // scaled and shifted.
        cam.frameScale = 1;
        cam.frameShift = {0, 0};
    }
}

// The matrices put a point straight ahead at the centre of clip space, in front of the near plane,
// and a point off to the right on the right.
TEST_F(CameraFixture, ViewProjectionMapsForwardToScreenCentre) {
    camObj.transform().SetLocalPosition({0, 10, -20});
    camObj.transform().SetLocalEulerAngles({25, -40, 0});
    Mat4 vp = ProjectionMatrix(cam, 16.0f / 9.0f) * ViewMatrix(cam);
    // The division by w is what makes the result perspective; without it the bounds of -1 and 1
    // below would mean nothing.
    auto clip = [&](const Vec3& p) {
        Vec4 c = vp * Vec4(p, 1);
        return Vec3(c) / c.w;
    };
    const Transform& t = camObj.transform();
    Vec3 ahead = clip(t.Position() + t.Forward() * 10.0f);
    EXPECT_NEAR(ahead.x, 0, 1e-4f);
    EXPECT_NEAR(ahead.y, 0, 1e-4f);
    EXPECT_GT(ahead.z, -1);
    EXPECT_LT(ahead.z, 1);
    EXPECT_GT(clip(t.Position() + t.Forward() * 10.0f + t.Right()).x, 0);
    EXPECT_GT(clip(t.Position() + t.Forward() * 10.0f + t.Up()).y, 0);
    // Nearer points have smaller depth.
    EXPECT_LT(clip(t.Position() + t.Forward() * 2.0f).z, ahead.z);
}

// Lower depth draws first, so b at -1 leads. a and c tie at 1 and come out in the order they were
// created. An inactive object and a disabled component both take a camera off the list.
TEST(CameraList, DrawOrderAndLayerMask) {
    World world;
    auto& a = world.CreateObject("A").AddComponent<Camera>();
    auto& b = world.CreateObject("B").AddComponent<Camera>();
    auto& c = world.CreateObject("C").AddComponent<Camera>();
    auto& off = world.CreateObject("Off").AddComponent<Camera>();
    a.depth = 1;
    b.depth = -1;
    c.depth = 1;
    off.gameObject().SetActive(false);
    EXPECT_EQ(CamerasInDrawOrder(world), (std::vector<Camera*>{&b, &a, &c}));
    c.SetEnabled(false);
    EXPECT_EQ(CamerasInDrawOrder(world), (std::vector<Camera*>{&b, &a}));

    EXPECT_TRUE(a.DrawsLayer(0) && a.DrawsLayer(31));
    // Bits 8 and 5 make 288, so just those two layers are drawn.
    a.cullingMask = (1 << 8) | (1 << 5);
    EXPECT_TRUE(a.DrawsLayer(8));
    EXPECT_TRUE(a.DrawsLayer(5));
    EXPECT_FALSE(a.DrawsLayer(0));
    // Layers outside 0 to 31 have no bit in the mask and must be answered with false; shifting a
    // 32-bit value by such an amount is undefined in C++.
    EXPECT_FALSE(a.DrawsLayer(-1));
    EXPECT_FALSE(a.DrawsLayer(32));
}

// A minimal load context: no references, prefabs or assets.
struct PlainContext : LoadContext {
    void DeferObject(const std::string&, std::function<std::string(GameObject*)>) override { Fail("no objects here"); }
    GameObject* Prefab(const std::string&) override { Fail("no prefabs here"); }
    std::shared_ptr<const void> Asset(std::type_index, const std::string&) override { Fail("no assets here"); }
};

TEST(RenderFields, RegisteredTypesLoadTheirDesignerFields) {
    RegisterRenderTypes();
    const TypeInfo* camType = Registry::Get().Find("Camera");
    ASSERT_NE(camType, nullptr);
    ASSERT_NE(Registry::Get().Find("MeshRenderer"), nullptr);
    ASSERT_NE(Registry::Get().Find("Light"), nullptr);

    PlainContext ctx;
    ctx.file = "scenes/Test.json";
    Camera cam;
    camType->LoadFields(&cam,
                        Json::parse(R"({"fieldOfView": 45, "cullingMask": 256, "depth": 2,
                                        "clearFlags": "SolidColor", "backgroundColor": "#ff000080"})"),
                        ctx);
    EXPECT_EQ(cam.fieldOfView, 45);
    // 256 is 1 << 8, layer 8 alone.
    EXPECT_EQ(cam.cullingMask, 256);
    EXPECT_EQ(cam.clearFlags, CameraClearFlags::SolidColor);
    // The last two hex digits of the colour are its alpha: 80 is 128 of 255.
    EXPECT_NEAR(cam.backgroundColor.a, 128 / 255.0f, 1e-6f);
    // Saving writes the enum's name, not its number.
    EXPECT_EQ(camType->SaveFields(&cam)["clearFlags"], "SolidColor");

    MeshRenderer mr;
    Registry::Get().Find("MeshRenderer")->LoadFields(&mr, Json::parse(R"({"primitive": "Capsule", "unlit": true})"), ctx);
    EXPECT_EQ(mr.primitive, PrimitiveType::Capsule);
    EXPECT_TRUE(mr.unlit);
    // Enums load from a number too, counted from 0: Box, Sphere, Cylinder, Capsule, Cone, so 4 is
    // Cone. Loading into the same object replaces the earlier Capsule.
    Registry::Get().Find("MeshRenderer")->LoadFields(&mr, Json::parse(R"({"primitive": 4})"), ctx);
    EXPECT_EQ(mr.primitive, PrimitiveType::Cone);
}

TEST(RenderFields, BadEnumValuesNameWhatIsAllowed) {
    // The test above registers the types as well, so each can run alone, and registering twice in
    // one process has to work.
    RegisterRenderTypes();
    struct Case {
        const char* type;
        const char* json;
        const char* path;
        const char* reason;
    };
    // Names are case-sensitive ("box" is refused), and numbers are tried just outside the range: 4
    // is one past the four clear flags, -1 one below the first primitive.
    const Case cases[] = {
        {"Camera", R"({"clearFlags": "Sky"})", "/clearFlags", "one of Skybox, SolidColor, DepthOnly, Nothing"},
        {"Camera", R"({"clearFlags": 4})", "/clearFlags", "one of Skybox"},
        {"Camera", R"({"fov": 4})", "/fov", "unknown field \"fov\""},
        {"MeshRenderer", R"({"primitive": "box"})", "/primitive", "one of Box, Sphere, Cylinder, Capsule, Cone, Quad"},
        {"MeshRenderer", R"({"primitive": -1})", "/primitive", "one of Box"},
        {"Light", R"({"intensity": "high"})", "/intensity", "expected a number"},
    };
    for (const Case& c : cases) {
        PlainContext ctx;
        ctx.file = "scenes/Test.json";
        const TypeInfo* t = Registry::Get().Find(c.type);
        std::unique_ptr<Component> comp = t->create();
        try {
            // The component is held by its base pointer here, so self turns it into the pointer
            // LoadFields expects; with several base classes the two addresses may differ.
            t->LoadFields(t->self(comp.get()), Json::parse(c.json), ctx);
            ADD_FAILURE() << c.json << " loaded";
        } catch (const ContentError& e) {
            // The path must match exactly, while the reason only has to contain the expected text,
            // so a case may give just the start of a list of names.
            EXPECT_EQ(e.path, c.path) << c.json;
            EXPECT_NE(e.reason.find(c.reason), std::string::npos) << c.json << ": " << e.reason;
        }
    }
}

TEST(RenderAnimatable, CameraFovAndRendererColourAreAnimatable) {
    Camera cam;
    // Written through the interface and read from the component's own field, which shows that both
    // are the same value and no copy is kept.
    FovAnimatable& fov = cam;
    fov.SetAnimFov(30);
    EXPECT_EQ(cam.fieldOfView, 30);
    MeshRenderer mr;
    ColorAnimatable& col = mr;
    col.SetAnimColor({1, 0, 0, 0.5f});
    EXPECT_EQ(mr.color, (Color{1, 0, 0, 0.5f}));
}

}  // namespace
}  // namespace hf
