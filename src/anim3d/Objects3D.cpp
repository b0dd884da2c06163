/*
 * Holds the shared machinery for small 3D models. ChaseValue steps a value toward a target, and
 * UpdateFrameTree turns each frame tree into world matrices. DS_3DObjArray owns the instances and
 * the frame sets built by its description. The description first builds the sets, then the count
 * binding makes instances and fills the sets with raw frame pointers. Each frame then runs the
 * description's timing hooks before the trees are updated, and the sets are drawn. Whenever
 * instances are added or removed, the sets' pointer lists are cleared and refilled.
 */
#include "anim3d/Objects3D.h"

#include <algorithm>

#include "gfx/Image.h"
#include "gfx/codecs/MeshData.h"
#include "params/ParamIO.h"
#include "resources/DocResManager.h"

namespace corvanne {

// ---- ChaseValue ------------------------------------------------------------------------------

void ChaseValue::Advance(float dt) {
    if (current == target) return;
    current += dt * rate;
    // The rate's sign picks the side of overshoot. Worked: current 0, target 10, rate 4 and dt 3
    // reach 12, which is clamped to 10. A rate of 0 never moves the value.
    if ((rate > 0 && target < current) || (rate < 0 && target > current)) current = target;
}

void ChaseValue::Retarget(float newTarget, float newRate) {
    if (newRate != 0) rate = newRate;
    target = newTarget;
    // When newTarget equals current, the sign does not matter: Advance returns at once.
    rate = newTarget > current ? std::fabs(rate) : -std::fabs(rate);
}

// ---- Frames ----------------------------------------------------------------------------------

void UpdateFrameTree(ModelFrame& frame, const gfx::Matrix4* parentWorld) {
    if (frame.animation) {
        frame.animation->Animate(frame);
    } else {
        frame.world = frame.local;
    }
    // Row-vector order: the frame's own matrix acts first and its parent's after it.
    if (parentWorld) frame.world = frame.world * *parentWorld;
    for (auto& child : frame.children) UpdateFrameTree(*child, &frame.world);
}

// ---- DS_3D_Obj_Ctrl --------------------------------------------------------------------------

void DS_3D_Obj_Ctrl::transfer(Archive& ar, int) {
    field(ar, "count", count);
    field(ar, "size", size);
    field(ar, "texture", texture);
    field(ar, "mesh", mesh);
    transferBase<DS_ViewObjCtrl>(ar, *this);
}

std::unique_ptr<DS_ABObj> DS_3D_Obj_Ctrl::CreateRuntimeObject(const ObjectContext& context) const {
    // The cast below relies on Clone returning an object of this same dynamic type.
    std::unique_ptr<DS_ABObj_Constructor> copy = Clone();
    return std::make_unique<DS_3DObjArray>(
        std::unique_ptr<DS_3D_Obj_Ctrl>(static_cast<DS_3D_Obj_Ctrl*>(copy.release())), context);
}

// ---- DS_3DObjArray ---------------------------------------------------------------------------

DS_3DObjArray::DS_3DObjArray(std::unique_ptr<DS_3D_Obj_Ctrl> description, const ObjectContext& context)
    : DS_ABObj(std::move(description)), props_(static_cast<DS_3D_Obj_Ctrl*>(&Description())), context_(context) {
    props_->SetSceneSize(context.pictureWidth, context.pictureHeight);
    // The sets are built before the count binding exists, so any SetCount the binding runs finds
    // them already in place.
    props_->BuildSets(*this);
    BindValue(props_->count, countObserver_, this, &DS_3DObjArray::SetCount);
}

DS_3DObjArray::~DS_3DObjArray() {
    // The sets point into the instances: forget them first.
    for (auto& set : sets_) set.frames.clear();
}

gfx::MeshBuffers DS_3DObjArray::LoadMesh(const DS_MeshFile& link, const gfx::MeshData& builtIn) {
    if (context_.resources) {
        const gfx::MeshBuffers& embedded = context_.resources->GetMesh(link);
        // The embedded mesh comes first; an empty one falls back to the built-in model.
        if (!embedded.empty()) return embedded;
    }
    return MakeMesh(builtIn);
}

gfx::MeshBuffers DS_3DObjArray::MakeMesh(const gfx::MeshData& mesh) {
    // A model that does not build leaves its set empty: nothing is drawn for it.
    return context_.device ? context_.device->createMesh(mesh) : gfx::MeshBuffers{};
}

std::shared_ptr<gfx::Texture> DS_3DObjArray::MakeTexture(const gfx::Image& image) {
    return context_.device ? context_.device->createTexture(image) : nullptr;
}

std::shared_ptr<gfx::Texture> DS_3DObjArray::LoadTexture(const DS_ImageFileLink& link, const gfx::Image& builtIn) {
    if (context_.resources) {
        const TextureSet& set = context_.resources->GetTextureSet(link);
        if (!set.empty()) return set.Current();
    }
    return MakeTexture(builtIn);
}

void DS_3DObjArray::SetCount(std::uint32_t count) {
    // Worked: a count of 500 makes 200 instances.
    const std::size_t wanted = std::min(count, DS_3D_Obj_Ctrl::kMaxInstances);
    // The sets hold pointers into the instances: empty them before any instance goes.
    for (auto& set : sets_) set.frames.clear();
    // Shrinking keeps the first instances, and growing appends new ones, so surviving instances
    // keep their animation state.
    instances_.resize(std::min(instances_.size(), wanted));
    while (instances_.size() < wanted) instances_.push_back(props_->MakeInstance());
    // Every call refills the sets from scratch, so no frame pointer appears twice.
    for (const auto& instance : instances_) props_->AddInstanceFrames(*instance, sets_);
}

void DS_3DObjArray::Animate(double localTime) {
    props_->AdvanceMotion(localTime);
    props_->BeforeAnimate();
    // The order matters: motion timing, then the description's per-frame hook (for a clock, the
    // time reading), then the frame trees that read it.
    for (auto& instance : instances_) UpdateFrameTree(*instance);
}

void DS_3DObjArray::Render(DS_ABRender& layer) {
    if (!Visible()) return;
    for (const FrameSet3D& set : sets_)
        if (!set.frames.empty() && !set.mesh.empty()) layer.DrawFrames(set);
}

void DS_3DObjArray::Relayout(int pictureWidth, int pictureHeight) { props_->PlaceOnScene(pictureWidth, pictureHeight); }

bool DS_3DObjArray::HitTest(const Vec3& point) const { return props_->HitTest(point.x, point.y); }

} // namespace corvanne
