#pragma once
// Triangle meshes of the primitive shapes, for the backend to upload once and draw scaled by the
// object's transform. Every shape is centred at the origin and has unit size: box, quad, sphere,
// cylinder and cone fit the cube [-0.5, 0.5]^3; the capsule is 1 wide and 2 tall (a unit sphere's
// halves 1 apart), like a capsule collider of radius 0.5 and height 2. Round shapes stand along y.
// The quad lies in the x-y plane and faces -z, towards a camera that looks along +z at it.
//
// Triangles are wound counter-clockwise as seen from outside (on screen: the front face for OpenGL's
// default). In this engine's left-handed space that means cross(c - a, b - a) points outwards.
#include <cstdint>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/MeshRenderer.h"

namespace hf {

struct Mesh {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;      // unit length, one per position
    std::vector<uint32_t> indices;  // three per triangle
};

// `segments` is the number of steps around round shapes (clamped to 3..256).
Mesh MakePrimitiveMesh(PrimitiveType type, int segments = 24);

// Levels of detail of the round shapes: steps around, coarsest first. A backend builds each shape
// once per level and draws the coarsest whose outline stays within kOutlineTolerancePx of the true
// one at the size the shape has on screen; the finest is the tessellation used for everything
// before there were levels, so anything that big looks as it always did.
inline constexpr int kMeshLevelSegments[] = {8, 12, 16, 24, 32};
inline constexpr int kMeshLevels = static_cast<int>(sizeof(kMeshLevelSegments) / sizeof(kMeshLevelSegments[0]));
// How far, in pixels, the polygon's edges may fall inside the round outline (the sagitta of a step).
inline constexpr float kOutlineTolerancePx = 1.0f;
// The level (index into kMeshLevelSegments) for a round outline of `radiusPx` pixels on screen; not
// a finite positive number (the camera inside the shape, a degenerate projection) gives the finest.
// Boxes and quads have one level (0).
int MeshLevelFor(PrimitiveType type, float radiusPx);

}  // namespace hf
