#pragma once
// Layers with an effect of their own over the background picture. Each stores its own fields
// first, then a complete nested DS_2D_Light record, and keeps all of the layer's behaviour except
// the operations it overrides.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "document/DsString.h"
#include "document/FileData.h"
#include "document/Guid.h"
#include "params/Colour.h"
#include "params/MediaParam.h"
#include "params/Rates.h"
#include "resources/FileLink.h"
#include "scene/DS_2D_Light.h"

namespace corvanne {

// ---- Lake: the lower part of the picture mirrors the band above it, with moving ripples ----

struct LakeQuad {
    // Corners in picture space with the reflection texture's coordinates.
    gfx::VertexPosTex topLeft, topRight, bottomLeft, bottomRight;
};
// The lake over a picture of w x h whose lower `horizon` fraction mirrors the band above it.
LakeQuad MirrorQuad(float w, float h, float horizon);

class FakeLake2D : public DS_2D_Light {
public:
    CORVANNE_RECORD(FakeLake2D, 2)

    FakeLake2D();
    void transfer(Archive& ar, int version) override;

    void DrawCustom(DS_CustomDrawable& object, int argument) override;
    bool CollectBounds(std::vector<float>& rectangles) override { return AppendPictureBounds(rectangles); }

    // Largest reflection detail honoured: 128 << 4 = 2048 pixels square.
    static constexpr int kMaxReflectionDetail = 4;
    int ReflectionSize() const;

    const LakeQuad& Lake() const { return lake_; }
    const std::array<gfx::VertexPosTex2, 6>& WaterPlane() const { return waterPlane_; }
    const std::array<gfx::VertexPosColor, 4>& TintQuad() const { return tintQuad_; }
    const std::array<gfx::VertexPosColor, 4>& HazeQuad() const { return hazeQuad_; }
    const std::array<float, 4>& BumpMatrix() const { return bumpMatrix_; }
    const Guid& BumpMapKey() const { return bumpKey_; }
    const std::shared_ptr<gfx::Texture>& ReflectionTexture() const { return reflection_; }

    MediaSpeedParam waveSpeed{0.02f, 0.0f, 50};
    UINTSclaleTo<float> rippleTiling{0.01f, 0.0f, 100};
    UINTSclaleTo<float> horizon{-0.005f, 0.5f, 25};
    UINTSclaleTo<float> rippleFade{0.01f, 0.0f, 100};
    UINTSclaleTo<float> tintStrength{0.008f, 0.0f, 31};
    UINTSclaleTo<float> tintFalloff{0.01f, 0.0f, 58};
    MediaParamT<std::uint32_t> bumpAmplitude{25};
    MediaParamT<std::uint32_t> hazeHeight{7};
    MediaParamT<std::int32_t> reflectionDetail{1};
    SmartCOLORREF tintColour{0x408000u};

private:
    void doCreateDeviceObjects() override;
    void doRestoreDeviceObjects() override;
    void doUpdate(double sceneTime) override;
    void doDrawBackground(bool perMonitor) override;
    bool clearsOnEveryMonitor() const override { return true; }
    void doReloadBackground() override;
    bool readsPicturePixels() const override { return true; }
    void buildLakeGeometry();
    void buildReflection();
    void rebuildLake();
    void uploadWaterPlane();

    LakeQuad lake_{};
    std::array<gfx::VertexPosTex2, 6> waterPlane_{};
    std::array<gfx::VertexPosColor, 4> tintQuad_{};
    std::array<gfx::VertexPosColor, 4> hazeQuad_{};
    std::array<float, 4> bumpMatrix_{0.04f, 0.0f, 0.0f, 0.04f};
    std::shared_ptr<gfx::VertexBuffer> waterBuffer_;
    // The key as stored, so that a record writes back exactly what it read.
    ds_string bumpKeyText_;
    Guid bumpKey_;
    ds_string bumpSourceName_;
    bool spare_ = true;
    std::shared_ptr<gfx::Texture> bumpTexture_;
    std::shared_ptr<gfx::Texture> reflection_;
    bool firstBuild_ = true;
};

// ---- Glass ball: a lens over the picture with a highlight and a shaded rim ----

class DS_GlassBallLight : public DS_2D_Light {
public:
    CORVANNE_RECORD(DS_GlassBallLight, 1)

    void transfer(Archive& ar, int version) override;
    bool CollectBounds(std::vector<float>& rectangles) override { return AppendPictureBounds(rectangles); }

