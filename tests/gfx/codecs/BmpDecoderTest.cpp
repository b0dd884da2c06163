/*
 * Tests the BMP decoder by building BMP files in memory and checking either the decoded RGBA
 * pixels or the exact error message. makeBmp turns a BmpSpec into a 14-byte file header, a DIB
 * header (12-byte OS/2 core, 40-byte info, or a larger one carrying masks), the palette, and then
 * the raw pixel bytes. Parameterised success cases compare width, height, format and pixel words
 * listed top row first. Error cases either build a bad spec or patch or truncate a valid file with
 * withU32 and prefix. A last test cuts two valid files at every shorter length and requires a
 * failure that carries a message.
 */
#include "CodecTestSupport.h"
#include "base/LittleEndian.h"
#include "gfx/codecs/ImageDecoder.h"

#include <gtest/gtest.h>

#include <climits>

namespace corvanne::gfx {
namespace {

using test::Bytes;

// Expected pixels are 0xRRGGBBAA words. The V5 case proves the order: red mask 0x00FF0000 over the
// bytes 0,0,0xFF,0x80 yields 0xFF000080, which is red 0xFF and alpha 0x80.
constexpr std::uint32_t R = 0xFF0000FF, G = 0x00FF00FF, B = 0x0000FFFF, W = 0xFFFFFFFF, K = 0x000000FF;

// Defaults describe an uncompressed 2x2 24-bit image with a 40-byte header. Pixels are copied
// verbatim, so row padding and row order are up to the caller. A positive height is stored
// bottom-up and a negative height top-down.
struct BmpSpec {
    std::int32_t width = 2;
    std::int32_t height = 2;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    // Each entry is written as a little-endian word, so its bytes land in the order blue, green,
    // red, 0.
    std::vector<std::uint32_t> palette = {}; // 0xRRGGBB
    Bytes pixels = {};
    // With a 40-byte header the masks follow the header as separate words. With a larger header
    // they fill its four mask slots, and any missing slot is written as 0.
    std::vector<std::uint32_t> masks = {};
    // 12 selects the core header with 16-bit dimensions. Any value above 40 (124 in the V5 case)
    // gets the mask slots and zero padding.
    std::uint32_t headerSize = 40;
    // 0 leaves the palette size for the decoder to infer. EightBitPaletteTailOmitted uses this
    // with only 2 of the 256 entries present.
    std::uint32_t colorsUsed = 0;
};

Bytes makeBmp(const BmpSpec& s) {
    Bytes dib;
    if (s.headerSize == 12) {
        AppendLe32(dib, 12);
        // The core header stores 16-bit dimensions, so width and height are truncated to their low
        // 16 bits; a negative height keeps its two's-complement bits.
        AppendLe16(dib, static_cast<std::uint16_t>(s.width));
        AppendLe16(dib, static_cast<std::uint16_t>(s.height));
        AppendLe16(dib, 1);
        AppendLe16(dib, s.bits);
    } else {
        AppendLe32(dib, s.headerSize);
        AppendLe32(dib, static_cast<std::uint32_t>(s.width));
        AppendLe32(dib, static_cast<std::uint32_t>(s.height));
        AppendLe16(dib, 1);
        AppendLe16(dib, s.bits);
        AppendLe32(dib, s.compression);
        // The image-size field is set to the pixel byte count even for RLE data, so it always
        // matches what follows the palette.
        AppendLe32(dib, static_cast<std::uint32_t>(s.pixels.size()));
        // 2835 pixels per metre, roughly 72 dpi, is used for both resolution fields.
        AppendLe32(dib, 2835);
        AppendLe32(dib, 2835);
        AppendLe32(dib, s.colorsUsed);
        AppendLe32(dib, 0);
        if (s.headerSize > 40) {
            for (std::size_t i = 0; i < 4; ++i) {
                AppendLe32(dib, i < s.masks.size() ? s.masks[i] : 0);
            }
            // The info fields take 40 bytes and the masks 16 more; resize zero-fills the rest. For
            // 124 that adds 68 zero bytes after byte 56.
            dib.resize(s.headerSize, 0);
        } else {
            for (std::uint32_t m : s.masks) {
                AppendLe32(dib, m);
            }
        }
    }
    for (std::uint32_t c : s.palette) {
        AppendLe32(dib, c); // blue, green, red, reserved
        if (s.headerSize == 12) {
            // Dropping the last byte of the little-endian word removes the zero high byte, leaving
            // 3-byte blue, green, red entries.
            dib.pop_back(); // OS/2 entries have no reserved byte
        }
    }
    Bytes file = {'B', 'M'};
    // Total file size is the 14-byte file header, plus the DIB header with its palette, plus the
    // pixels.
    AppendLe32(file, static_cast<std::uint32_t>(14 + dib.size() + s.pixels.size()));
    AppendLe32(file, 0);
    // The pixel-data offset points directly past the palette, so no gap lies between palette and
    // pixels.
    AppendLe32(file, static_cast<std::uint32_t>(14 + dib.size()));
    file.insert(file.end(), dib.begin(), dib.end());
    file.insert(file.end(), s.pixels.begin(), s.pixels.end());
    return file;
}

struct BmpCase {
    const char* name;
    BmpSpec spec;
    int width;
    int height;
    std::vector<std::uint32_t> expected; // top row first
};

// Without this overload gtest would print failing parameters as raw bytes; this prints only the
// case name.
void PrintTo(const BmpCase& c, std::ostream* os) { *os << c.name; }

class BmpDecodeTest : public testing::TestWithParam<BmpCase> {};

TEST_P(BmpDecodeTest, DecodesPixels) {
    const BmpCase& c = GetParam();
    // Each case builds a fresh file from its spec, so specs never share buffers.
    const DecodedImage result = decodeBmp(makeBmp(c.spec));
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.image.width, c.width);
    EXPECT_EQ(result.image.height, c.height);
    EXPECT_EQ(result.image.format, PixelFormat::RGBA8);
    // rgbaWords flattens the image into one word per pixel, top row first, to match the expected
    // list.
    EXPECT_EQ(test::rgbaWords(result.image), c.expected);
}

// Traced Rle8 case, with bottom row first. The run 4,1 gives four index-1 reds, then 0,0 ends the
// line. Next, 0,3 is an absolute run of 2,3,2 padded by a 0 to an even length, and 1,1 adds one
// red, giving G B G R. After 0,0, the delta 0,2,2,0 moves right by two, leaving black index 0.
// Then 2,3 adds two blues and 0,1 ends the bitmap, so the top row is K K B B.
const BmpCase kBmpCases[] = {
    // clang-format off
    {"OneBitBottomUp", {.width = 2, .height = 2, .bits = 1, .palette = {0x000000, 0xFFFFFF},
                        .pixels = {0x80, 0, 0, 0, 0x40, 0, 0, 0}},
     2, 2, {K, W, W, K}},
    {"FourBitShortPalette", {.width = 2, .height = 2, .bits = 4, .palette = {0xFF0000, 0x00FF00, 0x0000FF},
                             .pixels = {0x12, 0, 0, 0, 0x20, 0, 0, 0}, .colorsUsed = 3},
     2, 2, {B, R, G, B}},
    {"EightBitTopDown", {.width = 2, .height = -2, .bits = 8,
                         .palette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF},
                         .pixels = {3, 0, 0, 0, 1, 2, 0, 0}, .colorsUsed = 4},
     2, 2, {W, R, G, B}},
    {"EightBitPaletteTailOmitted", {.width = 2, .height = 1, .bits = 8, .palette = {0xFF0000, 0x0000FF},
                                    .pixels = {1, 0, 0, 0}},
     2, 1, {B, R}},
    {"SixteenBit555", {.width = 2, .height = -2, .bits = 16,
                       .pixels = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F}},
     2, 2, {R, G, B, W}},
    {"SixteenBit565Bitfields", {.width = 2, .height = 1, .bits = 16, .compression = 3,
                                .pixels = {0x00, 0xF8, 0xE0, 0x07}, .masks = {0xF800, 0x07E0, 0x001F}},
     2, 1, {R, G}},
    {"TwentyFourBitPaddedRows", {.width = 2, .height = 2, .bits = 24,
                                 .pixels = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
     2, 2, {R, W, B, G}},
    {"TwentyFourBitLastRowUnpadded", {.width = 1, .height = -2, .bits = 24,
                                      .pixels = {0, 0, 0xFF, 0, 0, 0xFF, 0}},
     1, 2, {R, G}},
    {"ThirtyTwoBitIgnoresFourthByte", {.width = 1, .height = 2, .bits = 32,
                                       .pixels = {0, 0, 0xFF, 0x00, 0xFF, 0, 0, 0x12}},
     1, 2, {B, R}},
    {"ThirtyTwoBitV5AlphaMask", {.width = 2, .height = -1, .bits = 32, .compression = 3,
                                 .pixels = {0, 0, 0xFF, 0x80, 0xFF, 0xFF, 0xFF, 0x00},
                                 .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, .headerSize = 124},
     2, 1, {0xFF000080, 0xFFFFFF00}},
    {"Os2CoreHeader", {.width = 2, .height = 1, .bits = 8, .palette = {0xFF0000, 0x00FF00},
                       .pixels = {1, 0, 0, 0}, .headerSize = 12},
     2, 1, {G, R}},
    // Runs, an absolute run with padding, end of line, a delta that skips pixels (left as index 0).
    {"Rle8", {.width = 4, .height = 3, .bits = 8, .compression = 1,
              .palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF},
              .pixels = {4, 1, 0, 0, /**/ 0, 3, 2, 3, 2, 0, 1, 1, 0, 0, /**/ 0, 2, 2, 0, 2, 3, 0, 1}},
     4, 3, {K, K, B, B, G, B, G, R, R, R, R, R}},
    {"Rle4", {.width = 4, .height = 2, .bits = 4, .compression = 2,
              .palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF},
              .pixels = {4, 0x12, 0, 0, /**/ 0, 4, 0x30, 0x13, 0, 1}},
     4, 2, {B, K, R, B, R, G, R, G}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Formats, BmpDecodeTest, testing::ValuesIn(kBmpCases),
                         [](const auto& info) { return std::string(info.param.name); });

