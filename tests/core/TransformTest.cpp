/*
 * Checks the rotation conventions of transforms and how placement carries through a parent. Angles
 * are in degrees, an unrotated object looks along +z, and angles read back lie from 0 up to 360.
 * The parent fixture gives the parent a position, a yaw and a scale, so a step left out or done in
 * the wrong order would change the numbers. Most comparisons allow a small tolerance, wider where
 * angles are recovered from a quaternion.
 */
#include <gtest/gtest.h>

#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace hf::test {
namespace {

constexpr float kEps = 1e-4f;

// Compares each component by itself, so a failure shows which axis is off.
void ExpectNear(const Vec3& a, const Vec3& b, float eps = kEps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Euler, PositivePitchLooksDownPositiveYawTurnsRight) {
    World world;
    Transform& t = world.CreateObject("Cam").transform();
    ExpectNear(t.Forward(), {0, 0, 1});
    t.SetEulerAngles(t.EulerAngles() + Vec3(1, 0, 0));
    EXPECT_LT(t.Forward().y, 0);
    EXPECT_NEAR(t.Forward().x, 0, kEps);
    t.SetEulerAngles({0, 90, 0});
    ExpectNear(t.Forward(), {1, 0, 0});
    ExpectNear(t.Right(), {0, 0, -1});
    t.SetEulerAngles({90, 0, 0});
    ExpectNear(t.Forward(), {0, -1, 0});
    // Pitch stays about the object's own right axis after a yaw: looking right and down.
    t.SetEulerAngles({30, 90, 0});
    // With a yaw of 90 and a pitch of 30 degrees, forward is (cos 30, -sin 30, 0), about (0.87,
    // -0.5, 0).
    Vec3 f = t.Forward();
    EXPECT_GT(f.x, 0.8f);
    EXPECT_NEAR(f.y, -0.5f, kEps);
}

// Angles outside the range are wrapped by whole turns: -10 reads back as 350, 400 as 40 and -20 as
// 340.
TEST(Euler, AnglesRoundTripIntoTheZeroTo360Range) {
    struct Case {
        Vec3 in, out;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{10, 20, 30}, {10, 20, 30}},
        {{-10, 0, 0}, {350, 0, 0}},
        {{0, -90, 0}, {0, 270, 0}},
        {{45, 400, 0}, {45, 40, 0}},
        {{80, 170, -20}, {80, 170, 340}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.x << "," << c.in.y << "," << c.in.z);
        ExpectNear(QuatToEuler(EulerToQuat(c.in)), c.out, 1e-2f);
    }
}

TEST(Euler, StraightDownStillGivesTheSameRotation) {
    Quat q = EulerToQuat({90, 30, 20});  // gimbal lock: the roll folds into the yaw
    Quat back = EulerToQuat(QuatToEuler(q));
    // At 90 degrees of pitch many angle triples describe one rotation, so the rotations are
    // compared, not the angles. A quaternion and its negative are the same rotation, hence the
    // absolute value.
    EXPECT_NEAR(std::abs(glm::dot(q, back)), 1.0f, 1e-4f);
}

struct ParentFixture : ::testing::Test {
    World world;
    Transform* parent = nullptr;
    Transform* obj = nullptr;
    void SetUp() override {
        parent = &world.CreateObject("Parent").transform();
        parent->SetPosition({10, 0, 0});
        parent->SetEulerAngles({0, 90, 0});
        parent->SetLocalScale({2, 2, 2});
        obj = &world.CreateObject("Obj").transform();
        obj->SetPosition({1, 2, 3});
        obj->SetEulerAngles({0, 10, 0});
    }
};

// The local values are recomputed so that the world ones stay: under a parent scaled by 2, a local
// scale of 0.5 gives a world scale of 1.
TEST_F(ParentFixture, WorldPositionStaysKeepsTheWorldPlacement) {
    obj->SetParent(parent, true);
    ExpectNear(obj->Position(), {1, 2, 3});
    ExpectNear(obj->EulerAngles(), {0, 10, 0}, 1e-2f);
    ExpectNear(obj->LossyScale(), {1, 1, 1});
    ExpectNear(obj->LocalScale(), {0.5f, 0.5f, 0.5f});
    EXPECT_EQ(obj->Parent(), parent);
    EXPECT_EQ(parent->GetChild(0), obj);
}

TEST_F(ParentFixture, WithoutWorldPositionStaysTheLocalValuesAreKept) {
    obj->SetParent(parent, false);
    ExpectNear(obj->LocalPosition(), {1, 2, 3});
    // (1, 2, 3) scaled by 2, turned 90 degrees right (x -> -z, z -> x), then moved by (10, 0, 0).
    ExpectNear(obj->Position(), {16, 4, -2});
    // The parent's yaw of 90 and the kept local yaw of 10 add up to 100.
    ExpectNear(obj->EulerAngles(), {0, 100, 0}, 1e-2f);
}

// A refused SetParent leaves the parent a root object. An index outside the children, negative or
// too large, gives null.
TEST_F(ParentFixture, UnparentingAndCyclesAreHandled) {
    obj->SetParent(parent, true);
    parent->SetParent(obj);  // would make a cycle: refused
    EXPECT_EQ(parent->Parent(), nullptr);
    obj->SetParent(nullptr, true);
    ExpectNear(obj->Position(), {1, 2, 3});
    EXPECT_EQ(parent->ChildCount(), 0);
    EXPECT_EQ(parent->GetChild(0), nullptr);
    EXPECT_EQ(parent->GetChild(-1), nullptr);
}

// The parent's move, turn and scale all apply to the point, and the inverse must undo them in the
// opposite order.
TEST_F(ParentFixture, PointsConvertBothWays) {
    obj->SetParent(parent, false);
    Vec3 p = obj->TransformPoint({0.5f, 0, 0});
    ExpectNear(obj->InverseTransformPoint(p), {0.5f, 0, 0});
}

}  // namespace
}  // namespace hf::test
