#pragma once
// The generators that draw pictures from one point of the picture: one picture in a fixed
// rectangle (a swaying plant, a frame animation), rays turning round a point, and lettering made
// of animated glyph pictures.

#include <cstdint>
#include <vector>

#include "document/DsString.h"
#include "params/Rates.h"
#include "params/Shapes.h"
#include "particles/ParticlesObj.h"
#include "particles/StaticGenerator.h"

namespace corvanne {

class DS_SingleRectGN : public DS_StaticGenerator {
public:
    CORVANNE_RECORD(DS_SingleRectGN, 2)

    void transfer(Archive& ar, int version) override;
    // Rewrites batch 0 from the rectangle: corner 0 top-left, 1 bottom-left, 2 top-right,
    // 3 bottom-right of the texture, colour 1, flipped as set.
    void WriteRectangle(DS_ParticlesObj& runtime);

    MediaQuad rectangle;

protected:
    void doAttachRuntime(DS_ParticlesObj& runtime) override;
    // Horizontal strips the rectangle is cut into, top to bottom: more than one lets a vertex
    // shader bend the picture.
    virtual std::size_t Strips() const { return 1; }
};

class DS_Plant final : public DS_ABObj_ConstructorT<DS_Plant, DS_SingleRectGN> {
public:
    CORVANNE_RECORD(DS_Plant, 1)

    static constexpr std::size_t kStrips = 24;

    void transfer(Archive& ar, int version) override;
    void AnimateParticles(double localTime, DS_ParticlesObj& runtime) override;
    void RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) override;

    MediaSpeedParam clock{0.02f, 0.0f, 0};
    UINTSclaleTo<float> frequency{0.1f, 0.0f, 0};       // sway cycles per second of the clock
    UINTSclaleTo<float> swayMagnitude{0.002f, 0.0f, 0}; // of the picture's height
    UINTSclaleTo<float> bendMagnitude{0.002f, 0.0f, 0}; // steady lean, of the picture's height

protected:
    std::size_t Strips() const override { return kStrips; }
};

class DS_StaticAnimation final : public DS_ABObj_ConstructorT<DS_StaticAnimation, DS_SingleRectGN> {
public:
    CORVANNE_RECORD(DS_StaticAnimation, 1)

    DS_StaticAnimation();
    DS_StaticAnimation(const DS_StaticAnimation&) = default;

    void transfer(Archive& ar, int version) override;
    void AnimateParticles(double localTime, DS_ParticlesObj& runtime) override;
    void RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) override;

    MediaSpeedParam animationSpeed{0.01f, 0.0f, 0};
    MediaParamT<std::int32_t> reverse{0}; // non-zero plays the frames backwards
};

class DS_RadialRays final : public DS_ABObj_ConstructorT<DS_RadialRays, DS_StaticGenerator> {
public:
    CORVANNE_RECORD(DS_RadialRays, 1)

    // Rays drawn at most: a batch's quads.
    static constexpr std::uint32_t kMaxRays = 4096;

    void transfer(Archive& ar, int version) override;
    void AnimateParticles(double localTime, DS_ParticlesObj& runtime) override;
    void RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) override;

    // Writes the rays into batch 0; returns how many were written.
    std::size_t BuildRays(DS_ParticlesObj& runtime);
    double Angle() const { return angle_; }

    MediaParamT<std::uint32_t> length{100u};   // L, pixels
    MediaParamT<std::uint32_t> width{20u};     // W, pixels
    MediaParamT<std::uint32_t> rayCount{8u};   // N
    MediaParamT<std::int32_t> textureIndex{0}; // wraps by the texture count
    MediaParamT<std::int32_t> random{0};       // non-zero: lengths and spacings vary by the seed
    MediaParamT<std::uint32_t> seed{0u};
    UINTSclaleTo<float> shortestRay{-0.01f, 1.0f, 0};
    MediaSpeedParam rotation{0.02f, 0.0f, 0};  // radians per second
    MediaParamT<std::int32_t> rotationMode{0}; // 0 turn, 1 turn backwards, 2 swing
    UINTSclaleTo<float> leastBrightness{-0.01f, 1.0f, 0};
    UINTSclaleTo<float> swingAmplitude{0.02f, 0.0f, 0};

private:
    void doAttachRuntime(DS_ParticlesObj& runtime) override;
    double angle_ = 0.0;
};

class DS_AnimatedFont final : public DS_ABObj_ConstructorT<DS_AnimatedFont, DS_StaticGenerator> {
public:
    CORVANNE_RECORD(DS_AnimatedFont, 1)

    // One character's glyph picture.
    struct CharacterGlyph {
        char16_t character = 0;
        std::int32_t glyph = 0; // index into glyphImages
    };
    // Where one glyph quad went: the glyph it shows.
    struct PlacedGlyph {
        std::size_t glyph = 0;
        float x = 0, y = 0, width = 0, height = 0; // top-left and size, picture pixels
    };

    void transfer(Archive& ar, int version) override;
    void AnimateParticles(double localTime, DS_ParticlesObj& runtime) override;
    void RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) override;

    // The glyph of a character, or -1 when the map has none.
    std::int32_t GlyphOf(char16_t character) const;
    // Lays the text out from the position, line by line; characters without a usable glyph
    // (none mapped, an index beyond the glyph pictures, or a picture that did not load) leave a gap
    // of the space width.
    std::vector<PlacedGlyph> LayOut() const;

    MediaParamT<ds_string> text;
    MediaSpeedParam animationSpeed{0.01f, 0.0f, 100};
    UINTSclaleTo<float> scale{0.01f, 0.0f, 100};
    MediaParamT<std::uint32_t> letterSpacing{0u}; // pixels between glyphs
    MediaParamT<std::uint32_t> lineSpacing{0u};   // pixels between lines
    MediaParamT<std::uint32_t> spaceWidth{0u};    // pixels a character without a glyph takes
    MediaParamT<std::int32_t> centred{0};         // non-zero: each line centred on the position
    std::vector<CharacterGlyph> characterMap;     // by ascending character
    std::vector<DS_ImageFileLink> glyphImages;

    // Filled at attach time: our own copies, each glyph's frame advancing here.
    std::vector<TextureSet> glyphSets;
    std::vector<PlacedGlyph> glyphQuads; // one per quad of batch 0

private:
    void doAttachRuntime(DS_ParticlesObj& runtime) override;
    // Rewrites the glyph quads when the time line's opacity changed.
    void writeGlyphQuads(DS_ParticlesObj& runtime);
    float writtenFade_ = -1.0f;
};

} // namespace corvanne
