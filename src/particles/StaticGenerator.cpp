/*
 * Serialises the one-point generator's position and, on first attach, puts a generator that was
 * never placed at the picture's centre.
 */
#include "particles/StaticGenerator.h"

#include "params/ParamIO.h"
#include "particles/ParticlesObj.h"

namespace corvanne {

void DS_StaticGenerator::transfer(Archive& ar, int) {
    field(ar, "position", position);
    transferBase<DS_TexParticleGenerator>(ar, *this);
}

void DS_StaticGenerator::doAttachRuntime(DS_ParticlesObj& runtime) {
    if (placed) return;
    const ObjectContext& context = runtime.Context();
    // A 640×480 picture gives (320, 240, 0). Setting placed stops a later attach from moving the
    // point again.
    position.SetIfChanged(
        {static_cast<float>(context.pictureWidth) / 2, static_cast<float>(context.pictureHeight) / 2, 0});
    placed = true;
}

} // namespace corvanne
