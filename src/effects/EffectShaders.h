#pragma once
// GLSL shared by the effect classes of this folder (internal).

#include <string>
#include <string_view>

#include "gfx/Effect.h"

namespace corvanne::effects {

// An effect with techniques "Main" and "MainFX" drawn over the background quad. `body` declares
// its uniforms and defines `vec4 effectColour(vec2 uv)`, the effect's colour at picture
// coordinate uv (it may sample Background, Mask and its own textures). Inside the mask, "Main"
// blends that colour over what is drawn (premultiplied, leaving the target's alpha opaque);
// "MainFX" writes the scene with the colour mixed in by the mask, opaque, since it draws into a
// freshly cleared target.
gfx::EffectSource MaskedPictureEffect(std::string_view body);

// Copies the scene ("Background") opaque into a freshly cleared target of the effect chain.
// Effects that paint only their region draw this first, or everything outside it would be lost.
gfx::EffectPassSource SceneCopyPass();

// Linear filtering, wrapping on both axes: for textures that scroll or tile.
gfx::SamplerState WrappingSampler();

} // namespace corvanne::effects
