#pragma once
// Drawable UI elements. `color` is the designer's colour; `tint` is a multiplier that buttons set
// for their pressed / disabled looks, so a tint never overwrites a colour that code or an animation
// set. The renderer draws DrawColor().
#include <string>
#include <vector>

#include "engine/core/Animatable.h"
#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/NamedEnum.h"
#include "engine/core/Vec.h"
#include "engine/ui/Rect.h"

namespace hf {

class Graphic : public Component, public ColorAnimatable {
public:
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;  // takes presses (and blocks them for what lies below)
    Color tint{1, 1, 1, 1};     // not a designer field

    static void Describe(Fields<Graphic>& f);

    Color DrawColor() const { return {color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a}; }

    Color AnimColor() const override { return color; }
    void SetAnimColor(const Color& c) override { color = c; }
};

class Image : public Graphic, public FillAnimatable {
public:
    enum class FillMethod { Horizontal, Vertical, Radial360 };
    // How the renderer shapes the rect; Rounded uses cornerRadius (canvas units).
    enum class Shape { Rect, Rounded, Circle };

    // Optional sprite name; empty draws a plain shape. Drawn as shapes by the renderer: "scope",
    // "reticle", "vignette", "circle", and the icons "play", "star", "chevronLeft", "chevronRight",
    // "plus", "minus".
    std::string sprite;
    FillMethod fillMethod = FillMethod::Horizontal;
    // Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial360: 0 bottom, 1 right, 2 top, 3 left.
    int fillOrigin = 0;
    bool fillClockwise = true;  // Radial360 only
    Shape shape = Shape::Rect;
    float cornerRadius = 0;

    static void Describe(Fields<Image>& f);
    static void Validate(const Image& img, LoadContext& ctx);

    // The fill is kept within 0..1 (a gauge set to -0.05 shows empty).
    float fillAmount() const { return Clamp01(fillAmount_); }
    void SetFillAmount(float f) { fillAmount_ = Clamp01(f); }

    float AnimFill() const override { return fillAmount(); }
    void SetAnimFill(float f) override { SetFillAmount(f); }

    // The filled part of `r` for Horizontal and Vertical fills (all of `r` for Radial360).
    Rect FilledRect(const Rect& r) const;
    // The filled part of `r` for Radial360 as a triangle fan: the centre first, then points on the
    // border of the rect (or of the inscribed ellipse) in fill order. Empty when nothing is filled.
    std::vector<Vec2> RadialFan(const Rect& r, bool ellipse, int segmentsPerTurn = 64) const;

private:
    static float Clamp01(float f) { return f >= 0 ? (f <= 1 ? f : 1) : 0; }  // NaN reads as empty
    float fillAmount_ = 1;
};

class Text : public Graphic {
public:
    enum class Alignment { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

    std::string text;
    int fontSize = 40;  // canvas units
    Alignment alignment = Alignment::UpperLeft;
    bool bold = false;
    // Drawn all round the glyphs when its alpha is above 0, so that text over the scene reads on
    // any background; transparent: none (light text then gets a soft shadow).
    Color outline{0, 0, 0, 0};

    Text() { color = Color{0.196f, 0.196f, 0.196f, 1}; }

    static void Describe(Fields<Text>& f);
    static void Validate(const Text& t, LoadContext& ctx);

    // 0 left / bottom, 0.5 centre, 1 right / top: where a line sits in the rect.
    float HorizontalAlign() const { return static_cast<float>(static_cast<int>(alignment) % 3) * 0.5f; }
    float VerticalAlign() const { return 1.0f - static_cast<float>(static_cast<int>(alignment) / 3) * 0.5f; }
};

HF_NAMED_ENUM_CODEC(Image::FillMethod, "Horizontal", "Vertical", "Radial360");
HF_NAMED_ENUM_CODEC(Image::Shape, "Rect", "Rounded", "Circle");
HF_NAMED_ENUM_CODEC(Text::Alignment, "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                    "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight");

}  // namespace hf
