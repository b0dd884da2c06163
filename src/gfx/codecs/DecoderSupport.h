#pragma once
// Internal helpers shared by the image decoders (not part of the public interface).

#include "base/LittleEndian.h"
#include "gfx/Image.h"
#include "gfx/codecs/ImageDecoder.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvanne::gfx::detail {

inline DecodedImage decodeError(std::string message) {
    DecodedImage result;
    result.error = std::move(message);
    return result;
}

// Empty string when width x height is acceptable, otherwise the message (prefixed by the format).
inline std::string checkImageSize(std::string_view format, std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0) {
        return std::string(format) + ": invalid image size " + std::to_string(width) + "x" + std::to_string(height);
    }
    if (width > kMaxImageSide || height > kMaxImageSide) {
        return std::string(format) + ": image size " + std::to_string(width) + "x" + std::to_string(height) +
               " exceeds the limit of " + std::to_string(kMaxImageSide) + "x" + std::to_string(kMaxImageSide);
    }
    return {};
}

// A channel described by a bit mask (BMP bitfields, DDS pixel formats), widened to 8 bits.
struct MaskChannel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t maxValue = 0;

    // False when the mask is not one contiguous run of bits.
    bool set(std::uint32_t m) {
        mask = m;
        shift = 0;
        maxValue = 0;
        if (m == 0) {
            return true;
        }
        while (((m >> shift) & 1u) == 0) {
            ++shift;
        }
        const std::uint32_t run = m >> shift;
        if ((run & (run + 1)) != 0) {
            return false;
        }
        maxValue = run;
        return true;
    }
    bool present() const { return mask != 0; }
    std::uint8_t expand(std::uint32_t pixel, std::uint8_t absent) const {
        if (mask == 0) {
            return absent;
        }
        const std::uint64_t value = (pixel & mask) >> shift;
        return static_cast<std::uint8_t>((value * 255u + maxValue / 2) / maxValue);
    }
};

} // namespace corvanne::gfx::detail
