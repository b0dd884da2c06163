/*
 * Checks the PNG writer by decoding its output with libpng's simplified API. RGBA8 images must
 * round-trip byte for byte, and two-channel signed bump maps must come out as visible colours. Bad
 * images and unwritable paths are refused with a reason string, and an empty string means success.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <filesystem>

#include "gfx/PngWriter.h"
#include "support/TempDir.h"

namespace corvanne::gfx {
namespace {

// Decodes with libpng itself, so the check does not depend on our own readers.
Image decode(const std::vector<std::uint8_t>& bytes) {
    // The simplified API needs a zeroed png_image with its version field set before reading
    // begins.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    Image image;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return image;
    // Asking for RGBA makes libpng convert whatever layout the writer chose, so the results
    // compare 4 bytes per pixel.
    png.format = PNG_FORMAT_RGBA;
    image.width = int(png.width);
    image.height = int(png.height);
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    // A row stride of 0 lets libpng derive the stride from the width and format; any failure
    // yields an empty image.
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) return {};
    return image;
}

TEST(GfxPngWriter, RoundTripsColoursAndShowsBumpMapsAsColours) {
    struct Case {
        const char* name;
        Image in;
        std::vector<std::uint8_t> expected;
    };
    // In the bump case each signed byte is shifted by 128: (0, 127) becomes red 128 and green 255,
    // and (0x80 = -128, 0xFF = -1) becomes 0 and 127. Blue is fixed at 128 and alpha at 255.
    const Case cases[] = {
        {"rgba", {2, 1, PixelFormat::RGBA8, {255, 0, 0, 255, 1, 2, 3, 4}}, {255, 0, 0, 255, 1, 2, 3, 4}},
        {"bump", {2, 1, PixelFormat::SignedRG8, {0, 127, 0x80, 0xFF}}, {128, 255, 128, 255, 0, 127, 128, 255}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes;
        ASSERT_EQ(encodePng(c.in, bytes), "") << c.name;
        const Image out = decode(bytes);
        EXPECT_EQ(out.width, c.in.width) << c.name;
        EXPECT_EQ(out.pixels, c.expected) << c.name;
    }
}

TEST(GfxPngWriter, RefusesBadImagesAndPaths) {
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(encodePng(Image{}, bytes), "empty image");
    // A 2x2 RGBA8 image needs 16 bytes, and only 3 are given.
    EXPECT_EQ(encodePng(Image{2, 2, PixelFormat::RGBA8, {1, 2, 3}}, bytes), "image holds 3 bytes for 2x2 pixels");
    const Image ok{1, 1, PixelFormat::RGBA8, {1, 2, 3, 4}};
    // rfind with position 0 only matches at the start, so this checks a prefix and leaves the rest
    // of the message free.
    EXPECT_EQ(writePng(ok, "/nonexistent-dir/x.png").rfind("cannot write /nonexistent-dir/x.png", 0), 0u);

    const corvanne::testing::TempDir dir;
    const std::string path = dir.file("one-pixel.png");
    ASSERT_EQ(writePng(ok, path), "");
    // A PNG signature alone is 8 bytes, so a larger file holds more than the signature.
    EXPECT_GT(std::filesystem::file_size(path), 8u);
}

} // namespace
} // namespace corvanne::gfx
