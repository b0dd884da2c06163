/*
 * Implements the two description levels that sprite objects inherit. The first is a view
 * rectangle, kept both as pixel edges and as fractions of the scene size, along with per-frame
 * motion timing. The second is a sprite level that adds archiving, strip-frame stepping, colour
 * and swing rules, and sprite construction. Four EdgeObservers, one per pixel edge, rewrite the
 * matching fraction whenever that edge is set, while PlaceOnScene works the other way, turning
 * fractions back into pixels for a new scene size. AdvanceMotion has to run first in each frame,
 * because frameStep and motionTime feed SwingStep and the families' motion.
 */
#include "objects/SpriteDescriptions.h"

#include <algorithm>
#include <cmath>

#include "base/Saturate.h"
#include "objects/LayerMetrics.h"
#include "params/ParamIO.h"
#include "params/Random.h"

namespace corvanne {
namespace {

constexpr std::size_t kMinStoredFileBytes = 16; // resource id, library, size, name
// Caps the frame time before it scales frameStep, so a long stall moves sprites by at most 0.2 ×
// speed × 0.02.
constexpr double kMaxFrameStep = 0.2;
constexpr double kMaxClampedFrameTime = 0.1;

// Rewrites one normalised edge when its pixel edge changes.
class EdgeObserver final : public MediaControlT<MediaParamTB<std::int32_t>> {
public:
    // Holds raw pointers to the owner and to one of its normalised fields, so it must not outlive
    // that object; the owner keeps it in its own observer list.
    EdgeObserver(MediaParamTB<std::int32_t>* edge, const DS_ViewObjCtrl* owner, float* normalised, bool horizontal)
        : MediaControlT(edge), owner_(owner), normalised_(normalised), horizontal_(horizontal) {}
    void OnParamChanged(MediaControl*) override {
        if (!param_) return;
        // Before the object knows its scene size there is nothing to normalise against.
        const float size = horizontal_ ? owner_->SceneWidth() : owner_->SceneHeight();
        // Example: the left edge set to 200 on an 800-pixel scene gives x0 = 0.25; the division is
        // done in float, so the fraction is not rounded to whole pixels.
        if (size > 0) *normalised_ = static_cast<float>(param_->Get()) / size;
    }

private:
    const DS_ViewObjCtrl* owner_;
    float* normalised_;
    bool horizontal_;
};

} // namespace

// ---- DS_ViewObjCtrl --------------------------------------------------------------------------

DS_ViewObjCtrl::DS_ViewObjCtrl() { observeEdges(); }

// Copies every value but not the observer list: the copy gets fresh observers through
// observeEdges, bound to its own rectangle and fields rather than to those of other.
DS_ViewObjCtrl::DS_ViewObjCtrl(const DS_ViewObjCtrl& other)
    : DS_ABObj_Constructor(other), rectangle(other.rectangle), speed(other.speed), editorFlag(other.editorFlag),
      x0(other.x0), x1(other.x1), y0(other.y0), y1(other.y1), frameStep(other.frameStep), motionTime(other.motionTime),
      clampedFrameTime(other.clampedFrameTime), lastTime(other.lastTime), sceneWidth_(other.sceneWidth_),
      sceneHeight_(other.sceneHeight_) {
    observeEdges();
}

DS_ViewObjCtrl::~DS_ViewObjCtrl() = default;

// Pairs left/right with x0/x1 against the width and top/bottom with y0/y1 against the height; the
// list takes ownership once Attach has the raw pointer.
void DS_ViewObjCtrl::observeEdges() {
    auto observe = [&](MediaParamTB<std::int32_t>& edge, float* normalised, bool horizontal) {
        auto observer = std::make_unique<EdgeObserver>(&edge, this, normalised, horizontal);
        edge.Attach(observer.get());
        edgeObservers_.Add(std::move(observer));
    };
    observe(rectangle.left, &x0, true);
    observe(rectangle.right, &x1, true);
    observe(rectangle.top, &y0, false);
    observe(rectangle.bottom, &y1, false);
}

// speed is read or written only from version 2 on, so loading a version-1 record leaves speed at
// its current value; this level stores its base after its own fields.
void DS_ViewObjCtrl::transfer(Archive& ar, int version) {
    field(ar, "rectangle", rectangle);
    field(ar, "x0", x0);
    field(ar, "x1", x1);
    field(ar, "y0", y0);
    field(ar, "y1", y1);
    field(ar, "editorFlag", editorFlag);
    if (version > 1) field(ar, "speed", speed);
    transferBase<DS_ABObj_Constructor>(ar, *this);
}

void DS_ViewObjCtrl::ResetTimeline() {
    DS_ABObj_Constructor::ResetTimeline();
    // Clearing lastTime makes the next AdvanceMotion measure its frame time from 0.
    frameStep = motionTime = clampedFrameTime = 0;
    lastTime = 0;
}

std::array<gfx::Vector3, 4> DS_ViewObjCtrl::GetCorners() const {
    const auto l = static_cast<float>(rectangle.left.Get()), r = static_cast<float>(rectangle.right.Get());
    const auto t = static_cast<float>(rectangle.top.Get()), b = static_cast<float>(rectangle.bottom.Get());
    return {{{l, t, 0}, {r, t, 0}, {l, b, 0}, {r, b, 0}}};
}

// Never reports a hit, whatever the point.
bool DS_ViewObjCtrl::HitTest(float, float) const { return false; }

void DS_ViewObjCtrl::SetSceneSize(int width, int height) {
    // Negative sizes become 0, and with a zero size the edge observers stop updating the
    // fractions.
    sceneWidth_ = static_cast<float>(std::max(width, 0));
    sceneHeight_ = static_cast<float>(std::max(height, 0));
}

void DS_ViewObjCtrl::PlaceOnScene(int width, int height) {
    // A size of zero or less leaves both the scene size and the edges unchanged.
    if (width <= 0 || height <= 0) return;
    // The fractions are copied before any edge is set, so every edge is scaled from values taken
    // before the observers fire. Example: x0 0.25 on a new 800-wide scene sets left to 200, and
    // the observer writes 200 / 800 back into x0.
    const float l = x0, r = x1, t = y0, b = y1; // the edge observers rewrite these
    SetSceneSize(width, height);
    const float W = SceneWidth(), H = SceneHeight();
    rectangle.left.SetIfChanged(SaturatingCast<std::int32_t>(l * W));
    rectangle.right.SetIfChanged(SaturatingCast<std::int32_t>(r * W));
    rectangle.top.SetIfChanged(SaturatingCast<std::int32_t>(t * H));
    rectangle.bottom.SetIfChanged(SaturatingCast<std::int32_t>(b * H));
}

void DS_ViewObjCtrl::AdvanceMotion(double t) {
    // fabs makes a step back in time count like a step forward. Example: lastTime 1.0, t 1.5,
    // speed 50 gives dt 0.5, clampedFrameTime 0.1 and frameStep 0.2 × 50 × 0.02 = 0.2, which is
    // added to motionTime.
    const double dt = std::fabs(t - lastTime);
    clampedFrameTime = static_cast<float>(std::min(dt, kMaxClampedFrameTime));
    frameStep = static_cast<float>(std::min(dt, kMaxFrameStep) * speed.Get() * 0.02);
    motionTime += frameStep;
    lastTime = t;
}

// Works in pixels, the fractions times the current scene size, so before the scene size is set
// both ranges collapse to 0.
gfx::Vector3 DS_ViewObjCtrl::RandomPointInRect() const {
    const float W = SceneWidth(), H = SceneHeight();
    const float x = RandomRange(x0 * W, x1 * W);
    const float y = RandomRange(y0 * H, y1 * H);
    return {x, y, 0};
}

// The Beyond tests are true only once the whole sprite, its half extent taken as positive, lies
// past the edge; the Touching tests below compare the near edge using the signed half height, so
// they fire as soon as the sprite crosses.
bool DS_ViewObjCtrl::BeyondLeft(const SpriteParticle& s) const {
    return x0 * SceneWidth() > s.position.x + std::fabs(s.halfWidth);
}
bool DS_ViewObjCtrl::BeyondRight(const SpriteParticle& s) const {
    return x1 * SceneWidth() < s.position.x - std::fabs(s.halfWidth);
}
bool DS_ViewObjCtrl::BeyondTop(const SpriteParticle& s) const {
    return y0 * SceneHeight() > s.position.y + std::fabs(s.halfHeight);
}
bool DS_ViewObjCtrl::BeyondBottom(const SpriteParticle& s) const {
    return y1 * SceneHeight() < s.position.y - std::fabs(s.halfHeight);
}
bool DS_ViewObjCtrl::TouchingTop(const SpriteParticle& s) const {
    return y0 * SceneHeight() > s.position.y - s.halfHeight;
}
bool DS_ViewObjCtrl::TouchingBottom(const SpriteParticle& s) const {
    return y1 * SceneHeight() < s.position.y + s.halfHeight;
}

// ---- DS_BaseSpriteProp -----------------------------------------------------------------------

void DS_BaseSpriteProp::transfer(Archive& ar, int version) {
    // This level stores its base first.
    transferBase<DS_ViewObjCtrl>(ar, *this);
    field(ar, "count", count);
    // Records before version 3 keep the speed at this level under "viewSpeed".
    if (version < 3) field(ar, "viewSpeed", speed);
    field(ar, "scale", scale);
    field(ar, "transparency", transparency);
    field(ar, "blendMode", blendMode);
    field(ar, "colour", colour);
    field(ar, "swingSpeed", swingSpeed);
    field(ar, "swingMinimum", swingMinimum);
    field(ar, "swingMaximum", swingMaximum);
    field(ar, "sizeMinimum", sizeMinimum);
    field(ar, "sizeMaximum", sizeMaximum);
    // Version 1 carries the frame files and the second image inline; later versions store links to
    // the images instead.
    if (version == 1) {
        transferList(ar, "frames", inlineFrames, kMinStoredFileBytes, [](Archive& a, DS_FileData& f) { a.io("", f); });
        ar.io("secondImage", inlineSecond);
    } else {
        field(ar, "mainImage", mainImage);
        field(ar, "secondImage", secondImage);
    }
    field(ar, "frameWord", frameWord);
    field(ar, "frameFloat", frameFloat);
    field(ar, "stripFrames", stripFrames);
    field(ar, "stripRate", stripRate);
    field(ar, "stripAnimation", stripAnimation);
    // Version 1 ends with the frame durations; none of the fields below exist in it.
    if (version == 1) {
        transferList(ar, "durations", inlineDurations, 4, [](Archive& a, float& d) { a.io("", d); });
        return;
    }
    // Each later version adds fields: textureSource from 4, the flips from 5,
    // quadsOnFrameChangeOnly from 6 and textureSpeed from 7.
    if (version > 3) field(ar, "textureSource", textureSource);
    if (version > 4) {
        field(ar, "flipV", flipV);
        field(ar, "flipU", flipU);
    }
    if (version > 5) field(ar, "quadsOnFrameChangeOnly", quadsOnFrameChangeOnly);
    if (version > 6) field(ar, "textureSpeed", textureSpeed);
}

unsigned DS_BaseSpriteProp::NextFrame(unsigned frame) const {
    // A strip of no frames is drawn as one; with fewer than two there is nothing to step to.
    const unsigned frames = std::max<std::uint32_t>(stripFrames, 1);
    // Example: stripFrames 0 or 1 gives one frame, so any frame maps to 0; with 4 frames, frame 3
    // wraps to 0.
    if (frames < 2) return frame < frames ? frame : 0;
    return (frame + 1) % frames;
}

int DS_BaseSpriteProp::SpriteCount() const {
    // Counts above the int range are clamped: 0xFFFFFFFF gives 2147483647.
    return static_cast<int>(std::min<std::uint32_t>(count.Get(), 0x7FFFFFFF));
}

gfx::Color DS_BaseSpriteProp::ShadeColour(gfx::Color argb) const {
    const float alpha = timeLine.UsableAlpha();
    // Only the alpha byte changes. Example: a usable alpha of 0.5 on 0x80FF0000 gives alpha 64 and
    // 0x40FF0000.
    const auto a = SaturatingCast<std::uint8_t>(alpha * static_cast<float>(gfx::alphaOf(argb)));
    return (argb & 0x00FFFFFFu) | (gfx::Color(a) << 24);
}

gfx::Color DS_BaseSpriteProp::SpriteColour(float swing) const {
    // A swing above 1 must not carry into the colour bytes.
    const auto a = SaturatingCast<std::uint8_t>(static_cast<float>(Opacity()) * swing);
    const std::uint32_t c = colour.Get();
    // The stored colour's low byte becomes red and its third byte blue, reversing the byte order
    // into the argb value. Example: opacity 200 with swing 1.5 saturates to alpha 255.
    return gfx::argb(static_cast<unsigned>(a), c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

void DS_BaseSpriteProp::SwingStep(SpriteParticle& sprite, bool respawn) {
    // Passing either bound pins swing there and reverses its direction. Example: swing 0.25,
    // swingSpeed -1, frameStep 0.1 and minimum 0.2 give 0.15, so swing becomes 0.2 and swingSpeed
    // 1.
    const float s = frameStep * sprite.swingSpeed + sprite.swing;
    if (s < swingMinimum) {
        // InitSprite runs first, so whatever swing it sets is overwritten with the minimum below,
        // while its placement stays.
        if (respawn) InitSprite(sprite);
        sprite.swing = swingMinimum;
        sprite.swingSpeed = -sprite.swingSpeed;
    } else if (s > swingMaximum) {
        sprite.swing = swingMaximum;
        sprite.swingSpeed = -sprite.swingSpeed;
    } else {
        sprite.swing = s;
    }
}

SpriteParticle DS_BaseSpriteProp::MakeSprite(float imageAspect) const {
    SpriteParticle sprite;
    sprite.aspect = imageAspect;
    // Scaling by the strip count gives the aspect of one frame. Example: a 400×100 image of 4
    // frames has aspect 0.25, and one frame has aspect 1.0.
    if (stripAnimation) sprite.aspect *= static_cast<float>(std::max<std::uint32_t>(stripFrames, 1));
    sprite.size = RandomRange(sizeMinimum, sizeMaximum);
    SetHalfExtents(sprite);
    sprite.swing = 1;
    // The sign of the swing speed is picked at random, so sprites do not all pulse in step.
    sprite.swingSpeed = RandomNext() % 2 != 0 ? -swingSpeed : swingSpeed;
    sprite.colour = SpriteColour(1);
    return sprite;
}

void DS_BaseSpriteProp::SetHalfExtents(SpriteParticle& sprite) const {
    const float c = HalfSide(sprite.size);
    // The longer side gets HalfSide. Example: size 2 at scale 100 gives 100; aspect 2 yields half
    // height 100 and half width 50, and aspect 0.5 yields half width 100 and half height 50.
    if (sprite.aspect >= 1) {
        sprite.halfHeight = c;
        sprite.halfWidth = c / sprite.aspect;
    } else {
        sprite.halfWidth = c;
        sprite.halfHeight = c * sprite.aspect;
    }
}

} // namespace corvanne
