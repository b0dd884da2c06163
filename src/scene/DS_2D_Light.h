#pragma once
// The layer: what one slide shows. It draws the background picture through the picture position
// (stretched, fit, fill) and the camera, draws the slide's objects over it, and is the renderer
// every object draws through. Screen effects read the scene drawn below them from a pair of
// render targets that the layer flips before each of them.
//
// Layer space is picture space: the pixel grid of the background picture, x right, y down.
//
// Variants change the layer through the private hooks (doUpdate, doDrawBackground, ...): the public
// operations do the layer's own work and call them at the right moment, so a variant never calls
// a base operation itself. The drawing services live in DS_2D_LightDrawing.cpp.

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "objects/DS_ABObj.h"
#include "objects/DS_ABRender.h"
#include "objects/ObjectContext.h"
#include "objects/SceneView.h"
#include "params/MediaParam.h"
#include "resources/FileLink.h"
#include "scene/DSM_Camera.h"

namespace corvanne {

class DS_2D_Light : public DS_ABRender {
public:
    CORVANNE_RECORD(DS_2D_Light, 3)

    DS_2D_Light();
    ~DS_2D_Light() override;
    DS_2D_Light(const DS_2D_Light&) = delete;
    DS_2D_Light& operator=(const DS_2D_Light&) = delete;

    void transfer(Archive& ar, int version) override;

    // ---- Set-up and device life (slide, scene root, shell) ----
    // The device and the document's resources; before anything else.
    void SetContext(const ObjectContext& context);
    const ObjectContext& Context() const { return context_; }
    // The context objects on this layer are made with: the layer's with its picture size.
    ObjectContext ObjectContextForPicture() const;
    // Loads the picture and makes the layer's device objects, then the variant's.
    void CreateDeviceObjects();
    // Sets the device state the layer draws with and makes its render targets, then the variant's.
    void RestoreDeviceObjects();
    virtual void OnLostDevice();
    void Resize(int width, int height);
    // Moves the camera to the scene time (seconds, absolute), then the variant.
    void Update(double sceneTime);
    // Returns whether the camera was enabled.
    bool SetCameraEnabled(bool on);
    bool IsCameraEnabled() const { return camera_.Enabled(); }
    void SetPicturePosition(int mode);
    int PicturePosition() const { return picturePosition_; }
    // Variants that post-process the whole scene need the render targets even without effects.
    virtual bool NeedsPostPass() const { return false; }
    // Per monitor: the shell's translation (in pictures) and scale about the picture's centre.
    void SetScreenTransform(float scale, float offsetX, float offsetY);
    // Recomputes the mapping for W x H in `mode`.
    void UpdateMapping(int width, int height, int mode);
    // A point of the back buffer, in pixels, as a point of the picture.
    gfx::Vector3 ScreenToPicture(gfx::Vector3 backBufferPoint) const;

    // ---- Drawing (slide) ----
    void BeginTargets();
    // The texture just finished, to be read by the next screen effect.
    std::shared_ptr<gfx::Texture> FlipTargets();
    // Back to the back buffer; returns the last target drawn.
    std::shared_ptr<gfx::Texture> EndTargets(bool clear);
    // The picture through the mapping and the camera, then what the variant draws over it.
    void DrawBackground(bool perMonitor);
    // Draws the objects from the last to the first; `sceneCopyCount` is the number of objects
    // whose NeedsSceneCopy() is true, plus one when NeedsPostPass().
    void DrawObjects(int sceneCopyCount, const std::vector<DS_SafePtr<DS_ABObj>>& objects);
    // The variant's post-pass, then the border bands.
    void Finish(bool perMonitor);
    // A quad over the whole back buffer in `colour`, for DrawFadeQuad.
    std::array<gfx::VertexTransformedColor, 4> MakeScreenQuad(gfx::Color colour) const;
    void DrawFadeQuad(const std::array<gfx::VertexTransformedColor, 4>& quad);
    void DrawTexturedQuad(const std::array<gfx::VertexTransformedColorTex, 4>& quad,
                          std::shared_ptr<gfx::Texture> texture);
    // Rectangles of the layer's own effect areas (variants); none here.
    virtual bool CollectBounds(std::vector<float>& /*rectangles*/) { return false; }
    // Loads the picture again after its link changed, then the variant follows it.
    void ReloadBackground();

    // ---- Drawing services ----
    gfx::Device* RenderDevice() const override { return context_.device; }
    void PushTargetSize(const RenderTargetRecord& target, int mode) override;
    void PopTargetSize() override;
    void DrawMeshWithEffect(const GeometryView& geometry, gfx::Effect& effect) override;
    void DrawStripWithEffect(const GeometryView& geometry, gfx::Effect& effect) override;
    void DrawSpriteRange(const GeometryView& sprites, gfx::Effect* effect, std::size_t first,
                         std::size_t count) override;
    void DrawSpritesWithEffect(const GeometryView& sprites, gfx::Effect& effect) override;
    void DrawFrames(const DS_FrameSet& frames) override;
    void DrawSpriteArray(const SpriteArrayDraw& sprites) override;
    void DrawFramesTwoSided(const DS_FrameSet& frames) override;
    void DrawCustom(DS_CustomDrawable& object, int argument) override;
    const std::shared_ptr<gfx::Texture>& SceneTexture() const override { return sceneTexture_; }
    const SceneView& View() const override { return view_; }
    const LayerMetrics& Metrics() const override { return metrics_; }
    const GeometryView& BackgroundQuad() const override { return backgroundQuad_; }
    // The real picture size; 0 without a picture.
    int PictureWidth() const override { return static_cast<int>(picture_.width); }
    int PictureHeight() const override { return static_cast<int>(picture_.height); }

