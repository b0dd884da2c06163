/*
 * Turns UTF-8 text and a font request into either a pixel size or an RGBA image whose alpha
 * channel holds glyph coverage. Each request first goes through prepare: resolve maps the face
 * name, weight and italic flag to a font file through fontconfig, open loads that file as a
 * FreeType face paired with a HarfBuzz font, and the pixel size is derived from the requested
 * height. layout then shapes each newline-separated paragraph with HarfBuzz and wraps it greedily
 * at spaces into lines of glyph positions in 26.6 fixed point. sizeOf turns those lines into
 * pixels, and draw renders each glyph with FreeType and merges its coverage into the image. State
 * owns bounded caches and one reused HarfBuzz buffer, so pointers taken from resolve or open are
 * only used within the request that produced them.
 */
#include "gfx/text/TextRasterizer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvanne::gfx {
namespace {

// Em size used when spec.height is zero.
constexpr int kDefaultFontPixels = 16;
constexpr std::size_t kMaxFaceNameBytes = 256;
// Cache limits: when full, faces drops its oldest entry, while resolutions is cleared entirely.
constexpr std::size_t kMaxCachedFaces = 8;
constexpr std::size_t kMaxCachedResolutions = 32;
// Light hinting snaps only vertically, so advances and horizontal placement stay fractional.
constexpr FT_Int32 kLoadFlags = FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP;
constexpr char32_t kReplacement = 0xFFFD;

// Windows faces and the free fonts made to the same metrics, so that stored layouts keep their size.
constexpr std::pair<std::string_view, const char*> kFaceAliases[] = {
    {"arial", "Liberation Sans"},
    {"times new roman", "Liberation Serif"},
    {"courier new", "Liberation Mono"},
};
// Matched without requiring the family, so whatever fontconfig picks for it is accepted.
constexpr const char* kDefaultFamily = "sans-serif";

// Only ASCII letters change, so bytes of multibyte UTF-8 sequences pass through untouched; used
// for alias lookup and the resolution key.
std::string asciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return lower;
}

// UTF-8 to code points; each maximal ill-formed part becomes one U+FFFD (the usual practice).
std::u32string decodeUtf8(std::string_view utf8) {
    std::u32string out;
    // A byte never yields more than one code point, so this reserve is an upper bound.
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const unsigned lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        int need = 0;
        char32_t cp = 0;
        // Narrowed below for leads E0, ED, F0 and F4; every later byte must be 80–BF.
        unsigned low = 0x80, high = 0xBF; // allowed range of the second byte
        // C0 and C1 would only start overlong two-byte forms, so they fall to the else branch like
        // stray continuation bytes and F5–FF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            cp = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;  // overlong
            if (lead == 0xED) high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            cp = lead & 0x07;
            if (lead == 0xF0) low = 0x90;  // overlong
            if (lead == 0xF4) high = 0x8F; // beyond U+10FFFF
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // Counts the bytes consumed, lead included; the loop stops at the first byte outside its
        // range or at the end of input, without consuming that byte.
        int taken = 1;
        for (; taken <= need && i + taken < utf8.size(); ++taken) {
            const unsigned byte = static_cast<unsigned char>(utf8[i + taken]);
            const bool fits = taken == 1 ? byte >= low && byte <= high : byte >= 0x80 && byte <= 0xBF;
            if (!fits) break;
            cp = (cp << 6) | (byte & 0x3F);
        }
        // Example: E2 82 then 'A': need is 2, 82 fits, 'A' fails, so taken is 2, both bytes become
        // one U+FFFD and 'A' is decoded next.
        out.push_back(taken > need ? cp : kReplacement);
        i += taken;
    }
    return out;
}

// As fontconfig sees it: up to the first NUL, and not unbounded.
std::string faceName(const FontSpec& spec) {
    // strlen stops at an embedded NUL and the length is capped, so the cache key and error
    // messages use this same bounded name.
    return std::string(spec.face.c_str(), std::min(std::strlen(spec.face.c_str()), kMaxFaceNameBytes));
}

// Keeps newline as the paragraph separator; drops the other C0 controls (tab and CR included), DEL
// and the C1 controls.
bool isDropped(char32_t cp) { return cp != U'\n' && (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)); }

