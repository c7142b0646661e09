#pragma once
// Writing files the program makes (a screenshot, a share image, a copy of it): the bytes go to a new
// temporary file in the target's folder, which then takes the target's name. A reader never sees a
// half-written file, and whatever held the name before (a symbolic link among them) is replaced,
// never followed: no file elsewhere is written through a link placed at the name.
#include <string>
#include <string_view>

namespace hf {

// Puts `bytes` at `path`, replacing what is there. False with `error` ("<path>: reason").
bool ReplaceFile(const std::string& path, std::string_view bytes, std::string& error);

// Puts `bytes` at the first free "<dir>/<stem><N><ext>" for N = 1, 2, ...: a name held by anything,
// a dangling link included, is passed over, and an earlier file is never replaced. The path
// written, or "" with `error`.
std::string WriteNumberedFile(const std::string& dir, const std::string& stem, const std::string& ext,
                              std::string_view bytes, std::string& error);

}  // namespace hf
