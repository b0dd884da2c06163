/*
 * Tests decodeImage, which picks a decoder from the leading bytes, and the imageAspect helper.
 * Each detection case gives a real signature followed by junk, so the only proof of which decoder
 * ran is the prefix of the error it returns. A complete 1x1 BMP then shows that a successful
 * decode comes back through the same entry point.
 */
#include "CodecTestSupport.h"
#include "gfx/codecs/ImageDecoder.h"

#include <gtest/gtest.h>

namespace corvanne::gfx {
namespace {

using test::Bytes;

// A 1x1 24-bit BMP holding one orange pixel.
const Bytes kOrangeBmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0,  0, 54, 0, 0, 0, 40,   0,    0,    0, 1, 0,
                          0,   0,   1,  0, 0, 0, 1, 0, 24, 0, 0,  0, 0, 0, 4,    0,    0,    0, 0, 0,
                          0,   0,   0,  0, 0, 0, 0, 0, 0,  0, 0,  0, 0, 0, 0x00, 0x80, 0xFF, 0};

TEST(DecodeImage, DetectsFormatByMagicBytes) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::string prefix;
    };
    const Case cases[] = {
        {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3}, "JPEG: "},
        {"PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3}, "PNG: "},
        {"BMP", {'B', 'M', 1, 2, 3}, "BMP: "},
        {"DDS", {'D', 'D', 'S', ' ', 1, 2, 3}, "DDS: "},
        {"GIF", {'G', 'I', 'F', '8', '9', 'a'}, "Image: unknown file format"},
        {"too short for the JPEG magic", {0xFF, 0xD8}, "Image: unknown file format"},
        {"nothing", {}, "Image: no data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedImage result = decodeImage(c.bytes);
        EXPECT_FALSE(result.ok());
        EXPECT_TRUE(result.image.empty());
        // rfind(prefix, 0) == 0 tests that the error starts with the prefix; an empty input must
        // get its own "no data" message.
        EXPECT_EQ(result.error.rfind(c.prefix, 0), 0u) << result.error << " (expected " << c.prefix << ")";
    }
}

TEST(DecodeImage, DecodesThroughTheDetectedReader) {
    const DecodedImage result = decodeImage(kOrangeBmp);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.image.width, 1);
    EXPECT_EQ(result.image.height, 1);
    EXPECT_EQ(test::rgbaWords(result.image), std::vector<std::uint32_t>{0xFF8000FF});
}

// An Image with no size gives 1 rather than dividing by a zero width.
TEST(ImageAspect, IsHeightOverWidthOrOneWhenEmpty) {
    Image wide;
    wide.width = 512;
    wide.height = 256;
    EXPECT_FLOAT_EQ(imageAspect(wide), 0.5f);
    Image tall;
    tall.width = 3;
    tall.height = 7;
    EXPECT_FLOAT_EQ(imageAspect(tall), 7.0f / 3.0f);
    EXPECT_FLOAT_EQ(imageAspect(Image{}), 1.0f);
}

} // namespace
} // namespace corvanne::gfx
