/*
 * Decodes the first 2D surface of a DDS file into an RGBA8 image, or into SignedRG8 for V8U8 bump
 * maps. decodeDds checks the magic and the fixed-size header and rejects cube maps and volumes. It
 * then sends DXT1, DXT3 and DXT5 FourCCs to decodeBlocks, and every other layout to decodeMasked.
 * That layout comes either from the header's masks or from a numeric format code stored in the
 * FourCC field. Block decoding builds each 4x4 block in a 16-texel scratch array from the colour
 * and alpha helpers, then copies it into the image clipped at the right and bottom edges.
 */
#include "gfx/codecs/DecoderSupport.h"
#include "gfx/codecs/ImageDecoder.h"

#include <array>
#include <cstdio>

namespace corvanne::gfx {

namespace {

using detail::decodeError;

// The header follows the 4-byte magic. The 32-byte pixel-format record sits 72 bytes into it, and
// pixel data starts right after the header.
constexpr std::size_t kHeaderOffset = 4;
constexpr std::size_t kHeaderSize = 124;
constexpr std::size_t kDataOffset = kHeaderOffset + kHeaderSize;
constexpr std::size_t kPixelFormatOffset = kHeaderOffset + 72;

// Pixel format flags.
constexpr std::uint32_t kAlphaPixels = 0x1;
constexpr std::uint32_t kAlphaOnly = 0x2;
constexpr std::uint32_t kFourCC = 0x4;
constexpr std::uint32_t kRgb = 0x40;
constexpr std::uint32_t kLuminance = 0x20000;
constexpr std::uint32_t kBumpDuDv = 0x80000;

constexpr std::uint32_t kCaps2CubeMap = 0x200;
constexpr std::uint32_t kCaps2Volume = 0x200000;

// The first character goes in the lowest byte, so the result equals ReadLe32 of the same four
// bytes in the file.
constexpr std::uint32_t fourCC(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 8) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24);
}

// Printable codes come back quoted; otherwise the whole code is printed in hex, so code 21 gives
// 0x00000015.
std::string fourCCName(std::uint32_t code) {
    std::string name;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((code >> (8 * i)) & 0xFF);
        if (c < 0x20 || c > 0x7E) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", code);
            return hex;
        }
        name += c;
    }
    return "'" + name + "'";
}

// An uncompressed layout: bits per pixel and channel masks (alpha mask 0 means opaque).
struct MaskedFormat {
    int bitCount = 0;
    std::uint32_t flags = 0;
    std::array<std::uint32_t, 4> masks{}; // red, green, blue, alpha
};

// Some writers store a numeric Direct3D format code in the FourCC field.
bool maskedFormatFromCode(std::uint32_t code, MaskedFormat& out) {
    switch (code) {
    case 20: out = {24, kRgb, {0xFF0000, 0xFF00, 0xFF, 0}}; return true;                         // R8G8B8
    case 21: out = {32, kRgb | kAlphaPixels, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}}; return true; // A8R8G8B8
    case 22: out = {32, kRgb, {0xFF0000, 0xFF00, 0xFF, 0}}; return true;                         // X8R8G8B8
    case 23: out = {16, kRgb, {0xF800, 0x07E0, 0x001F, 0}}; return true;                         // R5G6B5
    case 24: out = {16, kRgb, {0x7C00, 0x03E0, 0x001F, 0}}; return true;                         // X1R5G5B5
    case 25: out = {16, kRgb | kAlphaPixels, {0x7C00, 0x03E0, 0x001F, 0x8000}}; return true;     // A1R5G5B5
    case 26: out = {16, kRgb | kAlphaPixels, {0x0F00, 0x00F0, 0x000F, 0xF000}}; return true;     // A4R4G4B4
    case 28: out = {8, kAlphaOnly, {0, 0, 0, 0xFF}}; return true;                                // A8
    case 32: out = {32, kRgb | kAlphaPixels, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}}; return true; // A8B8G8R8
    case 33: out = {32, kRgb, {0xFF, 0xFF00, 0xFF0000, 0}}; return true;                         // X8B8G8R8
    case 50: out = {8, kLuminance, {0xFF, 0, 0, 0}}; return true;                                // L8
    case 51: out = {16, kLuminance | kAlphaPixels, {0xFF, 0, 0, 0xFF00}}; return true;           // A8L8
    case 60: out = {16, kBumpDuDv, {0xFF, 0xFF00, 0, 0}}; return true;                           // V8U8
    default: return false;
    }
}

