#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Math.h"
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

// The level keeps the outline within the tolerance and is the coarsest that does; what is too big
// for every coarser level, or has no usable size, gets the finest.
TEST(PrimitiveMesh, LevelOfDetailKeepsTheOutlineWithinTolerance) {
    auto sagitta = [](float radiusPx, int level) {
        return radiusPx * (1.0f - std::cos(kPi / static_cast<float>(kMeshLevelSegments[level])));
    };
    for (PrimitiveType type : {PrimitiveType::Sphere, PrimitiveType::Capsule, PrimitiveType::Cylinder, PrimitiveType::Cone}) {
        int previous = 0;
        for (float r : {0.5f, 5.0f, 13.0f, 14.0f, 30.0f, 52.0f, 60.0f, 110.0f, 120.0f, 400.0f, 5000.0f}) {
            SCOPED_TRACE("radius " + std::to_string(r));
            int level = MeshLevelFor(type, r);
            ASSERT_GE(level, 0);
            ASSERT_LT(level, kMeshLevels);
            EXPECT_GE(level, previous);  // bigger never coarser
            previous = level;
            if (level < kMeshLevels - 1) {
                EXPECT_LE(sagitta(r, level), kOutlineTolerancePx);
            }
            if (level > 0) {
                EXPECT_GT(sagitta(r, level - 1), kOutlineTolerancePx);
            }
        }
        EXPECT_EQ(MeshLevelFor(type, 1.0f), 0);
        EXPECT_EQ(MeshLevelFor(type, 5000.0f), kMeshLevels - 1);
        for (float bad : {0.0f, -3.0f, std::nanf(""), INFINITY}) EXPECT_EQ(MeshLevelFor(type, bad), kMeshLevels - 1);
    }
    EXPECT_EQ(MeshLevelFor(PrimitiveType::Box, 5000.0f), 0);
    EXPECT_EQ(MeshLevelFor(PrimitiveType::Quad, 5000.0f), 0);
    // The finest level is the tessellation everything had before there were levels.
    EXPECT_EQ(kMeshLevelSegments[kMeshLevels - 1], 32);
}

// A cone's tip serves one triangle per step: its normal there points at the middle of that step,
// so the shading around the tip is even instead of turned by half a step.
TEST(PrimitiveMesh, ConeTipNormalsPointAtTheMiddleOfTheirStep) {
    for (int seg : {8, 32}) {
        Mesh m = MakePrimitiveMesh(PrimitiveType::Cone, seg);
        for (size_t t = 0; t < m.indices.size(); t += 3) {
            int tip = -1;
            Vec3 others(0);
            for (int k = 0; k < 3; ++k) {
                uint32_t i = m.indices[t + static_cast<size_t>(k)];
                if (m.positions[i].y > 0.49f) tip = static_cast<int>(i);
                else others += m.positions[i];
            }
            if (tip < 0) continue;
            Vec3 mid(others.x, 0, others.z), n(m.normals[static_cast<size_t>(tip)].x, 0, m.normals[static_cast<size_t>(tip)].z);
            EXPECT_NEAR(glm::dot(glm::normalize(mid), glm::normalize(n)), 1.0f, 1e-4f) << "segments " << seg;
        }
    }
}

}  // namespace
}  // namespace hf
