#pragma once
// Loaders of shared, immutable assets (audio clips, ...) by type. A module registers the loader of
// its asset type once at start; content loading asks for assets by type and name.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace hf {

// A name that content uses for a file of its own folder (a prefab, resource, scene or clip): letters,
// digits, "_", "-" and "." (not first), at most 128; never a path, so no name reaches outside.
bool IsPlainContentName(std::string_view name);
inline constexpr const char* kPlainNameRule = "letters, digits, _ - . and no path";

// Makes the asset `name` from the files under the content folder; throws ContentError when it can't.
using AssetLoader = std::function<std::shared_ptr<const void>(const std::string& contentDir, const std::string& name)>;

// `folder` is where the asset files live under the content folder ("audio"), so that a content check
// can load every one of them; registering a type again replaces its loader.
void RegisterAssetLoader(std::type_index type, std::string folder, AssetLoader loader);

struct AssetKind {
    std::type_index type;
    std::string folder;
    AssetLoader loader;
};
// The loader for `type`, or null when none is registered.
AssetLoader FindAssetLoader(std::type_index type);
std::vector<AssetKind> AssetKinds();

}  // namespace hf
