/*
 * Turns an Image into PNG bytes with libpng's simplified write API, either into a file or into a
 * memory vector. Both entry points first run rgbaPixels, which checks the byte count and widens
 * other formats to RGBA8. They then fill a png_image from describe and hand libpng tightly packed
 * rows (row stride 0). Errors come back as text, and an empty string means success.
 */
#include "gfx/PngWriter.h"

#include <png.h>

#include <cstdio>

namespace corvanne::gfx {
namespace {

// RGBA8 pixels of any image, or a message.
std::string rgbaPixels(const Image& image, std::vector<std::uint8_t>& rgba) {
    if (image.empty()) return "empty image";
    const std::size_t pixels = std::size_t(image.width) * std::size_t(image.height);
    // The buffer must hold exactly width × height × bytesPerPixel bytes, so a 3×2 RGBA8 image
    // needs 24.
    if (image.pixels.size() != pixels * std::size_t(bytesPerPixel(image.format)))
        return "image holds " + std::to_string(image.pixels.size()) + " bytes for " + std::to_string(image.width) +
               "x" + std::to_string(image.height) + " pixels";
    if (image.format == PixelFormat::RGBA8) {
        rgba = image.pixels;
        return {};
    }
    rgba.resize(pixels * 4);
    // Any format other than RGBA8 is read as two signed bytes per pixel and shifted by 128, so -10
    // becomes 118 and 10 becomes 138. Blue is fixed at 128 and alpha is opaque.
    for (std::size_t i = 0; i < pixels; ++i) {
        rgba[i * 4 + 0] = std::uint8_t(static_cast<std::int8_t>(image.pixels[i * 2]) + 128);
        rgba[i * 4 + 1] = std::uint8_t(static_cast<std::int8_t>(image.pixels[i * 2 + 1]) + 128);
        rgba[i * 4 + 2] = 128;
        rgba[i * 4 + 3] = 255;
    }
    return {};
}

png_image describe(const Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGBA;
    return png;
}

} // namespace

std::string writePng(const Image& image, const std::string& path) {
    std::vector<std::uint8_t> rgba;
    if (auto error = rgbaPixels(image, rgba); !error.empty()) return error;
    png_image png = describe(image);
    if (!png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr)) {
        // The message is copied out before png_image_free releases libpng's state for this write.
        std::string error = std::string("cannot write ") + path + ": " + png.message;
        png_image_free(&png);
        return error;
    }
    return {};
}

std::string encodePng(const Image& image, std::vector<std::uint8_t>& out) {
    std::vector<std::uint8_t> rgba;
    if (auto error = rgbaPixels(image, rgba); !error.empty()) return error;
    png_image png = describe(image);
    png_alloc_size_t size = 0;
    // This call only measures the output size.
    if (!png_image_write_get_memory_size(png, size, 0, rgba.data(), 0, nullptr)) {
        std::string error = std::string("cannot encode PNG: ") + png.message;
        png_image_free(&png);
        return error;
    }
    out.resize(size);
    // The description is rebuilt so the real write starts from a fresh png_image rather than the
    // one the sizing pass used.
    png = describe(image);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, rgba.data(), 0, nullptr)) {
        std::string error = std::string("cannot encode PNG: ") + png.message;
        png_image_free(&png);
        out.clear();
        return error;
    }
    // Shrinks the vector to the number of bytes libpng reports as written.
    out.resize(size);
    return {};
}

} // namespace corvanne::gfx