struct Rgba {
    std::uint8_t r, g, b, a;
};

// Replicating the top bits fills the low bits, so 5-bit 31 becomes 248|7 = 255 and 0 stays 0.
Rgba expand565(std::uint16_t c) {
    const auto r = static_cast<std::uint8_t>((c >> 11) & 0x1F);
    const auto g = static_cast<std::uint8_t>((c >> 5) & 0x3F);
    const auto b = static_cast<std::uint8_t>(c & 0x1F);
    return {static_cast<std::uint8_t>((r << 3) | (r >> 2)), static_cast<std::uint8_t>((g << 2) | (g >> 4)),
            static_cast<std::uint8_t>((b << 3) | (b >> 2)), 255};
}

// Rounded weighted average of a and b. mix(0, 255, 2, 1) = (255 + 1) / 3 = 85.
std::uint8_t mix(int a, int b, int wa, int wb) {
    return static_cast<std::uint8_t>((a * wa + b * wb + (wa + wb) / 2) / (wa + wb));
}

// Decodes the 8-byte colour part of a block into 16 texels (row-major 4x4).
void decodeColourBlock(const std::uint8_t* block, bool allowTransparent, std::array<Rgba, 16>& out) {
    const std::uint16_t c0 = ReadLe16(block);
    const std::uint16_t c1 = ReadLe16(block + 2);
    std::array<Rgba, 4> colours;
    colours[0] = expand565(c0);
    colours[1] = expand565(c1);
    const Rgba& a = colours[0];
    const Rgba& b = colours[1];
    if (c0 > c1 || !allowTransparent) {
        colours[2] = {mix(a.r, b.r, 2, 1), mix(a.g, b.g, 2, 1), mix(a.b, b.b, 2, 1), 255};
        colours[3] = {mix(a.r, b.r, 1, 2), mix(a.g, b.g, 1, 2), mix(a.b, b.b, 1, 2), 255};
    } else {
        colours[2] = {mix(a.r, b.r, 1, 1), mix(a.g, b.g, 1, 1), mix(a.b, b.b, 1, 1), 255};
        colours[3] = {0, 0, 0, 0};
    }
    const std::uint32_t bits = ReadLe32(block + 4);
    for (int i = 0; i < 16; ++i) {
        out[static_cast<std::size_t>(i)] = colours[(bits >> (2 * i)) & 3];
    }
}

// Each texel has a 4-bit alpha, low nibble first. Multiplying by 17 maps 15 to 255.
void decodeExplicitAlpha(const std::uint8_t* block, std::array<Rgba, 16>& texels) {
    for (int i = 0; i < 16; ++i) {
        const int nibble = (block[i / 2] >> (4 * (i & 1))) & 0x0F;
        texels[static_cast<std::size_t>(i)].a = static_cast<std::uint8_t>(nibble * 17);
    }
}

// With a0 > a1 there are six interpolated steps; otherwise four, plus fixed 0 and 255. Example:
// a0=255 and a1=0 give alphas[2] = mix(255, 0, 6, 1) = 219. The six bytes after a0 and a1 form a
// 48-bit field of 3-bit indices.
void decodeInterpolatedAlpha(const std::uint8_t* block, std::array<Rgba, 16>& texels) {
    const int a0 = block[0];
    const int a1 = block[1];
    std::array<std::uint8_t, 8> alphas;
    alphas[0] = static_cast<std::uint8_t>(a0);
    alphas[1] = static_cast<std::uint8_t>(a1);
    if (a0 > a1) {
        for (int i = 1; i <= 6; ++i) {
            alphas[static_cast<std::size_t>(i + 1)] = mix(a0, a1, 7 - i, i);
        }
    } else {
        for (int i = 1; i <= 4; ++i) {
            alphas[static_cast<std::size_t>(i + 1)] = mix(a0, a1, 5 - i, i);
        }
        alphas[6] = 0;
        alphas[7] = 255;
    }
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) {
        bits |= static_cast<std::uint64_t>(block[2 + i]) << (8 * i);
    }
    for (int i = 0; i < 16; ++i) {
        texels[static_cast<std::size_t>(i)].a = alphas[(bits >> (3 * i)) & 7];
    }
}

