#pragma once
// The base of the particle-system family: sprite descriptions whose sprites move by a rule of the
// class. It adds no fields and no record level of its own.

#include <memory>

#include "objects/SpriteDescriptions.h"
#include "objects/SpriteObjects.h"

namespace corvanne {

class DS_ParticleSystemCtrl : public DS_BaseSpriteProp {
public:
    DS_ParticleSystemCtrl() = default;
    DS_ParticleSystemCtrl(const DS_ParticleSystemCtrl&) = default;

    // A copy of the concrete class. Every member's Clone makes its own class, so the cast holds.
    std::unique_ptr<DS_ParticleSystemCtrl> CloneSystem() const {
        return std::unique_ptr<DS_ParticleSystemCtrl>(static_cast<DS_ParticleSystemCtrl*>(Clone().release()));
    }

    // A sprite array owning a copy of this description, with old inline textures handed over.
    std::unique_ptr<DS_ABObj> CreateRuntimeObject(const ObjectContext& context) const override {
        return MakeSpriteArrayObject(*this, context);
    }
};

} // namespace corvanne
