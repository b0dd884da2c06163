#pragma once
// A decoded picture in CPU memory: what the file decoders produce and what the device turns into
// textures. Rows run top to bottom and are tightly packed.

#include <cstdint>
#include <string>
#include <vector>

namespace corvanne::gfx {

enum class PixelFormat {
    RGBA8,     // 4 bytes per pixel: red, green, blue, alpha
    SignedRG8, // 2 bytes per pixel: signed du, dv (bump maps, stored as V8U8)
};

constexpr int bytesPerPixel(PixelFormat format) { return format == PixelFormat::RGBA8 ? 4 : 2; }

struct Image {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::RGBA8;
    std::vector<std::uint8_t> pixels;

    bool empty() const { return width <= 0 || height <= 0 || pixels.empty(); }
};

// Result of decoding file bytes: an image, or an empty image and a message saying what was wrong.
struct DecodedImage {
    Image image;
    std::string error;

    bool ok() const { return error.empty() && !image.empty(); }
};

} // namespace corvanne::gfx
