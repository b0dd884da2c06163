/*
 * Draws a 2D layer: a background picture, the objects over it and border bands around the picture,
 * seen through the layer camera. UpdateMapping turns the layer size, a mapping mode and the
 * camera's effective view size into the SceneView's projection, view, border bands and screen
 * mapping, and updateMetrics keeps the back-buffer ratios. Update moves the camera and derives the
 * camera matrix and offset that DrawObjects turns into per-object parallax. Objects that need a
 * copy of the scene get it from two render targets: BeginTargets switches to them, FlipTargets
 * alternates them and EndTargets leaves them. Device objects are made in CreateDeviceObjects,
 * rebuilt in RestoreDeviceObjects and dropped in OnLostDevice.
 */
#include "scene/DS_2D_Light.h"

#include <algorithm>
#include <cmath>

#include "document/Registries.h"
#include "params/ParamIO.h"
#include "resources/DocResManager.h"
#include "scene/LayerStages.h"

namespace corvanne {

CORVANNE_REGISTER_LAYER(DS_2D_Light);

namespace {

using gfx::BlendFactor;
using gfx::Matrix4;
using gfx::StageArg;
using gfx::StageOp;
using layer_stages::diffuseStage;
using layer_stages::layerStage;

// Used as the clear colour only when a picture exists. kOpaqueBlack clears the render targets,
// fills in for a missing picture and colours untextured border bands.
constexpr gfx::Color kBackgroundClear = 0xFFF00FFF;
constexpr gfx::Color kOpaqueBlack = 0xFF000000;
// Border bands reach this far beyond the picture at least (picture units).
constexpr float kBandReach = 1000.0f;

// Builds one band as a two-triangle strip ordered bottom-left, top-left, bottom-right, top-right,
// with y growing downward. Texture coordinates are position over texture size, so the texture
// repeats every texW by texH picture units.
std::array<gfx::VertexPosTex, 4> bandQuad(float x0, float y0, float x1, float y1, float texW, float texH) {
    // The border image repeats at its own size (the sampler mirrors it).
    auto vertex = [&](float x, float y) { return gfx::VertexPosTex{x, y, 0, x / texW, y / texH}; };
    return {{vertex(x0, y1), vertex(x0, y0), vertex(x1, y1), vertex(x1, y0)}};
}

} // namespace

DS_2D_Light::DS_2D_Light() {
    BindHandler(backgroundImage_, bindings_, this, &DS_2D_Light::ReloadBackground);
    backgroundQuad_.primitive = gfx::PrimitiveType::TriangleStrip;
    backgroundQuad_.primitiveCount = 2;
}

DS_2D_Light::~DS_2D_Light() = default;

void DS_2D_Light::transfer(Archive& ar, int version) {
    // Version 1 records hold neither value. Version 2 adds the background and version 3 the
    // camera, so older files keep their defaults.
    if (version > 1) field(ar, "background", backgroundImage_);
    if (version > 2) transferMember(ar, "camera", camera_);
}

void DS_2D_Light::SetContext(const ObjectContext& context) { context_ = context; }

ObjectContext DS_2D_Light::ObjectContextForPicture() const {
    ObjectContext context = context_;
    context.pictureWidth = PictureWidth();
    context.pictureHeight = PictureHeight();
    return context;
}

bool DS_2D_Light::AppendPictureBounds(std::vector<float>& rectangles) const {
    const SceneView& sv = view_;
    rectangles.insert(rectangles.end(), {0.0f, 0.0f, sv.pictureWidth, sv.pictureHeight});
    return true;
}

// ---- Mapping ---------------------------------------------------------------------------------

void DS_2D_Light::effectiveSize(int mode, float& width, float& height) const {
    // Works out the part of the picture, in picture units, that the view shows. For example, a
    // 1000x800 picture under a random pan with k = 1.5 shows 666x533. A path camera shows its
    // canvas size, and a disabled camera or the render-target mode shows the whole picture.
    const float pw = static_cast<float>(mappedPictureWidth());
    const float ph = static_cast<float>(mappedPictureHeight());
    width = pw;
    height = ph;
    if (!camera_.Enabled() || mode == kPictureTarget) return;
    if (camera_.mode.Get() == DSM_Camera::kRandomPan) {
        const float k = camera_.ZoomFactor();
        width = std::trunc(pw / k);
        height = std::trunc(ph / k);
    } else if (camera_.mode.Get() == DSM_Camera::kPath) {
        // Canvas sizes start at 0 and are set to 80% of the picture by CreateDeviceObjects
        // (1920x1080 gives 1536x864). A size still at 0 falls back to the whole picture below.
        width = static_cast<float>(camera_.canvasWidth.Get());
        height = static_cast<float>(camera_.canvasHeight.Get());
    }
    // A view of no size cannot be mapped; show the whole picture instead.
    if (!(width >= 1) || !(height >= 1)) {
        width = pw;
        height = ph;
    }
}

void DS_2D_Light::updateBorderBands(float w, float h) {
    SceneView& sv = view_;
    // The bands must cover the whole layer area outside the picture, however small the picture
    // is drawn: reach at least as far as the area spans in picture units.
    const PictureRect rect =
        MapPicture(lastMappingMode_, static_cast<float>(sv.layerWidth), static_cast<float>(sv.layerHeight), w, h);
    float reach = kBandReach;
    if (rect.width > 0 && rect.height > 0) {
        const float span = static_cast<float>(sv.layerWidth + sv.layerHeight);
        // Example: a 2000-unit-wide view drawn 200 pixels wide gives 10 units per pixel, so with
        // an 800x600 layer the bands reach 1400 x 10 = 14000 units.
        reach = std::max(reach, span * std::max(w / rect.width, h / rect.height));
    }
    // Without a border texture, or with a zero-sized one, coordinates are divided by 1; Finish
    // then draws the bands untextured in black.
    const float texW =
        borderTexture_ && borderTexture_->width() > 0 ? static_cast<float>(borderTexture_->width()) : 1.0f;
    const float texH =
        borderTexture_ && borderTexture_->height() > 0 ? static_cast<float>(borderTexture_->height()) : 1.0f;
    // Top and bottom bands span the full width including the corners, and left and right span the
    // full height, so each corner is covered twice.
    sv.borderBands[0] = bandQuad(-reach, -reach, w + reach, 0, texW, texH);    // top
    sv.borderBands[1] = bandQuad(-reach, -reach, 0, h + reach, texW, texH);    // left
    sv.borderBands[2] = bandQuad(-reach, h, w + reach, h + reach, texW, texH); // bottom
    sv.borderBands[3] = bandQuad(w, -reach, w + reach, h + reach, texW, texH); // right
    sv.borderTexture = borderTexture_;
}

void DS_2D_Light::UpdateMapping(int width, int height, int mode) {
    camera_.pictureWidth = picture_.width;
    camera_.pictureHeight = picture_.height;
    lastMappingMode_ = mode;

    float w = 1, h = 1;
    effectiveSize(mode, w, h);
    const int W = std::max(width, 1);
    const int H = std::max(height, 1);
    SceneView& sv = view_;
    sv.viewWidth = w;
    sv.viewHeight = h;
    sv.pictureWidth = static_cast<float>(mappedPictureWidth());
    sv.pictureHeight = static_cast<float>(mappedPictureHeight());
    sv.layerWidth = W;
    sv.layerHeight = H;
    sv.mappingMode = mode;
    // Orthographic projection over the layer in pixels, with the origin at the top-left and y
    // running downward.
    sv.projection = Matrix4::orthoOffCenterLH(0, static_cast<float>(W), static_cast<float>(H), 0, -5000, 5000);
    const PictureRect rect = MapPicture(mode, static_cast<float>(W), static_cast<float>(H), w, h);
    // Maps picture units to layer pixels: first scale the view size onto the mapped rectangle,
    // then move it to the rectangle's corner. A 1000-unit view mapped to a 500-pixel rectangle at
    // left 150 is scaled by 0.5 and shifted by 150.
    sv.view = Matrix4::scaling(rect.width / w, rect.height / h, 1) * Matrix4::translation(rect.left, rect.top, 0);
    if (!sv.view.inverse(sv.inverseView)) sv.inverseView = Matrix4::identity();
    updateBorderBands(w, h);

    gfx::Device* device = context_.device;
    const int bbW = device ? device->backBufferWidth() : 0;
    const int bbH = device ? device->backBufferHeight() : 0;
    sv.screenMapping.Recompute(mappedPictureWidth(), mappedPictureHeight(), W, H, mode, sizeLocked(), bbW, bbH, device);
}

void DS_2D_Light::Resize(int width, int height) {
    // A locked size ignores the new width and height, yet the mapping and metrics are still redone
    // with the stored size.
    if (!sizeLocked()) {
        layerWidth_ = width;
        layerHeight_ = height;
    }
    UpdateMapping(layerWidth_, layerHeight_, lastMappingMode_);
    updateMetrics();
}

void DS_2D_Light::updateMetrics() {
    const float W = static_cast<float>(std::max(layerWidth_, 1));
    const float H = static_cast<float>(std::max(layerHeight_, 1));
    gfx::Device* device = context_.device;
    const float bbW = device && device->backBufferWidth() > 0 ? static_cast<float>(device->backBufferWidth()) : W;
    const float bbH = device && device->backBufferHeight() > 0 ? static_cast<float>(device->backBufferHeight()) : H;
    LayerMetrics& metrics = metrics_;
    // Ratios turn layer pixels into back-buffer pixels. A 1600-pixel back buffer over an 800-pixel
    // layer gives 2, so a fit left edge of 100 becomes 200.
    metrics.ratioX = bbW / W;
    metrics.ratioY = bbH / H;
    const PictureRect fit = MapPicture(kPictureFit, W, H, static_cast<float>(mappedPictureWidth()),
                                       static_cast<float>(mappedPictureHeight()));
    metrics.fitLeft = fit.left * metrics.ratioX;
    metrics.fitRight = fit.right() * metrics.ratioX;
    metrics.fitTop = fit.top * metrics.ratioY;
    metrics.fitBottom = fit.bottom() * metrics.ratioY;
    metrics.pictureWidth = static_cast<int>(picture_.width);
    metrics.pictureHeight = static_cast<int>(picture_.height);
}

void DS_2D_Light::SetPicturePosition(int mode) {
    picturePosition_ = mode;
    // Resize runs the mapping again with the same mode, which is now lastMappingMode_, and also
    // refreshes the metrics.
    UpdateMapping(layerWidth_, layerHeight_, mode);
    Resize(layerWidth_, layerHeight_);
}

void DS_2D_Light::SetScreenTransform(float scale, float offsetX, float offsetY) {
    view_.SetScreenTransform(scale, offsetX, offsetY);
}

gfx::Vector3 DS_2D_Light::ScreenToPicture(gfx::Vector3 point) const {
    return view_.screenMapping.ScreenToPicture(metrics_, point);
}

// ---- Device objects --------------------------------------------------------------------------

void DS_2D_Light::SetPicture(std::shared_ptr<gfx::Texture> texture, int width, int height) {
    picture_.texture = std::move(texture);
    // Without a texture, or with a non-positive size, the recorded size is 0 and the background
    // quad written next collapses to a point.
    picture_.width = picture_.texture && width > 0 ? static_cast<std::uint32_t>(width) : 0;
    picture_.height = picture_.texture && height > 0 ? static_cast<std::uint32_t>(height) : 0;
    backgroundQuad_.texture = picture_.texture;
    updateBackgroundQuad();
}

void DS_2D_Light::loadBackground() {
    if (!context_.resources) return;
    // Layers that read picture pixels get the readable variant of the texture set. An empty set
    // clears the picture.
    const TextureSet& set = readsPicturePixels() ? context_.resources->GetReadableTextureSet(backgroundImage_)
                                                 : context_.resources->GetTextureSet(backgroundImage_);
    if (set.empty())
        SetPicture(nullptr, 0, 0);
    else
        SetPicture(set.Current(), set.width, set.height);
}

void DS_2D_Light::updateBackgroundQuad() {
    if (!quadBuffer_) return;
    const float w = static_cast<float>(picture_.width);
    const float h = static_cast<float>(picture_.height);
    // Uses the same vertex order as the border bands. v runs from 0 at the top edge to 1 at the
    // bottom, so with y downward the texture appears upright.
    const std::array<gfx::VertexPosTex, 4> quad{{{0, h, 0, 0, 1}, {0, 0, 0, 0, 0}, {w, h, 0, 1, 1}, {w, 0, 0, 1, 0}}};
    quadBuffer_->update(0, {reinterpret_cast<const std::uint8_t*>(quad.data()), sizeof(quad)});
}

void DS_2D_Light::CreateDeviceObjects() {
    if (context_.device) {
        // The buffer is made before the background loads, so the SetPicture call inside
        // loadBackground can fill it.
        quadBuffer_ = context_.device->createVertexBuffer(gfx::VertexFormat::PosTex, 4);
        backgroundQuad_.vertices = quadBuffer_;
    }
    loadBackground();
    updateBackgroundQuad();
    camera_.canvasWidth.SetIfChanged(static_cast<std::uint32_t>(picture_.width * 0.8));
    camera_.canvasHeight.SetIfChanged(static_cast<std::uint32_t>(picture_.height * 0.8));
    borderTexture_.reset();
    if (context_.resources) {
        const TextureSet& border = context_.resources->GetTextureSet(camera_.borderImage);
        if (!border.empty()) borderTexture_ = border.Current();
    }
    // Reset centres on pictureWidth and pictureHeight, so they are set just before it. Mapping and
    // metrics follow, so they see the new picture, camera and border texture.
    camera_.pictureWidth = picture_.width;
    camera_.pictureHeight = picture_.height;
    camera_.Reset();
    UpdateMapping(layerWidth_, layerHeight_, lastMappingMode_);
    updateMetrics();
    doCreateDeviceObjects();
}

void DS_2D_Light::RestoreDeviceObjects() {
    restoreLayerDeviceObjects();
    doRestoreDeviceObjects();
}

void DS_2D_Light::restoreLayerDeviceObjects() {
    gfx::Device* device = context_.device;
    if (!device) return;
    device->setDepthTest(false);
    device->setDepthWrite(false);
    gfx::SamplerState sampler;
    sampler.minFilter = sampler.magFilter = gfx::Filter::Linear;
    // Mirror addressing makes the border texture, whose coordinates run far outside 0..1, tile
    // back and forth across the bands.
    sampler.addressU = sampler.addressV = gfx::AddressMode::Mirror;
    device->setSamplerState(0, sampler);
    device->setSamplerState(1, sampler);
    useLayerStage();
    gfx::TextureStage stage1 = gfx::defaultTextureStage(1);
    stage1.texCoordIndex = 1;
    device->setTextureStage(1, stage1);
    device->setBlendFactors(BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha);

    // Effects of our own survive a reset (the resource manager listens on the device itself).
    const int w = device->backBufferWidth();
    const int h = device->backBufferHeight();
    if (w <= 0 || h <= 0) return;
    // Targets are rebuilt only when the back-buffer size changed or one of them is missing, and
    // each rebuild starts again at target 0.
    if (targets_.width == w && targets_.height == h && targets_.targets[0] && targets_.targets[1]) return;
    for (auto& target : targets_.targets) target = device->createRenderTarget(w, h);
    targets_.width = w;
    targets_.height = h;
    targets_.index = 0;
    targets_.current = targets_.targets[0];
}

void DS_2D_Light::OnLostDevice() {
    // Drops the render targets, the saved target and the scene texture, and zeroes the size so the
    // next restore rebuilds both targets. Clearing drawing makes FlipTargets and EndTargets just
    // return the picture until the next BeginTargets.
    targets_.current.reset();
    for (auto& target : targets_.targets) target.reset();
    targets_.saved = {};
    targets_.width = targets_.height = 0;
    targets_.drawing = false;
    sceneTexture_.reset();
}

void DS_2D_Light::ReloadBackground() {
    if (!context_.resources) return; // still being read: CreateDeviceObjects loads it
    loadBackground();
    Resize(layerWidth_, layerHeight_);
    doReloadBackground();
}

// ---- Camera ----------------------------------------------------------------------------------

bool DS_2D_Light::SetCameraEnabled(bool on) {
    // Returns the previous state. The camera is reset and the layer remapped because effectiveSize
    // depends on whether the camera is on.
    const bool was = camera_.Enabled();
    camera_.enabled.SetIfChanged(on ? 1 : 0);
    camera_.pictureWidth = picture_.width;
    camera_.pictureHeight = picture_.height;
    camera_.Reset();
    UpdateMapping(layerWidth_, layerHeight_, lastMappingMode_);
    return was;
}

void DS_2D_Light::Update(double sceneTime) {
    updateCamera(sceneTime);
    doUpdate(sceneTime);
}

void DS_2D_Light::updateCamera(double sceneTime) {
    SceneView& sv = view_;
    if (!camera_.Update(sceneTime)) {
        sv.cameraActive = false;
        return;
    }
    float vw = 1, vh = 1;
    effectiveSize(picturePosition_, vw, vh);
    const gfx::Vector3 p = camera_.position;
    const float z = camera_.currentZoom;
    // Shifts the camera position to the view centre, then zooms about that centre. With a
    // 1000-unit view, position x 300 and zoom 2, x 300 lands on 500 and x 400 lands on 700.
    sv.camera = Matrix4::translation(vw / 2 - p.x, vh / 2 - p.y, 0) * Matrix4::translation(-vw / 2, -vh / 2, 0) *
                Matrix4::scaling(z, z, 1) * Matrix4::translation(vw / 2, vh / 2, 0);
    // Offset of the picture centre from the camera position; DrawObjects scales it by each
    // object's depth for parallax.
    sv.cameraOffset = {static_cast<float>(camera_.pictureWidth) / 2 - p.x,
                       static_cast<float>(camera_.pictureHeight) / 2 - p.y, 0};
    sv.cameraActive = true;
}

// ---- Render targets --------------------------------------------------------------------------

void DS_2D_Light::BeginTargets() {
    gfx::Device* device = context_.device;
    // The position mode is remembered for EndTargets unless the mapping is already in target mode,
    // as it is after an earlier BeginTargets.
    if (lastMappingMode_ != kPictureTarget) picturePosition_ = lastMappingMode_;
    if (!device || !targets_.current) return; // no targets: everything goes to the back buffer
    targets_.saved = device->renderTarget();
    // Scissor and clip planes are set aside so drawing into the target is not confined; EndTargets
    // puts them back.
    targets_.confinement = setConfinementAside();
    device->setRenderTarget({targets_.current, false});
    targets_.drawing = true;
    // While drawing into a target the mapping uses kPictureTarget, so effectiveSize shows the
    // whole picture whatever the camera does.
    UpdateMapping(layerWidth_, layerHeight_, kPictureTarget);
}

DS_2D_Light::Confinement DS_2D_Light::setConfinementAside() {
    Confinement saved;
    gfx::Device* device = context_.device;
    if (!device) return saved;
    saved.scissor = device->scissor();
    device->setScissor(std::nullopt);
    for (int i = 0; i < gfx::kMaxClipPlanes; ++i) {
        saved.clipPlanes[std::size_t(i)] = device->clipPlaneEnabled(i);
        device->setClipPlaneEnabled(i, false);
    }
    return saved;
}

void DS_2D_Light::restoreConfinement(const Confinement& confinement) {
    gfx::Device* device = context_.device;
    if (!device) return;
    device->setScissor(confinement.scissor);
    for (int i = 0; i < gfx::kMaxClipPlanes; ++i)
        device->setClipPlaneEnabled(i, confinement.clipPlanes[std::size_t(i)]);
}

std::shared_ptr<gfx::Texture> DS_2D_Light::FlipTargets() {
    gfx::Device* device = context_.device;
    if (!device || !targets_.drawing) return picture_.texture;
    // Alternates the targets. With index 0, drawing moves to target 1, which is cleared to opaque
    // black, and target 0, holding what was drawn so far, is returned as the scene copy.
    targets_.index = (targets_.index + 1) % 2;
    targets_.current = targets_.targets[targets_.index];
    device->setRenderTarget({targets_.current, false});
    device->clear(gfx::ClearColor, kOpaqueBlack);
    return targets_.targets[(targets_.index + 1) % 2];
}

std::shared_ptr<gfx::Texture> DS_2D_Light::EndTargets(bool clear) {
    gfx::Device* device = context_.device;
    if (!device || !targets_.drawing) return picture_.texture;
    UpdateMapping(layerWidth_, layerHeight_, picturePosition_);
    device->setRenderTarget(targets_.saved);
    targets_.saved = {};
    restoreConfinement(targets_.confinement);
    targets_.confinement = {};
    targets_.drawing = false;
    if (clear) device->clear(gfx::ClearColor | gfx::ClearDepth, kOpaqueBlack);
    // Returns the last target drawn into. current is kept, so a later BeginTargets draws into that
    // target again.
    return targets_.current;
}

// ---- Frame -----------------------------------------------------------------------------------

void DS_2D_Light::drawColouredTriangles(std::span<const gfx::VertexPosColor> vertices, gfx::BlendFactor destination) {
    gfx::Device* device = context_.device;
    // Fewer than three vertices draw nothing, and vertices beyond a multiple of three are dropped,
    // so 7 vertices draw 2 triangles.
    if (!device || vertices.size() < 3) return;
    gfx::TextureStage stage = gfx::defaultTextureStage(0);
    stage.colorOp = stage.alphaOp = gfx::StageOp::SelectArg1;
    stage.colorArg1 = stage.alphaArg1 = gfx::StageArg::Diffuse;
    device->setTextureStage(0, stage);
    device->setTexture(0, nullptr);
    device->setBlend({true, gfx::BlendFactor::SrcAlpha, destination});
    device->drawPrimitiveUp(gfx::PrimitiveType::TriangleList, gfx::VertexFormat::PosColor, vertices,
                            vertices.size() / 3);
    device->setAlphaBlendEnabled(false);
    useLayerStage();
}

void DS_2D_Light::useLayerStage() {
    if (context_.device) context_.device->setTextureStage(0, layerStage());
}

void DS_2D_Light::DrawBackground(bool perMonitor) {
    if (!context_.device) return;
    drawPicture(perMonitor && !clearsOnEveryMonitor());
    doDrawBackground(perMonitor);
}

void DS_2D_Light::drawPicture(bool perMonitor) {
    gfx::Device* device = context_.device;
    SceneView& sv = view_;
    sv.parallax = Matrix4::identity();
    sv.Apply(*device, backgroundQuad_.world);
    // Without a picture the cleared colour would show; keep it black then.
    if (!perMonitor) device->clear(gfx::ClearColor, picture_.texture ? kBackgroundClear : kOpaqueBlack);
    if (!picture_.texture || !quadBuffer_) return;
    device->setAlphaBlendEnabled(false);
    useLayerStage();
    device->setTexture(0, picture_.texture);
    device->setVertexBuffer(quadBuffer_);
    device->drawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);
}

