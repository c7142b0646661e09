/*
 * Keeps one note and its expiry time; nothing clears the text, it just stops being returned once
 * that time is reached.
 */
#include "engine/platform/Notices.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace hf {

void Notices::Show(std::string text, double seconds) {
    log::Write("Notice: " + text);
    text_ = std::move(text);
    until_ = world_.time().unscaledTime + seconds;
}

std::string Notices::Current() const { return world_.time().unscaledTime < until_ ? text_ : std::string(); }

}  // namespace hf
