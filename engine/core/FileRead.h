#pragma once
// The one way the program reads a whole file it is given (content, settings, sound recipes, fonts,
// replays): only a regular file (a folder, a named pipe, a device such as /dev/zero, a socket is
// refused, also through a link), and at most `cap` bytes, so a file can neither hang the reader nor
// run the machine out of memory.
#include <cstddef>
#include <fcntl.h>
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

// A symbolic link at the name: followed (a file the player named on the command line) or refused
// (a file of the data folder, where a link placed at the name must not lead the game elsewhere).
enum class Links { Follow, Refuse };

// Reads all of `path` into `out`. Missing when there is no file at that name (a dangling link
// included); Refused with the reason otherwise.
FileRead ReadWholeFile(const std::string& path, size_t cap, std::string& out, Links links = Links::Follow);

// The one opener of the files the program reads and writes (the reader above, the data folder's
// files): `flags` (O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, ...) with O_NONBLOCK, O_CLOEXEC and
// O_NOCTTY added, O_NOFOLLOW too when links are refused. Only a regular file is opened: what is
// something else at the name is refused before it is opened, and the kind is checked again on the
// descriptor, so neither a named pipe nor a device can hang or feed the program. The descriptor, or
// -1 with `result` saying why.
int OpenRegularFile(const std::string& path, int flags, Links links, FileRead& result);

// Whether `path` is a regular file or nothing, looked at without opening it: for the files a library
// opens by name itself (the preference store's database, its WAL and shared-memory files). Ok or
// Missing; Refused with the reason ("is a named pipe, not a regular file", "is a symbolic link").
FileRead CheckRegularOrAbsent(const std::string& path, Links links);

}  // namespace hf
