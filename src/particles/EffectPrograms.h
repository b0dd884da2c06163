#pragma once
// Our own programs for the effect-driven particle systems, registered under their class names.

#include "gfx/Effect.h"

namespace corvanne {

// Glows: "Blend_Max" (glow texture "Texture1" times vertex colour, added up premultiplied in the
// glow target), "Blend_Screen" and "Blend_Normal" (the scene copy "Texture1" with the glow target
// "Texture2" screened or laid over it, tinted and weighted by "BlendColor", replacing the layer;
// a black tint keeps the glow's own colour), "Common" (sprites: "Texture1" times vertex colour).
gfx::EffectSource GlowEffectSource();

// Explosions: technique "Main", a ball of fire whose edge and heat follow two blended noise
// samples ("NoiseTex", or noise of its own when "NoisePresent" is 0) coloured along
// "GradientTex" (or a fire ramp when "GradientPresent" is 0).
gfx::EffectSource ExplosionEffectSource();

// Texts: "CommonVretexColor" ("Texture1" times vertex colour) and "ScrollText" (the same with the
// texture moved by "Shift"). A still text samples its texture clamped, a scrolling one repeated.
gfx::EffectSource TextEffectSource();
gfx::EffectSource ScrollingTextEffectSource();

} // namespace corvanne
