#pragma once
// One slide: a layer, the objects drawn on it, and how long it shows between fades.

#include <cstdint>
#include <memory>
#include <vector>

#include "document/Record.h"
#include "objects/DS_ABObj.h"
#include "objects/ObjectContext.h"
#include "params/MediaParam.h"

namespace corvanne {

class DS_2D_Light;

class DS_SlideContainer : public DS_IOF_Item {
public:
    CORVANNE_RECORD(DS_SlideContainer, 6)

    DS_SlideContainer();
    ~DS_SlideContainer() override;

    void transfer(Archive& ar, int version) override;

    // After loading: prepares the layer and turns every description into its runtime object.
    void BuildSlide(const ObjectContext& context);
    void UpdateSlide(double sceneTime);
    void RenderSlide(bool perMonitor);
    void FinishSlide(bool perMonitor);
    // Entering the slide: fits the layer to the back buffer, enables the camera and restarts
    // every object's time line.
    void ActivateSlide();
    // After the device's back buffer was made anew: its size or shape may have changed (a monitor
    // added, another render scale), and the picture is mapped onto it again.
    void ResetSlide();
    void SetBackgroundActive(bool on);
    void SetPicturePosition(int mode);
    void OnLostDevice();

    DS_2D_Light& Layer() const { return *layer; }
    const std::vector<DS_SafePtr<DS_ABObj>>& Objects() const { return objects; }

    // 1: the slide stays for good; otherwise it moves on after fade-in + duration + fade-out.
    MediaParamT<std::int32_t> mode{0};
    MediaParamT<float> fadeIn{1.0f};
    MediaParamT<float> fadeOut{1.0f};
    MediaParamT<float> duration{10.0f};
    MediaParamT<std::int32_t> reserved{0};
    MediaParamTB<ds_string> name;
    DS_SafePtr<DS_2D_Light> layer;
    // Drawn objects, and objects that are updated and switched on and off with the slide but
    // never drawn (sounds).
    std::vector<DS_SafePtr<DS_ABObj>> objects;
    std::vector<DS_SafePtr<DS_ABObj>> backgroundObjects;
    // Descriptions as read; emptied when the runtime objects are built.
    std::vector<DS_SafePtr<DS_ABObj_Constructor>> descriptions;
    std::vector<DS_SafePtr<DS_ABObj_Constructor>> backgroundDescriptions;

private:
    void fitLayerToBackBuffer();

    gfx::Device* device_ = nullptr;
};

} // namespace corvanne
