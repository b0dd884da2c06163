#pragma once
// The program of the line generators: the generators' mask and composite techniques, with the
// particle texture repeating along the line.

#include "gfx/Effect.h"

namespace corvanne {

// The techniques of GeneratorEffectSource; "BlendMask" and "JoinMask" repeat "Texture1" along u
// (the composites keep sampling clamped).
gfx::EffectSource StringEffectSource();

} // namespace corvanne
