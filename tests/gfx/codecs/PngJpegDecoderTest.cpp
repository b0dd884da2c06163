// PNG and JPEG decoding of files encoded here with libpng and libjpeg.

#include "CodecTestSupport.h"
#include "gfx/codecs/ImageDecoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <png.h>

namespace corvanne::gfx {
namespace {

using test::Bytes;

// ---- PNG ----------------------------------------------------------------------------------------

struct PngSpec {
    int width = 1;
    int height = 1;
    int colourType = PNG_COLOR_TYPE_RGB;
    int bitDepth = 8;
    bool interlaced = false;
    // Rows sit back to back, and encodePng splits them into height equal rows, so the size must be
    // a multiple of height. Samples are packed at bitDepth, e.g. eight 1-bit pixels per byte.
    Bytes rows = {}; // packed rows as stored, without filter bytes
    std::vector<png_color> palette = {};
    Bytes paletteAlpha = {};  // tRNS for palette images
    // -1 leaves tRNS out; 0 or more is the grey sample made fully transparent.
    int transparentGrey = -1; // tRNS for greyscale images
};

// libpng write callback: appends each block to the Bytes registered as the io pointer, so the
// whole file builds up in memory.
void appendToBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

Bytes encodePng(const PngSpec& s) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp back to here, and the process stops instead of returning a
    // half-written file.
    if (setjmp(png_jmpbuf(png))) {
        std::abort(); // the encoder input is written by the tests themselves
    }
    png_set_write_fn(png, &out, appendToBytes, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), s.bitDepth,
                 s.colourType, s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) {
        png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
    }
    if (!s.paletteAlpha.empty()) {
        png_set_tRNS(png, info, s.paletteAlpha.data(), static_cast<int>(s.paletteAlpha.size()), nullptr);
    }
    if (s.transparentGrey >= 0) {
        png_color_16 grey{};
        grey.gray = static_cast<png_uint_16>(s.transparentGrey);
        png_set_tRNS(png, info, nullptr, 0, &grey);
    }
    png_write_info(png, info);
    // Stride from the packed data: Rgb8 has 6 bytes over height 1, giving 6, and the 9000-pixel
    // 1-bit image gives 1125.
    const std::size_t rowBytes = s.rows.size() / static_cast<std::size_t>(s.height);
    std::vector<png_bytep> rows;
    for (int y = 0; y < s.height; ++y) {
        rows.push_back(const_cast<png_bytep>(s.rows.data()) + static_cast<std::size_t>(y) * rowBytes);
    }
    // For an interlaced spec, png_write_image runs the Adam7 passes over the full rows itself.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct PngCase {
    const char* name;
    PngSpec spec;
    // One word per pixel, row-major, laid out 0xRRGGBBAA as gradientWords builds them.
    std::vector<std::uint32_t> expected;
};

void PrintTo(const PngCase& c, std::ostream* os) { *os << c.name; }

class PngDecodeTest : public testing::TestWithParam<PngCase> {};

TEST_P(PngDecodeTest, DecodesToRgba) {
    const PngCase& c = GetParam();
    const DecodedImage result = decodePng(encodePng(c.spec));
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.image.width, c.spec.width);
    EXPECT_EQ(result.image.height, c.spec.height);
    EXPECT_EQ(test::rgbaWords(result.image), c.expected);
}

// Red rises 40 per column, green 40 per row, and blue stays 100, so pixel (2,3) is 80, 120, 100.
PngSpec gradient(int width, int height, bool interlaced) {
    PngSpec spec{.width = width, .height = height, .interlaced = interlaced};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            spec.rows.insert(spec.rows.end(),
                             {static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 40), 100});
        }
    }
    return spec;
}

// Same formula with opaque alpha. It matches gradient only while x*40 and y*40 stay under 256,
// i.e. up to 7 columns and rows, since gradient truncates to a byte.
std::vector<std::uint32_t> gradientWords(int width, int height) {
    std::vector<std::uint32_t> words;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            words.push_back((std::uint32_t(x * 40) << 24) | (std::uint32_t(y * 40) << 16) | (100u << 8) | 255u);
        }
    }
    return words;
}

