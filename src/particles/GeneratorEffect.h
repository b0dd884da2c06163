#pragma once
// The generators' own effect program: the techniques that paint particle quads into the mask and
// composite the mask onto the layer. Each generator class registers it under its class name.

#include "gfx/Effect.h"

namespace corvanne {

// Techniques "BlendMask" and "JoinMask" (quads into the mask), "CommonTex" (mask over the layer),
// "Blend_ScreenTex" and "Blend_ColorDodgeTex" (mask against the scene copy) and "Blend_SumTex"
// (mask added to the layer). The mask holds premultiplied colour; "MaskClearWhite" = 1 tells the
// composites that the mask was cleared to white (as "JoinMask" drawing does), 0 to black.
gfx::EffectSource GeneratorEffectSource();

} // namespace corvanne
