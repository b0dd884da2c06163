#pragma once
// The models used when a document embeds none: a butterfly (body and wing) and a clock (face and
// hands), painted here rather than stored. Front faces are clockwise on the picture (y down), as
// the layer culls them.

#include "gfx/Image.h"
#include "gfx/codecs/MeshData.h"

namespace corvanne::builtin {

// Body along z (head at +z), about 90 units long, wings spread along +x from the body's axis:
// the right wing is the left one mirrored in x.
gfx::MeshData ButterflyBodyMesh();
gfx::MeshData ButterflyWingMesh();
gfx::Image ButterflyBodyTexture();
gfx::Image ButterflyWingTexture();

// A dial of unit diameter centred on the origin, facing the viewer; hands point to 12 (-y).
gfx::MeshData ClockFaceMesh();
gfx::Image ClockFaceTexture();
gfx::MeshData ClockHourHandMesh();
gfx::MeshData ClockMinuteHandMesh();
gfx::Image ClockHandsTexture();

} // namespace corvanne::builtin