// Traces: Grey1's 0xA0 is bits 1010 0000, most significant first, giving white, black, white and
// five black. Palette2WithAlpha's 0x18 packs 2-bit indices 0, 1, 2, and index 2 has no tRNS entry,
// so it stays opaque. Grey8TransparentValue's 0x40 matches tRNS and gets alpha 0. The 16-bit
// samples come out as their high byte, e.g. 0xABCD to 0xAB.
const PngCase kPngCases[] = {
    {"Rgb8", {.width = 2, .height = 1, .rows = {255, 0, 0, 1, 2, 3}}, {0xFF0000FF, 0x010203FF}},
    {"Rgba8",
     {.width = 2, .height = 1, .colourType = PNG_COLOR_TYPE_RGBA, .rows = {255, 0, 0, 0x80, 1, 2, 3, 0}},
     {0xFF000080, 0x01020300}},
    {"Grey1",
     {.width = 8, .height = 1, .colourType = PNG_COLOR_TYPE_GRAY, .bitDepth = 1, .rows = {0xA0}},
     {0xFFFFFFFF, 0x000000FF, 0xFFFFFFFF, 0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF}},
    {"Grey8TransparentValue",
     {.width = 2, .height = 1, .colourType = PNG_COLOR_TYPE_GRAY, .rows = {0x40, 0x80}, .transparentGrey = 0x40},
     {0x40404000, 0x808080FF}},
    {"GreyAlpha16",
     {.width = 1,
      .height = 1,
      .colourType = PNG_COLOR_TYPE_GRAY_ALPHA,
      .bitDepth = 16,
      .rows = {0x80, 0x11, 0xFF, 0xFF}},
     {0x808080FF}},
    {"Rgb16", {.width = 1, .height = 1, .bitDepth = 16, .rows = {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF}}, {0x12ABFFFF}},
    {"Palette2WithAlpha",
     {.width = 3,
      .height = 1,
      .colourType = PNG_COLOR_TYPE_PALETTE,
      .bitDepth = 2,
      .rows = {0x18},
      .palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
      .paletteAlpha = {0x00, 0x80}},
     {0xFF000000, 0x00FF0080, 0x0000FFFF}},
    {"Interlaced", gradient(5, 5, true), gradientWords(5, 5)},
    {"NotInterlaced", gradient(5, 3, false), gradientWords(5, 3)},
};

// Names each test after its case, e.g. ColourTypes/PngDecodeTest.DecodesToRgba/Rgb8; gtest needs
// these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(ColourTypes, PngDecodeTest, testing::ValuesIn(kPngCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each input must fail with an empty image and exactly this message, so rewording an error breaks
// the test.
TEST(PngDecoder, ReportsCorruptInput) {
    const Bytes good = encodePng(gradient(5, 5, true));

    // 33 bytes is the 8-byte signature plus the 25-byte IHDR chunk (length, type, 13 data bytes,
    // CRC), so the input ends right after the header.
    Bytes headerOnly(good.begin(), good.begin() + 33); // signature and IHDR
    Bytes halfData(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2 + 10));
    Bytes badCrc = good;
    // One flipped IHDR bit with the old CRC kept must be reported as a CRC error, before any field
    // value is judged.
    badCrc[20] ^= 0x01; // inside the IHDR width
    // Valid apart from its size: 9000 one-bit pixels are 9000/8 = 1125 bytes a row, over the 8192
    // width limit.
    Bytes wide = encodePng(
        {.width = 9000, .height = 1, .colourType = PNG_COLOR_TYPE_GRAY, .bitDepth = 1, .rows = Bytes(1125, 0)});

    struct Case {
        const char* name;
        Bytes bytes;
        const char* error;
    };
    const Case cases[] = {
        {"a GIF", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}, "PNG: not a PNG file"},
        {"header only", headerOnly, "PNG: truncated data"},
        {"half the data", halfData, "PNG: truncated data"},
        {"bad header checksum", badCrc, "PNG: IHDR: CRC error"},
        {"wider than the limit", wide, "PNG: image size 9000x1 exceeds the limit of 8192x8192"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedImage result = decodePng(c.bytes);
        EXPECT_FALSE(result.ok());
        EXPECT_TRUE(result.image.empty());
        EXPECT_EQ(result.error, c.error);
    }
}

