/*
 * Turns a backend name into an object, with the known names fixed by build switches; the headless
 * backend is compiled in unconditionally, so it can stand in when no window was built.
 */
#include "backend/Backends.h"

#include "backend/headless/HeadlessBackend.h"
#if HF_HAVE_SDL
#include "backend/sdl/SdlBackend.h"
#endif
#if HF_HAVE_WEB
#include "backend/web/WebBackend.h"
#endif

namespace hf {

std::vector<std::string> BuiltBackends() {
    std::vector<std::string> names{std::string(kHeadlessBackend)};
#if HF_HAVE_SDL
    names.emplace_back("sdl");
#endif
#if HF_HAVE_WEB
    names.emplace_back("web");
#endif
    return names;
}

std::unique_ptr<Backend> MakeBackend(std::string_view name, std::string& notice) {
    // Cleared first, so a string reused by the caller can't carry the notice of an earlier call.
    notice.clear();
    if (name == kHeadlessBackend) return std::make_unique<HeadlessBackend>();
#if HF_HAVE_SDL
    if (name == kWindowBackend || name == "sdl") return std::make_unique<SdlBackend>();
#elif HF_HAVE_WEB
    if (name == kWindowBackend || name == "web") return std::make_unique<WebBackend>();
#else
    if (name == kWindowBackend) {
        notice = "the window backend is not built yet; running headless";
        return std::make_unique<HeadlessBackend>();
    }
#endif
    return nullptr;
}

}  // namespace hf