enum class BlockFormat { Dxt1, Dxt3, Dxt5 };

DecodedImage decodeBlocks(std::span<const std::uint8_t> data, std::size_t width, std::size_t height,
                          BlockFormat format) {
    // Partial blocks count whole, so width 5 needs 2 blocks. Dividing the data size avoids forming
    // a product that could overflow.
    const std::size_t blockBytes = format == BlockFormat::Dxt1 ? 8 : 16;
    const std::size_t blocksWide = (width + 3) / 4;
    const std::size_t blocksHigh = (height + 3) / 4;
    if (data.size() / blockBytes / blocksWide < blocksHigh) {
        return decodeError("DDS: truncated pixel data");
    }
    Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(width * height * 4);
    std::array<Rgba, 16> texels;
    for (std::size_t by = 0; by < blocksHigh; ++by) {
        for (std::size_t bx = 0; bx < blocksWide; ++bx) {
            const std::uint8_t* block = data.data() + (by * blocksWide + bx) * blockBytes;
            switch (format) {
            case BlockFormat::Dxt1: decodeColourBlock(block, true, texels); break;
            case BlockFormat::Dxt3:
                // DXT3 and DXT5 keep colour after 8 bytes of alpha and always use the four-colour
                // mode.
                decodeColourBlock(block + 8, false, texels);
                decodeExplicitAlpha(block, texels);
                break;
            case BlockFormat::Dxt5:
                decodeColourBlock(block + 8, false, texels);
                decodeInterpolatedAlpha(block, texels);
                break;
            }
            // Texels of edge blocks that fall outside the image are dropped.
            for (std::size_t ty = 0; ty < 4 && by * 4 + ty < height; ++ty) {
                for (std::size_t tx = 0; tx < 4 && bx * 4 + tx < width; ++tx) {
                    const Rgba& t = texels[ty * 4 + tx];
                    std::uint8_t* dst = image.pixels.data() + ((by * 4 + ty) * width + bx * 4 + tx) * 4;
                    dst[0] = t.r;
                    dst[1] = t.g;
                    dst[2] = t.b;
                    dst[3] = t.a;
                }
            }
        }
    }
    return DecodedImage{std::move(image), {}};
}

DecodedImage decodeMasked(std::span<const std::uint8_t> data, std::size_t width, std::size_t height,
                          const MaskedFormat& format) {
    const int bits = format.bitCount;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return decodeError("DDS: unsupported bit count " + std::to_string(bits));
    }
    const std::size_t bytesPerPixel = static_cast<std::size_t>(bits) / 8;
    // The division form checks that width*height pixels fit without forming the byte count first.
    if (data.size() / bytesPerPixel / width < height) {
        return decodeError("DDS: truncated pixel data");
    }
    // Every mask must fit in this many bits; 32 is handled apart because 1u << 32 is undefined.
    const std::uint32_t limit = bits == 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
    auto readPixel = [&](const std::uint8_t* p) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < bytesPerPixel; ++i) {
            v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
        }
        return v;
    };

    Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    const std::size_t count = width * height;

    // The two bytes per pixel are copied as they are, so only masks that already match V8U8 are
    // accepted.
    if (format.flags & kBumpDuDv) {
        // Only V8U8 maps onto the two-channel signed format.
        if (bits != 16 || format.masks[0] != 0x00FF || format.masks[1] != 0xFF00) {
            return decodeError("DDS: unsupported bump map format (" + std::to_string(bits) + " bits)");
        }
        image.format = PixelFormat::SignedRG8;
        image.pixels.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(count * 2));
        return DecodedImage{std::move(image), {}};
    }

    std::array<detail::MaskChannel, 4> channels;
    // The alpha mask is honoured only when an alpha flag is set. Otherwise alpha is read from a
    // zero mask.
    const bool hasAlpha = (format.flags & (kAlphaPixels | kAlphaOnly)) != 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint32_t mask = (i == 3 && !hasAlpha) ? 0 : format.masks[i];
        if ((mask & ~limit) != 0 || !channels[i].set(mask)) {
            return decodeError("DDS: unsupported channel masks");
        }
    }
    const bool luminance = (format.flags & kLuminance) != 0;
    image.pixels.resize(count * 4);
    const std::uint8_t* src = data.data();
    std::uint8_t* dst = image.pixels.data();
    for (std::size_t i = 0; i < count; ++i, src += bytesPerPixel, dst += 4) {
        const std::uint32_t pixel = readPixel(src);
        // Luminance layouts repeat channel 0 into red, green and blue. A8L8, for instance, takes
        // luminance from 0xFF and alpha from 0xFF00.
        if (luminance) {
            dst[0] = dst[1] = dst[2] = channels[0].expand(pixel, 0);
        } else {
            dst[0] = channels[0].expand(pixel, 0);
            dst[1] = channels[1].expand(pixel, 0);
            dst[2] = channels[2].expand(pixel, 0);
        }
        dst[3] = channels[3].expand(pixel, 255);
    }
    return DecodedImage{std::move(image), {}};
}

} // namespace

