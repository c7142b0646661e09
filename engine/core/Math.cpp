#include "engine/core/Math.h"

#include <cmath>

namespace hf {

Quat EulerToQuat(const Vec3& e) {
    Quat qx = glm::angleAxis(e.x * kDeg2Rad, Vec3(1, 0, 0));
    Quat qy = glm::angleAxis(e.y * kDeg2Rad, Vec3(0, 1, 0));
    Quat qz = glm::angleAxis(e.z * kDeg2Rad, Vec3(0, 0, 1));
    return qy * qx * qz;
}

namespace {
float Wrap360(float deg) {
    float w = std::fmod(deg, 360.0f);
    if (w < 0) w += 360.0f;
    if (w >= 360.0f) w -= 360.0f;
    return w;
}
}  // namespace

Vec3 QuatToEuler(const Quat& qIn) {
    // For R = Ry * Rx * Rz: m12 = -sin(x), m02 = sin(y)cos(x), m22 = cos(y)cos(x),
    // m10 = cos(x)sin(z), m11 = cos(x)cos(z) (row, column).
    glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
    auto at = [&](int row, int col) { return m[col][row]; };
    float sx = -at(1, 2);
    sx = std::fmax(-1.0f, std::fmin(1.0f, sx));
    float x = std::asin(sx);
    float y, z;
    if (std::fabs(sx) < 0.9999995f) {
        y = std::atan2(at(0, 2), at(2, 2));
        z = std::atan2(at(1, 0), at(1, 1));
    } else {
        // Gimbal lock: fold the roll into the yaw.
        y = std::atan2(-at(2, 0), at(0, 0));
        z = 0;
    }
    return {Wrap360(x * kRad2Deg), Wrap360(y * kRad2Deg), Wrap360(z * kRad2Deg)};
}

}  // namespace hf