    std::array<DS_ImageFileLink, 4> images;
    // Radius as a fraction of the smaller picture side.
    UINTSclaleTo<float> radius{0.01f, 0.0f, 30};
    // Centre in percent of the picture's width and height.
    Point centre{50, 50};
    MediaParamT<std::uint32_t> magnification{160};   // percent at the centre of the ball
    MediaParamT<std::uint32_t> highlightOpacity{70}; // percent
    std::array<std::int32_t, 5> extra{};             // stored, not used
    SmartCOLORREF highlightColour{0xFFFFFFu};
    SmartCOLORREF rimColour{0x402010u};

private:
    void doCreateDeviceObjects() override;
    void doReloadBackground() override;
    void doDrawBackground(bool perMonitor) override;
    void buildBall();
    std::vector<gfx::VertexPosColorTex> lens_;
    std::vector<gfx::VertexPosColor> glow_;
};

// ---- Matrix code: columns of glyphs falling over the picture, lit by its luminance ----

class DS_MatrixCodeLight : public DS_2D_Light {
public:
    CORVANNE_RECORD(DS_MatrixCodeLight, 2)

    void transfer(Archive& ar, int version) override;
    bool CollectBounds(std::vector<float>& rectangles) override { return AppendPictureBounds(rectangles); }

    MediaParamT<std::uint32_t> columns{40};
    MediaParamT<std::uint32_t> fallSpeed{100};  // percent of one cell per tenth of a second
    MediaParamT<std::uint32_t> trailLength{12}; // cells
    MediaParamT<std::int32_t> seed{0};
    MediaParamT<std::int32_t> extra{0};
    MediaParamT<std::int32_t> glyphGap{2}; // pixels between glyph strokes
    SmartCOLORREF headColour{0xE0FFE0u};
    SmartCOLORREF trailColour{0x30FF30u};
    UINTSclaleTo<float> opacity{-0.01f, 1.0f, 0};
    DS_ImageFileLink glyphImage{40, u"common_res.dll"};

    // Luminance of the picture per cell, column by column (0..1); empty without a picture.
    const std::vector<float>& CellLuminance() const { return luminance_; }

private:
    void doCreateDeviceObjects() override;
    void doReloadBackground() override;
    bool readsPicturePixels() const override { return true; }
    void doUpdate(double sceneTime) override;
    void doDrawBackground(bool perMonitor) override;
    void buildCells();
    int rows_ = 0;
    int cols_ = 0;
    float cellW_ = 0, cellH_ = 0;
    std::vector<float> luminance_;
    std::vector<gfx::VertexPosColor> vertices_;
    std::size_t vertexCount_ = 0;
    float clock_ = 0;
    double lastTime_ = 0;
};

// ---- Water rings: drops fall on the picture and rings spread from them ----

class DS_WaterRingLight : public DS_2D_Light {
public:
    CORVANNE_RECORD(DS_WaterRingLight, 2)

    void transfer(Archive& ar, int version) override;
    // When enabled, the finished scene is redrawn through the rings' refraction.
    bool NeedsPostPass() const override { return enabled.Get() == 1 && refraction_; }
    bool CollectBounds(std::vector<float>& rectangles) override { return AppendPictureBounds(rectangles); }

    // Drop position in percent of the picture, how far drops scatter around it (percent of the
    // width), ring speed (pixels per second), ring life (tenths of a second), ring width (pixels).
    MediaParamT<std::uint32_t> dropX{50};
    MediaParamT<std::uint32_t> dropY{75};
    MediaParamT<std::uint32_t> scatter{30};
    MediaParamT<std::uint32_t> ringSpeed{40};
    MediaParamT<std::uint32_t> ringLife{30};
    MediaParamT<std::uint32_t> ringWidth{4};
    UINTSclaleTo<float> dropRate{1.0f / 60.0f, 0.0f, 60}; // drops per minute, read per second
    UINTSclaleTo<float> brightness{0.01f, 0.0f, 50};
    UINTSclaleTo<float> spread{0.8f, 0.0f, 1};
    MediaParamT<std::int32_t> enabled{1};

    static constexpr std::size_t kMaxRings = 32;
    static constexpr int kSegments = 40;
    std::size_t LiveRings() const;

private:
    void doCreateDeviceObjects() override;
    void doUpdate(double sceneTime) override;
    void doDrawBackground(bool perMonitor) override;
    void doFinish(bool perMonitor) override;
    struct Ring {
        float x = 0, y = 0;
        double born = -1; // scene time; negative: no ring
    };
    std::array<Ring, kMaxRings> rings_{};
    std::size_t nextRing_ = 0;
    std::uint32_t dropCount_ = 0;
    double now_ = 0;
    double nextDrop_ = -1;
    std::vector<gfx::VertexPosColor> vertices_;
    std::shared_ptr<gfx::Effect> refraction_;
    std::array<float, 4 * kMaxRings> ringUniforms_{};
};

} // namespace corvanne
