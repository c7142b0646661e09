#pragma once
// A directional light shining along its object's forward (+z) axis, with the scene's ambient term.
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace hf {

class Light : public Component {
public:
    Color color = Color::White();
    float intensity = 1;
    Color ambientColor{0.35f, 0.37f, 0.42f, 1};

    static void Describe(Fields<Light>& f) {
        f.Field("color", &Light::color).Field("intensity", &Light::intensity).Field("ambientColor", &Light::ambientColor);
    }

    Vec3 Direction() const { return transform().Forward(); }
};

}  // namespace hf
