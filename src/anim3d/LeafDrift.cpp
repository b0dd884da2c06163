/*
 * Animates a field of leaves. Each leaf drifts across the picture, tumbles, and circles a pivot.
 * The runtime object builds one mesh and one texture from the bytes stored in the description,
 * then makes up to kMaxLeaves leaves. Each leaf is a DS_LeafFallAnim that reads the shared
 * LeafDriftParams by reference. DS_SreamAnim::Drift moves a leaf and wraps it to the opposite
 * edge. DS_LeafFallAnim::Animate adds the turns and builds the world matrix. The object's Animate
 * collects the leaves whose matrix is usable into drawn_, and the frame-set methods read leaves
 * through that index list. Random draws come in a fixed order, so a leaf's look depends on how
 * many leaves were made before it.
 */
#include "anim3d/LeafDrift.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "base/Angles.h"
#include "document/Registries.h"
#include "gfx/codecs/ImageDecoder.h"
#include "gfx/codecs/MeshDecoder.h"
#include "params/ParamIO.h"
#include "params/Random.h"

namespace corvanne {
namespace {

using gfx::Matrix4;

// The divisor that maps a draw onto [0, 1]; a draw of 0 gives 0 and one of 32767 gives 1.
constexpr float kRandMax = 32767.0f;

// An angle kept in [0, 360) so that tumbling stays smooth after days of play.
float wrapDegrees(float degrees) {
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped < 0) wrapped += 360.0f;
    // Adding 360 to a tiny negative remainder can round to exactly 360, which is mapped to 0.
    // Worked: -30 becomes 330.
    return wrapped < 360.0f ? wrapped : 0.0f;
}

float radians(float degrees) { return degrees * kDegreesToRadians; }

// Only the bytes a record carries are used: a file name alone opens nothing. Without a device
// the file is still checked.
std::string loadMesh(const DS_FileData& file, gfx::Device* device, gfx::MeshBuffers& mesh) {
    if (file.data.empty()) return "the record carries no model";
    const gfx::DecodedMesh decoded = gfx::decodeXMesh(file.data);
    if (!decoded.ok()) return decoded.error;
    // The checked file passes with an empty error and mesh untouched; an empty result always means
    // success.
    if (!device) return {};
    mesh = device->createMesh(decoded.mesh);
    return mesh.empty() ? "Mesh: " + device->lastError() : std::string();
}

std::string loadTexture(const DS_FileData& file, gfx::Device* device, std::shared_ptr<gfx::Texture>& texture) {
    if (file.data.empty()) return "the record carries no texture";
    const gfx::DecodedImage decoded = gfx::decodeImage(file.data);
    if (!decoded.ok()) return decoded.error;
    if (!device) return {};
    texture = device->createTexture(decoded.image);
    return texture ? std::string() : "Texture: " + device->lastError();
}

} // namespace

CORVANNE_REGISTER_OBJECT(DS_3D_in_2D_array_Constructor);

// ---- LeafDriftParams -------------------------------------------------------------------------

void LeafDriftParams::SetDirectionAngle(std::int32_t degrees) {
    directionAngle = degrees;
    // In double, so that the right angles give exact zeros once rounded to float.
    const double a = static_cast<double>(degrees) * std::numbers::pi / 180.0;
    auto clean = [](double v) { return static_cast<float>(std::fabs(v) < 1e-12 ? 0.0 : v); };
    // Worked: 90 degrees gives direction (0, -1) and across (-1, 0); in y-down picture space the
    // leaf moves up. 0 degrees gives (1, 0) and (0, -1).
    direction = {clean(std::cos(a)), clean(-std::sin(a)), 0.0f};
    across = {clean(-std::sin(a)), clean(-std::cos(a)), 0.0f};
}

// ---- DS_SreamAnim ----------------------------------------------------------------------------

DS_SreamAnim::DS_SreamAnim(const LeafDriftParams& params, float width, float height)
    : params_(params), width_(width), height_(height) {
    // Four draws in this order; each its own statement so the order is the written one.
    x_ = RandomRange(0, width);
    y_ = RandomRange(0, height);
    const int side = RandomNext();
    // Maps the draw onto [-1, 1]: a draw of 0 gives -1 and 32767 gives +1.
    swaySide_ = 2.0f * static_cast<float>(side) / kRandMax - 1.0f;
    const int personal = RandomNext();
    // Each leaf's own speed factor lies between 0.07 and 0.13.
    personalSpeed_ = 0.07f + 0.06f * static_cast<float>(personal) / kRandMax;
}

void DS_SreamAnim::SetSceneSize(float width, float height) {
    width_ = width;
    height_ = height;
}

