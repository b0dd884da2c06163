/*
 * Builds DDS files in memory and checks that decodeDds turns them into the expected pixels or
 * error messages. makeDds writes a 128-byte header from a DdsSpec and appends the spec's data,
 * while colourBlock and concat put together compressed blocks. One parameterised table covers
 * block-compressed, masked, luminance and alpha formats as RGBA words. Separate tests cover the
 * signed two-channel output and block placement in a 5x5 image. A second table holds corrupt
 * headers and truncated data, each with the exact message decodeDds must return.
 */
#include "CodecTestSupport.h"
#include "base/LittleEndian.h"
#include "gfx/codecs/ImageDecoder.h"

#include <gtest/gtest.h>

#include <array>

namespace corvanne::gfx {
namespace {

using test::Bytes;

// Pixel-format flag bits written at offset 80; the cases combine them, for example kFlagRgb |
// kFlagAlphaPixels for masked formats whose alpha mask is honoured.
constexpr std::uint32_t kFlagAlphaPixels = 0x1, kFlagAlpha = 0x2, kFlagFourCC = 0x4, kFlagRgb = 0x40,
                        kFlagLuminance = 0x20000, kFlagBump = 0x80000;

// A four-character code as the header stores it.
constexpr std::uint32_t code(const char (&s)[5]) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(s[0]), static_cast<std::uint8_t>(s[1]),
                                   static_cast<std::uint8_t>(s[2]), static_cast<std::uint8_t>(s[3])};
    // ReadLe32 puts s[0] in the lowest byte, so AppendLe32 in makeDds writes the four characters
    // back in their written order, e.g. code("DXT1") lands as the bytes D, X, T, 1.
    return ReadLe32(bytes);
}

// Defaults give a 4x1 image with only the FourCC flag set, so a block-compressed case needs just
// fourCC and data. The masks go out in the order given, which the cases use as red, green, blue,
// alpha. A nonzero caps2 drives the cube-map error.
struct DdsSpec {
    std::uint32_t width = 4;
    std::uint32_t height = 1;
    std::uint32_t flags = kFlagFourCC;
    std::uint32_t fourCC = 0;
    std::uint32_t bits = 0;
    std::array<std::uint32_t, 4> masks = {};
    Bytes data = {};
    std::uint32_t caps2 = 0;
};

// Header fields follow the 4-byte magic in little-endian order: size, a fixed flag word, then
// height before width. The data is appended unchecked, so a spec whose data is shorter than the
// image needs is how the truncation errors are produced.
Bytes makeDds(const DdsSpec& s) {
    Bytes file = {'D', 'D', 'S', ' '};
    // 124 is the header size that decodeDds checks; WrongHeaderSize overwrites this word at offset
    // 4.
    AppendLe32(file, 124);
    AppendLe32(file, 0x1007);
    AppendLe32(file, s.height);
    AppendLe32(file, s.width);
    AppendLe32(file, 0);
    AppendLe32(file, 0);
    AppendLe32(file, 1);
    // Zero-fills up to offset 76, where the pixel-format block begins; WrongPixelFormatSize
    // patches the 32 written next.
    file.resize(76, 0);
    AppendLe32(file, 32);
    AppendLe32(file, s.flags);
    AppendLe32(file, s.fourCC);
    AppendLe32(file, s.bits);
    for (std::uint32_t m : s.masks) {
        AppendLe32(file, m);
    }
    AppendLe32(file, 0x1000);
    AppendLe32(file, s.caps2);
    // Pads to 128 bytes (magic plus 124), so pixel data always starts at offset 128, which
    // TruncatedUncompressed relies on when it cuts at 128 + 15.
    file.resize(128, 0);
    file.insert(file.end(), s.data.begin(), s.data.end());
    return file;
}

// One colour block: two 565 end points and four rows of 2-bit indices.
Bytes colourBlock(std::uint16_t c0, std::uint16_t c1, std::array<std::uint8_t, 4> rows) {
    Bytes block;
    AppendLe16(block, c0);
    AppendLe16(block, c1);
    // One index byte per texel row, with texel 0 in the lowest two bits; rows beyond the image
    // height are still stored, as the partial-block case shows.
    block.insert(block.end(), rows.begin(), rows.end());
    return block;
}

// a is taken by value and extended, so arguments are never modified and calls nest freely.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// RGBA words for opaque red, opaque blue and opaque white, matching what rgbaWords produces.
constexpr std::uint32_t R = 0xFF0000FF, B = 0x0000FFFF, W = 0xFFFFFFFF;

struct DdsCase {
    const char* name;
    DdsSpec spec;
    std::vector<std::uint32_t> expected; // RGBA words, top row first
};

