#pragma once
// Decoders that turn image file bytes (JPEG, PNG, BMP, DDS) into CPU images.
// Every decoder is bounds-checked: corrupt, truncated or unsupported input yields an empty image
// and a message naming the format and the fault, never a crash.

#include "gfx/Image.h"

#include <cstdint>
#include <span>

namespace corvanne::gfx {

// Largest accepted picture. 8192 on a side keeps one RGBA8 image at most 256 MiB, which bounds what
// a hostile header can make us allocate.
inline constexpr int kMaxImageSide = 8192;

// Detects the format from the leading magic bytes and decodes with the matching reader.
DecodedImage decodeImage(std::span<const std::uint8_t> bytes);

// Format-specific entry points; each expects its own format and reports anything else as an error.
DecodedImage decodeJpeg(std::span<const std::uint8_t> bytes); // greyscale, RGB, CMYK/YCCK -> RGBA8
DecodedImage decodePng(std::span<const std::uint8_t> bytes);  // every colour type and depth -> RGBA8
DecodedImage decodeBmp(std::span<const std::uint8_t> bytes);  // 1/4/8/16/24/32 bit, RLE4/RLE8 -> RGBA8
DecodedImage decodeDds(std::span<const std::uint8_t> bytes);  // top mip level; V8U8 -> SignedRG8

// Height divided by width of a decoded picture, or 1 when it has no size.
float imageAspect(const Image& image);

} // namespace corvanne::gfx