TEST(PngDecoder, EveryTruncationFailsCleanly) {
    const Bytes good = encodePng(gradient(5, 5, true));
    // n + 12 < size keeps n at most size - 13, so each prefix lacks at least one byte before IEND;
    // n = 0 tries empty input.
    for (std::size_t n = 0; n + 12 < good.size(); ++n) { // the last 12 bytes are IEND, which is not needed
        const DecodedImage result = decodePng(std::span(good.data(), n));
        EXPECT_FALSE(result.ok()) << n;
        EXPECT_FALSE(result.error.empty()) << n;
    }
}

// ---- JPEG ---------------------------------------------------------------------------------------

struct JpegSpec {
    int width = 16;
    int height = 16;
    J_COLOR_SPACE input = JCS_RGB;
    J_COLOR_SPACE stored = JCS_UNKNOWN; // JCS_UNKNOWN: libjpeg's default for the input
    bool progressive = false;
    // Its length becomes input_components, so it must suit input: 3 for RGB, 1 for greyscale, 4
    // for CMYK.
    Bytes pixel = {}; // every pixel gets these components
};

// Encodes a solid-colour JPEG in memory; libjpeg's standard error handler exits the process on
// failure.
Bytes encodeJpeg(const JpegSpec& s) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates buffer; size is final only after jpeg_finish_compress, and buffer is
    // freed with std::free below.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(s.width);
    cinfo.image_height = static_cast<JDIMENSION>(s.height);
    cinfo.input_components = static_cast<int>(s.pixel.size());
    cinfo.in_color_space = s.input;
    // Called after in_color_space is set, since jpeg_set_defaults reads it to pick the stored
    // space, e.g. YCbCr for RGB input.
    jpeg_set_defaults(&cinfo);
    if (s.stored != JCS_UNKNOWN) {
        jpeg_set_colorspace(&cinfo, s.stored);
    }
    // Quality 100 with forced baseline keeps the round-trip error small, within the decode test's
    // tolerance of 4.
    jpeg_set_quality(&cinfo, 100, TRUE);
    if (s.progressive) {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    Bytes row;
    for (int x = 0; x < s.width; ++x) {
        row.insert(row.end(), s.pixel.begin(), s.pixel.end());
    }
    // jpeg_write_scanlines advances next_scanline, so this writes image_height copies of the one
    // row.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

struct JpegCase {
    const char* name;
    JpegSpec spec;
    std::array<int, 3> rgb;
};

void PrintTo(const JpegCase& c, std::ostream* os) { *os << c.name; }

class JpegDecodeTest : public testing::TestWithParam<JpegCase> {};

// Each colour channel may be off by up to 4 from lossy coding; alpha must be exactly 255, and
// pixels are taken as 4 bytes each.
TEST_P(JpegDecodeTest, DecodesSolidColour) {
    const JpegCase& c = GetParam();
    const DecodedImage result = decodeJpeg(encodeJpeg(c.spec));
    ASSERT_TRUE(result.ok()) << result.error;
    ASSERT_EQ(result.image.width, c.spec.width);
    ASSERT_EQ(result.image.height, c.spec.height);
    const auto& px = result.image.pixels;
    for (std::size_t i = 0; i < px.size(); i += 4) {
        for (std::size_t k = 0; k < 3; ++k) {
            ASSERT_NEAR(px[i + k], c.rgb[k], 4) << "pixel " << i / 4 << " channel " << k;
        }
        ASSERT_EQ(px[i + 3], 255);
    }
}

// Greyscale repeats its value in R, G and B. For the Adobe cases, each expected channel is the
// CMYK input times K over 255, e.g. 255 with K 205 gives 205.
const JpegCase kJpegCases[] = {
    {"Rgb", {.pixel = {200, 40, 90}}, {200, 40, 90}},
    {"OddSize", {.width = 13, .height = 7, .pixel = {10, 220, 30}}, {10, 220, 30}},
    {"Progressive", {.progressive = true, .pixel = {60, 120, 240}}, {60, 120, 240}},
    {"Greyscale", {.input = JCS_GRAYSCALE, .pixel = {77}}, {77, 77, 77}},
    // libjpeg writes an Adobe marker with CMYK, whose convention is inverted ink values.
    {"AdobeCmyk", {.input = JCS_CMYK, .pixel = {255, 0, 0, 255}}, {255, 0, 0}},
    {"AdobeYcck", {.input = JCS_CMYK, .stored = JCS_YCCK, .pixel = {255, 255, 0, 205}}, {205, 205, 0}},
};

INSTANTIATE_TEST_SUITE_P(ColourSpaces, JpegDecodeTest, testing::ValuesIn(kJpegCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Offset of the baseline frame header's height field.
std::size_t frameSizeOffset(const Bytes& jpeg) {
    // After FF C0 come 2 marker bytes, 2 length bytes and 1 precision byte, so the height is at i
    // + 5 and the width at i + 7, both big-endian; i + 9 < size keeps both fields inside the data.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            return i + 5;
        }
    }
    // 0 means no baseline frame was found; a real match cannot give 0, as the scan starts at byte
    // 2.
    return 0;
}

TEST(JpegDecoder, ReportsCorruptInput) {
    const Bytes good = encodeJpeg({.pixel = {1, 2, 3}});
    const std::size_t sof = frameSizeOffset(good);
    ASSERT_NE(sof, 0u);

    Bytes half(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    Bytes wide = good;
    // Writes 9000 big-endian into the width field two bytes after the height, with height 16 kept,
    // hence 9000x16 in the message.
    wide[sof + 2] = 9000 >> 8;
    wide[sof + 3] = 9000 & 0xFF;
    Bytes zeroHeight = good;
    zeroHeight[sof] = 0;
    zeroHeight[sof + 1] = 0;

    struct Case {
        const char* name;
        Bytes bytes;
        const char* error;
    };
    // A leading FF D8 is enough to count as JPEG, so a cut or bad byte after it reports truncated
    // data.
    const Case cases[] = {
        {"a BMP", Bytes{'B', 'M', 0, 0}, "JPEG: not a JPEG file"},
        {"half the data", half, "JPEG: truncated data"},
        {"wider than the limit", wide, "JPEG: image size 9000x16 exceeds the limit of 8192x8192"},
        {"height 0", zeroHeight, "JPEG: Empty JPEG image (DNL not supported)"},
        {"start marker only", Bytes{0xFF, 0xD8, 0xFF}, "JPEG: truncated data"},
        {"garbage after the start marker", Bytes{0xFF, 0xD8, 0x12, 0x34, 0x56}, "JPEG: truncated data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedImage result = decodeJpeg(c.bytes);
        EXPECT_FALSE(result.ok());
        EXPECT_TRUE(result.image.empty());
        EXPECT_EQ(result.error, c.error);
    }
}

// Progressive, so prefixes cut across its several scans must fail as well.
TEST(JpegDecoder, EveryTruncationFailsCleanly) {
    const Bytes good = encodeJpeg({.width = 8, .height = 8, .progressive = true, .pixel = {9, 8, 7}});
    for (std::size_t n = 0; n + 2 < good.size(); ++n) { // the final EOI marker is not needed for the pixels
        const DecodedImage result = decodeJpeg(std::span(good.data(), n));
        EXPECT_FALSE(result.ok()) << n;
        EXPECT_FALSE(result.error.empty()) << n;
    }
}

} // namespace
} // namespace corvanne::gfx
