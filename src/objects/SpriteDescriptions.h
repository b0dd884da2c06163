#pragma once
// The two description levels every sprite-based object inherits: DS_ViewObjCtrl (the object's
// rectangle on the picture and its motion speed) and DS_BaseSpriteProp (count, size, colour,
// opacity, textures, strip frames, blending), and the sprite record the families move.

#include <array>
#include <cstdint>
#include <vector>

#include "document/FileData.h"
#include "gfx/Effect.h"
#include "gfx/Math.h"
#include "gfx/Types.h"
#include "objects/DS_ABObj.h"
#include "params/Colour.h"
#include "params/MediaParam.h"
#include "params/Rates.h"
#include "params/Shapes.h"
#include "resources/FileLink.h"

namespace corvanne {

class DS_ABRender;
struct GeometryView;

// One sprite. The family fields belong to the particle families, which give them their meaning.
struct SpriteParticle {
    std::array<float, 4> familyState{};
    gfx::Vector3 position{100, 100, 0};
    float size = 0;
    std::array<float, 4> familyMotion{};
    std::array<float, 2> vRange{0, 1}; // texture v at the top and bottom edges
    std::array<float, 2> uRange{0, 1}; // texture u at the left and right edges
    float halfWidth = 0;
    float halfHeight = 0;
    float aspect = 1; // height / width of one frame of the main image
    gfx::Vector3 xAxis{1, 0, 0};
    gfx::Vector3 yAxis{0, 1, 0};
    float swing = 1; // pulsing factor between the description's swing minimum and maximum
    std::array<float, 2> familyFloats{};
    int familyIndex = -1;
    int familyWord = 0;
    std::array<float, 2> familyFloats2{};
    bool familyFlag = false;
    gfx::Color colour = 0;
    float swingSpeed = 0;
};

// A rectangle on the picture and a motion speed. The rectangle is kept in pixels and, normalised,
// as fractions of the scene size, so that it follows the picture when the scene size changes.
class DS_ViewObjCtrl : public DS_ABObj_Constructor {
public:
    CORVANNE_RECORD(DS_ViewObjCtrl, 2)

    DS_ViewObjCtrl();
    DS_ViewObjCtrl(const DS_ViewObjCtrl& other);
    ~DS_ViewObjCtrl() override;

    void transfer(Archive& ar, int version) override;
    void ResetTimeline() override;

    // Corners in pixels: left-top, right-top, left-bottom, right-bottom.
    virtual std::array<gfx::Vector3, 4> GetCorners() const;
    virtual bool HitTest(float x, float y) const;

    // The scene size the normalised rectangle refers to: the picture size of the layer the
    // object is placed on, 0 until the runtime object sets it.
    float SceneWidth() const { return sceneWidth_; }
    float SceneHeight() const { return sceneHeight_; }
    void SetSceneSize(int width, int height);
    // The scene size changed: the pixel edges follow the normalised rectangle.
    void PlaceOnScene(int width, int height);

    // First step of every frame: frame step, clamped frame time and motion time at local time t.
    void AdvanceMotion(double localTime);

    gfx::Vector3 RandomPointInRect() const;
    bool BeyondLeft(const SpriteParticle& s) const;
    bool BeyondRight(const SpriteParticle& s) const;
    bool BeyondTop(const SpriteParticle& s) const;
    bool BeyondBottom(const SpriteParticle& s) const;
    bool TouchingTop(const SpriteParticle& s) const;
    bool TouchingBottom(const SpriteParticle& s) const;

    MediaRectangle rectangle;
    MediaParamT<std::uint32_t> speed{50u};
    bool editorFlag = false;
    float x0 = 0, x1 = 1, y0 = 0, y1 = 1;
    float frameStep = 0;        // min(frame time, 0.2) x speed x 0.02
    float motionTime = 0;       // sum of frame steps
    float clampedFrameTime = 0; // min(frame time, 0.1)
    double lastTime = 0;

private:
    void observeEdges();
    ParamBindingList edgeObservers_;
    float sceneWidth_ = 0;
    float sceneHeight_ = 0;
};

class DS_BaseSpriteProp : public DS_ViewObjCtrl {
public:
    CORVANNE_RECORD(DS_BaseSpriteProp, 7)

