/*
 * Parses and formats GUIDs in the 38-character braced form, with upper- or lower-case hex accepted
 * on input. parseGuid checks the length, braces and hyphens at fixed positions first, then reads
 * each field's digits with readHex into the Guid's fields. formatGuid writes the same layout in
 * upper case, so its output always parses back to an equal Guid.
 */
#include "document/Guid.h"

namespace corvanne {
namespace {

// 32 hex digits, 4 hyphens and 2 braces.
constexpr std::size_t kGuidLength = 38;
// Positions of the hyphens in the braced form.
constexpr std::array<std::size_t, 4> kHyphens{9, 14, 19, 24};

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// Reads `digits` hex digits at `pos`; false if any is not a hex digit.
template <class T> bool readHex(std::u16string_view text, std::size_t pos, int digits, T& out) {
    std::uint64_t value = 0;
    for (int i = 0; i < digits; ++i) {
        const int v = hexValue(text[pos + i]);
        if (v < 0) return false;
        // The digit count given for each field matches its width, so the cast to T in the caller's
        // field loses no bits.
        value = value << 4 | static_cast<std::uint64_t>(v);
    }
    out = static_cast<T>(value);
    return true;
}

} // namespace

std::optional<Guid> parseGuid(std::u16string_view text) {
    // Checking the length first keeps every fixed position read below in range.
    if (text.size() != kGuidLength || text.front() != u'{' || text.back() != u'}') return std::nullopt;
    for (std::size_t h : kHyphens)
        if (text[h] != u'-') return std::nullopt;
    Guid g;
    bool ok = readHex(text, 1, 8, g.data1) && readHex(text, 10, 4, g.data2) && readHex(text, 15, 4, g.data3) &&
              readHex(text, 20, 2, g.data4[0]) && readHex(text, 22, 2, g.data4[1]);
    // The last group's twelve digits, at positions 25 to 36, fill data4[2] to data4[7], two digits
    // per byte.
    for (std::size_t i = 0; ok && i < 6; ++i) ok = readHex(text, 25 + 2 * i, 2, g.data4[2 + i]);
    if (!ok) return std::nullopt;
    return g;
}

ds_string formatGuid(const Guid& g) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    ds_string out;
    out.reserve(kGuidLength);
    // Writes the most significant nibble first, padded with zeros to `digits`.
    auto put = [&](std::uint64_t value, int digits) {
        for (int i = digits - 1; i >= 0; --i) out += kDigits[(value >> (4 * i)) & 0xF];
    };
    out += u'{';
    put(g.data1, 8);
    out += u'-';
    put(g.data2, 4);
    out += u'-';
    put(g.data3, 4);
    out += u'-';
    put(g.data4[0], 2);
    put(g.data4[1], 2);
    out += u'-';
    for (std::size_t i = 2; i < 8; ++i) put(g.data4[i], 2);
    out += u'}';
    return out;
}

} // namespace corvanne
