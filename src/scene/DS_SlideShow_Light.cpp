#include "scene/DS_SlideShow_Light.h"

#include <algorithm>
#include <cmath>

#include "document/Registries.h"
#include "scene/DS_2D_Light.h"

namespace corvanne {

void DS_SlideShow_Light::transfer(Archive& ar, int) {
    transferRecordList(ar, "slides", slides, SlideContainerRegistry(), kSlideContainerRegistryName);
    // Audio files are framed records of one fixed class.
    transferList(ar, "audioFiles", audioFiles, kMinRecordBytes, [](Archive& a, DS_SafePtr<DS_AudioFile>& file) {
        if (!file) file = std::make_shared<DS_AudioFile>();
        transferMember(a, "", *file);
    });
}

void DS_SlideShow_Light::BuildSlides(const ObjectContext& context) {
    for (const auto& slide : slides) slide->BuildSlide(context);
}

void DS_SlideShow_Light::ActivateCurrent() { current_->ActivateSlide(); }

void DS_SlideShow_Light::Update(double t) {
    lastTime_ = t;
    if (slides.empty()) return; // nothing to show; the frame stays black
    if (current_ && overlay_ && slides.size() >= 2) {
        const auto modeValue = current_->mode.Get();
        const double fadeInTime = current_->fadeIn.Get();
        const double fadeOutTime = current_->fadeOut.Get();
        const double shownTime = current_->duration.Get();
        if (modeValue != 1 && fadeInTime + (shownTime + fadeOutTime) < t - slideStart_) {
            current_->SetBackgroundActive(false);
            current_ = slides[nextIndex_];
            slideStart_ = t;
            nextIndex_ = nextIndex_ + 1 < slides.size() ? nextIndex_ + 1 : 0;
            ActivateCurrent();
        }
        // The fade of the slide that was current when this update began.
        const double a = t - slideStart_;
        double alpha = 0;
        if (fadeInTime > a)
            alpha = (fadeInTime - a) / fadeInTime;
        else if (modeValue != 1 && a > fadeInTime + shownTime)
            alpha = (a - (fadeInTime + shownTime)) / fadeOutTime;
        // Zero-length fades and time running backwards must not give NaN or out-of-range alpha.
        fadeAlpha_ = std::isnan(alpha) ? 1.0f : static_cast<float>(std::clamp(alpha, 0.0, 1.0));
        const auto alphaByte = static_cast<gfx::Color>(fadeAlpha_ * 255.0f);
        for (auto& vertex : *overlay_) vertex.color = alphaByte << 24;
    } else if (!current_ || !overlay_) {
        current_ = slides.front();
        // The first slide starts fully visible.
        slideStart_ = t - current_->fadeIn.Get();
        ActivateCurrent();
        overlay_ = current_->Layer().MakeScreenQuad(0);
        fadeAlpha_ = 0;
    }
    current_->UpdateSlide(t);
}

void DS_SlideShow_Light::Render(bool perMonitor) {
    if (!current_) return;
    current_->RenderSlide(perMonitor);
    current_->FinishSlide(perMonitor);
    // A fully transparent fade changes no pixel: between fades it is not drawn at all.
    if (overlay_ && (*overlay_)[0].color >> 24 != 0) current_->Layer().DrawFadeQuad(*overlay_);
}

void DS_SlideShow_Light::OnLostDevice() {
    for (const auto& slide : slides) slide->OnLostDevice();
}

void DS_SlideShow_Light::OnResetDevice() {
    if (current_) current_->ResetSlide();
}

void DS_SlideShow_Light::SetPicturePosition(int mode) {
    for (const auto& slide : slides) slide->SetPicturePosition(mode);
}

float DS_SlideShow_Light::PictureAspect() const {
    if (!current_ || current_->Layer().PictureHeight() == 0) return 1.0f;
    return static_cast<float>(current_->Layer().PictureWidth()) / static_cast<float>(current_->Layer().PictureHeight());
}

} // namespace corvanne