// error is compared by exact string equality, so any wording change in the decoder must be matched
// here.
struct BmpErrorCase {
    const char* name;
    Bytes bytes;
    const char* error;
};

void PrintTo(const BmpErrorCase& c, std::ostream* os) { *os << c.name; }

class BmpErrorTest : public testing::TestWithParam<BmpErrorCase> {};

TEST_P(BmpErrorTest, ReportsError) {
    const BmpErrorCase& c = GetParam();
    const DecodedImage result = decodeBmp(c.bytes);
    EXPECT_FALSE(result.ok());
    // A failed decode must not leave a partially filled image behind.
    EXPECT_TRUE(result.image.empty());
    EXPECT_EQ(result.error, c.error);
}

// Overwrites one little-endian 32-bit field in a copy of the file. The at argument must leave four
// bytes in range. Offset 10 is the pixel-data offset and offset 14 is the DIB header size.
Bytes withU32(Bytes bytes, std::size_t at, std::uint32_t value) {
    WriteLe32(bytes.data() + at, value);
    return bytes;
}

// Returns a copy cut to n bytes, used to fake a file that ends inside its headers.
Bytes prefix(Bytes bytes, std::size_t n) {
    bytes.resize(n);
    return bytes;
}

// 2x2 at 24 bits: each 6-byte row is padded to 8, so 16 bytes. The file is 14 + 40 + 16 = 70
// bytes.
const BmpSpec kRgb2x2{.pixels = Bytes(16, 0)};
// clang-format off
const BmpSpec kRle8{.width = 2, .height = 2, .bits = 8, .compression = 1, .palette = {0, 0xFFFFFF},
                    .pixels = {2, 1, 0, 0, 2, 1, 0, 1}};
