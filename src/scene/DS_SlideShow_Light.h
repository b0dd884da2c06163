#pragma once
// The scene root: slides shown one after another with fades through black, and the scene's
// background-music tracks. The shell calls Update and Render once a frame.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "document/Record.h"
#include "gfx/Types.h"
#include "objects/ObjectContext.h"
#include "scene/DS_SlideContainer.h"
#include "sound/DS_AudioFile.h"

namespace corvanne {

class DS_SlideShow_Light : public DS_IOF_Item {
public:
    CORVANNE_RECORD(DS_SlideShow_Light, 1)

    void transfer(Archive& ar, int version) override;

    // After loading: builds every slide's runtime objects.
    void BuildSlides(const ObjectContext& context);
    // `sceneTime` is absolute, in seconds.
    void Update(double sceneTime);
    void Render(bool perMonitor);
    void OnLostDevice();
    void OnResetDevice();
    // 0 stretched, 1 fit, 2 fill, for every slide.
    void SetPicturePosition(int mode);
    // Width over height of the current slide's picture; 1 before the first update.
    float PictureAspect() const;

    // The slide being shown, or null before the first update.
    DS_SlideContainer* Current() const { return current_.get(); }
    // Alpha of the black fade over the slide, 0 (clear) to 1 (black).
    float FadeAlpha() const { return fadeAlpha_; }

    std::vector<DS_SafePtr<DS_SlideContainer>> slides;
    std::vector<DS_SafePtr<DS_AudioFile>> audioFiles;

private:
    void ActivateCurrent();

    DS_SafePtr<DS_SlideContainer> current_;
    double slideStart_ = 0;
    std::size_t nextIndex_ = 1;
    std::optional<std::array<gfx::VertexTransformedColor, 4>> overlay_;
    float fadeAlpha_ = 0;
    double lastTime_ = 0;
};

} // namespace corvanne
