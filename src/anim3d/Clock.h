#pragma once
// A clock: a face placed at the centre and size of the clock's rectangle, with an hour and a minute
// hand that show the local time.

#include <ctime>
#include <memory>

#include "anim3d/Objects3D.h"

namespace corvanne {

// Where the clock reads the local time. The system source asks the C library (tzset, time,
// localtime_r), so it follows the time zone and its daylight-saving changes; tests set the time.
class LocalTimeSource {
public:
    virtual ~LocalTimeSource() = default;
    // False when the time cannot be read: the hands then stay where they are.
    virtual bool Now(std::tm& local) const = 0;
};

class SystemLocalTime final : public LocalTimeSource {
public:
    bool Now(std::tm& local) const override;
};

// The local time at `when` in the time zone the environment names now (TZ, or the system's).
bool LocalTimeAt(std::time_t when, std::tm& local);

struct ClockHandAngles {
    float hour = 0;   // degrees clockwise from 12
    float minute = 0; // moves on with every second, a tenth of a degree each
};
ClockHandAngles HandAngles(const std::tm& local);

class DS_ClockConstructor;

// The face: scaled by the clock's size, placed at its centre; the rectangle follows both.
class AC_Static final : public DS_AnimationBase {
public:
    explicit AC_Static(DS_ClockConstructor& clock);
    void Animate(ModelFrame& frame) override;

    void SetSize(std::uint32_t size);
    void OnRectangleChanged();

private:
    void placeEdges();

    DS_ClockConstructor& clock_;
    gfx::Matrix4 scale_;
    gfx::Matrix4 translation_;
    bool placing_ = false; // rewriting the edges notifies the rectangle's observers again
    ParamBindingList bindings_;
};

class AC_ClockArrow final : public DS_AnimationBase {
public:
    enum class Hand { Hour, Minute };
    AC_ClockArrow(DS_ClockConstructor& clock, Hand hand) : clock_(clock), hand_(hand) {}
    void Animate(ModelFrame& frame) override;

    float Angle() const { return angle_; }

private:
    DS_ClockConstructor& clock_;
    Hand hand_;
    float angle_ = 0;
};

class DS_ClockConstructor : public DS_ABObj_ConstructorT<DS_ClockConstructor, DS_3D_Obj_Ctrl> {
public:
    CORVANNE_RECORD(DS_ClockConstructor, 1)

    DS_ClockConstructor();

    void transfer(Archive& ar, int version) override;
    void BuildSets(DS_3DObjArray& object) override;
    std::unique_ptr<ModelFrame> MakeInstance() override;
    void AddInstanceFrames(const ModelFrame& root, std::vector<FrameSet3D>& sets) const override;
    bool HitTest(float x, float y) const override;
    // Reads the local time once for all hands of this frame.
    void BeforeAnimate() override;

    // The clock's centre: the rectangle's two extra values.
    float CentreX() const { return static_cast<float>(rectangle.extra1.Get()); }
    float CentreY() const { return static_cast<float>(rectangle.extra2.Get()); }

    // Not stored; copies share it.
    std::shared_ptr<const LocalTimeSource> timeSource = std::make_shared<SystemLocalTime>();
    // This frame's reading; `timeRead` is false when the source could not tell the time.
    std::tm localNow{};
    bool timeRead = false;
};

} // namespace corvanne