// GoogleTest prints a failing parameter through this overload, so the report shows the case name
// rather than a dump of its bytes.
void PrintTo(const DdsCase& c, std::ostream* os) { *os << c.name; }

class DdsDecodeTest : public testing::TestWithParam<DdsCase> {};

// Comparing the whole word vector also checks the pixel count, since any extra or missing texel
// makes the vectors differ.
TEST_P(DdsDecodeTest, DecodesTopLevel) {
    const DdsCase& c = GetParam();
    const DecodedImage result = decodeDds(makeDds(c.spec));
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.image.width, static_cast<int>(c.spec.width));
    EXPECT_EQ(result.image.height, static_cast<int>(c.spec.height));
    EXPECT_EQ(result.image.format, PixelFormat::RGBA8);
    EXPECT_EQ(test::rgbaWords(result.image), c.expected);
}

// Index bits are read from the lowest bits up, so 0xE4 gives indices 0,1,2,3 left to right. With
// c0 below c1 (0x001F < 0xF800) DXT1 uses three colours: index 2 is the midpoint 0x80 and index 3
// is transparent black. In Dxt5EightAlphas the index bytes read as 0x0E88, giving 3-bit indices
// 0,1,2,7; since 255 > 0, index 2 is 6·255/7 ≈ 219 = 0xDB and index 7 is 255/7 ≈ 36 = 0x24. In
// R8G8B8 the bytes 11 22 33 read as 0x332211, so red is 0x33.
const DdsCase kDdsCases[] = {
    // Row 0 uses indices 0,1,2,3: red, blue and the two thirds between them.
    // clang-format off
    {"Dxt1FourColours", {.width = 4, .height = 1, .fourCC = code("DXT1"),
                         .data = colourBlock(0xF800, 0x001F, {0xE4, 0, 0, 0})},
     {R, B, 0xAA0055FF, 0x5500AAFF}},
    {"Dxt1ThreeColoursAndTransparent", {.width = 4, .height = 1, .fourCC = code("DXT1"),
                                        .data = colourBlock(0x001F, 0xF800, {0xE4, 0, 0, 0})},
     {B, R, 0x800080FF, 0x00000000}},
    {"Dxt1PartialBlockRows", {.width = 2, .height = 2, .fourCC = code("DXT1"),
                              .data = colourBlock(0xF800, 0x001F, {0x04, 0x01, 0xFF, 0xFF})},
     {R, B, B, R}},
    // DXT3 colour blocks always use four colours; alpha is four explicit bits per texel.
    {"Dxt3ExplicitAlpha", {.width = 4, .height = 1, .fourCC = code("DXT3"),
                           .data = concat({0xF0, 0x18, 0, 0, 0, 0, 0, 0},
                                          colourBlock(0x001F, 0xF800, {0xC0, 0, 0, 0}))},
     {0x0000FF00, 0x0000FFFF, 0x0000FF88, 0xAA005511}},
    {"Dxt5EightAlphas", {.width = 4, .height = 1, .fourCC = code("DXT5"),
                         .data = concat({255, 0, 0x88, 0x0E, 0, 0, 0, 0}, colourBlock(0xFFFF, 0xFFFF, {0, 0, 0, 0}))},
     {0xFFFFFFFF, 0xFFFFFF00, 0xFFFFFFDB, 0xFFFFFF24}},
    {"Dxt5SixAlphasWithEnds", {.width = 4, .height = 1, .fourCC = code("DXT5"),
                               .data = concat({0, 255, 0xBE, 0x02, 0, 0, 0, 0}, colourBlock(0xFFFF, 0xFFFF, {0, 0, 0, 0}))},
     {0xFFFFFF00, 0xFFFFFFFF, 0xFFFFFF33, 0xFFFFFFFF}},
    {"A8R8G8B8", {.width = 2, .height = 1, .flags = kFlagRgb | kFlagAlphaPixels, .bits = 32,
                  .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, .data = {0, 0, 0xFF, 0x80, 0xFF, 0, 0, 0xFF}},
     {0xFF000080, B}},
    {"A8R8G8B8IgnoresLowerMips", {.width = 1, .height = 1, .flags = kFlagRgb | kFlagAlphaPixels, .bits = 32,
                                  .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, .data = {1, 2, 3, 4, 9, 9, 9, 9}},
     {0x03020104}},
    {"X8R8G8B8IsOpaque", {.width = 1, .height = 1, .flags = kFlagRgb, .bits = 32,
                          .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, .data = {0, 0xFF, 0, 0x12}},
     {0x00FF00FF}},
    {"NumericCodeA8R8G8B8", {.width = 1, .height = 1, .fourCC = 21, .data = {0x33, 0x22, 0x11, 0x44}},
     {0x11223344}},
    {"R8G8B8", {.width = 1, .height = 1, .flags = kFlagRgb, .bits = 24, .masks = {0xFF0000, 0xFF00, 0xFF, 0},
                .data = {0x11, 0x22, 0x33}},
     {0x332211FF}},
    {"R5G6B5", {.width = 2, .height = 1, .flags = kFlagRgb, .bits = 16, .masks = {0xF800, 0x07E0, 0x001F, 0},
                .data = {0x00, 0xF8, 0x1F, 0x00}},
     {R, B}},
    {"NumericCodeA4R4G4B4", {.width = 1, .height = 1, .fourCC = 26, .data = {0x00, 0x8F}}, {0xFF000088}},
    {"Luminance8", {.width = 2, .height = 1, .flags = kFlagLuminance, .bits = 8, .masks = {0xFF, 0, 0, 0},
                    .data = {0x40, 0xFF}},
     {0x404040FF, W}},
    {"Alpha8", {.width = 1, .height = 1, .flags = kFlagAlpha, .bits = 8, .masks = {0, 0, 0, 0xFF}, .data = {0x80}},
     {0x00000080}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Formats, DdsDecodeTest, testing::ValuesIn(kDdsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Both ways of stating the format must give SignedRG8 with the bytes copied unchanged, so 0x81 and
// 0xFF keep their raw signed encoding and are not converted to unsigned values.
TEST(DdsDecoder, V8U8BecomesSignedRg) {
    const Bytes data = {0x7F, 0x81, 0x00, 0xFF};
    struct Case {
        const char* name;
        DdsSpec spec;
    };
    // clang-format off
    for (const Case& c : {Case{"bump-map pixel format",
                               {.width = 2, .height = 1, .flags = kFlagBump, .bits = 16, .masks = {0xFF, 0xFF00, 0, 0}, .data = data}},
                          Case{"four-character code 60", {.width = 2, .height = 1, .fourCC = 60, .data = data}}}) {
        // SCOPED_TRACE tags any failure inside the loop with the case name, because both
        // iterations share the same assertions.
        SCOPED_TRACE(c.name);
        const DecodedImage result = decodeDds(makeDds(c.spec));
        ASSERT_TRUE(result.ok()) << result.error;
        EXPECT_EQ(result.image.format, PixelFormat::SignedRG8);
        EXPECT_EQ(result.image.pixels, data); // du then dv per texel, as stored
    }
    // clang-format on
}

// The index rows are left empty, so every texel picks c0; blocks are stored in row-major order:
// red, green, blue, white. A 5x5 image rounds up to 2x2 blocks of 4x4.
TEST(DdsDecoder, Dxt1BlocksLandInTheirQuadrants) {
    // 5x5 needs 2x2 blocks; each block is one solid colour.
    const Bytes data = concat(concat(colourBlock(0xF800, 0, {}), colourBlock(0x07E0, 0, {})),
                              concat(colourBlock(0x001F, 0, {}), colourBlock(0xFFFF, 0, {})));
    const DecodedImage result = decodeDds(makeDds({.width = 5, .height = 5, .fourCC = code("DXT1"), .data = data}));
    ASSERT_TRUE(result.ok()) << result.error;
    const std::vector<std::uint32_t> words = test::rgbaWords(result.image);
    // 25 = 5×5, so the texels of the 8x8 block area that fall outside the image are dropped.
    ASSERT_EQ(words.size(), 25u);
    EXPECT_EQ(words[0], R);
    // Texel (3,3) is still inside the first block, while column 4 and row 4 fall into the
    // neighbouring blocks checked next.
    EXPECT_EQ(words[3 * 5 + 3], R);
    EXPECT_EQ(words[4], 0x00FF00FFu);
    EXPECT_EQ(words[4 * 5 + 0], B);
    EXPECT_EQ(words[4 * 5 + 4], W);
}

struct DdsErrorCase {
    const char* name;
    Bytes bytes;
    const char* error;
};

void PrintTo(const DdsErrorCase& c, std::ostream* os) { *os << c.name; }

class DdsErrorTest : public testing::TestWithParam<DdsErrorCase> {};

// A failed decode must leave the image empty and return the exact message. In the table, 2x2 ARGB
// needs 16 data bytes, so 143 bytes is one short. 8x8 DXT1 needs four 8-byte blocks (32) but has
// 24, and one DXT5 block needs 16 but has 15. Code 113 gives the byte 0x71 followed by three zero
// bytes, and its case expects the hex form instead of the quoted one.
TEST_P(DdsErrorTest, ReportsError) {
    const DdsErrorCase& c = GetParam();
    const DecodedImage result = decodeDds(c.bytes);
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(result.image.empty());
    EXPECT_EQ(result.error, c.error);
}

// Works on a copy; the cases only shorten, since an n larger than the input would pad with zeros
// instead.
Bytes truncated(Bytes bytes, std::size_t n) {
    bytes.resize(n);
    return bytes;
}

// Overwrites one little-endian word in a copy; at + 4 must not exceed the size, and the cases use
// offsets 4 and 76.
Bytes withU32(Bytes bytes, std::size_t at, std::uint32_t value) {
    WriteLe32(bytes.data() + at, value);
    return bytes;
}

// clang-format off
const DdsSpec kArgb{.width = 2, .height = 2, .flags = kFlagRgb | kFlagAlphaPixels, .bits = 32,
                    .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, .data = Bytes(16, 0)};
// clang-format on

const DdsErrorCase kDdsErrors[] = {
    // clang-format off
    {"NotDds", {'D', 'D', 'X', ' ', 0, 0}, "DDS: not a DDS file"},
    {"TruncatedHeader", truncated(makeDds(kArgb), 100), "DDS: truncated header"},
    {"WrongHeaderSize", withU32(makeDds(kArgb), 4, 100), "DDS: invalid header size"},
    {"WrongPixelFormatSize", withU32(makeDds(kArgb), 76, 24), "DDS: invalid header size"},
    {"TruncatedUncompressed", truncated(makeDds(kArgb), 128 + 15), "DDS: truncated pixel data"},
    {"TruncatedDxt1", makeDds({.width = 8, .height = 8, .fourCC = code("DXT1"), .data = Bytes(24, 0)}),
     "DDS: truncated pixel data"},
    {"TruncatedDxt5", makeDds({.width = 4, .height = 4, .fourCC = code("DXT5"), .data = Bytes(15, 0)}),
     "DDS: truncated pixel data"},
    {"UnsupportedFourCC", makeDds({.fourCC = code("ATI2"), .data = Bytes(16, 0)}),
     "DDS: unsupported pixel format FourCC 'ATI2'"},
    {"ExtendedHeader", makeDds({.fourCC = code("DX10"), .data = Bytes(64, 0)}),
     "DDS: unsupported pixel format FourCC 'DX10'"},
    {"UnprintableFourCC", makeDds({.fourCC = 113, .data = Bytes(64, 0)}),
     "DDS: unsupported pixel format FourCC 0x00000071"},
    {"CubeMap", makeDds({.fourCC = code("DXT1"), .data = Bytes(48, 0), .caps2 = 0xFE00}),
     "DDS: cube maps and volume textures are not supported"},
    {"ZeroWidth", makeDds({.width = 0, .height = 4, .fourCC = code("DXT1"), .data = Bytes(8, 0)}),
     "DDS: invalid image size 0x4"},
    {"AbsurdWidth", makeDds({.width = 100000, .height = 4, .fourCC = code("DXT1"), .data = Bytes(8, 0)}),
     "DDS: image size 100000x4 exceeds the limit of 8192x8192"},
    {"MaximalSize", makeDds({.width = 0xFFFFFFFF, .height = 0xFFFFFFFF, .fourCC = code("DXT1"), .data = Bytes(8, 0)}),
     "DDS: image size 4294967295x4294967295 exceeds the limit of 8192x8192"},
    {"WideBumpMap", makeDds({.width = 1, .height = 1, .flags = kFlagBump, .bits = 32,
                             .masks = {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, .data = Bytes(4, 0)}),
     "DDS: unsupported bump map format (32 bits)"},
    {"ScatteredMask", makeDds({.width = 1, .height = 1, .flags = kFlagRgb, .bits = 16,
                               .masks = {0xF00F, 0x0FF0, 0, 0}, .data = Bytes(2, 0)}),
     "DDS: unsupported channel masks"},
    {"MaskWiderThanPixel", makeDds({.width = 1, .height = 1, .flags = kFlagRgb, .bits = 16,
                                    .masks = {0xFF0000, 0xFF00, 0xFF, 0}, .data = Bytes(2, 0)}),
     "DDS: unsupported channel masks"},
    {"OddBitCount", makeDds({.width = 1, .height = 1, .flags = kFlagRgb, .bits = 12,
                             .masks = {0xF00, 0xF0, 0xF, 0}, .data = Bytes(2, 0)}),
     "DDS: unsupported bit count 12"},
    {"NoFormatFlags", makeDds({.width = 1, .height = 1, .flags = 0, .data = Bytes(4, 0)}),
     "DDS: unsupported pixel format flags 0"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Corrupt, DdsErrorTest, testing::ValuesIn(kDdsErrors),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace corvanne::gfx