void DS_2D_Light::DrawObjects(int sceneCopyCount, const std::vector<DS_SafePtr<DS_ABObj>>& objects) {
    SceneView& sv = view_;
    int remaining = sceneCopyCount;
    sceneTexture_ = picture_.texture;
    // Objects are drawn in reverse order. Each object that needs a scene copy uses up one of
    // sceneCopyCount, whether or not it is visible: while some remain it gets the other target via
    // FlipTargets, and the last one ends the targets. With a count of 2, the first such object
    // flips and the second ends.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        DS_ABObj* object = it->get();
        if (!object) continue;
        if (object->NeedsSceneCopy()) {
            --remaining;
            sceneTexture_ = remaining > 0 ? FlipTargets() : EndTargets(false);
        }
        if (object->Visible()) {
            // Depth is a percentage of at least 1: 0 would put the object infinitely near.
            const float depth = static_cast<float>(std::max<std::uint32_t>(object->Description().depth.Get(), 1u));
            // Depth is a percentage. A depth of 100 gives x = 0 and no parallax shift, 50 gives 1
            // (one full camera offset), 200 gives -0.5, and the clamped minimum of 1 gives 99.
            const float x = 100.0f / depth - 1.0f;
            sv.parallax = Matrix4::translation(sv.cameraOffset.x * x, sv.cameraOffset.y * x, sv.cameraOffset.z * x);
            object->Render(*this);
        }
        sceneTexture_ = picture_.texture;
    }
}