DecodedImage decodeDds(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4 || ReadLe32(bytes, 0) != fourCC('D', 'D', 'S', ' ')) {
        return decodeError("DDS: not a DDS file");
    }
    if (bytes.size() < kDataOffset) {
        return decodeError("DDS: truncated header");
    }
    // The header must declare its own size as 124 and its pixel-format size as 32.
    if (ReadLe32(bytes, kHeaderOffset) != kHeaderSize || ReadLe32(bytes, kPixelFormatOffset) != 32) {
        return decodeError("DDS: invalid header size");
    }
    // The header stores height before width.
    const std::uint32_t height = ReadLe32(bytes, kHeaderOffset + 8);
    const std::uint32_t width = ReadLe32(bytes, kHeaderOffset + 12);
    if (std::string error = detail::checkImageSize("DDS", width, height); !error.empty()) {
        return decodeError(error);
    }
    const std::uint32_t caps2 = ReadLe32(bytes, kHeaderOffset + 108);
    if (caps2 & (kCaps2CubeMap | kCaps2Volume)) {
        return decodeError("DDS: cube maps and volume textures are not supported");
    }

    const std::uint32_t flags = ReadLe32(bytes, kPixelFormatOffset + 4);
    const std::uint32_t code = ReadLe32(bytes, kPixelFormatOffset + 8);
    const std::span<const std::uint8_t> data = bytes.subspan(kDataOffset);

    MaskedFormat masked;
    // A set FourCC flag takes precedence over the other pixel-format flags.
    if (flags & kFourCC) {
        if (code == fourCC('D', 'X', 'T', '1')) {
            return decodeBlocks(data, width, height, BlockFormat::Dxt1);
        }
        if (code == fourCC('D', 'X', 'T', '3')) {
            return decodeBlocks(data, width, height, BlockFormat::Dxt3);
        }
        if (code == fourCC('D', 'X', 'T', '5')) {
            return decodeBlocks(data, width, height, BlockFormat::Dxt5);
        }
        if (!maskedFormatFromCode(code, masked)) {
            return decodeError("DDS: unsupported pixel format FourCC " + fourCCName(code));
        }
    } else if (flags & (kRgb | kLuminance | kAlphaOnly | kBumpDuDv)) {
        masked.bitCount = static_cast<int>(ReadLe32(bytes, kPixelFormatOffset + 12));
        masked.flags = flags;
        for (std::size_t i = 0; i < 4; ++i) {
            masked.masks[i] = ReadLe32(bytes, kPixelFormatOffset + 16 + 4 * i);
        }
    } else {
        return decodeError("DDS: unsupported pixel format flags " + std::to_string(flags));
    }
    return decodeMasked(data, width, height, masked);
}

} // namespace corvanne::gfx