void DS_SreamAnim::Drift(double t) {
    // The absolute value keeps a backward jump in time moving forward. The cap of 0.2 stops a long
    // pause from throwing leaves across the picture.
    step_ = static_cast<float>(std::min(std::fabs(t - lastTime_), kMaxStep));
    lastTime_ = t;
    // Float throughout: unsigned operands would wrap at -L and overflow at speed x 50.
    const float sway = static_cast<float>(params_.sway.Get());
    const float speed = static_cast<float>(params_.speed.Get());
    const float F = sway * 0.02f * swaySide_;
    // Worked: step 0.02, personal speed 0.1 and speed 50 give B = 0.02 × 0.1 × 50 × 50 = 5 pixels.
    // With sway 50 and side 1, F = 1, so the leaf moves equally along direction and across.
    const float B = step_ * personalSpeed_ * speed * 50.0f;
    const Vec3& d = params_.direction;
    const Vec3& a = params_.across;
    const float dx = B * (d.x + a.x * F);
    const float dy = B * (d.y + a.y * F);
    const float L = static_cast<float>(params_.size.Get()) * 0.5f;
    // A leaf wraps only once it is a full half-size L beyond an edge, so it is out of sight first.
    // Vertical wraps are checked before horizontal ones. A step that wraps does not also move the
    // leaf.
    if (dy > 0 && y_ > height_ + L) {
        x_ = RandomRange(0, width_);
        y_ = -L;
    } else if (dy < 0 && y_ < -L) {
        x_ = RandomRange(0, width_);
        y_ = height_ + L;
    } else if (dx > 0 && x_ > width_ + L) {
        x_ = -L;
        y_ = RandomRange(0, height_);
    } else if (dx < 0 && x_ < -L) {
        x_ = width_ + L;
        y_ = RandomRange(0, height_);
    } else {
        x_ += dx;
        y_ += dy;
    }

    // A sway frequency of 0 means the side never changes (the bound 100 / 0 is infinite).
    const std::uint32_t frequency = params_.swayFrequency.Get();
    if (t < lastSwayChange_) lastSwayChange_ = t; // time went back: count from here
    // Worked: frequency 10 gives a bound of 10; at speed 50 the left side grows by 5 per second,
    // so the side may change after more than 2 seconds. An odd draw then picks a new side in [-1,
    // 1].
    if (frequency > 0 && (t - lastSwayChange_) * speed * 0.1 > 100.0 / frequency) {
        lastSwayChange_ = t;
        const int r = RandomNext();
        if (r % 2 == 1) swaySide_ = RandomRange(-1, 1);
    }
}

// ---- DS_LeafFallAnim -------------------------------------------------------------------------

DS_LeafFallAnim::DS_LeafFallAnim(const LeafDriftParams& params, float width, float height)
    : DS_SreamAnim(params, width, height) {
    for (int i = 0; i < 3; ++i) {
        const int r1 = RandomNext();
        const int r2 = RandomNext();
        const float sign = r1 % 2 == 1 ? -1.0f : 1.0f;
        // The three tumbling rates have a random sign and a size between 7 and 10. Each turn uses
        // two draws.
        turns_[i].rate = sign * (7.0f + 3.0f * static_cast<float>(r2) / kRandMax);
    }
    for (int i = 3; i < kTurns; ++i) {
        const int r1 = RandomNext();
        const int r2 = RandomNext();
        const int r3 = RandomNext();
        const float on = static_cast<float>(r1 % 2); // about half of the leaves do not circle
        const float sign = r2 % 2 == 1 ? -1.0f : 1.0f;
        // Circling rates are 0 on an even r1; otherwise they have a random sign and a size between
        // 3 and 7.
        turns_[i].rate = on * sign * (3.0f + 4.0f * static_cast<float>(r3) / kRandMax);
    }
    // Each angle starts one rate's worth of degrees in, as if one unit of step had passed.
    for (Turn& turn : turns_) turn.angle = wrapDegrees(turn.rate);
}

bool DS_LeafFallAnim::Animate(double t, const Matrix4& local, float radius, Matrix4& world) {
    Drift(t);
    // Worked: spinSpeed 100 and step 0.02 give spin 0.8, so a tumbling rate of 8 turns 6.4 degrees
    // this frame. Circling is scaled by sway instead.
    const float spin = static_cast<float>(params_.spinSpeed.Get()) * Step() * 0.4f;
    const float circle = static_cast<float>(params_.sway.Get()) * Step() * 0.4f;
    for (int i = 0; i < kTurns; ++i)
        turns_[i].angle = wrapDegrees(turns_[i].angle + turns_[i].rate * (i < 3 ? spin : circle));

    // A model without extent cannot be scaled to the leaf's size.
    if (!(radius > 0) || !std::isfinite(radius)) return false;
    // Worked: size 40 and radius 2 give k = 10, so the model's bounding diameter becomes 40
    // pixels.
    const float k = static_cast<float>(params_.size.Get()) * 0.5f / radius;
    if (!(k > 0) || !std::isfinite(k)) return false;
    // Read left to right: scale, tumble about x, z, then y, then push 50 pixels along z. Turns 3
    // and 4 then swing that offset, so the leaf circles a pivot before being placed at its drift
    // position.
    const Matrix4 M = Matrix4::scaling(k, k, k) * Matrix4::rotationX(radians(turns_[0].angle)) *
                      Matrix4::rotationZ(radians(turns_[2].angle)) * Matrix4::rotationY(radians(turns_[1].angle)) *
                      Matrix4::translation(0, 0, 50) * Matrix4::rotationY(radians(turns_[3].angle)) *
                      Matrix4::rotationX(radians(turns_[4].angle)) * Placement();
    world = local * M;
    // A tiny radius with a far centre can still overflow; such a matrix never reaches a shader.
    for (const auto& row : world.m)
        for (float v : row)
            if (!std::isfinite(v)) return false;
    return true;
}