std::u32string cleanText(std::string_view utf8) {
    // Input is cut at kMaxTextBytes before decoding, so a sequence split by the cut decodes as
    // U+FFFD.
    std::u32string text = decodeUtf8(utf8.substr(0, kMaxTextBytes));
    std::erase_if(text, isDropped);
    return text;
}

// The file plus the face index within it identify the face that open loads.
struct Resolved {
    std::string file;
    int index = 0;
    // Styles the family lacks, faked as fontconfig suggests.
    bool embolden = false;
    // From fontconfig's FC_MATRIX; applied to each outline in draw after any emboldening.
    std::optional<FT_Matrix> transform;
};

struct CachedFace {
    std::string file;
    int index = 0;
    FT_Face face = nullptr;
    hb_font_t* hbFont = nullptr;
    // Pixel size last set on face, 0 until first use; prepare skips resizing when it already
    // matches.
    int emPixels = 0;
};

// A face set to the size of one request.
struct ActiveFont {
    CachedFace* cached = nullptr;
    const Resolved* style = nullptr;
    int emPixels = 0;
    int ascent = 0;
    int lineHeight = 0;
};

struct PlacedGlyph {
    unsigned glyph = 0;
    // Includes HarfBuzz's x_offset, so the value is the glyph's drawing origin.
    std::int64_t x = 0; // 26.6 from the line's left edge
    std::int32_t y = 0; // 26.6 upwards from the baseline
};

struct Line {
    std::vector<PlacedGlyph> glyphs;
    std::int64_t width = 0; // 26.6, trailing spaces left out
};

// Rounds 26.6 up to whole pixels, e.g. 65 becomes (65+63)>>6 = 2.
std::int64_t pixelsCeil(std::int64_t fixed26) { return (fixed26 + 63) >> 6; }

// Negative values become 0.
int clampToInt(std::int64_t value) { return int(std::clamp<std::int64_t>(value, 0, INT_MAX)); }

} // namespace

struct TextRasterizer::State {
    FT_Library library = nullptr;
    FcConfig* config = nullptr;
    std::string initError;
    // Key to result, with misses stored as nullopt so a repeated unknown face does not query
    // fontconfig again.
    std::vector<std::pair<std::string, std::optional<Resolved>>> resolutions;
    std::vector<CachedFace> faces;
    // Created on first layout and reset for every paragraph.
    hb_buffer_t* buffer = nullptr;

    // Each HarfBuzz font is destroyed before the FreeType face it wraps, and the library only
    // after all faces.
    ~State() {
        for (CachedFace& face : faces) release(face);
        if (buffer) hb_buffer_destroy(buffer);
        if (config) FcConfigDestroy(config);
        if (library) FT_Done_FreeType(library);
    }

    static void release(CachedFace& face) {
        hb_font_destroy(face.hbFont);
        FT_Done_Face(face.face);
    }