void DS_2D_Light::Finish(bool perMonitor) {
    doFinish(perMonitor);
    gfx::Device* device = context_.device;
    if (perMonitor || !device) return;
    const SceneView& sv = view_;
    // Bands are drawn with the view mapping and screen transform but no camera matrix, so they
    // stay fixed around the picture's edges.
    device->setTransform(gfx::TransformKind::Projection, sv.projection);
    device->setTransform(gfx::TransformKind::View, sv.view);
    device->setTransform(gfx::TransformKind::World, sv.screenTransform);
    device->setAlphaBlendEnabled(false);
    if (sv.borderTexture) {
        useLayerStage();
        device->setTexture(0, sv.borderTexture);
    } else {
        // No border picture: plain black bands.
        gfx::TextureStage stage = layerStage();
        stage.colorArg1 = stage.alphaArg1 = StageArg::TextureFactor;
        device->setTextureStage(0, stage);
        device->setTextureFactor(kOpaqueBlack);
        device->setTexture(0, nullptr);
    }
    for (const auto& band : sv.borderBands)
        device->drawPrimitiveUp(gfx::PrimitiveType::TriangleStrip, gfx::VertexFormat::PosTex, band, 2);
    useLayerStage();
}

std::array<gfx::VertexTransformedColor, 4> DS_2D_Light::MakeScreenQuad(gfx::Color colour) const {
    gfx::Device* device = context_.device;
    // Pretransformed vertices with w = 1 cover the back buffer in pixels. Without a device the
    // layer size stands in, with negative values clamped to 0.
    const float w = static_cast<float>(device ? device->backBufferWidth() : std::max(layerWidth_, 0));
    const float h = static_cast<float>(device ? device->backBufferHeight() : std::max(layerHeight_, 0));
    return {{{0, h, 0, 1, colour}, {0, 0, 0, 1, colour}, {w, h, 0, 1, colour}, {w, 0, 0, 1, colour}}};
}

void DS_2D_Light::DrawFadeQuad(const std::array<gfx::VertexTransformedColor, 4>& quad) {
    gfx::Device* device = context_.device;
    if (!device) return;
    device->setBlend({true, BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha});
    device->setTextureStage(0, diffuseStage());
    device->drawPrimitiveUp(gfx::PrimitiveType::TriangleStrip, gfx::VertexFormat::TransformedColor, quad, 2);
    useLayerStage();
    device->setAlphaBlendEnabled(false);
}

void DS_2D_Light::DrawTexturedQuad(const std::array<gfx::VertexTransformedColorTex, 4>& quad,
                                   std::shared_ptr<gfx::Texture> texture) {
    gfx::Device* device = context_.device;
    if (!device) return;
    device->setBlend({true, BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha});
    device->setDepthTest(false);
    gfx::TextureStage stage = layerStage();
    stage.alphaOp = StageOp::Modulate;
    device->setTextureStage(0, stage);
    device->setTexture(0, std::move(texture));
    device->drawPrimitiveUp(gfx::PrimitiveType::TriangleStrip, gfx::VertexFormat::TransformedColorTex, quad, 2);
    useLayerStage();
    device->setAlphaBlendEnabled(false);
}

} // namespace corvanne
