#pragma once
// What the fuzz targets share: the registry filled once, a quiet log, and a scratch copy of the
// content folder whose files are links to the shipped ones, so that an input can stand in for one
// file while everything it names still loads.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "engine/content/Content.h"
#include "backend/desktop/DesktopPaths.h"
#include "engine/core/Log.h"
#include "game/GameTypes.h"

namespace hf::fuzz {

inline void Init() {
    static bool done = [] {
        log::SetEcho(false);
        RegisterEngineTypes();
        RegisterGameTypes();
        return true;
    }();
    (void)done;
}

inline std::string_view Text(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::remove(path);  // a link to a shipped file is replaced, never written through
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A private folder under the temporary directory, made once per process and removed at its end.
inline const std::filesystem::path& ScratchDir(const char* what) {
    struct Scratch {
        std::filesystem::path dir;
        ~Scratch() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    };
    static Scratch scratch{[what] {
        namespace fs = std::filesystem;
        fs::path d = fs::temp_directory_path() / ("holdfire-fuzz-" + std::string(what) + "-" + std::to_string(::getpid()));
        fs::remove_all(d);
        fs::create_directories(d);
        return d;
    }()};
    return scratch.dir;
}

// The scratch content folder: every subfolder of the shipped content, each file a link.
inline const std::string& ScratchContent() {
    static std::string dir = [] {
        namespace fs = std::filesystem;
        fs::path root = ScratchDir("content") / "content";
        fs::path shipped = DesktopPaths().ContentDirectory();
        fs::create_directories(root);
        for (auto& entry : fs::recursive_directory_iterator(shipped)) {
            fs::path rel = fs::relative(entry.path(), shipped);
            if (entry.is_directory()) fs::create_directories(root / rel);
            else fs::create_symlink(fs::absolute(entry.path()), root / rel);
        }
        return root.string();
    }();
    return dir;
}

}  // namespace hf::fuzz
