/*
 * Decodes arbitrary bytes with decodeBmp and traps when a failure has no message, or when a
 * success's pixel buffer is not width × height × bytesPerPixel bytes long.
 */
#include "gfx/codecs/ImageDecoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const corvanne::gfx::DecodedImage result = corvanne::gfx::decodeBmp({data, size});
    // A result is either a well-formed image or an error, never both or neither.
    if (!result.ok() && result.error.empty()) {
        __builtin_trap();
    }
    if (result.ok()) {
        const auto& image = result.image;
        // The product is taken in size_t rather than int.
        const std::size_t expected = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) *
                                     static_cast<std::size_t>(corvanne::gfx::bytesPerPixel(image.format));
        if (image.pixels.size() != expected) {
            __builtin_trap();
        }
    }
    return 0;
}
