/*
 * Drives a clock model: the face frame is scaled by the clock's size and moved to the centre held
 * in its rectangle, while two child frames turn with the local time. Each frame, BeforeAnimate
 * reads the time once into the constructor, and both hands turn from that one reading. AC_Static
 * keeps the rectangle's four edges in step with size and centre. AddInstanceFrames relies on
 * MakeInstance adding the hour child before the minute child.
 */
#include "anim3d/Clock.h"

#include <cstdint>

#include "anim3d/BuiltInModels.h"
#include "base/Angles.h"
#include "base/Saturate.h"
#include "document/Registries.h"

namespace corvanne {
namespace {

enum ClockSet : std::size_t { kFaceSet, kHourSet, kMinuteSet, kClockSets };

} // namespace

bool LocalTimeAt(std::time_t when, std::tm& local) {
    // localtime_r need not look at TZ again: tzset picks up a zone changed while we run.
    tzset();
    return localtime_r(&when, &local) != nullptr;
}

bool SystemLocalTime::Now(std::tm& local) const {
    const std::time_t now = std::time(nullptr);
    // std::time reports failure as (time_t)-1; that case and a failed conversion both leave the
    // hands where they are.
    return now != static_cast<std::time_t>(-1) && LocalTimeAt(now, local);
}

ClockHandAngles HandAngles(const std::tm& local) {
    // Float division: 15:30 puts the hour hand half-way between 3 and 4.
    const auto hour = static_cast<float>(((local.tm_hour % 12) + 12) % 12);
    const auto minute = static_cast<float>(local.tm_min);
    const auto second = static_cast<float>(local.tm_sec);
    return {(hour + minute / 60.0f) * 30.0f, (minute + second / 60.0f) * 6.0f};
}

// ---- AC_Static -------------------------------------------------------------------------------

AC_Static::AC_Static(DS_ClockConstructor& clock) : clock_(clock) {
    BindValue(clock_.size, bindings_, this, &AC_Static::SetSize);
    BindHandler(clock_.rectangle, bindings_, this, &AC_Static::OnRectangleChanged);
    // Sets the translation and edges from the rectangle as it stands when the face is made.
    OnRectangleChanged();
}

// Row-vector order: the model is scaled first, then given its local transform, then moved to the
// clock's centre.
void AC_Static::Animate(ModelFrame& frame) { frame.world = scale_ * frame.local * translation_; }

void AC_Static::SetSize(std::uint32_t size) {
    scale_ = gfx::Matrix4::scaling(static_cast<float>(size), static_cast<float>(size), static_cast<float>(size));
    placeEdges();
}

void AC_Static::OnRectangleChanged() {
    placeEdges();
    translation_ = gfx::Matrix4::translation(clock_.CentreX(), clock_.CentreY(), 0);
}

void AC_Static::placeEdges() {
    // Writing the edges may come back here through the rectangle's observers.
    if (placing_) return;
    placing_ = true;
    // Worked: size 400 and centre (500, 300) give half 200, so left 300, right 700, top 100 and
    // bottom 500. The sums are done in 64 bits, so they cannot overflow before being narrowed to
    // int32.
    const std::int64_t half = clock_.size.Get() / 2;
    const std::int64_t cx = clock_.rectangle.extra1.Get(), cy = clock_.rectangle.extra2.Get();
    auto edge = [](std::int64_t v) { return SaturatingCast<std::int32_t>(static_cast<double>(v)); };
    clock_.rectangle.left.SetIfChanged(edge(cx - half));
    clock_.rectangle.right.SetIfChanged(edge(cx + half));
    clock_.rectangle.top.SetIfChanged(edge(cy - half));
    clock_.rectangle.bottom.SetIfChanged(edge(cy + half));
    placing_ = false;
}

// ---- AC_ClockArrow ---------------------------------------------------------------------------

void AC_ClockArrow::Animate(ModelFrame& frame) {
    // Without a reading this frame, angle_ keeps its last value.
    if (clock_.timeRead) {
        const ClockHandAngles angles = HandAngles(clock_.localNow);
        angle_ = hand_ == Hand::Hour ? angles.hour : angles.minute;
    }
    // UpdateFrameTree applies the face's world matrix after this rotation, so the hand turns about
    // the face's origin and is then scaled and placed with it.
    frame.world = frame.local * gfx::Matrix4::rotationZ(angle_ * kDegreesToRadians);
}

// ---- DS_ClockConstructor ---------------------------------------------------------------------

DS_ClockConstructor::DS_ClockConstructor() { size.SetIfChanged(400u); }

void DS_ClockConstructor::transfer(Archive& ar, int) { transferBase<DS_3D_Obj_Ctrl>(ar, *this); }

void DS_ClockConstructor::BuildSets(DS_3DObjArray& object) {
    auto& sets = object.Sets();
    sets.resize(kClockSets);
    // A document's own mesh and texture replace the built-in face; the hands are always ours.
    sets[kFaceSet].mesh = object.LoadMesh(mesh, builtin::ClockFaceMesh());
    sets[kFaceSet].texture = object.LoadTexture(texture, builtin::ClockFaceTexture());
    sets[kFaceSet].translucent = true;
    const auto hands = object.MakeTexture(builtin::ClockHandsTexture());
    sets[kHourSet].mesh = object.MakeMesh(builtin::ClockHourHandMesh());
    sets[kMinuteSet].mesh = object.MakeMesh(builtin::ClockMinuteHandMesh());
    sets[kHourSet].texture = hands;
    sets[kMinuteSet].texture = hands;
}

std::unique_ptr<ModelFrame> DS_ClockConstructor::MakeInstance() {
    auto face = std::make_unique<ModelFrame>();
    face->animation = std::make_unique<AC_Static>(*this);
    // Hour is pushed first; AddInstanceFrames maps child 0 to kHourSet and child 1 to kMinuteSet
    // by this order.
    for (auto hand : {AC_ClockArrow::Hand::Hour, AC_ClockArrow::Hand::Minute}) {
        auto frame = std::make_unique<ModelFrame>();
        frame->animation = std::make_unique<AC_ClockArrow>(*this, hand);
        face->children.push_back(std::move(frame));
    }
    return face;
}

void DS_ClockConstructor::AddInstanceFrames(const ModelFrame& face, std::vector<FrameSet3D>& sets) const {
    sets[kFaceSet].frames.push_back(&face);
    // The bound stops at kMinuteSet, so no child past the second is added to a set.
    for (std::size_t hand = 0; hand < face.children.size() && kHourSet + hand <= kMinuteSet; ++hand)
        sets[kHourSet + hand].frames.push_back(face.children[hand].get());
}

// A null source counts as an unreadable time; localNow then keeps its previous reading.
void DS_ClockConstructor::BeforeAnimate() { timeRead = timeSource && timeSource->Now(localNow); }

bool DS_ClockConstructor::HitTest(float x, float y) const { return rectangle.ContainsPicturePoint(x, y); }

CORVANNE_REGISTER_OBJECT(DS_ClockConstructor);

} // namespace corvanne
