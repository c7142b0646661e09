#include "engine/core/Math.h"
#include "engine/render/Mesh.h"

#include <algorithm>
#include <cmath>

namespace hf {
namespace {

struct Builder {
    Mesh m;

    uint32_t Vertex(const Vec3& p, const Vec3& n) {
        m.positions.push_back(p);
        float len = glm::length(n);
        m.normals.push_back(len > 1e-8f ? n / len : Vec3(0, 1, 0));
        return static_cast<uint32_t>(m.positions.size() - 1);
    }

    // Adds the triangle facing the way its vertex normals point, whatever order it was given in.
    void Triangle(uint32_t a, uint32_t b, uint32_t c) {
        const Vec3 &pa = m.positions[a], &pb = m.positions[b], &pc = m.positions[c];
        Vec3 n = m.normals[a] + m.normals[b] + m.normals[c];
        if (glm::dot(glm::cross(pc - pa, pb - pa), n) < 0) std::swap(b, c);
        m.indices.insert(m.indices.end(), {a, b, c});
    }

    void QuadFace(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {  // a b c d around the face
        Triangle(a, b, c);
        Triangle(a, c, d);
    }
};

void Box(Builder& b) {
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f}) {
            Vec3 n(0);
            n[axis] = side;
            Vec3 u(0), v(0);
            u[(axis + 1) % 3] = 0.5f;
            v[(axis + 2) % 3] = 0.5f;
            Vec3 c = n * 0.5f;
            uint32_t i0 = b.Vertex(c - u - v, n), i1 = b.Vertex(c + u - v, n), i2 = b.Vertex(c + u + v, n),
                     i3 = b.Vertex(c - u + v, n);
            b.QuadFace(i0, i1, i2, i3);
        }
}

void Quad(Builder& b) {
    Vec3 n(0, 0, -1);
    uint32_t i0 = b.Vertex({-0.5f, -0.5f, 0}, n), i1 = b.Vertex({0.5f, -0.5f, 0}, n), i2 = b.Vertex({0.5f, 0.5f, 0}, n),
             i3 = b.Vertex({-0.5f, 0.5f, 0}, n);
    b.QuadFace(i0, i1, i2, i3);
}

Vec3 Around(float angle) { return {std::cos(angle), 0, std::sin(angle)}; }

// A ring of latitude rows between two poles: rows[k] = (y, radius) from bottom to top; every row's
// normals come from `normalAt(k, dir)`. Rows of zero radius (poles) are fine.
template <class NormalFn>
void Lathe(Builder& b, int seg, const std::vector<Vec2>& rows, NormalFn normalAt) {
    std::vector<uint32_t> start;
    for (size_t k = 0; k < rows.size(); ++k) {
        start.push_back(static_cast<uint32_t>(b.m.positions.size()));
        // A pole's vertex serves one triangle, that of the step before it (top) or after it (bottom):
        // its normal takes the middle of that step, so the shading of a cone's tip is even.
        float shift = rows[k].y > 1e-6f ? 0.0f : k == 0 ? 0.5f : -0.5f;
        for (int s = 0; s <= seg; ++s) {
            Vec3 dir = Around(2 * kPi * (static_cast<float>(s) + shift) / static_cast<float>(seg));
            b.Vertex(Vec3(dir.x * rows[k].y, rows[k].x, dir.z * rows[k].y), normalAt(k, dir));
        }
    }
    for (size_t k = 0; k + 1 < rows.size(); ++k)
        for (int s = 0; s < seg; ++s) {
            uint32_t a = start[k] + static_cast<uint32_t>(s), c = start[k + 1] + static_cast<uint32_t>(s);
            if (rows[k].y > 1e-6f) b.Triangle(a, a + 1, c + 1);
            if (rows[k + 1].y > 1e-6f) b.Triangle(a, c + 1, c);
        }
}

void Cap(Builder& b, int seg, float y, float radius, float facing) {
    Vec3 n(0, facing, 0);
    uint32_t centre = b.Vertex({0, y, 0}, n);
    uint32_t first = static_cast<uint32_t>(b.m.positions.size());
    for (int s = 0; s <= seg; ++s) b.Vertex(Around(2 * kPi * static_cast<float>(s) / static_cast<float>(seg)) * radius + Vec3(0, y, 0), n);
    for (int s = 0; s < seg; ++s) b.Triangle(centre, first + static_cast<uint32_t>(s), first + static_cast<uint32_t>(s) + 1);
}

void Sphere(Builder& b, int seg, float halfGap) {
    // Latitude rows of the lower and upper halves; the halves sit halfGap below and above the middle.
    int half = std::max(2, seg / 4);
    std::vector<Vec2> rows;
    std::vector<Vec3> centres;
    for (int k = 0; k <= half; ++k) {
        float a = -kPi / 2 + kPi / 2 * static_cast<float>(k) / static_cast<float>(half);
        rows.push_back({std::sin(a) * 0.5f - halfGap, std::cos(a) * 0.5f});
        centres.push_back({0, -halfGap, 0});
    }
    for (int k = 0; k <= half; ++k) {
        if (k == 0 && halfGap == 0) continue;  // the equator is shared when there is no gap
        float a = kPi / 2 * static_cast<float>(k) / static_cast<float>(half);
        rows.push_back({std::sin(a) * 0.5f + halfGap, std::cos(a) * 0.5f});
        centres.push_back({0, halfGap, 0});
    }
    Lathe(b, seg, rows, [&](size_t k, const Vec3& dir) {
        Vec3 p(dir.x * rows[k].y, rows[k].x, dir.z * rows[k].y);
        Vec3 n = p - centres[k];
        // The poles have no radius: their normal is straight up or down.
        return rows[k].y < 1e-6f ? Vec3(0, n.y > 0 ? 1.0f : -1.0f, 0) : n;
    });
}

void Cylinder(Builder& b, int seg) {
    Lathe(b, seg, {{-0.5f, 0.5f}, {0.5f, 0.5f}}, [](size_t, const Vec3& dir) { return dir; });
    Cap(b, seg, -0.5f, 0.5f, -1);
    Cap(b, seg, 0.5f, 0.5f, 1);
}

void Cone(Builder& b, int seg) {
    // Slant normal of a cone of radius 0.5 and height 1: (cos, 0.5, sin) before normalising.
    Lathe(b, seg, {{-0.5f, 0.5f}, {0.5f, 0.0f}}, [](size_t, const Vec3& dir) { return Vec3(dir.x, 0.5f, dir.z); });
    Cap(b, seg, -0.5f, 0.5f, -1);
}

}  // namespace

