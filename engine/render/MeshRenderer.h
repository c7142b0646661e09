#pragma once
// A primitive shape in one colour, drawn on its object's layer by every camera whose mask has it.
#include "engine/core/Animatable.h"
#include "engine/core/GameObject.h"
#include "engine/core/NamedEnum.h"

namespace hf {

enum class PrimitiveType { Box, Sphere, Cylinder, Capsule, Cone, Quad };

HF_NAMED_ENUM_CODEC(PrimitiveType, "Box", "Sphere", "Cylinder", "Capsule", "Cone", "Quad");

class MeshRenderer : public Component, public ColorAnimatable {
public:
    PrimitiveType primitive = PrimitiveType::Box;
    Color color = Color::White();
    bool unlit = false;  // drawn in its colour as is, without light (glows, effects, overlays)

    static void Describe(Fields<MeshRenderer>& f) {
        f.Field("primitive", &MeshRenderer::primitive).Field("color", &MeshRenderer::color).Field("unlit", &MeshRenderer::unlit);
    }

    int Layer() const { return gameObject().layer(); }

    Color AnimColor() const override { return color; }
    void SetAnimColor(const Color& c) override { color = c; }
};

}  // namespace hf
