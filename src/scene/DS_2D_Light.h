#pragma once
// The layer: what one slide shows. It draws the background picture through the picture position
// (stretched, fit, fill) and the camera, draws the slide's objects over it, and is the renderer
// every object draws through. Screen effects read the scene drawn below them from a pair of
// render targets that the layer flips before each of them.
//
// Layer space is picture space: the pixel grid of the background picture, x right, y down.

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "document/FileLink.h"
#include "objects/DS_ABObj.h"
#include "objects/ObjectContext.h"
#include "params/MediaParam.h"
#include "scene/DSM_Camera.h"
#include "scene/DS_ABRender.h"
#include "scene/SceneView.h"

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
    virtual void CreateDeviceObjects();
    virtual void RestoreDeviceObjects();
    virtual void OnLostDevice();
    virtual void Resize(int width, int height);
    // Moves the camera to the scene time (seconds, absolute).
    virtual void Update(double sceneTime);
    // Returns whether the camera was enabled.
    virtual bool SetCameraEnabled(bool on);
    virtual bool IsCameraEnabled() const { return camera_.Enabled(); }
    virtual void SetPicturePosition(int mode);
    int PicturePosition() const { return picturePosition_; }
    // Variants that post-process the whole scene need the render targets even without effects.
    virtual bool NeedsPostPass() const { return false; }
    // Per monitor: the shell's translation (in pictures) and scale about the picture's centre.
    void SetScreenTransform(float scale, float offsetX, float offsetY);
    // Recomputes the mapping for W x H in `mode`.
    virtual void UpdateMapping(int width, int height, int mode);
    // A point of the back buffer, in pixels, as a point of the picture.
    static gfx::Vector3 ScreenToPicture(gfx::Vector3 backBufferPoint);

    // ---- Drawing (slide) ----
    virtual void BeginTargets();
    // The texture just finished, to be read by the next screen effect.
    virtual std::shared_ptr<gfx::Texture> FlipTargets();
    // Back to the back buffer; returns the last target drawn.
    virtual std::shared_ptr<gfx::Texture> EndTargets(bool clear);
    virtual void DrawBackground(bool perMonitor);
    // Draws the objects from the last to the first; `sceneCopyCount` is the number of objects
    // whose NeedsSceneCopy() is true, plus one when NeedsPostPass().
    virtual void DrawObjects(int sceneCopyCount, const std::vector<DS_SafePtr<DS_ABObj>>& objects);
    virtual void Finish(bool perMonitor);
    // A quad over the whole back buffer in `colour`, for DrawFadeQuad.
    std::array<gfx::VertexTransformedColor, 4> MakeScreenQuad(gfx::Color colour) const;
    virtual void DrawFadeQuad(const std::array<gfx::VertexTransformedColor, 4>& quad);
    virtual void DrawTexturedQuad(const std::array<gfx::VertexTransformedColorTex, 4>& quad,
                                  std::shared_ptr<gfx::Texture> texture);
    // Rectangles of the layer's own effect areas (variants); none here.
    virtual bool CollectBounds(std::vector<float>& /*rectangles*/) { return false; }
    virtual void ReloadBackground();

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

protected:
    struct Picture {
        std::shared_ptr<gfx::Texture> texture;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    struct TargetPair {
        std::shared_ptr<gfx::Texture> current;
        std::array<std::shared_ptr<gfx::Texture>, 2> targets;
        gfx::RenderTargetBinding saved;
        int width = 0;
        int height = 0;
        int index = 0;
        bool drawing = false; // between BeginTargets and EndTargets
    };

    // The picture size the mapping and the camera use: never 0.
    int mappedPictureWidth() const { return picture_.width > 0 ? static_cast<int>(picture_.width) : 1; }
    int mappedPictureHeight() const { return picture_.height > 0 ? static_cast<int>(picture_.height) : 1; }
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
    int savedPosition_ = kPictureFit;
    TargetPair targets_;
    ParamBindingList bindings_;
    int layerWidth_ = 0;
    int layerHeight_ = 0;
    bool sizeLocked_ = false;
    int lastMappingMode_ = kPictureFit;
    std::shared_ptr<gfx::Texture> borderTexture_;
};

} // namespace corvanne
