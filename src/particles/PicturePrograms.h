#pragma once
// The programs of the region and picture generators, each registered under its class name.

#include "gfx/Effect.h"

namespace corvanne {

// Falling stars: "BlendMask_Max" paints quads into a mask, adding up to white; "Main" lays the
// halo mask ("Texture2") and the core mask ("Texture3") over the scene copy ("Texture1") as light.
gfx::EffectSource FallingStarsEffectSource();

// Plant: "Main" bends the picture in the vertex shader. The end at the texture's bottom edge stays
// rooted; higher up the picture leans by "BMagnitude" and sways by "WMagnitude" at "Frequency"
// cycles per second of "Time", more the further from the root. "Extent" holds the picture's width
// and height in pixels; "color" multiplies the texture.
gfx::EffectSource PlantEffectSource();

// Static animation: "Blend_Normal" draws "Texture" times "Color" over the layer.
gfx::EffectSource StaticAnimationEffectSource();

} // namespace corvanne
