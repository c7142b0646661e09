#pragma once
// The backends this build has, and the one place that picks among them. Which are built is
// decided when the build is configured (the window needs SDL2 and epoxy).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backend/Backend.h"

namespace hf {

inline constexpr std::string_view kHeadlessBackend = "headless";
inline constexpr std::string_view kWindowBackend = "window";  // this platform's window (sdl here)

// Names of the backends built, headless first ("headless", "sdl").
std::vector<std::string> BuiltBackends();

// A backend by name: "headless", "window" or a name of BuiltBackends(). A window that was not built
// gives the headless backend and says so in `notice`; an unknown name gives null.
std::unique_ptr<Backend> MakeBackend(std::string_view name, std::string& notice);

}  // namespace hf