int MeshLevelFor(PrimitiveType type, float radiusPx) {
    if (type == PrimitiveType::Box || type == PrimitiveType::Quad) return 0;
    if (!(radiusPx > 0) || !std::isfinite(radiusPx)) return kMeshLevels - 1;
    // A step of angle 2 pi / n leaves its chord r (1 - cos(pi / n)) inside a circle of radius r.
    for (int level = 0; level < kMeshLevels - 1; ++level) {
        float n = static_cast<float>(kMeshLevelSegments[level]);
        if (radiusPx * (1.0f - std::cos(kPi / n)) <= kOutlineTolerancePx) return level;
    }
    return kMeshLevels - 1;
}

Mesh MakePrimitiveMesh(PrimitiveType type, int segments) {
    int seg = std::clamp(segments, 3, 256);
    Builder b;
    switch (type) {
        case PrimitiveType::Box: Box(b); break;
        case PrimitiveType::Quad: Quad(b); break;
        case PrimitiveType::Sphere: Sphere(b, std::max(seg, 4), 0); break;
        case PrimitiveType::Capsule: Sphere(b, std::max(seg, 4), 0.5f); break;
        case PrimitiveType::Cylinder: Cylinder(b, seg); break;
        case PrimitiveType::Cone: Cone(b, seg); break;
    }
    return std::move(b.m);
}

}  // namespace hf
