#pragma once
// Parameters: values with an ordered list of observers (controls) that are told of every change.
//
// Controls derive values (a scaled integer recomputes its float), bind values to the objects that use
// them, and record history. A parameter never owns its controls: an undo control is a member of its
// parameter, a scaling control is the parameter itself, and bindings belong to the ParamBindingList of
// the object that made them. Copying a parameter copies its value, never its controls.

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace corvanne {

class MediaControl;

class MediaParam {
public:
    MediaParam() = default;
    MediaParam(const MediaParam&) {}
    MediaParam& operator=(const MediaParam&) { return *this; }
    // Tells every control that the parameter is going away; the controls themselves survive.
    virtual ~MediaParam();

    void Attach(MediaControl* control) { controls_.push_back(control); }
    // Removes every occurrence of `control`.
    void Remove(MediaControl* control);
    // Calls OnParamChanged(source) on every control in attachment order, except `source` itself.
    void Notify(MediaControl* source);
    std::size_t ControlCount() const { return controls_.size(); }

private:
    std::vector<MediaControl*> controls_;
};

class MediaControl {
public:
    virtual ~MediaControl() = default;
    // The watched parameter is being destroyed: forget it.
    virtual void OnParamDestroyed() {}
    // The watched value changed; `source` is the control that changed it, or null.
    virtual void OnParamChanged(MediaControl* source) = 0;
};

// A control watching one parameter of type P. Detaches itself when destroyed first.
template <class P> class MediaControlT : public MediaControl {
public:
    explicit MediaControlT(P* param = nullptr) : param_(param) {}
    MediaControlT(const MediaControlT&) = delete;
    MediaControlT& operator=(const MediaControlT&) = delete;
    ~MediaControlT() override {
        if (param_) param_->Remove(this);
    }
    void OnParamDestroyed() override { param_ = nullptr; }
    void OnParamChanged(MediaControl*) override {}
    P* Param() const { return param_; }

protected:
    P* param_;
};

template <class T> class MediaParamTB : public MediaParam {
public:
    MediaParamTB() : value_{} {}
    explicit MediaParamTB(const T& value) : value_(value) {}

    const T& Get() const { return value_; }
    // Stores `value` and tells every control but `source`.
    void Set(const T& value, MediaControl* source) {
        value_ = value;
        Notify(source);
    }
    // Stores and notifies only when the value differs; how readers and constructors assign values.
    void SetIfChanged(const T& value) {
        if (value_ == value) return;
        value_ = value;
        Notify(nullptr);
    }
    // Stores without telling anyone; for records whose derived values are stored beside them.
    void Store(const T& value) { value_ = value; }

private:
    T value_;
};

// Keeps the last value its parameter took: the history the authoring tool keeps is not needed in
// the player.
template <class T> class UndoCtrlT final : public MediaControlT<MediaParamTB<T>> {
public:
    explicit UndoCtrlT(MediaParamTB<T>* owner) : MediaControlT<MediaParamTB<T>>(owner) {}
    void OnParamChanged(MediaControl*) override {
        if (this->param_) last_ = this->param_->Get();
    }
    const T& Last() const { return last_; }

private:
    T last_{};
};

// A full parameter: the value and its undo control, attached first.
template <class T> class MediaParamT : public MediaParamTB<T> {
public:
    MediaParamT() : MediaParamTB<T>() { attachUndo(); }
    explicit MediaParamT(const T& value) : MediaParamTB<T>(value) { attachUndo(); }
    MediaParamT(const MediaParamT& other) : MediaParamTB<T>(other.Get()) { attachUndo(); }
    MediaParamT& operator=(const MediaParamT& other) {
        this->SetIfChanged(other.Get());
        return *this;
    }

private:
    void attachUndo() {
        this->Attach(&undo_);
        undo_.OnParamChanged(nullptr);
    }
    UndoCtrlT<T> undo_{this};
};

// A parameter stored as a 32-bit unsigned integer that also exposes a derived value
// scaled = value * scale + offset. It is its own first control after the undo control, so the
// scaled value is fresh before any later binding runs.
template <class T> class UINTSclaleTo : public MediaParamT<std::uint32_t>,
                                        public MediaControlT<MediaParamT<std::uint32_t>> {
public:
    UINTSclaleTo() : MediaControlT<MediaParamT<std::uint32_t>>(this) { attachSelf(); }
    UINTSclaleTo(float scale, float offset, std::uint32_t value = 0)
        : MediaParamT<std::uint32_t>(value), MediaControlT<MediaParamT<std::uint32_t>>(this), scale_(scale),
          offset_(offset) {
        attachSelf();
    }
    UINTSclaleTo(const UINTSclaleTo& other)
        : MediaParamT<std::uint32_t>(other), MediaControlT<MediaParamT<std::uint32_t>>(this), scale_(other.scale_),
          offset_(other.offset_) {
        attachSelf();
    }
    UINTSclaleTo& operator=(const UINTSclaleTo& other) {
        scale_ = other.scale_;
        offset_ = other.offset_;
        recompute();
        SetIfChanged(other.Get());
        return *this;
    }

    T Scaled() const { return scaled_; }
    float Scale() const { return scale_; }
    float Offset() const { return offset_; }
    void SetScale(float scale, float offset) {
        scale_ = scale;
        offset_ = offset;
        recompute();
    }
    void OnParamChanged(MediaControl*) override { recompute(); }

private:
    void attachSelf() {
        Attach(static_cast<MediaControl*>(this));
        recompute();
    }
    void recompute();

    T scaled_{};
    float scale_ = 1.0f;
    float offset_ = 0.0f;
};

template <> inline void UINTSclaleTo<float>::recompute() { scaled_ = static_cast<float>(Get()) * scale_ + offset_; }

// The low 8 bits of the value truncated toward zero, computed in extended precision.
template <> inline void UINTSclaleTo<std::uint8_t>::recompute() {
    const long double x = static_cast<long double>(Get()) * scale_ + offset_;
    // Out-of-range results have no meaningful low byte; avoid the undefined conversion.
    const bool representable = std::isfinite(x) && std::fabs(x) < 9.0e18L;
    scaled_ = representable ? static_cast<std::uint8_t>(static_cast<std::int64_t>(x)) : 0;
}

// A plain scaled number; the same as UINTSclaleTo<float>.
template <class Stored> class MediaFloat : public UINTSclaleTo<float> {
public:
    using UINTSclaleTo<float>::UINTSclaleTo;
};

// Calls a setter of the target with the parameter's value whenever it changes.
template <class T, class X> class DS_FunLightCtrl final : public MediaControlT<MediaParamTB<T>> {
public:
    using Setter = void (X::*)(T);
    DS_FunLightCtrl(MediaParamTB<T>* param, X* target, Setter setter)
        : MediaControlT<MediaParamTB<T>>(param), setter_(setter), target_(target) {}
    void OnParamChanged(MediaControl*) override {
        if (this->param_) (target_->*setter_)(this->param_->Get());
    }

private:
    Setter setter_;
    X* target_;
};

// Calls a handler of the target, with no argument, whenever the parameter changes.
template <class X> class DS_FunLightCtrl2 final : public MediaControl {
public:
    using Handler = void (X::*)();
    DS_FunLightCtrl2(MediaParam* param, X* target, Handler handler)
        : handler_(handler), target_(target), param_(param) {}
    DS_FunLightCtrl2(const DS_FunLightCtrl2&) = delete;
    DS_FunLightCtrl2& operator=(const DS_FunLightCtrl2&) = delete;
    ~DS_FunLightCtrl2() override {
        if (param_) param_->Remove(this);
    }
    void OnParamDestroyed() override { param_ = nullptr; }
    void OnParamChanged(MediaControl*) override { (target_->*handler_)(); }

private:
    Handler handler_;
    X* target_;
    MediaParam* param_;
};

// The bindings an object made; destroying the list detaches and deletes them. A copied object makes
// its own bindings, so copying gives an empty list.
class ParamBindingList {
public:
    ParamBindingList() = default;
    ParamBindingList(const ParamBindingList&) {}
    ParamBindingList& operator=(const ParamBindingList&) { return *this; }

    void Add(std::unique_ptr<MediaControl> control) { controls_.push_back(std::move(control)); }
    std::size_t Count() const { return controls_.size(); }
    void Clear() { controls_.clear(); }

private:
    std::vector<std::unique_ptr<MediaControl>> controls_;
};

// Binds `param` to target's setter and calls it at once with the current value.
template <class T, class X>
void BindValue(MediaParamTB<T>& param, ParamBindingList& list, X* target, void (X::*setter)(T)) {
    auto control = std::make_unique<DS_FunLightCtrl<T, X>>(&param, target, setter);
    param.Attach(control.get());
    control->OnParamChanged(nullptr);
    list.Add(std::move(control));
}

// Binds `param` to target's handler; the handler first runs at the next change.
template <class X> void BindHandler(MediaParam& param, ParamBindingList& list, X* target, void (X::*handler)()) {
    auto control = std::make_unique<DS_FunLightCtrl2<X>>(&param, target, handler);
    param.Attach(control.get());
    list.Add(std::move(control));
}

} // namespace corvanne
