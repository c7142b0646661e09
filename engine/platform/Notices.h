#pragma once
// Short notes the platform itself puts on screen (a phone's toast: "Saved to Pictures"), for what a
// platform facility did outside the game's own windows. The scene shows the current one.
#include <memory>
#include <string>

#include "engine/platform/Services.h"

namespace hf {

class Notices : public Service {
public:
    explicit Notices(World& world) : world_(world) {}
    // Shows `text` for `seconds` of unscaled time, replacing any note showing.
    void Show(std::string text, double seconds = 3.0);
    // The note showing now; empty when none.
    std::string Current() const;

    // Pure logic: every platform has the same.
    static std::unique_ptr<Notices> Fallback(World& world) { return std::make_unique<Notices>(world); }

private:
    World& world_;
    std::string text_;
    double until_ = 0;
};

}  // namespace hf
