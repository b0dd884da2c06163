#pragma once
// The base of the generators that work from one point of the picture (smoke, fireworks, rays,
// animated lettering, single pictures): the point itself.

#include "params/MediaParam.h"
#include "params/Vector3.h"
#include "particles/Generator.h"

namespace corvanne {

class DS_StaticGenerator : public DS_TexParticleGenerator {
public:
    CORVANNE_RECORD(DS_StaticGenerator, 1)

    void transfer(Archive& ar, int version) override;

    // Picture pixels.
    MediaParamT<Vec3> position;

protected:
    // A description not yet placed (made by an author, never read) starts at the picture's centre.
    // Subclasses that attach more call this first.
    void doAttachRuntime(DS_ParticlesObj& runtime) override;
};

} // namespace corvanne
