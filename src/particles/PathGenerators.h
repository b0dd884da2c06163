#pragma once
// Generators that follow a polyline placed on the picture: the path animation runs one animated
// sprite to and fro along it.

#include <cstdint>
#include <vector>

#include "params/MediaParam.h"
#include "params/Path.h"
#include "params/Rates.h"
#include "params/Vector3.h"
#include "particles/Generator.h"
#include "particles/ParticlesObj.h"

namespace corvanne {

class DS_PathGenerator : public DS_TexParticleGenerator {
public:
    CORVANNE_RECORD(DS_PathGenerator, 1)

    void transfer(Archive& ar, int version) override;

    SmartPath<PolygonalChain> path;
};

class DS_PathAnimtion final : public DS_ABObj_ConstructorT<DS_PathAnimtion, DS_PathGenerator> {
public:
    CORVANNE_RECORD(DS_PathAnimtion, 2)

    // Where the sprite is on the path: the point it last passed, the way it goes and how far
    // beyond that point it is.
    struct Cursor {
        std::size_t point = 0;
        bool backwards = false;
        float remaining = 0.0f;
    };

    void transfer(Archive& ar, int version) override;
    void AnimateParticles(double localTime, DS_ParticlesObj& runtime) override;
    void RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) override;

    // Moves the sprite `step` pixels along the path.
    void Move(float step);
    // The path's points without consecutive repeats, as the sprite walks them.
    const std::vector<Vec3>& WalkedPoints() const { return points_; }

    MediaSpeedParam travelSpeed{3.0f, 0.0f, 0};
    MediaSpeedParam animationSpeed{0.01f, 0.0f, 100};
    UINTSclaleTo<float> size{0.01f, 0.0f, 0};
    MediaParamT<std::int32_t> orientation{0};
    MediaParamT<std::int32_t> verticalFlip{0};
    MediaParamT<std::int32_t> horizontalFlip{0};

    Cursor cursor;
    Vec3 previousPosition;
    Vec3 currentPosition;
    // Unit direction of the leg being walked.
    float directionX = 1.0f, directionY = 0.0f;

private:
    void doAttachRuntime(DS_ParticlesObj& runtime) override;
    void collectPoints();
    void advanceFrame();
    void writeQuad(DS_ParticlesObj& runtime);

    std::vector<Vec3> points_;
};

} // namespace corvanne