// clang-format on

const BmpErrorCase kBmpErrors[] = {
    // clang-format off
    {"TruncatedFileHeader", {'B', 'M', 0, 0, 0, 0}, "BMP: truncated header"},
    {"TruncatedInfoHeader", prefix(makeBmp(kRgb2x2), 30), "BMP: truncated header"},
    {"NotBmp", {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "BMP: not a BMP file"},
    {"UnknownHeaderSize", withU32(makeBmp(kRgb2x2), 14, 20), "BMP: unsupported header size 20"},
    {"TruncatedPixelData", makeBmp({.pixels = Bytes(10, 0)}), "BMP: truncated pixel data"},
    {"AbsurdWidth", makeBmp({.width = 100000, .pixels = Bytes(16, 0)}),
     "BMP: image size 100000x2 exceeds the limit of 8192x8192"},
    {"SizeProductOverflow", makeBmp({.width = 0x40000000, .height = 0x40000000, .pixels = Bytes(16, 0)}),
     "BMP: image size 1073741824x1073741824 exceeds the limit of 8192x8192"},
    {"MostNegativeHeight", makeBmp({.height = INT_MIN, .pixels = Bytes(16, 0)}),
     "BMP: image size 2x2147483648 exceeds the limit of 8192x8192"},
    {"NegativeWidth", makeBmp({.width = -2, .pixels = Bytes(16, 0)}), "BMP: invalid image size -2x2"},
    {"ZeroHeight", makeBmp({.height = 0, .pixels = Bytes(16, 0)}), "BMP: invalid image size 2x0"},
    {"PaletteIndexOutOfRange", makeBmp({.width = 2, .height = 1, .bits = 8, .palette = {0, 0xFFFFFF},
                                        .pixels = {1, 5, 0, 0}, .colorsUsed = 2}),
     "BMP: palette index out of range"},
    {"RlePaletteIndexOutOfRange", makeBmp({.width = 2, .height = 1, .bits = 8, .compression = 1,
                                           .palette = {0, 0xFFFFFF}, .pixels = {2, 7, 0, 1}, .colorsUsed = 2}),
     "BMP: palette index out of range"},
    {"TruncatedPalette", makeBmp({.width = 2, .height = 1, .bits = 8, .palette = {0, 0xFFFFFF},
                                  .pixels = {0, 1, 0, 0}, .colorsUsed = 16}),
     "BMP: truncated palette"},
    {"RleRunPastRow", makeBmp({.width = 2, .height = 2, .bits = 8, .compression = 1, .palette = {0, 0xFFFFFF},
                               .pixels = {5, 1, 0, 1}}),
     "BMP: RLE data runs past the image"},
    {"RleAbsoluteRunPastRow", makeBmp({.width = 2, .height = 1, .bits = 8, .compression = 1,
                                       .palette = {0, 0xFFFFFF}, .pixels = {0, 3, 1, 1, 1, 0, 0, 1}}),
     "BMP: RLE data runs past the image"},
    {"RleDeltaPastImage", makeBmp({.width = 2, .height = 2, .bits = 8, .compression = 1,
                                   .palette = {0, 0xFFFFFF}, .pixels = {0, 2, 0, 5, 1, 1, 0, 1}}),
     "BMP: RLE data runs past the image"},
    {"RleRowsPastImage", makeBmp({.width = 2, .height = 1, .bits = 8, .compression = 1,
                                  .palette = {0, 0xFFFFFF}, .pixels = {2, 1, 0, 0, 2, 1, 0, 1}}),
     "BMP: RLE data runs past the image"},
    {"RleWithoutEnd", makeBmp({.width = 2, .height = 2, .bits = 8, .compression = 1, .palette = {0, 0xFFFFFF},
                               .pixels = {2, 1, 0, 0, 2, 1}}),
     "BMP: truncated pixel data"},
    {"RleTruncatedAbsoluteRun", makeBmp({.width = 8, .height = 1, .bits = 8, .compression = 1,
                                         .palette = {0, 0xFFFFFF}, .pixels = {0, 6, 1, 1}}),
     "BMP: truncated pixel data"},
    {"RleOnTrueColour", makeBmp({.compression = 1, .pixels = Bytes(16, 0)}),
     "BMP: RLE compression does not match bit count 24"},
    {"JpegCompression", makeBmp({.compression = 4, .pixels = Bytes(16, 0)}), "BMP: unsupported compression 4"},
    {"TwoBitsPerPixel", makeBmp({.bits = 2, .palette = {0, 0, 0, 0}, .pixels = Bytes(8, 0)}),
     "BMP: unsupported bit count 2"},
    {"PixelOffsetPastEnd", withU32(makeBmp(kRgb2x2), 10, 5000), "BMP: pixel data offset out of range"},
    {"PixelOffsetInsideHeader", withU32(makeBmp(kRgb2x2), 10, 20), "BMP: pixel data offset out of range"},
    {"ScatteredBitfieldMask", makeBmp({.width = 2, .height = 1, .bits = 16, .compression = 3,
                                       .pixels = Bytes(4, 0), .masks = {0xF00F, 0x0F00, 0x00F0}}),
     "BMP: unsupported bit field masks"},
    {"BitfieldsOnEightBit", makeBmp({.bits = 8, .compression = 3, .pixels = Bytes(8, 0)}),
     "BMP: bit fields need 16 or 32 bits per pixel"},
    {"MissingPalette", makeBmp({.width = 2, .height = 1, .bits = 8, .pixels = {0, 0, 0, 0}}), "BMP: missing palette"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Corrupt, BmpErrorTest, testing::ValuesIn(kBmpErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// Cutting a file anywhere before its last pixel byte gives a message, never a partial image.
TEST(BmpDecoder, EveryTruncationFailsCleanly) {
    // kRle8 ends with its 0,1 end-of-bitmap marker, so every byte of that file counts as required.
    const Bytes rle = makeBmp(kRle8);
    const Bytes rgb = makeBmp(kRgb2x2);
    // The 24-bit file's last row has two padding bytes that may be missing.
    for (const auto& [file, needed] : {std::pair{&rle, rle.size()}, std::pair{&rgb, rgb.size() - 2}}) {
        // For the 24-bit file needed is 70 - 2 = 68. The final row's two padding bytes may be
        // absent, as TwentyFourBitLastRowUnpadded accepts, so only the shorter prefixes must fail.
        for (std::size_t n = 0; n < needed; ++n) {
            // The span views the first n bytes of the existing buffer, so each cut costs no copy.
            const DecodedImage result = decodeBmp(std::span(file->data(), n));
            EXPECT_FALSE(result.ok()) << n;
            EXPECT_FALSE(result.error.empty()) << n;
        }
    }
}

} // namespace
} // namespace corvanne::gfx
