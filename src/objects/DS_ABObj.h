#pragma once
// Object descriptions (document items) and the runtime objects built from them.
//
// A description reads itself from the document and, once loading is done, builds its runtime object,
// which owns a private deep copy of the description and reads its parameters and time line from it.

#include <cstdint>
#include <memory>
#include <string_view>

#include "document/DsString.h"
#include "document/Record.h"
#include "objects/ObjectContext.h"
#include "objects/TimeLine.h"
#include "params/MediaParam.h"
#include "params/Vector3.h"

namespace corvanne {

class DS_ABObj;
class DS_ABRender;

class DS_ABObj_Constructor : public DS_IOF_Item {
public:
    CORVANNE_RECORD(DS_ABObj_Constructor, 3)

    DS_ABObj_Constructor() = default;
    DS_ABObj_Constructor(const DS_ABObj_Constructor&) = default;
    DS_ABObj_Constructor& operator=(const DS_ABObj_Constructor&) = delete;

    void transfer(Archive& ar, int version) override;

    // Builds the runtime object; families load their textures and effects here.
    virtual std::unique_ptr<DS_ABObj> CreateRuntimeObject(const ObjectContext& context) const = 0;
    // A deep copy of the concrete class.
    virtual std::unique_ptr<DS_ABObj_Constructor> Clone() const = 0;
    virtual void ResetTimeline() { timeLine.Reset(); }

    // Parallax depth in percent: 100 moves with the picture, more moves less, less moves more.
    MediaParamT<std::uint32_t> depth{100u};
    // Always true for descriptions read from a document; effect objects centre themselves when false.
    bool placed = true;
    ds_string name;
    DS_TimeLineControl timeLine;
};

// Implements Clone for a concrete description class.
template <class Derived, class Base> class DS_ABObj_ConstructorT : public Base {
public:
    using Base::Base;
    std::unique_ptr<DS_ABObj_Constructor> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

class DS_ABObj {
public:
    explicit DS_ABObj(std::unique_ptr<DS_ABObj_Constructor> description) : description_(std::move(description)) {}
    virtual ~DS_ABObj() = default;
    DS_ABObj(const DS_ABObj&) = delete;
    DS_ABObj& operator=(const DS_ABObj&) = delete;

    // Once per frame with the absolute scene time: steps the time line and animates to local time.
    void Update(double sceneTime);

    virtual void Render(DS_ABRender& layer) = 0;
    // Recomputes pixel geometry for a layer picture of the new size.
    virtual void Relayout(int /*pictureWidth*/, int /*pictureHeight*/) {}
    virtual void SetVisible(bool visible) { visible_ = visible; }
    bool Visible() const { return visible_; }
    // Screen effects read everything drawn below them.
    virtual bool NeedsSceneCopy() const { return false; }
    virtual bool HitTest(const Vec3&) const { return false; }
    // Restarts the time line.
    virtual void Reset() { description_->ResetTimeline(); }

    const DS_ABObj_Constructor& Description() const { return *description_; }
    DS_ABObj_Constructor& Description() { return *description_; }
    const DS_TimeLineControl& TimeLine() const { return description_->timeLine; }

protected:
    // Advances the object to its local time, in seconds.
    virtual void Animate(double localTime) = 0;

private:
    std::unique_ptr<DS_ABObj_Constructor> description_;
    bool visible_ = true;
};

} // namespace corvanne
