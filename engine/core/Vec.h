#pragma once
// The vector types alone, for headers that hold a position or size but do no math with it
// (Math.h adds quaternions, matrices and glm's functions).
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace hf {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;

}  // namespace hf
