/*
 * Checks PNG encoding, writing pictures to disk, row flipping and screen capture. Generated
 * gradients are encoded and then decoded by stb_image, so the encoder is judged by an independent
 * reader and not by its own inverse. The file tests work in a directory under the system's
 * temporary path, compare the bytes on disk with a fresh encoding, and remove the directory at the
 * end. Tests that expect error messages turn the log echo off first and on again when done.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/render/Image.h"
#include "engine/render/ScreenCapture.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wpedantic"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace hf {
namespace {

// Each byte is widened before the shift, since a plain uint8_t would become a signed int and a
// high first byte would run into the sign bit. Bytes 0, 0, 1, 44 give 256 + 44 = 300.
uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Neighbouring pixels differ in both directions, so a flipped or transposed picture is noticed.
// Pixel (2, 1) is {80, 30, 3, 253}; alpha varies with x as well, so an encoder that forced it to
// 255 would fail.
RgbaImage Gradient(int w, int h) {
    RgbaImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.Set(x, y, {uint8_t(x * 40), uint8_t(y * 30), uint8_t((x + y) % 256), uint8_t(255 - x)});
    return img;
}

TEST(Png, EncodeRoundTripKeepsSizeOrientationAndPixels) {
    for (auto [w, h] : {std::pair{1, 1}, {5, 3}, {3, 7}}) {
        RgbaImage img = Gradient(w, h);
        std::vector<uint8_t> png = EncodePng(img);
        // The signature takes 8 bytes and the IHDR chunk 25: length 4, type 4, data 13, checksum
        // 4. This has to stop the test on failure, because the reads below use fixed offsets
        // within those 33 bytes.
        ASSERT_GT(png.size(), 33u);
        const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        EXPECT_TRUE(std::equal(signature, signature + 8, png.begin()));
        EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
        // The header's data begins at byte 16, after the signature, the chunk length and the chunk
        // type. Width comes first, then height.
        EXPECT_EQ(BigEndian32(&png[16]), uint32_t(w));
        EXPECT_EQ(BigEndian32(&png[20]), uint32_t(h));
        EXPECT_EQ(png[24], 8);  // bits per channel
        EXPECT_EQ(png[25], 6);  // RGBA

        int dw = 0, dh = 0, ch = 0;
        // The final 4 asks for RGBA output whatever the file holds. The buffer belongs to the
        // caller and goes back through stbi_image_free.
        stbi_uc* back = stbi_load_from_memory(png.data(), int(png.size()), &dw, &dh, &ch, 4);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(dw, w);
        EXPECT_EQ(dh, h);
        // Row 0 of the image is the top row of the file.
        EXPECT_TRUE(std::equal(img.pixels.begin(), img.pixels.end(), back));
        stbi_image_free(back);
    }
}

TEST(Png, InvalidImagesEncodeToNothingWithALogLine) {
    log::SetEcho(false);
    RgbaImage empty;
    RgbaImage negative(-4, 10);
    RgbaImage mismatched(4, 4);
    // A 4 by 4 image needs 4 * 4 * 4 = 64 bytes, so with 10 its size no longer matches its
    // dimensions.
    mismatched.pixels.resize(10);
    for (const RgbaImage* img : {&empty, &negative, &mismatched}) {
        // A new capture for each image, so a line logged for one cannot satisfy the check for the
        // next.
        LogCapture logs;
        EXPECT_TRUE(EncodePng(*img).empty());
        EXPECT_TRUE(logs.Contains("EncodePng"));
        EXPECT_EQ(img->At(0, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));  // no out-of-range read
    }
    log::SetEcho(true);
}

TEST(Png, WritePngWritesTheFileOrSaysWhyNot) {
    log::SetEcho(false);
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("hf-render-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string path = (dir / "ShareImage.png").string();
    RgbaImage img = Gradient(4, 2);
    ASSERT_TRUE(WritePng(path, img));
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file, EncodePng(img));

    LogCapture logs;
    // The parent directory does not exist, and WritePng must report that instead of creating it.
    EXPECT_FALSE(WritePng((dir / "missing" / "x.png").string(), img));
    EXPECT_TRUE(logs.Contains("cannot write"));
    EXPECT_FALSE(WritePng((dir / "empty.png").string(), RgbaImage()));
    // An image that cannot be encoded must not leave an empty file behind.
    EXPECT_FALSE(fs::exists(dir / "empty.png"));
    fs::remove_all(dir);
    log::SetEcho(true);
}

// A link placed at the picture's name is replaced by the picture; the file it points to is left as
// it was. Nothing half-written is ever at the name, and no temporary file stays behind.
TEST(Png, WritePngReplacesALinkAtItsNameWithoutFollowingIt) {
    log::SetEcho(false);
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("hf-render-link-" + std::to_string(::getpid()));
    // Clears what an interrupted run may have left, as create_symlink throws if the name is
    // already taken.
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "victim.txt") << "precious";
    fs::create_symlink(dir / "victim.txt", dir / "ShareImage.png");
    // This link points to a file that does not exist. Opening it for writing would create that
    // file, which the check on "nowhere" below would catch.
    fs::create_symlink(dir / "nowhere", dir / "Dangling.png");
    RgbaImage img = Gradient(4, 2);
    for (const char* name : {"ShareImage.png", "Dangling.png"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(WritePng((dir / name).string(), img));
        EXPECT_FALSE(fs::is_symlink(dir / name));
        std::ifstream in(dir / name, std::ios::binary);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(file, EncodePng(img));
    }
    std::ifstream victim(dir / "victim.txt");
    std::string text;
    victim >> text;
    EXPECT_EQ(text, "precious");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    size_t files = 0;
    // rfind with position 0 matches only at the start of the name, so this counts the entries that
    // begin with the prefix.
    for (auto& e : fs::directory_iterator(dir)) files += e.path().filename().string().rfind(".holdfire-", 0) == 0;
    EXPECT_EQ(files, 0u);
    fs::remove_all(dir);
    log::SetEcho(true);
}

TEST(ImageRows, FlipRowsTurnsABottomUpReadBackAround) {
    RgbaImage img = Gradient(3, 4);
    RgbaImage flipped = img;
    flipped.FlipRows();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(flipped.At(x, y), img.At(x, 3 - y));
    // Flipping twice must restore the image exactly. With four rows, row 0 trades places with 3
    // and 1 with 2.
    flipped.FlipRows();
    EXPECT_EQ(flipped.pixels, img.pixels);
}

TEST(Capture, HeadlessGivesABlankScreenSizedImageAndABackendReplacesIt) {
    World world;
    world.input().SetScreen(320, 200, 160);
    RgbaImage shot = CaptureScreen(world);
    EXPECT_EQ(shot.width, 320);
    EXPECT_EQ(shot.height, 200);
    ASSERT_TRUE(shot.Valid());
    // The last pixel of the last row: blank means opaque black, not transparent.
    EXPECT_EQ(shot.At(319, 199), (std::array<uint8_t, 4>{0, 0, 0, 255}));

    // A backend whose picture differs from the blank one in size and colour, so the result can
    // only come from it. The float colour 1 is stored as 255.
    struct Red : ScreenCapture {
        RgbaImage CaptureScreen() override { return RgbaImage(2, 2, {1, 0, 0, 1}); }
    };
    SetScreenCapture(world, std::make_unique<Red>());
    EXPECT_EQ(CaptureScreen(world).At(1, 1), (std::array<uint8_t, 4>{255, 0, 0, 255}));
}

}  // namespace
}  // namespace hf
