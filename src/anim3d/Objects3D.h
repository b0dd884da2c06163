#pragma once
// Small 3D models drawn in the layer: a description (DS_3D_Obj_Ctrl) makes model instances, each a
// tree of frames, and sorts the frames into frame sets that share one mesh and texture; the runtime
// object (DS_3DObjArray) animates the frames and draws the sets. Projection is orthographic in
// picture pixels (y down); matrices are row-vector (p x M, A x B applies A first).

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/Math.h"
#include "objects/DS_ABRender.h"
#include "objects/SpriteDescriptions.h"
#include "resources/FileLink.h"

namespace corvanne {

namespace gfx {
struct MeshData;
struct Image;
} // namespace gfx

// A value that moves towards its target at |rate| units per unit of step and stops on it.
struct ChaseValue {
    float current = 0;
    float target = 0;
    float rate = 0;

    void Advance(float dt);
    // A rate of 0 keeps the magnitude; the sign always points towards the target.
    void Retarget(float newTarget, float newRate);
};

struct ModelFrame;

// Sets a frame's world matrix for the current moment (its parent's matrix is applied afterwards).
class DS_AnimationBase {
public:
    virtual ~DS_AnimationBase() = default;
    virtual void Animate(ModelFrame& frame) = 0;
};

// One transform frame of a model. The frame owns its animation and its children.
struct ModelFrame {
    gfx::Matrix4 local;
    gfx::Matrix4 world;
    std::unique_ptr<DS_AnimationBase> animation; // may be null: the world is then the local matrix
    bool winding = true;                         // true culls counter-clockwise triangles
    std::vector<std::unique_ptr<ModelFrame>> children;
};

// Frames drawn with one mesh and one texture. Holds plain pointers into the instances' frames: the
// runtime object refills it whenever the instances change.
class FrameSet3D final : public DS_FrameSet {
public:
    const gfx::MeshBuffers& Mesh() const override { return mesh; }
    std::shared_ptr<gfx::Texture> Texture() const override { return texture; }
    bool Translucent() const override { return translucent; }
    std::size_t FrameCount() const override { return frames.size(); }
    const gfx::Matrix4& FrameMatrix(std::size_t index) const override { return frames[index]->world; }
    bool FrameWinding(std::size_t index) const override { return frames[index]->winding; }

    gfx::MeshBuffers mesh;
    std::shared_ptr<gfx::Texture> texture;
    bool translucent = false;
    std::vector<const ModelFrame*> frames;
};

class DS_3DObjArray;

class DS_3D_Obj_Ctrl : public DS_ViewObjCtrl {
public:
    CORVANNE_RECORD(DS_3D_Obj_Ctrl, 1)

    // Documents may ask for any count; more instances than this are not made.
    static constexpr std::uint32_t kMaxInstances = 200;

    void transfer(Archive& ar, int version) override;
    std::unique_ptr<DS_ABObj> CreateRuntimeObject(const ObjectContext& context) const override;

    // Loads the frame sets' meshes and textures into `object` (called once, before any instance).
    virtual void BuildSets(DS_3DObjArray& object) = 0;
    // One model instance: its root frame with children and animations.
    virtual std::unique_ptr<ModelFrame> MakeInstance() = 0;
    // Appends the frames of one instance to the sets that draw them (the sets BuildSets made).
    virtual void AddInstanceFrames(const ModelFrame& root, std::vector<FrameSet3D>& sets) const = 0;
    // Runs each frame after the motion timing, before the frames are animated.
    virtual void BeforeAnimate() {}

    MediaParamT<std::uint32_t> count{1u};
    MediaParamT<std::uint32_t> size{50u};
    DS_ImageFileLink texture;
    DS_MeshFile mesh;
};

class DS_3DObjArray final : public DS_ABObj {
public:
    DS_3DObjArray(std::unique_ptr<DS_3D_Obj_Ctrl> description, const ObjectContext& context);
    ~DS_3DObjArray() override;

    void Render(DS_ABRender& layer) override;
    void Relayout(int pictureWidth, int pictureHeight) override;
    bool HitTest(const Vec3& point) const override;

    // A set drawing `link`'s embedded mesh, or `builtIn` when the document carries no usable one.
    gfx::MeshBuffers LoadMesh(const DS_MeshFile& link, const gfx::MeshData& builtIn);
    // The link's embedded picture, or `builtIn` when the document carries none.
    std::shared_ptr<gfx::Texture> LoadTexture(const DS_ImageFileLink& link, const gfx::Image& builtIn);
    // Device objects of a built-in model; empty without a device.
    gfx::MeshBuffers MakeMesh(const gfx::MeshData& mesh);
    std::shared_ptr<gfx::Texture> MakeTexture(const gfx::Image& image);

    std::vector<FrameSet3D>& Sets() { return sets_; }
    const std::vector<FrameSet3D>& Sets() const { return sets_; }
    const std::vector<std::unique_ptr<ModelFrame>>& Instances() const { return instances_; }
    DS_3D_Obj_Ctrl& Props() { return *props_; }

protected:
    void Animate(double localTime) override;

private:
    void SetCount(std::uint32_t count);

    DS_3D_Obj_Ctrl* props_;
    ObjectContext context_;
    std::vector<FrameSet3D> sets_;
    std::vector<std::unique_ptr<ModelFrame>> instances_;
    ParamBindingList countObserver_;
};

// Sets `frame`'s world matrix from its animation (or its local matrix), then its children's,
// each followed by the parent's world matrix.
void UpdateFrameTree(ModelFrame& frame, const gfx::Matrix4* parentWorld = nullptr);

} // namespace corvanne
