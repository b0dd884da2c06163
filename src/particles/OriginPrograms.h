#pragma once
// The programs of the generators that emit from one point.

#include "gfx/Effect.h"

namespace corvanne {

// Smoke: technique "Main", puffs ("Texture1" times the vertex colour) laid over the layer.
gfx::EffectSource SmokeEffectSource();

// Fireworks: "BlendMask_Max" lays cores or halos ("Texture1" times the vertex colour,
// premultiplied) into a mask, where quads of one colour pile up to that colour and no further; "Main"
// lights the scene ("Texture1") with the halos ("Texture2") and adds the cores ("Texture3"),
// replacing the layer.
gfx::EffectSource FireworkEffectSource();

} // namespace corvanne
