#pragma once
// Internal: GLSL text of the standard vertex shaders and of the fixed-function stage programs.

#include <array>
#include <cstdint>
#include <string>

#include "gfx/Types.h"

namespace corvanne::gfx::glsl {

// Prepended to every vertex shader (after #version).
extern const char* const kVertexPrelude;
// Prepended to every fragment shader (after #version).
extern const char* const kFragmentPrelude;

// The device's vertex shader for a format: transforms the position and outputs v_color, v_uv0,
// v_uv1.
std::string standardVertexShader(VertexFormat format);

// The fragment shader that combines the texture stages as configured.
std::string stageFragmentShader(const std::array<TextureStage, kMaxTextureStages>& stages);

// A key that tells stage configurations apart for program caching (bump matrices excluded:
// they are uniforms).
std::uint64_t stageKey(const std::array<TextureStage, kMaxTextureStages>& stages);

} // namespace corvanne::gfx::glsl