    DS_BaseSpriteProp() = default;
    DS_BaseSpriteProp(const DS_BaseSpriteProp&) = default;

    void transfer(Archive& ar, int version) override;

    // Families place a new sprite, and move one sprite per frame.
    virtual void InitSprite(SpriteParticle& /*sprite*/) {}
    virtual void MoveSprite(SpriteParticle& /*sprite*/) {}
    // The strip frame after `frame`.
    virtual unsigned NextFrame(unsigned frame) const;
    virtual int SpriteCount() const;
    // `argb` with its alpha scaled by the time line's current opacity.
    virtual gfx::Color ShadeColour(gfx::Color argb) const;

    std::uint8_t Opacity() const { return transparency.Scaled(); }
    // The description's colour with alpha = opacity x swing.
    gfx::Color SpriteColour(float swing) const;
    // Pulses the sprite's swing between the minimum and maximum; at the bottom, with `respawn`,
    // the sprite is placed anew first.
    void SwingStep(SpriteParticle& sprite, bool respawn);
    // A sprite with its defaults, size and colour; `imageAspect` is the main image's height / width.
    SpriteParticle MakeSprite(float imageAspect) const;
    // Half the longer side of a sprite of `size` at the description's scale.
    float HalfSide(float size) const { return size * static_cast<float>(scale.Get()) * 0.5f; }
    // The sprite's half width and height from its size and aspect, its longer side HalfSide.
    void SetHalfExtents(SpriteParticle& sprite) const;
    // Version-1 records carried their textures inline.
    bool HasInlineTextures() const { return !inlineFrames.empty() || !inlineSecond.data.empty(); }

    MediaParamT<std::uint32_t> count{1u};
    MediaParamT<std::uint32_t> scale{100u};
    UINTSclaleTo<std::uint8_t> transparency{-2.55f, 255.0f, 0};
    MediaParamT<std::int32_t> blendMode{0};
    SmartCOLORREF colour{0xFFFFFFu};
    float swingSpeed = 0;
    float swingMinimum = 0, swingMaximum = 1;
    float sizeMinimum = 1, sizeMaximum = 1;
    DS_ImageFileLink mainImage;
    DS_ImageFileLink secondImage;
    std::uint32_t frameWord = 1;
    float frameFloat = 0;
    std::uint32_t stripFrames = 1;
    float stripRate = 0;
    bool stripAnimation = false;
    std::uint32_t textureSource = 0; // 1: the main image straight from its resource library
    MediaParamT<std::int32_t> flipV{0};
    MediaParamT<std::int32_t> flipU{0};
    MediaParamT<std::int32_t> quadsOnFrameChangeOnly{0};
    MediaSpeedParam textureSpeed{0.01f, 0.0f, 100};
    // Version-1 textures: frame durations, frames of the main image, the second image.
    std::vector<float> inlineDurations;
    std::vector<DS_FileData> inlineFrames;
    DS_FileData inlineSecond;
};

// What effect-driven sprite descriptions (glows, effect sprites) give their runtime objects.
class DS_EffectSpriteDescription {
public:
    virtual ~DS_EffectSpriteDescription() = default;
    virtual void LoadEffect(const ObjectContext& context) = 0;
    // Null until loaded or when no program exists for the effect.
    virtual gfx::Effect* SpriteEffect() const = 0;
    // Sets the effect up for a draw; false skips it.
    virtual bool PrepareEffect(DS_ABRender& /*layer*/, const GeometryView& /*geometry*/) { return true; }
    // Runs before the sprites move each frame.
    virtual void BeforeMotion(double /*localTime*/) {}
    // Glows: the glow's colour (COLORREF) and strength.
    virtual std::uint32_t GlowColour() const { return 0xFFFFFFu; }
    virtual float GlowStrength() const { return 1.0f; }
};

} // namespace corvanne
