#include "game/ingame/AimSway.h"

#include <algorithm>
#include <cmath>

#include "engine/core/LogOnce.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace hf {

namespace {
constexpr float kPi = 3.14159265358979f;
}  // namespace

Routine AimSway(Component& owner, const Ref<Transform>& camera, const bool& zoomed, float speed) {
    const float moveTime = 1;
    Random& random = owner.world().random();
    while (zoomed) {
        // Two statements, so every compiler draws in the same order: the yaw first, then the pitch,
        // as the runs recorded so far were drawn.
        const float yaw = random.Range(-speed, speed);
        const float pitch = random.Range(-speed, speed);
        Vec3 v(pitch, yaw, 0);
        Vec3 to2(0, 0, 0);
        float t = 0;
        while (t < moveTime * 0.5f && zoomed) {
            const float limit = std::sin(std::min(1.0f, std::max(0.0f, t / moveTime)) * kPi / 2);
            const float len = glm::length(v);
            const Vec3 offset = len <= limit ? v : v * (limit / len);
            if (Transform* cam = Need(owner, camera, "t_Cam")) cam->SetEulerAngles(cam->EulerAngles() + offset - to2);
            to2 = offset;
            co_await NextFrame();
            t += owner.world().time().deltaTime;
        }
    }
}

}  // namespace hf
