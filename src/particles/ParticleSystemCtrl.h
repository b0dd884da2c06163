#pragma once
// The base of the particle-system descriptions: sprite descriptions whose sprites the class moves
// by a fixed rule. It stores nothing of its own; its runtime object is a sprite array.

#include <memory>

#include "objects/SpriteDescriptions.h"
#include "objects/SpriteObjects.h"

namespace corvanne {

class DS_ParticleSystemCtrl : public DS_BaseSpriteProp {
public:
    // Converts inline textures of old records, then builds a sprite array that owns a copy.
    std::unique_ptr<DS_ABObj> CreateRuntimeObject(const ObjectContext& context) const override {
        return MakeSpriteArrayObject(*this, context);
    }
    // A copy of the concrete class, typed as a particle system.
    virtual std::unique_ptr<DS_ParticleSystemCtrl> CloneSystem() const {
        std::unique_ptr<DS_ABObj_Constructor> copy = Clone();
        return std::unique_ptr<DS_ParticleSystemCtrl>(static_cast<DS_ParticleSystemCtrl*>(copy.release()));
    }
};

} // namespace corvanne
