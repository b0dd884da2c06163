/*
 * Decodes JPEG bytes into an RGBA8 image through libjpeg, turning its fatal errors into a message
 * instead of an exit. decodeJpeg installs the error, warning and progress callbacks. readJpeg
 * holds the setjmp target, reads the header, checks the size, picks an output colour space and
 * converts each scanline with convertRow. Each callback failure goes through fail, which stores
 * the text and longjmps back so readJpeg returns false. decodeJpeg then destroys the decompressor
 * if it was created and reports either the size message or the libjpeg one.
 */
#include "gfx/codecs/DecoderSupport.h"
#include "gfx/codecs/ImageDecoder.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

namespace corvanne::gfx {

namespace {

// Progressive files may carry any number of scans; each costs a pass over the coefficients.
constexpr int kMaxScans = 500;
// Whole-image coefficient buffers of progressive files are the largest allocation.
constexpr long kMaxDecoderMemory = 512L * 1024 * 1024;

// Because manager comes first, the cinfo->err pointer that libjpeg passes to every callback can be
// cast back to the whole struct to reach jump and message.
struct JpegError {
    jpeg_error_mgr manager; // first member: libjpeg hands us a pointer to it
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX + 8];
};

// Never returns: control resumes at the setjmp in readJpeg, which then returns false with the
// message stored here.
[[noreturn]] void fail(j_common_ptr cinfo, const char* text) {
    auto* error = reinterpret_cast<JpegError*>(cinfo->err);
    std::snprintf(error->message, sizeof error->message, "JPEG: %s", text);
    std::longjmp(error->jump, 1);
}

[[noreturn]] void onJpegError(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    fail(cinfo, text);
}

// Negative levels are warnings and the rest are trace output; every message except the end-of-data
// warning is dropped.
void onJpegMessage(j_common_ptr cinfo, int level) {
    // A file that ends early is padded by libjpeg with grey; treat it as the corruption it is.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
        fail(cinfo, "truncated data");
    }
}

// The cast is valid only for a decompressor, hence the check; the limit trips on the first scan
// numbered above kMaxScans.
void onProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor) {
        auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (dinfo->input_scan_number > kMaxScans) {
            fail(cinfo, "too many scans");
        }
    }
}

// Everything readJpeg changes lives here, in decodeJpeg's frame, so it survives a longjmp. created
// tells decodeJpeg whether jpeg_destroy_decompress is needed. sizeError is set by the one failure
// that returns without a longjmp, which leaves the libjpeg message empty.
struct JpegContext {
    jpeg_decompress_struct info;
    JpegError error;
    jpeg_progress_mgr progress;
    Image image;
    std::string sizeError;
    bool created = false;
};

// src holds 1, 3 or 4 bytes per pixel for the grey, RGB and CMYK spaces readJpeg chooses; alpha is
// always 255.
void convertRow(const JSAMPLE* src, std::uint8_t* dst, std::size_t width, J_COLOR_SPACE space, bool invertedCmyk) {
    switch (space) {
    case JCS_GRAYSCALE:
        for (std::size_t x = 0; x < width; ++x, dst += 4) {
            dst[0] = dst[1] = dst[2] = src[x];
            dst[3] = 255;
        }
        break;
    case JCS_RGB:
        for (std::size_t x = 0; x < width; ++x, src += 3, dst += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = 255;
        }
        break;
    default: // JCS_CMYK (YCCK is converted to CMYK by libjpeg)
        for (std::size_t x = 0; x < width; ++x, src += 4, dst += 4) {
            int c = src[0], m = src[1], y = src[2], k = src[3];
            if (invertedCmyk) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            // Example: c=100 and k=51 give 155 * 204 / 255 = 124.
            dst[0] = static_cast<std::uint8_t>((255 - c) * (255 - k) / 255);
            dst[1] = static_cast<std::uint8_t>((255 - m) * (255 - k) / 255);
            dst[2] = static_cast<std::uint8_t>((255 - y) * (255 - k) / 255);
            dst[3] = 255;
        }
        break;
    }
}

