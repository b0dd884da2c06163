#pragma once
// Effects that tile a pattern over the picture, and one that turns the picture about a centre.

#include <array>
#include <cstdint>

#include "effects/ScreenEffect.h"
#include "resources/DocResManager.h"

namespace corvanne {

// ---- Pattern brush: a tiled image, possibly animated, over the picture -------------------------

class DS_PatternBrush : public DS_ABObj_ConstructorT<DS_PatternBrush, DS_FX_Constructor> {
public:
    CORVANNE_RECORD(DS_PatternBrush, 1)

    DS_PatternBrush();

    void transfer(Archive& ar, int version) override;
    void RenderEffect(DS_ABRender& layer) override;
    // Only with a pattern of a size (pw, ph > 0), and pattern and background scales above 0: one of
    // 0 would tile infinitely often, and a layer below a whole-scene brush would go black.
    bool CanDraw() const override;

    // This object's own copy of the pattern's frames: the frame index advances here.
    const TextureSet& PatternFrames() const { return frames_; }
    // The pattern's tiling: uv x "coord_transf" in tiles for a picture of w x h (row-vector form).
    std::array<float, 4> CoordTransform(float pictureWidth, float pictureHeight) const;

    DS_ImageFileLink patternImage;
    MediaParamT<std::int32_t> verticalFlip{0};
    MediaParamT<std::int32_t> horizontalFlip{0};
    MediaParamT<std::uint32_t> angle{0u}; // degrees
    UINTSclaleTo<float> patternScale{0.01f, 0.0f, 100};
    UINTSclaleTo<float> offsetX{-0.01f, 0.0f, 0};
    UINTSclaleTo<float> offsetY{0.01f, 0.0f, 0};

private:
    void doLoadEffect(const ObjectContext& context) override;
    void doAnimateEffect(double t) override;

    TextureSet frames_;
};

// The same brush under another stored name: its record holds the brush's as a level of its own.
class DS_PatternBrushC : public DS_ABObj_ConstructorT<DS_PatternBrushC, DS_PatternBrush> {
public:
    CORVANNE_RECORD(DS_PatternBrushC, 1)

    void transfer(Archive& ar, int version) override;
};

// ---- Rotation: the picture turns about the centre, along an ellipse stretched by k -------------

class DS_RotationFX : public DS_ABObj_ConstructorT<DS_RotationFX, DS_CentralBased> {
public:
    CORVANNE_RECORD(DS_RotationFX, 1)

    DS_RotationFX();

    void transfer(Archive& ar, int version) override;
    void RenderEffect(DS_ABRender& layer) override;
    // Only with k and the background scale above 0: the turn divides by k, and the stored default
    // of k is 0.
    bool CanDraw() const override;

    // The rotation angle (radians), reduced to one turn.
    float Theta() const { return theta_; }
    // "coord_transf" for the current angle.
    std::array<float, 4> CoordTransform() const;

    UINTSclaleTo<float> k{0.001f, 0.0f, 0};
    MediaParamT<std::uint32_t> angle{0u}; // beta, degrees
    MediaParamT<std::int32_t> reverse{0};

private:
    void doAnimateEffect(double t) override;

    float theta_ = 0.0f;
};

} // namespace corvanne
