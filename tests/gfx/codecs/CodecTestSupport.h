#pragma once
// Byte builders and pixel helpers shared by the decoder tests.

#include "gfx/Image.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace corvanne::gfx::test {

using Bytes = std::vector<std::uint8_t>;

// Pixels of an RGBA8 image as 0xRRGGBBAA words, top row first.
inline std::vector<std::uint32_t> rgbaWords(const Image& image) {
    std::vector<std::uint32_t> words;
    for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
        words.push_back((std::uint32_t{image.pixels[i]} << 24) | (std::uint32_t{image.pixels[i + 1]} << 16) |
                        (std::uint32_t{image.pixels[i + 2]} << 8) | image.pixels[i + 3]);
    }
    return words;
}

inline std::span<const std::uint8_t> asBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace corvanne::gfx::test
