#pragma once
// Draws text into pictures for text objects whose document holds no pre-rendered texture. Fonts
// are found through fontconfig, shaped by HarfBuzz and drawn by FreeType. Windows face names map
// to their metric-compatible free fonts, so stored layouts keep their size.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "gfx/Image.h"

namespace corvanne::gfx {

// A font as documents store it (the fields of a Windows LOGFONT).
struct FontSpec {
    // < 0: character height (em size) in pixels; > 0: cell height (ascent + descent); 0: 16 px.
    int height = 0;
    int weight = 400; // 100..900 as in OpenType; 0 means normal, 700 bold
    bool italic = false;
    std::string face; // UTF-8 face name, e.g. "Arial"; empty for the default sans
};

struct TextSize {
    int width = 0;
    int height = 0;

    bool operator==(const TextSize&) const = default;
};

// A text picture: RGBA8, white, with the glyph coverage in alpha (straight alpha). Empty text
// gives an empty picture without error; a font that cannot be opened gives an error.
struct RasterizedText {
    Image image;
    std::string error;

    bool ok() const { return error.empty(); }
};

// Limits that keep hostile documents from costing unbounded time or memory.
constexpr std::size_t kMaxTextBytes = 64 * 1024; // longer text is cut
constexpr int kMinFontPixels = 1;                // em sizes are clamped to this range
constexpr int kMaxFontPixels = 512;
constexpr int kMaxTextImageSide = 4096; // larger boxes are clipped to this

// Owns its FreeType library, fontconfig configuration and a small cache of opened faces. Not
// thread-safe; separate instances share nothing.
class TextRasterizer {
public:
    TextRasterizer();
    ~TextRasterizer();
    TextRasterizer(const TextRasterizer&) = delete;
    TextRasterizer& operator=(const TextRasterizer&) = delete;

    // Layout size in pixels without wrapping: the widest line by the line count times the line
    // height. Zero when no font can be opened.
    TextSize measure(std::string_view utf8, const FontSpec& font);

    // Lines break at '\n' and wrap at spaces to the box width; left-aligned from the top. A box
    // with a side <= 0 means the text's own measured size (no wrapping). Either way the picture is
    // clipped to kMaxTextImageSide. Bad UTF-8 shows as U+FFFD; other control characters than '\n'
    // are dropped.
    RasterizedText rasterize(std::string_view utf8, const FontSpec& font, int boxWidth, int boxHeight);

    // The font file a spec resolves to, empty when none (tests, diagnostics).
    std::string resolveFontFile(const FontSpec& font);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace corvanne::gfx
