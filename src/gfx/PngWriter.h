#pragma once
// Writes pictures as PNG files, for inspecting rendered frames.

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/Image.h"

namespace corvanne::gfx {

// Empty on success, otherwise what went wrong. Bump maps (SignedRG8) are written as colours:
// red = du + 128, green = dv + 128, blue 128.
std::string writePng(const Image& image, const std::string& path);
std::string encodePng(const Image& image, std::vector<std::uint8_t>& out);

} // namespace corvanne::gfx
