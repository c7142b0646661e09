/*
 * Implements the in-memory picture and its PNG output. Colours are converted to bytes once, when
 * an image is filled; pixel access, row flipping and encoding then work on the byte buffer after
 * checking that it matches the size. Writing a file encodes the whole picture in memory first, so
 * an image that cannot be encoded leaves the target path untouched.
 */
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

#include "engine/core/FileWrite.h"
#include "engine/core/Log.h"
#include "engine/render/Image.h"

// The one place that compiles the PNG writer; it is kept private to this file (static), so other
// code writes pictures through EncodePng / WritePng.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wpedantic"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace hf {

namespace {
uint8_t ToByte(float c) {
    if (!(c > 0)) return 0;  // also NaN
    if (c >= 1) return 255;
    // Rounds to the nearest step instead of truncating: 0.5 gives 127.5, stored as 128.
    return static_cast<uint8_t>(std::lround(c * 255.0f));
}

// The encoder's output callback: context is the vector given to stbi_write_png_to_func, and each
// call appends, so the output may arrive in several pieces.
void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}
}  // namespace

RgbaImage::RgbaImage(int w, int h, const Color& fill) : width(std::max(w, 0)), height(std::max(h, 0)) {
    const std::array<uint8_t, 4> px{ToByte(fill.r), ToByte(fill.g), ToByte(fill.b), ToByte(fill.a)};
    // Widening before multiplying keeps the byte count from overflowing int on large images.
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) std::copy(px.begin(), px.end(), pixels.begin() + static_cast<long>(i));
}

bool RgbaImage::Valid() const {
    // The fields are public and can be changed separately, so the size is compared with the buffer
    // on each call; the accessors rely on this to stay within it.
    return width > 0 && height > 0 && pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

std::array<uint8_t, 4> RgbaImage::At(int x, int y) const {
    if (!Valid() || x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0, 0};
    // Four bytes a pixel, row by row: in an image 10 wide, (3, 2) starts at byte (2 * 10 + 3) * 4
    // = 92.
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

void RgbaImage::Set(int x, int y, std::array<uint8_t, 4> rgba) {
    if (!Valid() || x < 0 || y < 0 || x >= width || y >= height) return;
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    std::copy(rgba.begin(), rgba.end(), pixels.begin() + static_cast<long>(i));
}

void RgbaImage::FlipRows() {
    if (!Valid()) return;
    const size_t row = static_cast<size_t>(width) * 4;
    // Swaps rows in place from the outside in. With 5 rows, 0 and 4 then 1 and 3 change places,
    // and the middle row stays; a single row needs no swap.
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(pixels.begin() + static_cast<long>(static_cast<size_t>(top) * row),
                         pixels.begin() + static_cast<long>(static_cast<size_t>(top + 1) * row),
                         pixels.begin() + static_cast<long>(static_cast<size_t>(bottom) * row));
}

std::vector<uint8_t> EncodePng(const RgbaImage& image) {
    std::vector<uint8_t> out;
    if (!image.Valid()) {
        log::Write("EncodePng: the image has no pixels or its buffer does not match " + std::to_string(image.width) +
                   "x" + std::to_string(image.height));
        return out;
    }
    // The row stride passed to the encoder is width * 4 as an int, which would overflow above this
    // limit.
    if (image.width > std::numeric_limits<int>::max() / 4) {
        log::Write("EncodePng: the image is too wide");
        return out;
    }
    if (!stbi_write_png_to_func(AppendBytes, &out, image.width, image.height, 4, image.pixels.data(), image.width * 4)) {
        log::Write("EncodePng: the encoder failed");
        // Drops partial output, because WritePng takes an empty result as the sign of failure.
        out.clear();
    }
    return out;
}

bool WritePng(const std::string& path, const RgbaImage& image) {
    std::vector<uint8_t> bytes = EncodePng(image);
    if (bytes.empty()) {
        log::Write("WritePng: nothing written to " + path);
        return false;
    }
    std::string error;
    if (!ReplaceFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error)) {
        log::Write("WritePng: cannot write " + error);
        return false;
    }
    return true;
}

}  // namespace hf