// ---- DS_3D_in_2D_array_Constructor -----------------------------------------------------------

void DS_3D_in_2D_array_Constructor::transfer(Archive& ar, int version) {
    // The version read is kept and returned by classVersion, so the same version is written back.
    if (ar.reading()) storedVersion_ = version;
    field(ar, "displayName", displayName);
    field(ar, "count", count);
    field(ar, "modelFile", modelFile);
    field(ar, "textureFile", textureFile);
    field(ar, "size", drift.size);
    field(ar, "speed", drift.speed);
    field(ar, "sway", drift.sway);
    field(ar, "swayFrequency", drift.swayFrequency);
    field(ar, "spinSpeed", drift.spinSpeed);
    std::int32_t angle = drift.directionAngle;
    field(ar, "directionAngle", angle);
    // The angle goes through a local, so that reading it rebuilds direction and across along with
    // it.
    if (ar.reading()) drift.SetDirectionAngle(angle);
    transferBase<DS_ABObj_Constructor>(ar, *this);
}

std::unique_ptr<DS_ABObj> DS_3D_in_2D_array_Constructor::CreateRuntimeObject(const ObjectContext& context) const {
    // The runtime object gets its own copy of this description.
    return std::make_unique<DS_3D_in_2D_array>(std::make_unique<DS_3D_in_2D_array_Constructor>(*this), context);
}

// ---- DS_3D_in_2D_array -----------------------------------------------------------------------

DS_3D_in_2D_array::DS_3D_in_2D_array(std::unique_ptr<DS_3D_in_2D_array_Constructor> description,
                                     const ObjectContext& context)
    : DS_ABObj(std::move(description)) {
    const DS_3D_in_2D_array_Constructor& p = Props();
    loadError_ = loadMesh(p.modelFile, context.device, mesh_);
    // The texture is tried only when the mesh loaded, so loadError_ holds the first failure.
    if (loadError_.empty()) loadError_ = loadTexture(p.textureFile, context.device, texture_);

    // Negative picture sizes are clamped to 0.
    const float W = static_cast<float>(std::max(context.pictureWidth, 0));
    const float H = static_cast<float>(std::max(context.pictureHeight, 0));
    // Whatever count the document asks for, no more than kMaxLeaves leaves are made.
    const std::uint32_t n = std::min(p.count.Get(), DS_3D_in_2D_array_Constructor::kMaxLeaves);
    leaves_.reserve(n);
    drawn_.reserve(n);
    // The model turns about its own centre.
    const gfx::Vector3 c = mesh_.sphereCentre;
    const Matrix4 local = Matrix4::translation(-c.x, -c.y, -c.z);
    for (std::uint32_t i = 0; i < n; ++i)
        leaves_.push_back(Leaf{local, Matrix4{}, mesh_.sphereRadius, false, DS_LeafFallAnim(p.drift, W, H)});
}

void DS_3D_in_2D_array::Relayout(int pictureWidth, int pictureHeight) {
    // A non-positive size is ignored and the leaves keep their last bounds. Positions are not
    // rescaled; only the wrap edges change.
    if (pictureWidth <= 0 || pictureHeight <= 0) return;
    for (Leaf& leaf : leaves_)
        leaf.animation.SetSceneSize(static_cast<float>(pictureWidth), static_cast<float>(pictureHeight));
}

void DS_3D_in_2D_array::Animate(double localTime) {
    // drawn_ is rebuilt every frame; the reserve made in the constructor keeps this free of
    // allocation.
    drawn_.clear();
    for (std::size_t i = 0; i < leaves_.size(); ++i) {
        Leaf& leaf = leaves_[i];
        leaf.drawn = leaf.animation.Animate(localTime, leaf.local, leaf.radius, leaf.world);
        if (leaf.drawn) drawn_.push_back(i);
    }
}

void DS_3D_in_2D_array::Render(DS_ABRender& layer) {
    // Without both the model and its texture there is nothing sound to draw.
    if (mesh_.empty() || !texture_ || drawn_.empty()) return;
    // DrawFramesTwoSided reads the frames of this object through FrameCount and FrameMatrix, which
    // go through drawn_.
    layer.DrawFramesTwoSided(*this);
}

} // namespace corvanne
