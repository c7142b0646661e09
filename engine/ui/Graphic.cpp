/*
 * Lists and checks the loadable fields of the drawable elements, and works out which part of an
 * image its fill covers. FilledRect cuts the rect for straight fills and RadialFan builds
 * triangles for round ones; both read the fill through the clamping fillAmount().
 */
#include "engine/core/Math.h"
#include "engine/ui/Graphic.h"

#include <algorithm>
#include <cmath>

namespace hf {

void Graphic::Describe(Fields<Graphic>& f) {
    f.Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget);
}

void Image::Describe(Fields<Image>& f) {
    f.Base<Graphic>()
        .Field("sprite", &Image::sprite)
        .Field("fillAmount", &Image::fillAmount_)
        .Field("fillMethod", &Image::fillMethod)
        .Field("fillOrigin", &Image::fillOrigin)
        .Field("fillClockwise", &Image::fillClockwise)
        .Field("shape", &Image::shape)
        .Field("cornerRadius", &Image::cornerRadius);
}

void Text::Describe(Fields<Text>& f) {
    f.Base<Graphic>()
        .Field("text", &Text::text)
        .Field("fontSize", &Text::fontSize)
        .Field("alignment", &Text::alignment)
        .Field("bold", &Text::bold)
        .Field("outline", &Text::outline);
}

void Image::Validate(const Image& img, LoadContext& ctx) {
    // Tests the raw field, since fillAmount() would clamp a bad value and hide it; NaN fails here
    // too.
    if (!(img.fillAmount_ >= 0 && img.fillAmount_ <= 1)) ctx.Fail("fillAmount must be within 0..1");
    int origins = img.fillMethod == FillMethod::Radial360 ? 4 : 2;
    if (img.fillOrigin < 0 || img.fillOrigin >= origins)
        ctx.Fail("fillOrigin must be within 0.." + std::to_string(origins - 1) + " for this fillMethod");
    if (img.cornerRadius < 0) ctx.Fail("cornerRadius must not be negative");
}

void Text::Validate(const Text& t, LoadContext& ctx) {
    if (t.fontSize <= 0) ctx.Fail("fontSize must be above 0");
}

Rect Image::FilledRect(const Rect& r) const {
    float f = fillAmount();
    Rect out = r;
    if (fillMethod == FillMethod::Horizontal) {
        out.size.x = r.size.x * f;
        // Moves the low edge so that the right edge stays put: 200 wide at 0.25 leaves 50,
        // starting 150 in.
        if (fillOrigin == 1) out.min.x = r.min.x + r.size.x * (1 - f);
    } else if (fillMethod == FillMethod::Vertical) {
        out.size.y = r.size.y * f;
        if (fillOrigin == 1) out.min.y = r.min.y + r.size.y * (1 - f);
    }
    return out;
}

std::vector<Vec2> Image::RadialFan(const Rect& r, bool ellipse, int segmentsPerTurn) const {
    float f = fillAmount();
    if (f <= 0) return {};
    // Start direction by origin (bottom, right, top, left), angles counter-clockwise from +x.
    static const float kStart[4] = {-kPi / 2, 0, kPi / 2, kPi};
    // fillOrigin can be set from code after loading, so the index is kept inside the table.
    float start = kStart[std::clamp(fillOrigin, 0, 3)];
    float dir = fillClockwise ? -1.0f : 1.0f;
    float sweep = 2 * kPi * f;

    int n = std::max(1, static_cast<int>(std::ceil(static_cast<float>(std::max(segmentsPerTurn, 4)) * f)));
    std::vector<float> steps;
    for (int k = 0; k <= n; ++k) steps.push_back(sweep * static_cast<float>(k) / static_cast<float>(n));
    if (!ellipse) {
        // Corners of the rect must be points of the fan, or the filled edge cuts them off.
        for (int k = 0; k < 4; ++k) {
            float corner = kPi / 4 + static_cast<float>(k) * kPi / 2;
            // How far the fill turns before it meets this corner. fmod keeps the sign of its first
            // argument, so two turns are added to make that positive: clockwise from the bottom
            // (-90 degrees), the corner at 225 gives -315 + 720 = 405, so 45.
            float off = std::fmod((corner - start) * dir + 4 * kPi, 2 * kPi);
            if (off > 0 && off < sweep) steps.push_back(off);
        }
        // The corners were appended last, and a fan needs its border points in turning order.
        std::sort(steps.begin(), steps.end());
    }

    Vec2 c = r.center(), half = r.size * 0.5f;
    std::vector<Vec2> fan{c};
    for (float s : steps) {
        float a = start + dir * s;
        Vec2 d(std::cos(a), std::sin(a));
        // The larger component becomes 1, so 45 degrees lands on (1, 1), and half then stretches
        // that to the rect's corner whatever its proportions.
        if (!ellipse) d /= std::max(std::abs(d.x), std::abs(d.y));  // onto the square's border
        fan.push_back(c + d * half);
    }
    return fan;
}

}  // namespace hf
