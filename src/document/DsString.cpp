/*
 * Converts text between the UTF-16 ds_string and UTF-8 in both directions, one code point at a
 * time. toUtf8 joins surrogate pairs into a code point and hands it to appendUtf8, while toUtf16
 * decodes each UTF-8 sequence from its lead byte and hands it to appendUtf16. Input that cannot
 * form a code point becomes U+FFFD, so neither direction rejects input.
 */
#include "document/DsString.h"

namespace corvanne {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Picks one to four bytes by the code point's range; callers pass at most 0x10FFFF. Example:
// U+00E9 is below 0x800, giving 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Above 0xFFFF, subtracting 0x10000 leaves 20 bits, split ten and ten. Example: U+1F600 leaves
// 0xF600, giving 0xD83D then 0xDE00.
void appendUtf16(ds_string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (c >> 10));
        out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
}

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

} // namespace

std::string toUtf8(std::u16string_view text) {
    std::string out;
    // Each UTF-16 unit yields at least one byte, so the input size is a lower bound.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // Example: 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600; i
            // skips the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            // A low surrogate with no high one before it, or a high surrogate not followed by a
            // low one.
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

ds_string toUtf16(std::string_view text) {
    ds_string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t c = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            c = lead & 0x1F, extra = 1, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            c = lead & 0x0F, extra = 2, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            c = lead & 0x07, extra = 3, minimum = 0x10000;
        } else {
            // A stray continuation byte or a lead of 0xF8 or more yields one replacement per byte.
            appendUtf16(out, kReplacement);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool valid = true;
        for (int k = 0; k < extra; ++k, ++j) {
            if (j >= text.size() || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            // Each continuation byte adds six bits below those already gathered.
            c = (c << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
        }
        if (!valid || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            // A broken sequence resumes at the byte that broke it; j is always past the lead byte.
            appendUtf16(out, kReplacement);
            i = j;
            continue;
        }
        appendUtf16(out, c);
        i = j;
    }
    return out;
}

} // namespace corvanne
