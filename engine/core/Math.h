#pragma once
// Vector types and the space conventions: y up, +z forward, +x right; Euler angles in degrees,
// positive x (pitch) looks down, positive y (yaw) turns right, applied in the order z, x, y.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <limits>

#include "engine/core/Color.h"
#include "engine/core/Vec.h"

namespace hf {

using Quat = glm::quat;
using Mat4 = glm::mat4;

inline constexpr float kPi = 3.14159265358979f;
inline constexpr float kDeg2Rad = 0.017453292519943295f;
inline constexpr float kRad2Deg = 57.29577951308232f;

// Rotation for Euler angles in degrees (z first, then x, then y).
Quat EulerToQuat(const Vec3& eulerDegrees);
// Euler angles in degrees, each in [0, 360), that EulerToQuat turns back into q.
Vec3 QuatToEuler(const Quat& q);

inline Vec3 Forward(const Quat& q) { return q * Vec3(0, 0, 1); }

// a + b held at the limits of an int instead of wrapping round (gold and scores).
inline constexpr int SaturatingAdd(int a, int b) {
    const long long s = static_cast<long long>(a) + b;
    return s > std::numeric_limits<int>::max()   ? std::numeric_limits<int>::max()
           : s < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                 : static_cast<int>(s);
}

}  // namespace hf