    // The best match of fontconfig for a family in the requested style; with requireFamily, nothing
    // unless the match is of that family (fontconfig always finds some font).
    std::optional<Resolved> match(const char* family, int weight, bool italic, bool requireFamily) {
        FcPattern* pattern = FcPatternCreate();
        if (!pattern) return std::nullopt;
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        // Configuration rules and defaults fill in the pattern before matching, as fontconfig
        // expects.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* found = FcFontMatch(config, pattern, &result);
        FcPatternDestroy(pattern);
        if (!found) return std::nullopt;

        std::optional<Resolved> resolved;
        // Checks every FC_FAMILY value of the match, case-insensitively, against the requested
        // family.
        bool familyMatches = !requireFamily;
        FcChar8* name = nullptr;
        for (int n = 0; !familyMatches && FcPatternGetString(found, FC_FAMILY, n, &name) == FcResultMatch; ++n)
            familyMatches = FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family)) == 0;
        FcChar8* file = nullptr;
        if (familyMatches && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
            resolved.emplace();
            resolved->file = reinterpret_cast<const char*>(file);
            // index stays 0 when the match has no FC_INDEX.
            FcPatternGetInteger(found, FC_INDEX, 0, &resolved->index);
            FcBool embolden = FcFalse;
            if (FcPatternGetBool(found, FC_EMBOLDEN, 0, &embolden) == FcResultMatch)
                resolved->embolden = embolden == FcTrue;
            FcMatrix* matrix = nullptr;
            if (FcPatternGetMatrix(found, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix) {
                // Clamped to ±4 then converted to 16.16, e.g. 0.2 becomes 13107.
                auto fixed = [](double v) { return FT_Fixed(std::clamp(v, -4.0, 4.0) * 65536.0); };
                resolved->transform =
                    FT_Matrix{fixed(matrix->xx), fixed(matrix->xy), fixed(matrix->yx), fixed(matrix->yy)};
            }
        }
        // The file string was copied into resolved above, since it points into found.
        FcPatternDestroy(found);
        return resolved;
    }

    const Resolved* resolve(const FontSpec& spec) {
        if (!config) return nullptr;
        const std::string face = faceName(spec);
        const std::string lowerFace = asciiLower(face);
        // Zero or negative weight means 400; larger values are capped at 1000.
        const int weight = spec.weight <= 0 ? 400 : std::min(spec.weight, 1000);
        std::string key = lowerFace;
        // faceName stops at the first NUL, so this separator keeps keys such as "arial\0700i"
        // unambiguous.
        key += '\0';
        key += std::to_string(weight);
        key += spec.italic ? 'i' : 'r';
        for (const auto& [known, resolved] : resolutions)
            if (known == key) return resolved ? &*resolved : nullptr;

        std::string family = face;
        for (const auto& [windowsName, alias] : kFaceAliases)
            if (lowerFace == windowsName) family = alias;
        std::optional<Resolved> resolved;
        // An empty face name goes straight to the default family.
        if (!family.empty()) resolved = match(family.c_str(), weight, spec.italic, true);
        if (!resolved) resolved = match(kDefaultFamily, weight, spec.italic, false);

        // Clearing invalidates every pointer returned earlier, which is why callers use the result
        // only within the current request.
        if (resolutions.size() >= kMaxCachedResolutions) resolutions.clear();
        resolutions.emplace_back(std::move(key), std::move(resolved));
        const auto& stored = resolutions.back().second;
        return stored ? &*stored : nullptr;
    }

    CachedFace* open(const Resolved& resolved, std::string& error) {
        for (CachedFace& face : faces)
            if (face.file == resolved.file && face.index == resolved.index) return &face;
        FT_Face face = nullptr;
        if (const FT_Error code = FT_New_Face(library, resolved.file.c_str(), resolved.index, &face)) {
            error = "cannot open font " + resolved.file + " (FreeType error " + std::to_string(code) + ")";
            return nullptr;
        }
        // Bitmap-only faces are rejected, and units_per_EM must be nonzero because prepare divides
        // by it.
        if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
            FT_Done_Face(face);
            error = "font " + resolved.file + " has no outlines";
            return nullptr;
        }
        hb_font_t* hbFont = hb_ft_font_create_referenced(face);
        // Same load flags as draw, so shaped advances match the rendered outlines.
        hb_ft_font_set_load_flags(hbFont, kLoadFlags);
        // Erasing shifts the vector, so earlier CachedFace pointers are stale after this.
        if (faces.size() >= kMaxCachedFaces) {
            release(faces.front());
            faces.erase(faces.begin());
        }
        faces.push_back({resolved.file, resolved.index, face, hbFont, 0});
        return &faces.back();
    }

    std::optional<ActiveFont> prepare(const FontSpec& spec, std::string& error) {
        if (!initError.empty()) {
            error = initError;
            return std::nullopt;
        }
        const Resolved* resolved = resolve(spec);
        if (!resolved) {
            error = "no font found for \"" + faceName(spec) + "\"";
            return std::nullopt;
        }
        CachedFace* cached = open(*resolved, error);
        if (!cached) return std::nullopt;
        const FT_Face face = cached->face;

        // Windows' cell height is the OS/2 table's winAscent + winDescent; without them the
        // font's own ascender and descender stand in.
        const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        // FreeType marks an absent OS/2 table with version 0xFFFF.
        const bool hasWinMetrics = os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0;
        const std::int64_t cellUnits = hasWinMetrics ? std::int64_t(os2->usWinAscent) + os2->usWinDescent
                                                     : std::int64_t(face->ascender) - face->descender;
        const std::int64_t unitsPerEm = face->units_per_EM;
        std::int64_t em = kDefaultFontPixels;
        if (spec.height < 0) em = -std::int64_t(spec.height);
        // Negative height is the em size in pixels; positive height is the whole cell height and
        // is scaled to an em below.
        if (spec.height > 0)
            em = cellUnits > 0 ? (std::int64_t(spec.height) * unitsPerEm + cellUnits / 2) / cellUnits : spec.height;
        const int emPixels = int(std::clamp<std::int64_t>(em, kMinFontPixels, kMaxFontPixels));

        if (cached->emPixels != emPixels) {
            if (const FT_Error code = FT_Set_Pixel_Sizes(face, 0, FT_UInt(emPixels))) {
                error = "cannot size font " + resolved->file + " (FreeType error " + std::to_string(code) + ")";
                return std::nullopt;
            }
            // Tells HarfBuzz the face's scale changed so shaping uses the new size.
            hb_ft_font_changed(cached->hbFont);
            cached->emPixels = emPixels;
        }
        ActiveFont active{cached, resolved, emPixels, 0, 0};
        std::int64_t ascent = 0, descent = 0;
        if (hasWinMetrics) {
            // Rounded up, e.g. winAscent 900 at 16 px with 1000 units gives (14400+999)/1000 = 15.
            ascent = (std::int64_t(os2->usWinAscent) * emPixels + unitsPerEm - 1) / unitsPerEm;
            descent = (std::int64_t(os2->usWinDescent) * emPixels + unitsPerEm - 1) / unitsPerEm;
        } else {
            ascent = pixelsCeil(face->size->metrics.ascender);
            descent = pixelsCeil(-face->size->metrics.descender);
        }
        active.ascent = int(std::clamp<std::int64_t>(ascent, 0, 4 * kMaxFontPixels));
        // At least 1, so rasterize can divide by lineHeight.
        active.lineHeight = std::max(1, active.ascent + int(std::clamp<std::int64_t>(descent, 0, 4 * kMaxFontPixels)));
        return active;
    }

    // Shapes each paragraph and wraps it at spaces when wrapWidth (26.6) is positive. Stops after
    // maxLines lines.
    std::vector<Line> layout(const std::u32string& text, const ActiveFont& font, std::int64_t wrapWidth,
                             std::size_t maxLines) {
        std::vector<Line> lines;
        // Empty text gives no lines and so a zero size.
        if (text.empty()) return lines;
        if (!buffer) buffer = hb_buffer_create();
        std::size_t start = 0;
        while (lines.size() < maxLines) {
            // find returns npos when no newline remains; the min turns that into the text's end.
            const std::size_t end = std::min(text.find(U'\n', start), text.size());
            layoutParagraph(std::u32string_view(text).substr(start, end - start), font, wrapWidth, maxLines, lines);
            // A trailing newline does not stop here, so "a\n" lays out a second, empty paragraph,
            // which still produces one empty line.
            if (end == text.size()) break;
            start = end + 1;
        }
        return lines;
    }

    void layoutParagraph(std::u32string_view paragraph, const ActiveFont& font, std::int64_t wrapWidth,
                         std::size_t maxLines, std::vector<Line>& lines) {
        hb_buffer_reset(buffer);
        // Adding the whole paragraph as context makes each glyph's cluster an index into
        // paragraph.
        hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(paragraph.data()), int(paragraph.size()), 0,
                            int(paragraph.size()));
        // Direction, script and language are guessed from the text itself.
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font.cached->hbFont, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        // Only U+0020 counts as a break opportunity.
        auto isSpace = [&](std::size_t i) {
            return infos[i].cluster < paragraph.size() && paragraph[infos[i].cluster] == U' ';
        };

        std::size_t begin = 0;
        do {
            // Greedy: take glyphs until one that is not a space would pass the width, then end the
            // line at the last space before it. A word wider than the box stays whole (and is clipped).
            std::int64_t pen = 0;
            // breakAt equal to count means no break point has been found yet.
            std::size_t breakAt = count, i = begin;
            bool seenInk = false;
            for (; i < count; ++i) {
                if (isSpace(i)) {
                    // The break point is the first space of a run that follows ink, so leading
                    // spaces never become one.
                    if (seenInk && (breakAt == count || !isSpace(i - 1))) breakAt = i;
                } else {
                    // Only ink glyphs can overflow; spaces never force a break and may hang past
                    // the width.
                    if (wrapWidth > 0 && seenInk && breakAt != count && pen + positions[i].x_advance > wrapWidth) break;
                    seenInk = true;
                }
                pen += positions[i].x_advance;
            }
            // Reaching the end puts the rest on this line; otherwise the line ends at the saved
            // space.
            const std::size_t end = i == count ? count : breakAt;
            lines.push_back(placeLine(font, infos, positions, begin, end, isSpace));
            begin = end;
            while (begin < count && isSpace(begin)) ++begin;
        } while (begin < count && lines.size() < maxLines);
    }

    template <typename IsSpace> static Line placeLine(const ActiveFont& font, const hb_glyph_info_t* infos,
                                                      const hb_glyph_position_t* positions, std::size_t begin,
                                                      std::size_t end, IsSpace isSpace) {
        Line line;
        line.glyphs.reserve(end - begin);
        std::int64_t pen = 0;
        // lastInk equal to end means the line holds only spaces.
        std::size_t lastInk = end;
        for (std::size_t i = begin; i < end; ++i) {
            line.glyphs.push_back({infos[i].codepoint, pen + positions[i].x_offset, positions[i].y_offset});
            pen += positions[i].x_advance;
            if (isSpace(i)) continue;
            // Updated only after ink glyphs, so trailing spaces add no width.
            line.width = pen;
            lastInk = i;
        }
        // The last glyph's ink may reach past its advance (italics): the line is as wide as either.
        hb_glyph_extents_t extents{};
        if (lastInk != end && hb_font_get_glyph_extents(font.cached->hbFont, infos[lastInk].codepoint, &extents))
            line.width = std::max(line.width, line.glyphs[lastInk - begin].x + extents.x_bearing + extents.width);
        return line;
    }

    static TextSize sizeOf(const std::vector<Line>& lines, const ActiveFont& font) {
        std::int64_t width = 0;
        for (const Line& line : lines) width = std::max(width, pixelsCeil(line.width));
        // Height counts every line, empty ones included.
        return {clampToInt(width), clampToInt(std::int64_t(lines.size()) * font.lineHeight)};
    }

    void draw(const std::vector<Line>& lines, const ActiveFont& font, Image& image) {
        const FT_Face face = font.cached->face;
        const std::int64_t reach = 4 * std::int64_t(font.emPixels); // farther than any glyph's ink from its origin
        for (std::size_t l = 0; l < lines.size(); ++l) {
            const std::int64_t top = std::int64_t(l) * font.lineHeight;
            // Lines are in order, so once one starts below the image, all later ones do too.
            if (top >= image.height) break;
            const std::int64_t baseline = top + font.ascent;
            for (const PlacedGlyph& glyph : lines[l].glyphs) {
                // The whole pixel is taken here; the fraction, glyph.x & 63, is added to the
                // outline below so fractional positioning survives.
                const std::int64_t originX = glyph.x >> 6;
                // Glyphs whose origin is farther than reach outside the image are skipped without
                // loading.
                if (originX - reach > image.width || originX + reach < 0) continue;
                if (FT_Load_Glyph(face, glyph.glyph, kLoadFlags)) continue;
                FT_GlyphSlot slot = face->glyph;
                if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
                    if (font.style->embolden) {
                        // One pixel in 26.6 per 24 px of em, e.g. 64 at 24 px.
                        const FT_Pos strength = FT_Pos(font.emPixels) * 64 / 24;
                        FT_Outline_EmboldenXY(&slot->outline, strength, strength);
                    }
                    if (font.style->transform) FT_Outline_Transform(&slot->outline, &*font.style->transform);
                    FT_Outline_Translate(&slot->outline, FT_Pos(glyph.x & 63), FT_Pos(glyph.y));
                }
                if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) continue;
                // bitmap_top counts upward from the baseline, so it is subtracted to get an image
                // row.
                blit(slot->bitmap, originX + slot->bitmap_left, baseline - slot->bitmap_top, image);
            }
        }
    }

    static void blit(const FT_Bitmap& bitmap, std::int64_t left, std::int64_t top, Image& image) {
        const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
        // Only gray and mono bitmaps with top-down rows (positive pitch) are handled.
        if ((!gray && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) || bitmap.pitch <= 0 || !bitmap.buffer) return;
        // Rows and columns are clipped to the image, e.g. left -3 starts at column 3.
        const std::int64_t rowBegin = std::max<std::int64_t>(0, -top);
        const std::int64_t rowEnd = std::min<std::int64_t>(bitmap.rows, image.height - top);
        const std::int64_t colBegin = std::max<std::int64_t>(0, -left);
        const std::int64_t colEnd = std::min<std::int64_t>(bitmap.width, image.width - left);
        for (std::int64_t row = rowBegin; row < rowEnd; ++row) {
            const unsigned char* source = bitmap.buffer + row * bitmap.pitch;
            std::uint8_t* target = image.pixels.data() + ((top + row) * image.width + left) * 4;
            for (std::int64_t col = colBegin; col < colEnd; ++col) {
                const std::uint8_t coverage =
                    gray ? source[col] : ((source[col >> 3] >> (7 - (col & 7))) & 1 ? 255 : 0);
                std::uint8_t& alpha = target[col * 4 + 3];
                // Taking the maximum means overlapping glyphs never exceed full coverage and
                // drawing order does not matter.
                alpha = std::max(alpha, coverage);
            }
        }
    }
};

