#pragma once
// Properties that animation tracks drive on components of other modules (UI widgets, cameras),
// so the animation module needs no knowledge of them.
#include "engine/core/Color.h"

namespace hf {

class ColorAnimatable {
public:
    virtual ~ColorAnimatable() = default;
    virtual Color AnimColor() const = 0;
    virtual void SetAnimColor(const Color& c) = 0;
};

class FillAnimatable {
public:
    virtual ~FillAnimatable() = default;
    virtual float AnimFill() const = 0;
    virtual void SetAnimFill(float f) = 0;
};

class FovAnimatable {
public:
    virtual ~FovAnimatable() = default;
    virtual float AnimFov() const = 0;
    virtual void SetAnimFov(float fov) = 0;
};

}  // namespace hf
