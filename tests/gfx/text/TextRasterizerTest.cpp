/*
 * Exercises TextRasterizer: resolveFontFile picks a font file for a FontSpec, measure sizes a text
 * and rasterize draws it into an RGBA image for a box. Checks mostly read the alpha channel
 * through inkOf, which gives the inked bounding box and summed coverage, and inkedLines, which
 * counts line-high bands of ink from the top. Expected sizes come from measure on the same
 * rasterizer and font, so measure and rasterize must agree on widths and line height.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>

#include "gfx/text/TextRasterizer.h"

namespace corvanne::gfx {
namespace {

// Where the ink of a picture lies: its bounding box (half-open) and its total coverage.
struct Ink {
    // Starting at INT_MAX and 0 lets the first inked pixel set all four edges; with no ink they
    // stay as they are.
    int left = INT_MAX, top = INT_MAX, right = 0, bottom = 0;
    std::int64_t coverage = 0;
    // Checks RGB of every pixel, transparent ones too, so it holds only if the shape lives in
    // alpha alone.
    bool allWhite = true;

    bool any() const { return coverage > 0; }
};

// Sums alpha as coverage, adding 255 for a fully covered pixel; pixels are 4 bytes each,
// row-major.
Ink inkOf(const Image& image) {
    Ink ink;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* pixel = &image.pixels[(std::size_t(y) * image.width + x) * 4];
            ink.allWhite = ink.allWhite && pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255;
            if (pixel[3] == 0) continue;
            ink.coverage += pixel[3];
            ink.left = std::min(ink.left, x);
            ink.top = std::min(ink.top, y);
            ink.right = std::max(ink.right, x + 1);
            ink.bottom = std::max(ink.bottom, y + 1);
        }
    }
    return ink;
}

// Bands of lineHeight rows holding ink, counted from the top until the first empty one.
int inkedLines(const Image& image, int lineHeight) {
    int lines = 0;
    // Copies each band into its own Image for inkOf; the last band may be shorter, e.g. height 50
    // with lineHeight 20 gives 20, 20 and 10 rows.
    for (int band = 0; band * lineHeight < image.height; ++band) {
        Image slice{image.width, std::min(lineHeight, image.height - band * lineHeight), image.format, {}};
        // Byte offset of the band: band × lineHeight rows of width pixels, 4 bytes each.
        const auto begin = image.pixels.begin() + std::ptrdiff_t(band) * lineHeight * image.width * 4;
        slice.pixels.assign(begin, begin + std::ptrdiff_t(slice.width) * slice.height * 4);
        // Stops at the first empty band, so ink below a gap is not counted.
        if (!inkOf(slice).any()) break;
        ++lines;
    }
    return lines;
}

FontSpec arial(int height, int weight = 400, bool italic = false) { return {height, weight, italic, "Arial"}; }

// Keeps only the file name, independent of where the fonts are installed.
std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

TEST(TextRasterizer, ResolvesWindowsFacesToMetricCompatibleFonts) {
    struct Case {
        const char* name;
        FontSpec font;
        const char* expectedFile;
    };
    const Case cases[] = {
        {"arial", {-16, 400, false, "Arial"}, "LiberationSans-Regular.ttf"},
        {"arial in other case, bold", {-16, 700, false, "aRIAL"}, "LiberationSans-Bold.ttf"},
        {"weight 0 is normal", {-16, 0, false, "Arial"}, "LiberationSans-Regular.ttf"},
        {"times new roman italic", {-16, 400, true, "Times New Roman"}, "LiberationSerif-Italic.ttf"},
        {"courier new bold italic", {-16, 700, true, "COURIER NEW"}, "LiberationMono-BoldItalic.ttf"},
        {"installed family asked as is", {-16, 400, false, "DejaVu Serif"}, "DejaVuSerif.ttf"},
        {"unknown family falls back to sans", {-16, 400, false, "No Such Face 42"}, "DejaVuSans.ttf"},
        {"unknown family keeps the style", {-16, 700, false, "No Such Face 42"}, "DejaVuSans-Bold.ttf"},
        {"empty name is the default sans", {-16, 400, false, ""}, "DejaVuSans.ttf"},
    };
    TextRasterizer rasterizer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fileName(rasterizer.resolveFontFile(c.font)), c.expectedFile);
    }
}

// Positive height is the cell height and negative the character height. With a 1.117 em cell, -32
// gives 35.7 px, and 0 means 16 px characters, or 17.9 px, hence ranges of ±1.
TEST(TextRasterizer, HeightsFollowWindowsMeaning) {
    struct Case {
        const char* name;
        int height;
        int minLineHeight, maxLineHeight;
    };
    // Liberation Sans: cell (winAscent + winDescent) = 1.117 em.
    const Case cases[] = {
        {"cell height", 36, 35, 37},
        {"character height", -32, 35, 37},
        {"small cell height", 12, 11, 13},
        {"zero is 16 px characters", 0, 17, 19},
    };
    TextRasterizer rasterizer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextSize size = rasterizer.measure("Hg", arial(c.height));
        EXPECT_GE(size.height, c.minLineHeight);
        EXPECT_LE(size.height, c.maxLineHeight);
        // The trailing newline opens a third, empty line.
        EXPECT_EQ(rasterizer.measure("Hg\nHg\n", arial(c.height)).height, 3 * size.height) << "three lines";
    }
}

TEST(TextRasterizer, WordInkFillsItsMeasuredBoxWithDescenderInside) {
    TextRasterizer rasterizer;
    const FontSpec font = arial(-32);
    const TextSize measured = rasterizer.measure("Hxgy", font);
    ASSERT_GT(measured.width, 40);
    // One line measures the same with descenders or without, so line height comes from the font,
    // not from the glyphs' ink.
    ASSERT_EQ(measured.height, rasterizer.measure("H", font).height);

    // Drawn into a larger box: all ink stays inside the measured box, and reaches near its edges.
    const RasterizedText text = rasterizer.rasterize("Hxgy", font, 200, 100);
    ASSERT_TRUE(text.ok()) << text.error;
    ASSERT_EQ(text.image.width, 200);
    ASSERT_EQ(text.image.height, 100);
    ASSERT_EQ(text.image.pixels.size(), 200u * 100u * 4u);
    const Ink ink = inkOf(text.image);
    // White everywhere, so shape and antialiasing are carried only in alpha.
    EXPECT_TRUE(ink.allWhite);
    ASSERT_TRUE(ink.any());
    // Allows up to 4 px of bearing at each side of the measured width.
    EXPECT_LE(ink.left, 4);
    EXPECT_GE(ink.right, measured.width - 4);
    EXPECT_LE(ink.right, measured.width);
    // Cap height of 'H' is 0.72 em under an ascent of 0.91 em: ink starts about 6 px down.
    EXPECT_GE(ink.top, 3);
    EXPECT_LE(ink.top, 9);
    // Descenders of 'g' and 'y' reach well below the baseline (29 px) but stay within the line.
    EXPECT_GE(ink.bottom, 34);
    EXPECT_LE(ink.bottom, measured.height);
    // Summed alpha over 255 is full-pixel equivalents, and dividing by width × height gives the
    // covered fraction.
    const double filled = double(ink.coverage) / 255.0 / (double(measured.width) * measured.height);
    EXPECT_GT(filled, 0.1);
    EXPECT_LT(filled, 0.5);
    // Antialiased: partial coverage at the edges.
    EXPECT_TRUE(std::any_of(text.image.pixels.begin(), text.image.pixels.end(),
                            [](std::uint8_t v) { return v > 0 && v < 255; }));
}

// Same text, size and box in all three, so ink differences come from weight and slant alone.
TEST(TextRasterizer, BoldAndItalicChangeTheInk) {
    TextRasterizer rasterizer;
    const RasterizedText regular = rasterizer.rasterize("Hello", arial(-32), 160, 40);
    const RasterizedText bold = rasterizer.rasterize("Hello", arial(-32, 700), 160, 40);
    const RasterizedText italic = rasterizer.rasterize("Hello", arial(-32, 400, true), 160, 40);
    ASSERT_TRUE(regular.ok() && bold.ok() && italic.ok());
    const Ink regularInk = inkOf(regular.image), boldInk = inkOf(bold.image), italicInk = inkOf(italic.image);
    // Bold needs at least 20% more coverage than regular.
    EXPECT_GT(double(boldInk.coverage), 1.2 * double(regularInk.coverage));
    EXPECT_NE(italic.image.pixels, regular.image.pixels);
    // Slanted, not heavier: about the same amount of ink.
    EXPECT_NEAR(double(italicInk.coverage) / double(regularInk.coverage), 1.0, 0.15);
}

// A width or height at or below 0 sizes the image to measure's result. Half the measured height is
// one of the two lines, so two bands carry ink.
TEST(TextRasterizer, BoxWithoutSizeGivesTheMeasuredSize) {
    struct Case {
        const char* name;
        int boxWidth, boxHeight;
    };
    const Case cases[] = {{"no box", 0, 0}, {"no width", 0, 50}, {"no height", 300, 0}, {"negative", -5, -5}};
    TextRasterizer rasterizer;
    const FontSpec font = arial(-20);
    const std::string text = "Two lines\nof text, not wrapped";
    const TextSize measured = rasterizer.measure(text, font);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RasterizedText drawn = rasterizer.rasterize(text, font, c.boxWidth, c.boxHeight);
        ASSERT_TRUE(drawn.ok()) << drawn.error;
        EXPECT_EQ((TextSize{drawn.image.width, drawn.image.height}), measured);
        EXPECT_EQ(inkedLines(drawn.image, measured.height / 2), 2);
    }
}

TEST(TextRasterizer, LinesBreakAtNewlinesAndWrapAtSpaces) {
    TextRasterizer rasterizer;
    const FontSpec font = arial(-20);
    // The bands and the six-line box use this height, so up to six lines draw unclipped.
    const int lineHeight = rasterizer.measure("x", font).height;
    const int helloWidth = rasterizer.measure("hello", font).width;
    struct Case {
        const char* name;
        std::string text;
        int boxWidth;
        int expectedLines;
    };
    // helloWidth + 4 fits one 'hello' but not 'hello world', so each space breaks. 'hi hi' still
    // fits on one line, and a word wider than the box is not split.
    const Case cases[] = {
        {"fits", "hello world", 400, 1},
        {"wraps at the space", "hello world", helloWidth + 4, 2},
        {"wraps at every space", "hello hello hello", helloWidth + 4, 3},
        {"two words fit a line", "hi hi hello", helloWidth + 4, 2},
        {"newline", "hello\nworld", 400, 2},
        {"wrap and newline", "hello world\nhello", helloWidth + 4, 3},
        {"word wider than the box stays whole", "helloworld", helloWidth / 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RasterizedText drawn = rasterizer.rasterize(c.text, font, c.boxWidth, 6 * lineHeight);
        ASSERT_TRUE(drawn.ok()) << drawn.error;
        EXPECT_EQ(inkedLines(drawn.image, lineHeight), c.expectedLines);
        // Also catches ink on lines after a gap, which inkedLines would skip.
        EXPECT_LE(inkOf(drawn.image).bottom, c.expectedLines * lineHeight);
    }
}

TEST(TextRasterizer, BadCharactersAreReplacedOrDropped) {
    struct Case {
        const char* name;
        std::string text;
        std::string drawnAs;
    };
    const Case cases[] = {
        {"stray continuation byte", "a\x80z", "a\xEF\xBF\xBDz"},
        {"invalid lead byte", "a\xFFz", "a\xEF\xBF\xBDz"},
        {"overlong slash", "a\xC0\xAFz", "a\xEF\xBF\xBD\xEF\xBF\xBDz"},
        {"surrogate", "a\xED\xA0\x80z", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz"},
        {"truncated at the end", "az\xE2\x82", "az\xEF\xBF\xBD"},
        {"NUL, tab, carriage return and DEL dropped", std::string("a\0\t\r\x7Fz", 6), "az"},
        {"C1 control dropped", "a\xC2\x85z", "az"},
    };
    TextRasterizer rasterizer;
    const FontSpec font = arial(-16);
    // Each malformed text must draw pixel for pixel like drawnAs. Box 0,0 sizes both to their
    // measured text, so a kept or missing character also changes the width.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RasterizedText drawn = rasterizer.rasterize(c.text, font, 0, 0);
        const RasterizedText expected = rasterizer.rasterize(c.drawnAs, font, 0, 0);
        ASSERT_TRUE(drawn.ok() && expected.ok());
        EXPECT_EQ(drawn.image.width, expected.image.width);
        EXPECT_TRUE(drawn.image.pixels == expected.image.pixels) << "pixels differ";
    }
}

// Extreme sizes, weights, boxes and lengths must still succeed, with each side at most
// kMaxTextImageSide and exactly width × height × 4 bytes.
TEST(TextRasterizer, HostileInputStaysWithinLimits) {
    struct Case {
        const char* name;
        std::string text;
        FontSpec font;
        int boxWidth, boxHeight;
        bool expectInk;
    };
    // 1 << 20 = 1048576 characters on one line.
    const std::string huge(1 << 20, 'W');
    // Ink is expected unless nothing printable remains: empty text, or control characters or
    // newlines alone.
    const Case cases[] = {
        {"empty text", "", arial(-16), 0, 0, false},
        {"empty text in a box", "", arial(-16), 64, 64, false},
        {"only control characters", "\x01\x02\t", arial(-16), 0, 0, false},
        {"only newlines", "\n\n\n", arial(-16), 0, 0, false},
        {"height 0", "abc", arial(0), 0, 0, true},
        {"most negative height", "abc", arial(INT_MIN), 0, 0, true},
        {"largest height", "abc", arial(INT_MAX), 0, 0, true},
        {"extreme weights", "abc", {-16, INT_MIN, true, "Arial"}, 0, 0, true},
        {"extreme weight, bold", "abc", {-16, INT_MAX, false, "Arial"}, 0, 0, true},
        {"huge box", "abc", arial(-16), INT_MAX, INT_MAX, true},
        {"megabyte of text at the largest size", huge, arial(INT_MIN), 0, 0, true},
        {"megabyte of text in a huge box", huge, arial(-1), INT_MAX, INT_MAX, true},
        {"megabyte of newlines", std::string(1 << 20, '\n'), arial(-512), 0, 0, false},
        {"face name of bad UTF-8", "abc", {-16, 400, false, "\xC3\x28\xFF\xE2\x82"}, 0, 0, true},
        {"long face name with NUL", "abc", {-16, 400, false, std::string(10000, 'x') + '\0' + "Arial"}, 0, 0, true},
    };
    TextRasterizer rasterizer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RasterizedText drawn = rasterizer.rasterize(c.text, c.font, c.boxWidth, c.boxHeight);
        ASSERT_TRUE(drawn.ok()) << drawn.error;
        const Image& image = drawn.image;
        EXPECT_LE(image.width, kMaxTextImageSide);
        EXPECT_LE(image.height, kMaxTextImageSide);
        // Negative sides count as 0, and the product is taken in size_t.
        EXPECT_EQ(image.pixels.size(), std::size_t(std::max(image.width, 0)) * std::max(image.height, 0) * 4);
        EXPECT_EQ(inkOf(image).any(), c.expectInk);
        // measure must accept the same input without reporting a negative size.
        const TextSize measured = rasterizer.measure(c.text, c.font);
        EXPECT_GE(measured.width, 0);
        EXPECT_GE(measured.height, 0);
    }
}

} // namespace
} // namespace corvanne::gfx