// Holds the setjmp; state lives in ctx so that nothing is lost on longjmp.
bool readJpeg(JpegContext& ctx, std::span<const std::uint8_t> bytes) {
    if (setjmp(ctx.error.jump)) {
        return false;
    }
    jpeg_create_decompress(&ctx.info);
    ctx.created = true;
    ctx.info.mem->max_memory_to_use = kMaxDecoderMemory;
    ctx.info.progress = &ctx.progress;
    jpeg_mem_src(&ctx.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    // TRUE makes a tables-only stream an error rather than a silent return.
    jpeg_read_header(&ctx.info, TRUE);

    ctx.sizeError = detail::checkImageSize("JPEG", ctx.info.image_width, ctx.info.image_height);
    if (!ctx.sizeError.empty()) {
        return false;
    }
    switch (ctx.info.jpeg_color_space) {
    case JCS_GRAYSCALE: ctx.info.out_color_space = JCS_GRAYSCALE; break;
    case JCS_CMYK:
    case JCS_YCCK: ctx.info.out_color_space = JCS_CMYK; break;
    default: ctx.info.out_color_space = JCS_RGB; break;
    }
    jpeg_start_decompress(&ctx.info);
    const std::size_t width = ctx.info.output_width;
    const std::size_t height = ctx.info.output_height;
    // No scaling is requested, so any difference counts as corruption; the buffer sizes below rely
    // on the output matching the checked header size.
    if (width != ctx.info.image_width || height != ctx.info.image_height) {
        fail(reinterpret_cast<j_common_ptr>(&ctx.info), "unexpected output size");
    }
    // Adobe writes CMYK inverted and marks it with its APP14 segment.
    const bool invertedCmyk = ctx.info.out_color_space == JCS_CMYK && ctx.info.saw_Adobe_marker;
    ctx.image.width = static_cast<int>(width);
    ctx.image.height = static_cast<int>(height);
    ctx.image.format = PixelFormat::RGBA8;
    ctx.image.pixels.resize(width * height * 4);
    // The row comes from libjpeg's image pool, which jpeg_finish_decompress or
    // jpeg_destroy_decompress releases, so a longjmp cannot leak it.
    JSAMPARRAY row = (*ctx.info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&ctx.info), JPOOL_IMAGE,
                                                   static_cast<JDIMENSION>(width * ctx.info.output_components), 1);
    while (ctx.info.output_scanline < ctx.info.output_height) {
        const std::size_t y = ctx.info.output_scanline;
        if (jpeg_read_scanlines(&ctx.info, row, 1) != 1) {
            fail(reinterpret_cast<j_common_ptr>(&ctx.info), "truncated data");
        }
        convertRow(row[0], ctx.image.pixels.data() + y * width * 4, width, ctx.info.out_color_space, invertedCmyk);
    }
    jpeg_finish_decompress(&ctx.info);
    return true;
}

} // namespace

DecodedImage decodeJpeg(std::span<const std::uint8_t> bytes) {
    // Only two signature bytes are compared here, though three must be present.
    if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        return detail::decodeError("JPEG: not a JPEG file");
    }
    JpegContext ctx{};
    ctx.info.err = jpeg_std_error(&ctx.error.manager);
    ctx.error.manager.error_exit = onJpegError;
    ctx.error.manager.emit_message = onJpegMessage;
    ctx.progress.progress_monitor = onProgress;
    const bool ok = readJpeg(ctx, bytes);
    if (ctx.created) {
        jpeg_destroy_decompress(&ctx.info);
    }
    if (!ok) {
        // A size rejection leaves no libjpeg message, so its own text takes precedence.
        return detail::decodeError(!ctx.sizeError.empty() ? ctx.sizeError : std::string(ctx.error.message));
    }
    return DecodedImage{std::move(ctx.image), {}};
}

} // namespace corvanne::gfx