    // ---- State ----
    DS_ImageFileLink& BackgroundImage() { return backgroundImage_; }
    DSM_Camera& Camera() { return camera_; }
    const DSM_Camera& Camera() const { return camera_; }
    const std::shared_ptr<gfx::Texture>& PictureTexture() const { return picture_.texture; }
    int LayerWidth() const { return layerWidth_; }
    int LayerHeight() const { return layerHeight_; }
    // Replaces the loaded picture (layers that generate their picture, tools and tests).
    void SetPicture(std::shared_ptr<gfx::Texture> texture, int width, int height);

private:
    // ---- Hooks for the variants; each runs after the layer's own part unless it says otherwise ----
    virtual void doCreateDeviceObjects() {}
    virtual void doRestoreDeviceObjects() {}
    virtual void doUpdate(double /*sceneTime*/) {}
    virtual void doDrawBackground(bool /*perMonitor*/) {}
    // Before the border bands: post-passes over the finished scene.
    virtual void doFinish(bool /*perMonitor*/) {}
    // Only when the picture was loaded again (not while the document is still being read).
    virtual void doReloadBackground() {}
    // Variants that redraw the whole target want the picture pass to clear it on every monitor.
    virtual bool clearsOnEveryMonitor() const { return false; }
    // Variants that read the picture's pixels (lock it) ask for a picture that keeps them.
    virtual bool readsPicturePixels() const { return false; }

protected:
    struct Picture {
        std::shared_ptr<gfx::Texture> texture;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    // A monitor's scissor and clip planes (see the player's passes over the monitors) are in
    // back-buffer pixels, but targets hold picture space: they are set aside while drawing into
    // a target and put back after.
    struct Confinement {
        std::optional<gfx::PixelRect> scissor;
        std::array<bool, gfx::kMaxClipPlanes> clipPlanes{};
    };
    Confinement setConfinementAside();
    void restoreConfinement(const Confinement& confinement);

    struct TargetPair {
        std::shared_ptr<gfx::Texture> current;
        std::array<std::shared_ptr<gfx::Texture>, 2> targets;
        gfx::RenderTargetBinding saved;
        int width = 0;
        int height = 0;
        int index = 0;
        bool drawing = false; // between BeginTargets and EndTargets
        Confinement confinement;
    };

    // The picture size the mapping and the camera use: never 0.
    int mappedPictureWidth() const { return picture_.width > 0 ? static_cast<int>(picture_.width) : 1; }
    int mappedPictureHeight() const { return picture_.height > 0 ? static_cast<int>(picture_.height) : 1; }
    // The view this layer draws with, for variants that adjust it (and tests).
    SceneView& EditableView() { return view_; }
    // Appends the picture's rectangle (0, 0, width, height) as the layer's effect area.
    bool AppendPictureBounds(std::vector<float>& rectangles) const;
    // The picture size the camera shows in picture position `mode`.
    void effectiveSize(int mode, float& width, float& height) const;
    void loadBackground();
    void updateBackgroundQuad();
    void updateBorderBands(float width, float height);
    void useLayerStage();
    // Diffuse-only triangles over what is drawn, blended source alpha onto `destination`; then
    // blending off and the layer's stage back.
    void drawColouredTriangles(std::span<const gfx::VertexPosColor> vertices, gfx::BlendFactor destination);
    void drawIndexed(const GeometryView& geometry, std::size_t startIndex, std::size_t primitiveCount);

    ObjectContext context_;
    DS_ImageFileLink backgroundImage_{5, u"common_res.dll"};
    DSM_Camera camera_;
    std::shared_ptr<gfx::VertexBuffer> quadBuffer_;
    GeometryView backgroundQuad_;
    Picture picture_;
    std::shared_ptr<gfx::Texture> sceneTexture_;
    int picturePosition_ = kPictureFit;
    TargetPair targets_;
    ParamBindingList bindings_;
    int layerWidth_ = 0;
    int layerHeight_ = 0;
    int lastMappingMode_ = kPictureFit;
    std::shared_ptr<gfx::Texture> borderTexture_;

private:
    void updateMetrics();
    void updateCamera(double sceneTime);
    void restoreLayerDeviceObjects();
    void drawPicture(bool perMonitor);
    // Between a push and its pop the layer keeps the pushed size whatever Resize asks.
    bool sizeLocked() const { return !sizeStack_.empty(); }

    SceneView view_;
    LayerMetrics metrics_;
    // Sizes pushed by PushTargetSize, with the picture position to restore; pairs nest in a frame.
    struct PushedSize {
        int width, height, savedPosition;
        Confinement confinement;
    };
    std::vector<PushedSize> sizeStack_;
};

} // namespace corvanne
