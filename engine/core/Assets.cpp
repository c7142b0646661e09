#include "engine/core/Assets.h"

#include <mutex>

namespace hf {
namespace {

// Registration happens at start on the frame thread, but loads may come from a content check in
// another thread of a test; the lock keeps both simple.
std::mutex& Mutex() {
    static std::mutex m;
    return m;
}
std::vector<AssetKind>& Kinds() {
    static std::vector<AssetKind> kinds;
    return kinds;
}

}  // namespace

void RegisterAssetLoader(std::type_index type, std::string folder, AssetLoader loader) {
    std::lock_guard lock(Mutex());
    for (AssetKind& k : Kinds())
        if (k.type == type) {
            k.folder = std::move(folder);
            k.loader = std::move(loader);
            return;
        }
    Kinds().push_back({type, std::move(folder), std::move(loader)});
}

AssetLoader FindAssetLoader(std::type_index type) {
    std::lock_guard lock(Mutex());
    for (const AssetKind& k : Kinds())
        if (k.type == type) return k.loader;
    return nullptr;
}

std::vector<AssetKind> AssetKinds() {
    std::lock_guard lock(Mutex());
    return Kinds();
}

bool IsPlainContentName(std::string_view name) {
    if (name.empty() || name.size() > 128 || name[0] == '.') return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.'))
            return false;
    return true;
}

}  // namespace hf
