#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/Mesh.h"

namespace hf {
namespace {

struct Shape {
    PrimitiveType type;
    const char* name;
    Vec3 half;  // half extents of the bounding box
};

const Shape kShapes[] = {
    {PrimitiveType::Box, "Box", {0.5f, 0.5f, 0.5f}},          {PrimitiveType::Quad, "Quad", {0.5f, 0.5f, 0}},
    {PrimitiveType::Sphere, "Sphere", {0.5f, 0.5f, 0.5f}},    {PrimitiveType::Cylinder, "Cylinder", {0.5f, 0.5f, 0.5f}},
    {PrimitiveType::Capsule, "Capsule", {0.5f, 1.0f, 0.5f}},  {PrimitiveType::Cone, "Cone", {0.5f, 0.5f, 0.5f}},
};

// What the backend relies on for every shape and several segment counts (including out-of-range
// ones): indices in range, unit normals, the stated size, and front faces wound counter-clockwise
// seen from outside.
TEST(PrimitiveMesh, EveryShapeIsWellFormed) {
    for (const Shape& s : kShapes)
        for (int seg : {-5, 3, 8, 24, 1000}) {
            SCOPED_TRACE(std::string(s.name) + " segments " + std::to_string(seg));
            Mesh m = MakePrimitiveMesh(s.type, seg);
            ASSERT_FALSE(m.indices.empty());
            ASSERT_EQ(m.indices.size() % 3, 0u);
            ASSERT_EQ(m.positions.size(), m.normals.size());
            for (uint32_t i : m.indices) ASSERT_LT(i, m.positions.size());
            Vec3 lo(1e9f), hi(-1e9f);
            for (size_t i = 0; i < m.positions.size(); ++i) {
                ASSERT_NEAR(glm::length(m.normals[i]), 1.0f, 1e-4f);
                lo = glm::min(lo, m.positions[i]);
                hi = glm::max(hi, m.positions[i]);
            }
            // Round shapes reach their full width where a segment lands on each axis.
            for (int a = 0; a < 3 && seg % 4 == 0; ++a) {
                EXPECT_NEAR(hi[a], s.half[a], 1e-4f) << "axis " << a;
                EXPECT_NEAR(lo[a], -s.half[a], 1e-4f) << "axis " << a;
            }
            size_t degenerate = 0;
            for (size_t t = 0; t < m.indices.size(); t += 3) {
                const Vec3& a = m.positions[m.indices[t]];
                const Vec3& b = m.positions[m.indices[t + 1]];
                const Vec3& c = m.positions[m.indices[t + 2]];
                Vec3 n = glm::cross(c - a, b - a);
                if (glm::length(n) < 1e-9f) {
                    ++degenerate;
                    continue;
                }
                // Outward: along the vertex normals and away from the centre.
                Vec3 vn = m.normals[m.indices[t]] + m.normals[m.indices[t + 1]] + m.normals[m.indices[t + 2]];
                ASSERT_GT(glm::dot(n, vn), 0) << "triangle " << t / 3;
                if (s.type != PrimitiveType::Quad) {
                    ASSERT_GT(glm::dot(n, (a + b + c) / 3.0f), 0) << "triangle " << t / 3;
                }
            }
            EXPECT_EQ(degenerate, 0u);
        }
}

TEST(PrimitiveMesh, QuadFacesACameraLookingAlongZ) {
    Mesh m = MakePrimitiveMesh(PrimitiveType::Quad);
    EXPECT_EQ(m.indices.size(), 6u);
    for (const Vec3& n : m.normals) EXPECT_EQ(n, Vec3(0, 0, -1));
    // Seen from the camera (x right, y up), the first triangle turns counter-clockwise.
    Vec3 a = m.positions[m.indices[0]], b = m.positions[m.indices[1]], c = m.positions[m.indices[2]];
    float screenCross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    EXPECT_GT(screenCross, 0);
}

TEST(PrimitiveMesh, RoundShapesLieOnTheirSurface) {
    Mesh sphere = MakePrimitiveMesh(PrimitiveType::Sphere, 16);
    for (size_t i = 0; i < sphere.positions.size(); ++i) {
        EXPECT_NEAR(glm::length(sphere.positions[i]), 0.5f, 1e-4f);
        EXPECT_NEAR(glm::dot(sphere.normals[i], glm::normalize(sphere.positions[i])), 1.0f, 1e-4f);
    }
    Mesh capsule = MakePrimitiveMesh(PrimitiveType::Capsule, 16);
    for (const Vec3& p : capsule.positions) {
        // Distance from the segment between the two half-sphere centres is the radius.
        Vec3 onAxis(0, std::clamp(p.y, -0.5f, 0.5f), 0);
        EXPECT_NEAR(glm::length(p - onAxis), 0.5f, 1e-4f);
    }
}

}  // namespace
}  // namespace hf
