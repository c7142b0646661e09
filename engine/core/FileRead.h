#pragma once
// The one way the program reads a whole file it is given (content, settings, sound recipes, fonts,
// replays): only a regular file (a folder, a named pipe, a device such as /dev/zero, a socket is
// refused, also through a link), and at most `cap` bytes, so a file can neither hang the reader nor
// run the machine out of memory.
#include <cstddef>
#include <string>

namespace hf {

struct FileRead {
    enum class Status { Ok, Missing, Refused };
    Status status = Status::Ok;
    std::string reason;  // why, unless Ok ("is a named pipe, not a regular file")
    std::string error;   // "<path>: <reason>"
    explicit operator bool() const { return status == Status::Ok; }
};

// Caps of the kinds of file, in bytes.
inline constexpr size_t kContentFileCap = 16u << 20;  // scenes, prefabs, resources, settings, recipes
inline constexpr size_t kFontFileCap = 32u << 20;

// Reads all of `path` into `out`. Missing when there is no file at that name (a dangling link
// included); Refused with the reason otherwise.
FileRead ReadWholeFile(const std::string& path, size_t cap, std::string& out);

}  // namespace hf
