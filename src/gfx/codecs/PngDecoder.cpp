#include "gfx/codecs/DecoderSupport.h"
#include "gfx/codecs/ImageDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace corvanne::gfx {

namespace {

struct PngContext {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char error[200] = {};
    Image image;
    std::vector<png_bytep> rows;
    std::string sizeError;
};

// libpng reports fatal errors here; control returns to the setjmp in readPng.
[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
    auto* ctx = static_cast<PngContext*>(png_get_error_ptr(png));
    std::snprintf(ctx->error, sizeof ctx->error, "PNG: %s", message != nullptr ? message : "decoding failed");
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {
    // Warnings (bad ancillary chunks and the like) do not stop decoding and are not reported.
}

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* ctx = static_cast<PngContext*>(png_get_io_ptr(png));
    if (ctx->bytes.size() - ctx->position < length) {
        png_error(png, "truncated data");
    }
    std::memcpy(out, ctx->bytes.data() + ctx->position, length);
    ctx->position += length;
}

// Holds the setjmp; everything it changes lives in ctx so nothing is lost on longjmp.
bool readPng(PngContext& ctx) {
    if (setjmp(png_jmpbuf(ctx.png))) {
        return false;
    }
    png_set_read_fn(ctx.png, &ctx, readFromMemory);
    // Only the pixels matter. libpng allocates an ancillary chunk's stated length before reading
    // it (a 60-byte file may claim a 2 GB palette), so every chunk but IHDR, PLTE, tRNS, IDAT and
    // IEND is skipped unread.
    png_set_keep_unknown_chunks(ctx.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(ctx.png, ctx.info);

    const png_uint_32 width = png_get_image_width(ctx.png, ctx.info);
    const png_uint_32 height = png_get_image_height(ctx.png, ctx.info);
    ctx.sizeError = detail::checkImageSize("PNG", width, height);
    if (!ctx.sizeError.empty()) {
        return false;
    }
    // Sizes are checked before anything is allocated for the pixels.
    const int colourType = png_get_color_type(ctx.png, ctx.info);

    // Everything becomes 8-bit RGBA; gamma is left as stored.
    png_set_expand(ctx.png);
    png_set_strip_16(ctx.png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(ctx.png);
    }
    if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(ctx.png, ctx.info, PNG_INFO_tRNS)) {
        png_set_add_alpha(ctx.png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(ctx.png);
    png_read_update_info(ctx.png, ctx.info);
    if (png_get_rowbytes(ctx.png, ctx.info) != static_cast<png_size_t>(width) * 4) {
        png_error(ctx.png, "unexpected row layout after conversion");
    }

    ctx.image.width = static_cast<int>(width);
    ctx.image.height = static_cast<int>(height);
    ctx.image.format = PixelFormat::RGBA8;
    ctx.image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    ctx.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        ctx.rows[y] = ctx.image.pixels.data() + static_cast<std::size_t>(y) * width * 4;
    }
    // Chunks after the image data (and a missing IEND) do not matter for the picture.
    png_read_image(ctx.png, ctx.rows.data());
    return true;
}

} // namespace

DecodedImage decodePng(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        return detail::decodeError("PNG: not a PNG file");
    }
    PngContext ctx;
    ctx.bytes = bytes;
    ctx.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, onPngError, onPngWarning);
    if (ctx.png == nullptr) {
        return detail::decodeError("PNG: out of memory");
    }
    ctx.info = png_create_info_struct(ctx.png);
    if (ctx.info == nullptr) {
        png_destroy_read_struct(&ctx.png, nullptr, nullptr);
        return detail::decodeError("PNG: out of memory");
    }
    const bool ok = readPng(ctx);
    png_destroy_read_struct(&ctx.png, &ctx.info, nullptr);
    if (!ok) {
        return detail::decodeError(!ctx.sizeError.empty() ? ctx.sizeError
                                   : ctx.error[0] != '\0' ? std::string(ctx.error)
                                                          : std::string("PNG: decoding failed"));
    }
    return DecodedImage{std::move(ctx.image), {}};
}

} // namespace corvanne::gfx