TextRasterizer::TextRasterizer() : state_(std::make_unique<State>()) {
    // Failures are kept in initError, which every prepare returns; the destructor skips the null
    // members.
    if (FT_Init_FreeType(&state_->library)) {
        state_->library = nullptr;
        state_->initError = "cannot start FreeType";
        return;
    }
    state_->config = FcInitLoadConfigAndFonts();
    if (!state_->config) state_->initError = "cannot load the fontconfig configuration";
}

TextRasterizer::~TextRasterizer() = default;

TextSize TextRasterizer::measure(std::string_view utf8, const FontSpec& font) {
    std::string error;
    const auto active = state_->prepare(font, error);
    if (!active) return {};
    // Errors are discarded, so measure reports a zero size for any failure; a wrap width of 0
    // means no wrapping.
    return State::sizeOf(state_->layout(cleanText(utf8), *active, 0, SIZE_MAX), *active);
}

RasterizedText TextRasterizer::rasterize(std::string_view utf8, const FontSpec& font, int boxWidth, int boxHeight) {
    RasterizedText result;
    const auto active = state_->prepare(font, result.error);
    if (!active) return result;
    const std::u32string text = cleanText(utf8);
    const bool inBox = boxWidth > 0 && boxHeight > 0;
    // Lines below the picture are never drawn, so they need no layout either.
    const std::size_t maxLines =
        inBox ? std::size_t(std::min(boxHeight, kMaxTextImageSide) / active->lineHeight + 1) : SIZE_MAX;
    // Box width is converted to 26.6 to match the glyph advances.
    const std::vector<Line> lines = state_->layout(text, *active, inBox ? std::int64_t(boxWidth) * 64 : 0, maxLines);
    // In a box, the image takes the box size, not the text's size.
    const TextSize size = inBox ? TextSize{boxWidth, boxHeight} : State::sizeOf(lines, *active);

    Image& image = result.image;
    image.width = std::min(size.width, kMaxTextImageSide);
    image.height = std::min(size.height, kMaxTextImageSide);
    if (image.width <= 0 || image.height <= 0) {
        // A zero-sized result has an empty image and an empty error.
        image = {};
        return result;
    }
    image.pixels.resize(std::size_t(image.width) * std::size_t(image.height) * 4);
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        // Every pixel is white with zero alpha; draw only raises alpha.
        image.pixels[i] = image.pixels[i + 1] = image.pixels[i + 2] = 255;
        image.pixels[i + 3] = 0;
    }
    state_->draw(lines, *active, image);
    return result;
}

std::string TextRasterizer::resolveFontFile(const FontSpec& font) {
    const Resolved* resolved = state_->resolve(font);
    // Empty when no font matched or fontconfig could not load.
    return resolved ? resolved->file : std::string();
}

} // namespace corvanne::gfx
