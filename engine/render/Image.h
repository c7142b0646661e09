#pragma once
// A picture in memory: RGBA, 8 bits a channel, rows from the top (y down), and its PNG encoding.
// Named apart from the UI's Image component: two classes of one name in one namespace would share
// their constructor and destructor symbols, and the linker would keep only one of each.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace hf {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4 bytes, row 0 at the top

    RgbaImage() = default;
    // Filled with one colour; a negative size counts as 0.
    RgbaImage(int width, int height, const Color& fill = {0, 0, 0, 1});

    // True when it has pixels and the buffer matches the size.
    bool Valid() const;
    // The pixel at (x, y), y from the top; {0, 0, 0, 0} outside the image.
    std::array<uint8_t, 4> At(int x, int y) const;
    void Set(int x, int y, std::array<uint8_t, 4> rgba);  // ignored outside the image
    // Turns rows upside down, for read-backs that start at the bottom row (OpenGL).
    void FlipRows();
};

// PNG file bytes of the image; empty (with a log line) when the image is not valid.
std::vector<uint8_t> EncodePng(const RgbaImage& image);
// Writes the PNG to `path`; false (with a log line naming the path) when it cannot.
bool WritePng(const std::string& path, const RgbaImage& image);

}  // namespace hf
