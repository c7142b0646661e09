/*
 * Casts rays into small worlds and checks which collider is met, how far away, at what point and
 * with which normal. Most of it is a table: a row builds its scene, and one loop casts the ray and
 * compares the result. The remaining tests cover sheared boxes, colliders that come and go with
 * their objects, and the loading of collider fields from JSON. Expected distances are worked out
 * by hand from the sizes the helper functions set, so changing a helper's numbers invalidates the
 * rows that use it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include "engine/core/GameObject.h"
#include "engine/core/Json.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Types.h"

namespace hf {
namespace {

// The distance limit of rows that set none.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Returns the object by reference so that a scene can alter it further; the world owns it. With
// the usual radius of 1, a sphere at z = 5 is met from the origin at distance 4.
GameObject& Sphere(World& w, const char* name, Vec3 pos, float radius = 1, int layer = 0) {
    GameObject& go = w.CreateObject(name);
    go.transform().SetLocalPosition(pos);
    go.SetLayer(layer);
    go.AddComponent<SphereCollider>().radius = radius;
    return go;
}

GameObject& Box(World& w, const char* name, Vec3 pos, Vec3 euler = {}, Vec3 scale = {1, 1, 1}, Vec3 size = {1, 1, 1}) {
    GameObject& go = w.CreateObject(name);
    go.transform().SetLocalPosition(pos);
    go.transform().SetLocalEulerAngles(euler);
    // Scale acts before the turn. A box scaled {2, 1, 1} and turned 90 degrees about y reaches 1
    // along z and 0.5 along x: from z = -10 it is met at 9, from x = -10 at 9.5, and a ray at x =
    // 0.6 passes beside it.
    go.transform().SetLocalScale(scale);
    // The size is the full edge length, multiplied by the scale. Size 2 turned 45 degrees points
    // an edge at the ray, half a diagonal or sqrt(2) from the centre, giving 5 - 1.414 = 3.586. A
    // scale of 0 on one axis leaves a flat box, which is not met.
    go.AddComponent<BoxCollider>().size = size;
    return go;
}

GameObject& Capsule(World& w, const char* name, Vec3 pos, CapsuleDirection dir = CapsuleDirection::Y,
                    Vec3 scale = {1, 1, 1}) {
    GameObject& go = w.CreateObject(name);
    go.transform().SetLocalPosition(pos);
    go.transform().SetLocalScale(scale);
    auto& c = go.AddComponent<CapsuleCollider>();
    // The radius takes the larger scale of the two axes across the capsule: with scale {1, 3, 2}
    // along y it becomes 0.5 * 2 = 1, so a ray from x = -5 meets the side at 4.
    c.radius = 0.5f;
    // The height includes both caps. With radius 0.5 the cap centres lie 0.5 from the middle and
    // the tips 1. A ray at y = 0.8 passes 0.3 above a cap centre, where the cap is sqrt(0.25 -
    // 0.09) = 0.4 deep, so from x = -5 it hits at 4.6. Scaled by 3 the height is 6 and the tip
    // lies at 3; a height below the diameter leaves a sphere of the radius.
    c.height = 2;
    c.direction = dir;
    return go;
}

// One ray and what it should meet. The trailing fields have defaults, so a row that ends after the
// direction has no distance limit, uses the default layers and expects a miss.
struct RayCase {
    const char* name;
    // Builds the objects in an empty world, before the ray is cast.
    std::function<void(World&)> scene;
    Vec3 origin;
    Vec3 direction;
    float maxDistance = kInf;
    int mask = kDefaultRaycastLayers;
    const char* expectHit = nullptr;  // object name, or null for no hit
    // Read just when a hit is expected.
    float distance = 0;
    // Rows without a normal still have theirs checked for unit length and for facing the ray; set
    // it where the exact direction is known.
    std::optional<Vec3> normal = std::nullopt;
};

// The near surfaces lie at 4, 9 and 14 from the origin, the distances that the rows using this
// scene expect.
void ThreeInARow(World& w) {
    // Made far to near, so that the nearest is not simply the first one known.
    Sphere(w, "far", {0, 0, 15});
    Sphere(w, "mid", {0, 0, 10});
    Sphere(w, "near", {0, 0, 5});
}

// Limits shown by the first rows: a ray at x = 1 touches the sphere and counts as a hit, one at
// 1.01 misses; a maximum distance equal to the surface distance still hits. A negative or NaN
// limit, a zero or NaN direction and an infinite origin give a miss. The direction 1e38 is finite,
// but its square overflows a float, so normalising it directly would fail.
const RayCase kCases[] = {
    {"nearest of several", ThreeInARow, {0, 0, 0}, {0, 0, 1}, kInf, kDefaultRaycastLayers, "near", 4, Vec3(0, 0, -1)},
    {"from the other side", ThreeInARow, {0, 0, 30}, {0, 0, -1}, kInf, kDefaultRaycastLayers, "far", 14, Vec3(0, 0, 1)},
    {"direction is normalised", ThreeInARow, {0, 0, 0}, {0, 0, 25}, kInf, kDefaultRaycastLayers, "near", 4},
    {"pointing away", ThreeInARow, {0, 0, 0}, {0, 0, -1}},
    {"passing beside", ThreeInARow, {1.01f, 0, 0}, {0, 0, 1}},
    {"grazing", ThreeInARow, {1, 0, 0}, {0, 0, 1}, kInf, kDefaultRaycastLayers, "near", 5, Vec3(1, 0, 0)},
    {"max distance short of the surface", ThreeInARow, {0, 0, 0}, {0, 0, 1}, 3.99f},
    {"max distance reaching the surface", ThreeInARow, {0, 0, 0}, {0, 0, 1}, 4, kDefaultRaycastLayers, "near", 4},
    {"negative max distance", ThreeInARow, {0, 0, 0}, {0, 0, 1}, -1},
    {"NaN max distance", ThreeInARow, {0, 0, 0}, {0, 0, 1}, kNaN},
    {"zero direction", ThreeInARow, {0, 0, 0}, {0, 0, 0}},
    {"NaN direction", ThreeInARow, {0, 0, 0}, {kNaN, 0, 1}},
    {"infinite origin", ThreeInARow, {0, 0, -kInf}, {0, 0, 1}},
    {"huge direction", ThreeInARow, {0, 0, 0}, {0, 0, 1e38f}, kInf, kDefaultRaycastLayers, "near", 4},
    {"empty world", [](World&) {}, {0, 0, 0}, {0, 0, 1}},
    {"ignore-raycast layer skipped",
     [](World& w) {
         ThreeInARow(w);
         // With the nearest sphere left out the ray must go on to the next one, at 10 - 1 = 9, and
         // not stop or report nothing.
         w.Find("near")->SetLayer(layers::kIgnoreRaycast);
     },
     {0, 0, 0}, {0, 0, 1}, kInf, kDefaultRaycastLayers, "mid", 9},
    {"ignore-raycast layer skipped whatever the mask",
     [](World& w) {
         ThreeInARow(w);
         // This layer is excluded ahead of the mask, so a mask with its bit set does not bring it
         // back.
         w.Find("near")->SetLayer(layers::kIgnoreRaycast);
     },
     {0, 0, 0}, {0, 0, 1}, kInf, kAllLayers, "mid", 9},
    {"layer outside the mask skipped",
     [](World& w) {
         ThreeInARow(w);
         // The mask 1 << 0 admits layer 0 alone, which the other two spheres are on.
         w.Find("near")->SetLayer(8);
     },
     {0, 0, 0}, {0, 0, 1}, kInf, 1 << 0, "mid", 9},
    {"only the layers of the mask",
     [](World& w) {
         ThreeInARow(w);
         // The far sphere is the only one the mask admits, so it is met at 14 through the two
         // nearer ones.
         w.Find("far")->SetLayer(8);
     },
     {0, 0, 0}, {0, 0, 1}, kInf, 1 << 8, "far", 14},
    {"layer 31 in a full mask",
     [](World& w) {
         ThreeInARow(w);
         // Layer 31 falls on the sign bit of a 32-bit mask, so the layer test must not depend on
         // the masked value being positive.
         w.Find("near")->SetLayer(31);
     },
     {0, 0, 0}, {0, 0, 1}, kInf, kAllLayers, "near", 4},
    {"layer out of range never met",
     [](World& w) {
         ThreeInARow(w);
         // A 32-bit mask has no bit for layer 40, and shifting by that much is undefined in C++.
         // The range has to be checked before the shift; a full mask does not admit the layer
         // either.
         w.Find("near")->SetLayer(40);
     },
     {0, 0, 0}, {0, 0, 1}, kInf, kAllLayers, "mid", 9},
    {"inactive object skipped",
     [](World& w) {
         ThreeInARow(w);
         w.Find("near")->SetActive(false);
     },
     {0, 0, 0}, {0, 0, 1}, kInf, kDefaultRaycastLayers, "mid", 9},
    {"object under an inactive parent skipped",
     [](World& w) {
         GameObject& parent = w.CreateObject("parent");
         GameObject& child = Sphere(w, "child", {0, 0, 5});
         // The parent stands at the origin without turn or scale, so the child stays at z = 5 and
         // would be met at 4 if it were active.
         child.transform().SetParent(&parent.transform());
         Sphere(w, "back", {0, 0, 10});
         // Switching off the parent takes the child's collider out as well, although the child
         // itself was not switched off.
         parent.SetActive(false);
     },
     {0, 0, 0}, {0, 0, 1}, kInf, kDefaultRaycastLayers, "back", 9},
    {"disabled collider skipped",
     [](World& w) {
         ThreeInARow(w);
         // Only the component is disabled here; its object stays active.
         w.Find("near")->GetComponent<SphereCollider>()->SetEnabled(false);
     },
     {0, 0, 0}, {0, 0, 1}, kInf, kDefaultRaycastLayers, "mid", 9},
    {"reactivated object met again",
     [](World& w) {
         ThreeInARow(w);
         w.Find("near")->SetActive(false);
         // The name is compared on the full object list to reach the sphere while it is inactive.
         // Switching it on must put its collider back among those a ray can meet.
         for (auto& go : w.Objects())
             if (go->name() == "near") go->SetActive(true);
     },
     {0, 0, 0}, {0, 0, 1}, kInf, kDefaultRaycastLayers, "near", 4},
    {"origin inside a sphere: that sphere is not met",
     [](World& w) {
         // The ray starts at the centre of this sphere. Its far wall at z = 2 must not be
         // reported, so the first hit is the sphere ahead.
         Sphere(w, "around", {0, 0, 0}, 2);
         Sphere(w, "ahead", {0, 0, 10});
     },
     {0, 0, 0}, {0, 0, 1}, kInf, kDefaultRaycastLayers, "ahead", 9},
    {"origin inside a box: that box is not met",
     [](World& w) {
         // Scaled to half edges of 1, the box holds the origin at z = 0.2 whatever its turn about
         // y. The sphere ahead is then met at 10 - 1 - 0.2 = 8.8.
         Box(w, "around", {0, 0, 0}, {0, 30, 0}, {2, 2, 2});
         Sphere(w, "ahead", {0, 0, 10});
     },
     {0, 0, 0.2f}, {0, 0, 1}, kInf, kDefaultRaycastLayers, "ahead", 8.8f},
    {"origin inside a capsule: that capsule is not met",
     [](World& w) {
         // The ray starts at y = 0.9, inside the upper cap: its centre is at y = 0.5, so the
         // origin is 0.4 away with a radius of 0.5. The ray then crosses the sphere ahead 0.9 off
         // its centre, where the surface is sqrt(1 - 0.81) = 0.436 in front of it, hence about
         // 9.564.
         Capsule(w, "around", {0, 0, 0});
         Sphere(w, "ahead", {0, 0, 10});
     },
     {0, 0.9f, 0}, {0, 0, 1}, kInf, kDefaultRaycastLayers, "ahead", 10 - std::sqrt(1 - 0.81f)},
    {"origin on a box face, going in",
     [](World& w) { Box(w, "box", {0, 0, 0}); }, {0, 0, -0.5f}, {0, 0, 1}, kInf, kDefaultRaycastLayers, "box", 0,
     Vec3(0, 0, -1)},
    {"box scaled, then turned 90 degrees: long side along z",
     [](World& w) { Box(w, "box", {0, 0, 0}, {0, 90, 0}, {2, 1, 1}); }, {0, 0, -10}, {0, 0, 1}, kInf,
     kDefaultRaycastLayers, "box", 9, Vec3(0, 0, -1)},
    {"box scaled and turned: short side along x",
     [](World& w) { Box(w, "box", {0, 0, 0}, {0, 90, 0}, {2, 1, 1}); }, {-10, 0, 0}, {1, 0, 0}, kInf,
     kDefaultRaycastLayers, "box", 9.5f, Vec3(-1, 0, 0)},
    {"box scaled and turned: beside the short side",
     [](World& w) { Box(w, "box", {0, 0, 0}, {0, 90, 0}, {2, 1, 1}); }, {0.6f, 0, -10}, {0, 0, 1}},
    {"box corner turned 45 degrees towards the ray",
     [](World& w) { Box(w, "box", {0, 0, 5}, {0, 45, 0}, {1, 1, 1}, {2, 2, 2}); }, {0, 0, 0}, {0, 0, 1}, kInf,
     kDefaultRaycastLayers, "box", 5 - std::sqrt(2.0f)},
    {"box with centre and size", [](World& w) {
         GameObject& go = Box(w, "box", {0, 0, 0});
         // Centre 3 and depth 4 put the box at z = 1 to 5 while its object stays at the origin, so
         // the hit is at 1.
         go.GetComponent<BoxCollider>()->center = {0, 0, 3};
         go.GetComponent<BoxCollider>()->size = {1, 1, 4};
     },
     {0, 0, 0}, {0, 0, 1}, kInf, kDefaultRaycastLayers, "box", 1, Vec3(0, 0, -1)},
    {"box flattened by a zero scale", [](World& w) { Box(w, "box", {0, 0, 5}, {}, {1, 0, 1}); }, {0, 0, 0}, {0, 0, 1}},
    {"capsule side", [](World& w) { Capsule(w, "cap", {0, 0, 0}); }, {-5, 0, 0}, {1, 0, 0}, kInf,
     kDefaultRaycastLayers, "cap", 4.5f, Vec3(-1, 0, 0)},
    {"capsule top cap", [](World& w) { Capsule(w, "cap", {0, 0, 0}); }, {0, 5, 0}, {0, -1, 0}, kInf,
     kDefaultRaycastLayers, "cap", 4, Vec3(0, 1, 0)},
    {"capsule bottom cap", [](World& w) { Capsule(w, "cap", {0, 0, 0}); }, {0, -5, 0}, {0, 1, 0}, kInf,
     kDefaultRaycastLayers, "cap", 4, Vec3(0, -1, 0)},
    {"capsule cap off its axis", [](World& w) { Capsule(w, "cap", {0, 0, 0}); }, {-5, 0.8f, 0}, {1, 0, 0}, kInf,
     kDefaultRaycastLayers, "cap", 4.6f},
    {"capsule passed above its cap", [](World& w) { Capsule(w, "cap", {0, 0, 0}); }, {-5, 1.01f, 0}, {1, 0, 0}},
    {"capsule along x", [](World& w) { Capsule(w, "cap", {0, 0, 0}, CapsuleDirection::X); }, {5, 0, 0}, {-1, 0, 0},
     kInf, kDefaultRaycastLayers, "cap", 4, Vec3(1, 0, 0)},
    {"capsule along z, side", [](World& w) { Capsule(w, "cap", {0, 0, 0}, CapsuleDirection::Z); }, {0, 5, 0.4f},
     {0, -1, 0}, kInf, kDefaultRaycastLayers, "cap", 4.5f, Vec3(0, 1, 0)},
    {"capsule along z, beyond the segment end: cap", [](World& w) { Capsule(w, "cap", {0, 0, 0}, CapsuleDirection::Z); },
     {0, 5, 0.9f}, {0, -1, 0}, kInf, kDefaultRaycastLayers, "cap", 4.7f},
    {"capsule scaled: height by its axis, radius by the larger other axis",
     [](World& w) { Capsule(w, "cap", {0, 0, 0}, CapsuleDirection::Y, {1, 3, 2}); }, {0, 10, 0}, {0, -1, 0}, kInf,
     kDefaultRaycastLayers, "cap", 7},
    {"capsule scaled, side",
     [](World& w) { Capsule(w, "cap", {0, 0, 0}, CapsuleDirection::Y, {1, 3, 2}); }, {-5, 0, 0}, {1, 0, 0}, kInf,
     kDefaultRaycastLayers, "cap", 4},
    {"capsule shorter than its diameter is a sphere",
     [](World& w) { Capsule(w, "cap", {0, 0, 0}).GetComponent<CapsuleCollider>()->height = 0.2f; }, {0, 5, 0},
     {0, -1, 0}, kInf, kDefaultRaycastLayers, "cap", 4.5f},
    {"capsule turned by its object",
     [](World& w) { Capsule(w, "cap", {0, 0, 0}).transform().SetLocalEulerAngles({90, 0, 0}); }, {0, 0, -5},
     {0, 0, 1}, kInf, kDefaultRaycastLayers, "cap", 4},
    {"sphere radius takes the largest absolute scale",
     [](World& w) { Sphere(w, "s", {0, 0, 10}).transform().SetLocalScale({1, -3, 0.5f}); }, {0, 0, 0}, {0, 0, 1},
     kInf, kDefaultRaycastLayers, "s", 7},
    {"sphere centre follows the parent's turn and scale",
     [](World& w) {
         GameObject& parent = w.CreateObject("parent");
         parent.transform().SetLocalPosition({0, 0, 5});
         parent.transform().SetLocalEulerAngles({0, 90, 0});
         parent.transform().SetLocalScale({2, 2, 2});
         GameObject& child = Sphere(w, "child", {0, 0, 0}, 0.25f);
         // Passing false keeps the child's local values, so it takes on the parent's place, turn
         // and scale instead of staying where it was in the world.
         child.transform().SetParent(&parent.transform(), false);
         // The centre ends up at (2, 0, 5) and the radius at 0.25 * 2 = 0.5, so the ray from (2,
         // 0, 0) hits at 4.5.
         child.GetComponent<SphereCollider>()->center = {0, 0, 1};  // +z turned right: world +x, times 2
     },
     {2, 0, 0}, {0, 0, 1}, kInf, kDefaultRaycastLayers, "child", 4.5f},
};

TEST(Raycast, Cases) {
    for (const RayCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new world for each row, so no collider of an earlier scene can be met.
        World w;
        c.scene(w);
        RaycastHit hit;
        // A distance no cast can return; finding it intact shows that a miss does not write to the
        // result.
        hit.distance = -123;
        bool got = Raycast(w, c.origin, c.direction, hit, c.maxDistance, c.mask);
        if (!c.expectHit) {
            EXPECT_FALSE(got);
            EXPECT_EQ(hit.distance, -123);  // untouched on a miss
            continue;
        }
        ASSERT_TRUE(got);
        ASSERT_NE(hit.collider, nullptr);
        EXPECT_EQ(hit.gameObject()->name(), c.expectHit);
        EXPECT_EQ(hit.transform(), &hit.collider->transform());
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        // Dividing by the largest component first keeps the squares inside normalize from
        // overflowing: (0, 0, 1e38) becomes (0, 0, 1) before its length is taken. This runs only
        // for rows that hit, so the largest component is not 0.
        Vec3 unit = glm::normalize(c.direction / std::max({std::abs(c.direction.x), std::abs(c.direction.y), std::abs(c.direction.z)}));
        Vec3 expectPoint = c.origin + unit * hit.distance;
        // Ties the hit point to the ray: the distance is in world units along the unit direction,
        // not in multiples of the direction passed in.
        EXPECT_NEAR(glm::length(hit.point - expectPoint), 0, 1e-4f);
        EXPECT_NEAR(glm::length(hit.normal), 1, 1e-4f);
        // The dot product is negative for a surface facing the ray and 0 for a grazing hit, which
        // the tolerance lets through.
        EXPECT_LE(glm::dot(hit.normal, unit), 1e-4f);  // faces the ray
        if (c.normal) {
            EXPECT_NEAR(glm::length(hit.normal - *c.normal), 0, 1e-4f);
        }
    }
}

// Under a non-uniform parent scale a turned child box is sheared; its test runs in local space,
// so every hit lies on the box's local surface, checked here through the full matrix.
TEST(Raycast, ShearedBoxHitsLieOnItsLocalSurface) {
    World w;
    GameObject& parent = w.CreateObject("parent");
    // Uneven scale above a turned child makes the shear: the child's box is no longer a box in
    // world space, so testing it with world axes and lengths would give wrong surfaces.
    parent.transform().SetLocalScale({3, 1, 0.5f});
    parent.transform().SetLocalEulerAngles({10, 20, 0});
    GameObject& box = Box(w, "box", {0.5f, 0, 0}, {0, 45, 30});
    // Keeping the local values is what makes the child inherit the shear.
    box.transform().SetParent(&parent.transform(), false);
    int hits = 0;
    for (int i = 0; i < 64; ++i) {
        float a = static_cast<float>(i) * 0.7f;
        // Origins run around a circle of radius 6. The box reaches no further than about 4.1 from
        // the parent (0.5 + 0.87, times the largest scale 3), so the rays start outside it.
        Vec3 origin(6 * std::cos(a), 2 * std::sin(a * 1.3f), 6 * std::sin(a));
        // Aims close to the parent's position with a small wobble, so that the rays meet varied
        // spots of the box and a few may miss.
        Vec3 target = parent.transform().Position() + Vec3(0.1f * std::sin(a * 3), 0.1f * std::cos(a * 2), 0);
        RaycastHit hit;
        if (!Raycast(w, origin, target - origin, hit)) continue;
        ++hits;
        Vec3 local = box.transform().InverseTransformPoint(hit.point);
        // On the surface of a unit cube around 0 the largest absolute coordinate is 0.5, whichever
        // face is hit. Inside the cube it is smaller, outside larger.
        float m = std::max({std::abs(local.x), std::abs(local.y), std::abs(local.z)});
        EXPECT_NEAR(m, 0.5f, 1e-3f) << "ray " << i;
    }
    // Misses are skipped above, so without this floor of half the rays the test could pass with
    // nothing checked.
    EXPECT_GT(hits, 32);
}

TEST(Raycast, CollidersFollowTheLifecycle) {
    World w;
    GameObject& templ = w.CreateTemplate("templ");
    templ.AddComponent<SphereCollider>().radius = 1;
    templ.transform().SetLocalPosition({0, 0, 5});
    RaycastHit hit;
    EXPECT_FALSE(Raycast(w, {0, 0, 0}, {0, 0, 1}, hit));  // a template is never met

    GameObject& copy = w.Instantiate(templ);
    // The copy brings along the template's collider and its position, so it is met where the
    // template stands unseen.
    ASSERT_TRUE(Raycast(w, {0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.gameObject(), &copy);

    // Destroyed: still met until the end of the frame, then gone.
    w.Destroy(&copy);
    EXPECT_TRUE(Raycast(w, {0, 0, 0}, {0, 0, 1}, hit));
    w.Step(1.0f / 60);
    EXPECT_FALSE(Raycast(w, {0, 0, 0}, {0, 0, 1}, hit));

    // A collider component removed on its own.
    GameObject& go = Sphere(w, "s", {0, 0, 5});
    // The object itself stays in the world; losing the component alone must be enough to take it
    // out of later casts.
    w.Destroy(go.GetComponent<SphereCollider>());
    w.Step(1.0f / 60);
    EXPECT_FALSE(Raycast(w, {0, 0, 0}, {0, 0, 1}, hit));

    // A collider added to an inactive object joins when the object wakes.
    GameObject& later = w.CreateObject("later");
    later.SetActive(false);
    later.transform().SetLocalPosition({0, 0, 5});
    // The object is inactive at this point, so adding the component must not yet make it known to
    // ray casts.
    later.AddComponent<BoxCollider>();
    EXPECT_FALSE(Raycast(w, {0, 0, 0}, {0, 0, 1}, hit));
    later.SetActive(true);
    ASSERT_TRUE(Raycast(w, {0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.gameObject(), &later);
    // One collider is left: the destroyed ones are out of the set, and waking the last object
    // entered its collider once.
    EXPECT_EQ(w.GetSystem<ColliderSet>().Live().size(), 1u);
}

// A load context for types that refer to no other content. Deferred object references are dropped,
// and asking for a prefab or asset is an error. The two lookups have no return after Fail, so they
// depend on Fail not returning.
struct NullContext : LoadContext {
    void DeferObject(const std::string&, std::function<std::string(GameObject*)>) override {}
    GameObject* Prefab(const std::string& name) override { Fail("no prefab " + name); }
    std::shared_ptr<const void> Asset(std::type_index, const std::string& name) override { Fail("no asset " + name); }
};

TEST(PhysicsTypes, RegisteredWithDesignerFields) {
    // Has to run first, as the registry lookups below find just what has been registered.
    RegisterPhysicsTypes();
    for (const char* name : {"SphereCollider", "BoxCollider", "CapsuleCollider"}) {
        SCOPED_TRACE(name);
        const TypeInfo* t = Registry::Get().Find(name);
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(t->create);
        EXPECT_NE(t->FindField("center"), nullptr);
    }
    const TypeInfo* cap = Registry::Get().Find("CapsuleCollider");
    // The component is made on its own, without object or world, which is enough for loading and
    // saving its fields.
    auto c = cap->create();
    NullContext ctx;
    // Errors raised while loading carry this name, which the checks on rejected values rely on.
    ctx.file = "prefabs/Monster.json";
    cap->LoadFields(cap->self(c.get()), Json::parse(R"({"center":[0,1,0],"radius":0.3,"height":1.5,"direction":2})"), ctx);
    auto& capsule = static_cast<CapsuleCollider&>(*c);
    EXPECT_EQ(capsule.direction, CapsuleDirection::Z);
    EXPECT_FLOAT_EQ(capsule.height, 1.5f);
    // The direction is saved as the number it was loaded from, so saved content can be loaded
    // again.
    EXPECT_EQ(cap->SaveFields(cap->self(c.get()))["direction"], 2);

    // Above the range, below it, a text and a fraction. The 1.5 must be refused rather than cut
    // down to 1, which would quietly turn the capsule along y.
    for (const char* bad : {R"({"direction":3})", R"({"direction":-1})", R"({"direction":"y"})", R"({"direction":1.5})"}) {
        SCOPED_TRACE(bad);
        try {
            cap->LoadFields(cap->self(c.get()), Json::parse(bad), ctx);
            // Reached only when loading did not throw, that is, when a bad value got through.
            ADD_FAILURE() << "accepted";
        } catch (const ContentError& e) {
            EXPECT_EQ(e.file, "prefabs/Monster.json");
            // The path inside the error has to name the field, so whoever edits the content can
            // find the value.
            EXPECT_NE(e.path.find("direction"), std::string::npos);
            EXPECT_NE(e.reason.find("expected 0 (x), 1 (y) or 2 (z)"), std::string::npos);
        }
    }
    // A value must be checked before it is stored; the capsule still holds the direction from the
    // good load.
    EXPECT_EQ(capsule.direction, CapsuleDirection::Z);  // unchanged by the rejected values
}

}  // namespace
}  // namespace hf
