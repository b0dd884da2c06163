/*
 * Holds one slide's stored settings and object descriptions, and drives them at runtime. transfer
 * reads or writes the fields in layouts chosen by the record version. BuildSlide then turns the
 * loaded descriptions into runtime objects on the layer's picture and empties both description
 * lists, so it must follow loading. Each frame, UpdateSlide advances the layer and all objects,
 * RenderSlide draws, and FinishSlide ends the layer's pass. ActivateSlide and ResetSlide refit the
 * layer using the device that BuildSlide remembered.
 */
#include "scene/DS_SlideContainer.h"

#include "document/Registries.h"
#include "gfx/Device.h"
#include "params/ParamIO.h"
#include "scene/DS_2D_Light.h"

namespace corvanne {

CORVANNE_REGISTER_SLIDE_CONTAINER(DS_SlideContainer);

namespace {
// Older documents kept one time-line period per slide, in hundredths of a second.
constexpr std::uint32_t kDefaultPeriod = 1000;
} // namespace

DS_SlideContainer::DS_SlideContainer() = default;
DS_SlideContainer::~DS_SlideContainer() = default;

// Versions above 4 store the mode and the times as parameters. Older ones have no mode and keep
// the times as whole seconds: a stored 3 reads back as 3.0, and writing 2.7 in that layout stores
// 2 because the cast truncates.
void DS_SlideContainer::transfer(Archive& ar, int version) {
    if (version > 4) {
        field(ar, "mode", mode);
        field(ar, "fadeIn", fadeIn);
        field(ar, "fadeOut", fadeOut);
        field(ar, "duration", duration);
    } else {
        // Whole seconds, stored as integers.
        for (auto [fieldName, param] : {std::pair{"fadeIn", &fadeIn}, {"fadeOut", &fadeOut}, {"duration", &duration}}) {
            auto seconds = static_cast<std::uint32_t>(param->Get());
            ar.io(fieldName, seconds);
            if (ar.reading()) param->SetIfChanged(static_cast<float>(seconds));
        }
    }
    field(ar, "reserved", reserved);
    field(ar, "name", name);
    // Versions 3 to 5 store one period for the whole slide; other versions leave the default 1000.
    // When writing version 3, 1000 is stored as 10 seconds, and reading 10 gives back 1000
    // hundredths.
    std::uint32_t legacyPeriod = kDefaultPeriod;
    if (version >= 3 && version <= 5) {
        // Version 3 stored the period in seconds.
        std::uint32_t stored = version == 3 ? legacyPeriod / 100 : legacyPeriod;
        ar.io("legacyPeriod", stored);
        legacyPeriod = version == 3 ? stored * 100 : stored;
    }
    transferRecord(ar, "layer", layer, LayerRegistry(), kLayerRegistryName);
    transferRecordList(ar, "objects", descriptions, ObjectRegistry(), kObjectRegistryName);
    // Before version 6 the slide's single period is copied into the time line of every object just
    // read; from version 6 on, each object keeps its own stored period.
    if (version < 6 && ar.reading())
        for (auto& description : descriptions) description->timeLine.period.SetIfChanged(legacyPeriod);
    // Background objects exist only from version 2 on, so older documents leave that list empty.
    if (version > 1)
        transferRecordList(ar, "backgroundObjects", backgroundDescriptions, ObjectRegistry(), kObjectRegistryName);
}

void DS_SlideContainer::BuildSlide(const ObjectContext& context) {
    // Until this is set, fitLayerToBackBuffer does nothing, so ActivateSlide or ResetSlide called
    // before BuildSlide does not resize the layer.
    device_ = context.device;
    layer->SetContext(context);
    layer->CreateDeviceObjects();
    // Objects place themselves on the layer's picture.
    const ObjectContext objectContext = layer->ObjectContextForPicture();
    for (const auto& description : descriptions) objects.push_back(description->CreateRuntimeObject(objectContext));
    for (const auto& description : backgroundDescriptions)
        backgroundObjects.push_back(description->CreateRuntimeObject(objectContext));
    // After this, a second BuildSlide adds no new objects, because the lists it builds from are
    // empty.
    descriptions.clear();
    backgroundDescriptions.clear();
}

void DS_SlideContainer::UpdateSlide(double sceneTime) {
    layer->Update(sceneTime);
    for (const auto& object : objects) object->Update(sceneTime);
    for (const auto& object : backgroundObjects) object->Update(sceneTime);
}

// Each object needing a copy of the scene drawn so far counts once, and a layer post pass adds one
// more. Any count above zero makes the layer draw into its targets, and DrawObjects receives the
// count.
void DS_SlideContainer::RenderSlide(bool perMonitor) {
    int sceneCopies = 0;
    for (const auto& object : objects)
        if (object->NeedsSceneCopy()) ++sceneCopies;
    if (layer->NeedsPostPass()) ++sceneCopies;
    if (sceneCopies > 0) layer->BeginTargets();
    layer->DrawBackground(perMonitor);
    layer->DrawObjects(sceneCopies, objects);
}

void DS_SlideContainer::FinishSlide(bool perMonitor) { layer->Finish(perMonitor); }

void DS_SlideContainer::fitLayerToBackBuffer() {
    // A back buffer of width 0 leaves the layer at its current size.
    if (device_ && device_->backBufferWidth() != 0)
        layer->Resize(device_->backBufferWidth(), device_->backBufferHeight());
}

void DS_SlideContainer::ResetSlide() {
    fitLayerToBackBuffer();
    layer->RestoreDeviceObjects();
}

void DS_SlideContainer::ActivateSlide() {
    fitLayerToBackBuffer();
    layer->SetCameraEnabled(true);
    // Only drawn objects restart their time lines; background objects are just switched visible
    // afterwards.
    for (const auto& object : objects) object->Reset();
    layer->RestoreDeviceObjects();
    SetBackgroundActive(true);
}

void DS_SlideContainer::SetBackgroundActive(bool on) {
    for (const auto& object : backgroundObjects) object->SetVisible(on);
}

void DS_SlideContainer::SetPicturePosition(int pictureMode) { layer->SetPicturePosition(pictureMode); }

void DS_SlideContainer::OnLostDevice() { layer->OnLostDevice(); }

} // namespace corvanne
