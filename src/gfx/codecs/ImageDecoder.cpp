/*
 * Picks a decoder by matching the leading bytes against each format's signature in the order JPEG,
 * PNG, BMP, DDS. Empty or unrecognised input becomes an error image. Also gives the
 * height-to-width ratio of a decoded image.
 */
#include "gfx/codecs/ImageDecoder.h"

#include "gfx/codecs/DecoderSupport.h"

#include <algorithm>
#include <array>

namespace corvanne::gfx {

namespace {

// False when the data is shorter than the signature, so std::equal never reads past the end of
// bytes.
bool startsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> magic) {
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

} // namespace

DecodedImage decodeImage(std::span<const std::uint8_t> bytes) {
    static constexpr std::array<std::uint8_t, 3> jpegMagic{0xFF, 0xD8, 0xFF};
    static constexpr std::array<std::uint8_t, 8> pngMagic{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static constexpr std::array<std::uint8_t, 2> bmpMagic{'B', 'M'};
    static constexpr std::array<std::uint8_t, 4> ddsMagic{'D', 'D', 'S', ' '};

    if (bytes.empty()) {
        return detail::decodeError("Image: no data");
    }
    if (startsWith(bytes, jpegMagic)) {
        return decodeJpeg(bytes);
    }
    if (startsWith(bytes, pngMagic)) {
        return decodePng(bytes);
    }
    if (startsWith(bytes, bmpMagic)) {
        return decodeBmp(bytes);
    }
    if (startsWith(bytes, ddsMagic)) {
        return decodeDds(bytes);
    }
    return detail::decodeError("Image: unknown file format");
}

float imageAspect(const Image& image) {
    if (image.width <= 0 || image.height <= 0) {
        return 1.0f;
    }
    // Example: an image 200 wide and 100 high gives 0.5.
    return static_cast<float>(image.height) / static_cast<float>(image.width);
}

} // namespace corvanne::gfx
