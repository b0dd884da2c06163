#pragma once
// Drifting leaves: small 3D models that drift across the whole picture in one direction, sway to
// the side, tumble about three axes while circling a moving pivot, and come back in at the
// opposite edge. The description carries its model (a .x mesh) and its texture inside its own
// record; nothing is looked for on disk or in a resource library.
//
// Every leaf has its own animation (DS_LeafFallAnim on the drift of DS_SreamAnim). Leaves read the
// object's local time as an argument: no clock is shared between objects.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "document/FileData.h"
#include "gfx/Device.h"
#include "gfx/Math.h"
#include "objects/DS_ABObj.h"
#include "objects/DS_ABRender.h"
#include "params/MediaParam.h"
#include "params/Vector3.h"

namespace corvanne {

// What every leaf of one object shares.
struct LeafDriftParams {
    MediaParamT<std::uint32_t> size{0u}; // leaf diameter in picture pixels; also the margin beyond the edges
    std::int32_t directionAngle = 0;     // degrees: 0 drifts right, 90 up, 270 down
    Vec3 direction{1, 0, 0};             // (cos a, -sin a, 0)
    Vec3 across{0, -1, 0};               // (-sin a, -cos a, 0): the sway axis
    MediaParamT<std::uint32_t> speed{50u};
    MediaParamT<std::uint32_t> sway{0u};
    MediaParamT<std::uint32_t> swayFrequency{0u}; // 0: a leaf keeps its sway side
    MediaParamT<std::uint32_t> spinSpeed{100u};

    // Stores the angle and derives direction and across from it.
    void SetDirectionAngle(std::int32_t degrees);
};

// The drift of one leaf in a scene of width x height picture pixels.
class DS_SreamAnim {
public:
    // Draws the start position, sway side and personal speed from the scene's generator.
    DS_SreamAnim(const LeafDriftParams& params, float width, float height);
    virtual ~DS_SreamAnim() = default;

    // Moves the leaf to local time `t` (seconds); steps are capped at kMaxStep.
    void Drift(double t);
    void SetSceneSize(float width, float height);

    float X() const { return x_; }
    float Y() const { return y_; }
    float SwaySide() const { return swaySide_; }
    float PersonalSpeed() const { return personalSpeed_; }
    float Step() const { return step_; }
    // The drift position as a translation.
    gfx::Matrix4 Placement() const { return gfx::Matrix4::translation(x_, y_, 0); }
    void SetPosition(float x, float y) {
        x_ = x;
        y_ = y;
    }

    static constexpr double kMaxStep = 0.2;

protected:
    const LeafDriftParams& params_;

private:
    float width_, height_;
    float x_ = 0, y_ = 0;
    float swaySide_ = 0;
    double lastSwayChange_ = 0;
    float personalSpeed_ = 0;
    double lastTime_ = 0;
    float step_ = 0;
};

// One leaf's tumbling and circling on top of its drift.
class DS_LeafFallAnim : public DS_SreamAnim {
public:
    // After the drift's draws, draws the five rates: tumbling about x, y, z, then circling.
    DS_LeafFallAnim(const LeafDriftParams& params, float width, float height);

    struct Turn {
        float rate = 0;  // degrees per unit of step
        float angle = 0; // degrees, kept in [0, 360)
    };
    static constexpr int kTurns = 5;

    // Drifts to `t`, turns, and returns the leaf's world matrix for a leaf frame with `local` and
    // a model of bounding `radius`; false when the leaf has nothing sound to draw (radius or size 0,
    // or a matrix beyond float range).
    bool Animate(double t, const gfx::Matrix4& local, float radius, gfx::Matrix4& world);

    const Turn& TurnAt(int index) const { return turns_[index]; }

private:
    Turn turns_[kTurns];
};

class DS_3D_in_2D_array_Constructor
    : public DS_ABObj_ConstructorT<DS_3D_in_2D_array_Constructor, DS_ABObj_Constructor> {
public:
    // The version is stored but never decides a field: the one read is written back.
    static constexpr std::string_view kClassName = "DS_3D_in_2D_array_Constructor";
    static constexpr std::int32_t kVersion = 1;
    std::string_view className() const override { return kClassName; }
    std::int32_t classVersion() const override { return storedVersion_; }

    // More leaves than this are not made, whatever the document asks.
    static constexpr std::uint32_t kMaxLeaves = 1000;

    void transfer(Archive& ar, int version) override;
    std::unique_ptr<DS_ABObj> CreateRuntimeObject(const ObjectContext& context) const override;

    ds_string displayName;
    DS_FileData modelFile;   // a .x mesh; only its bytes are used
    DS_FileData textureFile; // an image; only its bytes are used
    MediaParamT<std::uint32_t> count{0u};
    LeafDriftParams drift;

private:
    std::int32_t storedVersion_ = kVersion;
};

// The runtime object: the model and texture built from the description's files, and one leaf frame
// per leaf, drawn with both windings.
class DS_3D_in_2D_array : public DS_ABObj, private DS_FrameSet {
public:
    DS_3D_in_2D_array(std::unique_ptr<DS_3D_in_2D_array_Constructor> description, const ObjectContext& context);

    void Render(DS_ABRender& layer) override;
    void Relayout(int pictureWidth, int pictureHeight) override;

    struct Leaf {
        gfx::Matrix4 local; // moves the model's bounding centre to the origin
        gfx::Matrix4 world;
        float radius = 0;
        bool drawn = false;
        DS_LeafFallAnim animation;
    };
    const std::vector<Leaf>& Leaves() const { return leaves_; }
    const gfx::MeshBuffers& Mesh() const override { return mesh_; }
    std::shared_ptr<gfx::Texture> Texture() const override { return texture_; }
    // Why the model or texture gave nothing to draw; empty when both were made.
    const std::string& LoadError() const { return loadError_; }
    // The leaves drawn this frame.
    std::size_t FrameCount() const override { return drawn_.size(); }

protected:
    void Animate(double localTime) override;

private:
    bool Translucent() const override { return true; }
    const gfx::Matrix4& FrameMatrix(std::size_t index) const override { return leaves_[drawn_[index]].world; }

    DS_3D_in_2D_array_Constructor& Props() { return static_cast<DS_3D_in_2D_array_Constructor&>(Description()); }

    gfx::MeshBuffers mesh_;
    std::shared_ptr<gfx::Texture> texture_;
    std::string loadError_;
    std::vector<Leaf> leaves_;
    std::vector<std::size_t> drawn_; // indices of the leaves drawn, reserved for every leaf
};

} // namespace corvanne
