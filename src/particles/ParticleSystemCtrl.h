#pragma once
// The base of the particle-system family: sprite descriptions whose sprites move by a fixed rule
// chosen by the class. Its runtime object is a sprite array owning a copy of the description.

#include <memory>

#include "objects/SpriteDescriptions.h"

namespace corvanne {

class DS_ParticleSystemCtrl : public DS_BaseSpriteProp {
public:
    // The stored record is the sprite level's; this level adds none of its own.
    std::unique_ptr<DS_ABObj> CreateRuntimeObject(const ObjectContext& context) const override;
};

} // namespace corvanne
