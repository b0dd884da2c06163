// The fuzz target of every picture decoder, built once per decoder: CORVANNE_FUZZ_DECODER names the
// decoder function (decodeBmp, decodeDds, decodePng or decodeJpeg).
#include "gfx/codecs/ImageDecoder.h"

#include <cstddef>
#include <cstdint>

#ifndef CORVANNE_FUZZ_DECODER
#error "CORVANNE_FUZZ_DECODER must name the decoder to fuzz"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const corvanne::gfx::DecodedImage result = corvanne::gfx::CORVANNE_FUZZ_DECODER({data, size});
    // A result is either a well-formed image or an error, never both or neither.
    if (!result.ok() && result.error.empty()) {
        __builtin_trap();
    }
    if (result.ok()) {
        const auto& image = result.image;
        const std::size_t expected = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) *
                                     static_cast<std::size_t>(corvanne::gfx::bytesPerPixel(image.format));
        if (image.pixels.size() != expected) {
            __builtin_trap();
        }
    }
    return 0;
}
