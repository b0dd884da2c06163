#pragma once
// Pieces the particle effect programs have in common, so that each program file only spells out
// what is its own.

#include "gfx/Effect.h"

#include <string>
#include <utility>

namespace corvanne {

// A technique of one pass. An empty vertex shader keeps the device's standard one.
inline gfx::EffectTechniqueSource SinglePassTechnique(const char* name, std::string fragment, gfx::BlendState blend,
                                                      std::string vertex = {}) {
    gfx::EffectPassSource pass;
    pass.vertexShader = std::move(vertex);
    pass.fragmentShader = std::move(fragment);
    pass.blend = blend;
    return {name, {pass}};
}

// Particle quads into a light or mask target: texture times vertex colour, premultiplied.
inline constexpr const char* kPremultipliedQuadFragment = R"(
in vec4 v_color;
in vec2 v_uv0;
uniform sampler2D Texture1;
out vec4 fragColor;
void main() {
    vec4 c = texture(Texture1, v_uv0) * v_color;
    fragColor = vec4(c.rgb * c.a, c.a);
}
)";

// Quads drawn as they are: texture times the uniform colour named `colourUniform`.
inline std::string TextureTimesUniformFragment(const char* colourUniform) {
    return std::string(R"(
in vec2 v_uv0;
uniform sampler2D Texture;
uniform vec4 )") +
           colourUniform + R"(;
out vec4 fragColor;
void main() { fragColor = texture(Texture, v_uv0) * )" +
           colourUniform + "; }\n";
}

// Sampler for targets and sprites that must not wrap at their edges.
inline gfx::SamplerState ClampedSampler() {
    gfx::SamplerState clamped;
    clamped.addressU = clamped.addressV = gfx::AddressMode::Clamp;
    return clamped;
}

} // namespace corvanne
