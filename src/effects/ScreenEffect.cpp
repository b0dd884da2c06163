/*
 * Turns effect descriptions into drawing: each loads an effect program and a mask, then binds
 * "Scale", "Mask", "Background" and a technique before drawing the layer's background quad or a
 * region mesh. The mask's pixels are scanned once, when it is set, for the rectangle it can
 * change. "Main" passes are then scissored to the target pixels that rectangle covers, or skipped
 * when it is clear throughout. The direction, centre and line bases add their own shader values on
 * top of BindCommon. DS_BrushObj owns a cloned description, loads it on construction and forwards
 * Animate and Render to it; drawing needs LoadEffect first.
 */
#include "effects/ScreenEffect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/Angles.h"
#include "objects/LayerMetrics.h"
#include "objects/SpriteObjects.h"
#include "params/ParamIO.h"

namespace corvanne {
namespace {

// A fully set mask: FindMaskedArea finds every texel marked, so MaskedArea is none and "Main" is
// never scissored.
std::shared_ptr<gfx::Texture> MakeWhiteTexture(gfx::Device& device) {
    gfx::Image white;
    white.width = 1;
    white.height = 1;
    white.pixels = {0xFF, 0xFF, 0xFF, 0xFF};
    return device.createTexture(white);
}

// Picture size for texture coordinates; 1 where no picture is known so nothing divides by zero.
float Positive(int size) { return size > 0 ? static_cast<float>(size) : 1.0f; }

// A zero or NaN length fails the test and gives the zero vector rather than dividing by it.
std::array<float, 2> UnitLength(float x, float y) {
    const float length = std::sqrt(x * x + y * y);
    if (!(length > 0.0f)) return {0.0f, 0.0f};
    return {x / length, y / length};
}

// The line a x + b y + c = 0 through p and q, with (a, b) of unit length.
std::array<float, 3> LineThrough(float px, float py, float qx, float qy) {
    // Example: p = (0, 0), q = (1, 0) gives a = 0, b = 1, c = 0, the line y = 0; after dividing by
    // the length, a x + b y + c is the signed distance to the line.
    const float a = py - qy, b = qx - px, c = px * qy - qx * py;
    const float length = std::sqrt(a * a + b * b);
    if (!(length > 0.0f)) return {0.0f, 0.0f, 0.0f};
    return {a / length, b / length, c / length};
}

// The texture coordinates outside which an RGBA8 mask is clear (red times alpha zero), grown by a
// texel for the bilinear filter. Along an axis where that reaches an edge, the wrapping sampler
// blends the opposite edge in as well, so the whole axis counts. None for masks that cannot be read
// or reach everywhere.
std::optional<std::array<float, 4>> FindMaskedArea(gfx::Texture& mask) {
    // Only RGBA8 textures that are not render targets are locked and scanned.
    if (mask.format() != gfx::PixelFormat::RGBA8 || mask.desc().usage == gfx::TextureUsage::RenderTarget)
        return std::nullopt;
    const int w = mask.width(), h = mask.height();
    const std::span<std::uint8_t> pixels = mask.lock();
    // A pixel buffer too small for w x h x 4 bytes is not scanned; it is unlocked only when the
    // lock returned bytes.
    if (w <= 0 || h <= 0 || pixels.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) {
        if (!pixels.empty()) mask.unlock();
        return std::nullopt;
    }
    // The bounds start inverted, so x1 still below 0 after the scan means no texel counted.
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4;
        for (int x = 0; x < w; ++x) {
            // A texel counts only when both its red and its alpha byte are nonzero.
            if (row[x * 4] == 0 || row[x * 4 + 3] == 0) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    mask.unlock();
    if (x1 < 0) return std::array<float, 4>{0, 0, 0, 0}; // clear throughout
    // Example: w = 8 with texels 3 to 5 marked grows to 2..6, giving u from 0.25 to 0.875; had
    // texel 7 been marked, the whole axis 0..7 would count.
    if (x0 == 0 || x1 == w - 1)
        x0 = 0, x1 = w - 1;
    else
        --x0, ++x1;
    if (y0 == 0 || y1 == h - 1)
        y0 = 0, y1 = h - 1;
    else
        --y0, ++y1;
    // A rectangle covering the whole mask gives no bound at all, so the pass is drawn unclipped.
    if (x0 == 0 && y0 == 0 && x1 == w - 1 && y1 == h - 1) return std::nullopt;
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // The right and bottom edges use x1 + 1 and y1 + 1 so the last texel is covered in full.
    return std::array<float, 4>{static_cast<float>(x0) / fw, static_cast<float>(y0) / fh,
                                static_cast<float>(x1 + 1) / fw, static_cast<float>(y1 + 1) / fh};
}

// The pixels of the current target that the picture's `area` (texture coordinates) covers, padded
// a little; empty when none; none when that cannot be told.
std::optional<gfx::PixelRect> MaskedPixels(const DS_ABRender& layer, const gfx::Device& device,
                                           const std::array<float, 4>& area) {
    // A clear mask gives an empty rectangle, which boundToMask turns into no draw.
    if (!(area[2] > area[0]) || !(area[3] > area[1])) return gfx::PixelRect{};
    const float w = static_cast<float>(layer.PictureWidth()), h = static_cast<float>(layer.PictureHeight());
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    const auto& color = device.renderTarget().color;
    // The bound render target's size, or the back buffer's when no colour target is bound.
    const int targetWidth = color ? color->width() : device.backBufferWidth();
    const int targetHeight = color ? color->height() : device.backBufferHeight();
    // The area is scaled to picture pixels and projected through the background quad's world
    // transform onto the target.
    const auto extent = layer.View().ExtentOnTarget(layer.BackgroundQuad().world, area[0] * w, area[1] * h, area[2] * w,
                                                    area[3] * h, targetWidth, targetHeight);
    if (!extent) return std::nullopt;
    // Two pixels of padding around the projected extent.
    return CoveringPixels(*extent, 2.0f, targetWidth, targetHeight);
}

} // namespace

// Example: 0x00FF8000 gives r = 0, g = 128 / 255 ≈ 0.502, b = 1.
std::array<float, 3> ColourToFloats(std::uint32_t colour) {
    return {static_cast<float>(colour & 0xFFu) / 255.0f, static_cast<float>((colour >> 8) & 0xFFu) / 255.0f,
            static_cast<float>((colour >> 16) & 0xFFu) / 255.0f};
}

// ---- EffectGrid ------------------------------------------------------------------------------

bool EffectGrid::Create(gfx::Device& device, int columns, int rows) {
    if (columns <= 0 || rows <= 0) return false;
    // Example: 2 x 2 cells need 3 x 3 = 9 vertices, 8 triangles and 24 indices.
    const std::size_t vertexCount = static_cast<std::size_t>(columns + 1) * static_cast<std::size_t>(rows + 1);
    // 16-bit indices address at most 65536 vertices.
    if (vertexCount > std::size_t{std::numeric_limits<std::uint16_t>::max()} + 1) return false;
    const std::size_t triangles = 2u * static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    auto vertices = device.createVertexBuffer(gfx::VertexFormat::PosTex, vertexCount);
    auto indices = device.createIndexBuffer(triangles * 3);
    if (!vertices || !indices) return false;
    std::vector<std::uint16_t> list;
    list.reserve(triangles * 3);
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            // c is the top-left vertex of cell (i, j) and d the one below it; the cell is split
            // into (c, c+1, d) and (d, c+1, d+1). The 16-bit casts cannot wrap because the vertex
            // count was checked.
            const auto c = static_cast<std::uint16_t>(j * (columns + 1) + i);
            const auto d = static_cast<std::uint16_t>(c + columns + 1);
            list.insert(list.end(), {c, static_cast<std::uint16_t>(c + 1), d, d, static_cast<std::uint16_t>(c + 1),
                                     static_cast<std::uint16_t>(d + 1)});
        }
    }
    // Members are set only after the indices upload, so a failure leaves the grid empty.
    if (!indices->update(0, list)) return false;
    columns_ = columns;
    rows_ = rows;
    view_.vertices = std::move(vertices);
    view_.indices = std::move(indices);
    view_.primitive = gfx::PrimitiveType::TriangleList;
    view_.primitiveCount = triangles;
    return true;
}

// Vertices are laid out row by row at j * (columns + 1) + i. Example: with 2 rows, row 1 takes fj
// = 0.5, the midpoints of q0-q1 and q2-q3, and each column interpolates between those two.
void EffectGrid::Fill(const std::array<gfx::VertexPosTex, 4>& q) {
    if (Empty()) return;
    // Writes all (columns + 1) x (rows + 1) vertices that Create sized the buffer for.
    std::span<std::uint8_t> bytes = view_.vertices->lock();
    auto* out = reinterpret_cast<gfx::VertexPosTex*>(bytes.data());
    const auto lerp = [](const gfx::VertexPosTex& a, const gfx::VertexPosTex& b, float f) {
        return gfx::VertexPosTex{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z),
                                 a.u + f * (b.u - a.u), a.v + f * (b.v - a.v)};
    };
    for (int j = 0; j <= rows_; ++j) {
        const float fj = static_cast<float>(j) / static_cast<float>(rows_);
        const gfx::VertexPosTex left = lerp(q[0], q[1], fj);
        const gfx::VertexPosTex right = lerp(q[2], q[3], fj);
        for (int i = 0; i <= columns_; ++i)
            out[j * (columns_ + 1) + i] = lerp(left, right, static_cast<float>(i) / static_cast<float>(columns_));
    }
    view_.vertices->unlock();
}

// ---- DS_FX_Constructor -----------------------------------------------------------------------

DS_FX_Constructor::DS_FX_Constructor() : maskGuid(MakeObjectGuid()) {}

void DS_FX_Constructor::SetSpeedDefaults(float scale, std::uint32_t value) {
    speed.SetScale(scale, 0.0f);
    speed.SetIfChanged(value);
}

void DS_FX_Constructor::SetDefaultEffect(std::int32_t id) { effect.SetKey({u"common_res.dll", id}); }

// Field order is the record layout; backgroundScale exists from version 2, region and carried from
// version 3.
void DS_FX_Constructor::transfer(Archive& ar, int version) {
    field(ar, "speed", speed);
    field(ar, "wholeScene", wholeScene);
    transferGuid(ar, "maskGuid", maskGuid);
    field(ar, "maskName", maskName);
    field(ar, "maskFlag", maskFlag);
    field(ar, "effect", effect);
    if (version > 1) field(ar, "backgroundScale", backgroundScale);
    if (version > 2) {
        field(ar, "region", region);
        field(ar, "carried", carried);
    }
    // Set only when reading, so writing leaves the flag from the record that was loaded.
    if (ar.reading()) regionUnstored_ = version < 3;
    transferBase<DS_ABObj_Constructor>(ar, *this);
}

// The runtime object gets its own copy; the downcast relies on Clone returning an object of this
// description's own class.
std::unique_ptr<DS_ABObj> DS_FX_Constructor::CreateRuntimeObject(const ObjectContext& context) const {
    std::unique_ptr<DS_ABObj_Constructor> copy = Clone();
    auto* fx = static_cast<DS_FX_Constructor*>(copy.release());
    return std::make_unique<DS_BrushObj>(std::unique_ptr<DS_FX_Constructor>(fx), context);
}

bool DS_FX_Constructor::AnchorRects(std::vector<float>& rectangles) const {
    const Vec3& c0 = region.corners[0].Get();
    const Vec3& c3 = region.corners[3].Get();
    // Width and height are signed differences, negative when corner 3 lies left of or above corner
    // 0.
    rectangles.insert(rectangles.end(), {c0.x, c0.y, c3.x - c0.x, c3.y - c0.y});
    return false;
}

void DS_FX_Constructor::NewIdentity() {
    maskGuid = MakeObjectGuid();
    maskName.clear();
    maskFlag = true;
    SetMaskTexture(nullptr);
}

void DS_FX_Constructor::SetMaskTexture(std::shared_ptr<gfx::Texture> texture) {
    maskTexture_ = std::move(texture);
    // Recomputed on each set; a null texture leaves no masked area.
    maskedArea_ = maskTexture_ ? FindMaskedArea(*maskTexture_) : std::nullopt;
}

// Order matters: the context is stored first so placement, the hooks and HasPictureAndScale see
// the picture size and device; the mask is set before placement, and the class's own loading runs
// last so it can create the region mesh.
void DS_FX_Constructor::LoadEffect(const ObjectContext& context, const std::shared_ptr<gfx::Texture>& maskSlot) {
    context_ = context;
    // Without resources there is no program, so WillDraw stays false.
    effectObject_ = context.resources ? context.resources->GetEffect(effect, className()) : nullptr;
    if (maskSlot)
        SetMaskTexture(maskSlot);
    else
        SetMaskTexture(context.device ? MakeWhiteTexture(*context.device) : nullptr);
    placeOnPicture(context);
    doLoadEffect(context);
}

bool DS_FX_Constructor::RegionIsWholePicture() const {
    // Regions read from version 3 or later, or from a new description, are always used as stored.
    if (!regionUnstored_) return false;
    // The region as constructed (one point): an author who set one since meant it.
    const Vec3& first = region.corners[0].Get();
    // All four corners still equal means the region is the one-point default, not one an author
    // set.
    return std::all_of(region.corners.begin(), region.corners.end(),
                       [&first](const MediaParamTB<Vec3>& corner) { return corner.Get() == first; });
}

bool DS_FX_Constructor::HasUsableBackgroundScale() const {
    const float s = backgroundScale.Scaled();
    return std::isfinite(s) && s > 0.0f;
}

bool DS_FX_Constructor::HasPictureAndScale() const {
    return context_.pictureWidth > 0 && context_.pictureHeight > 0 && HasUsableBackgroundScale();
}

std::array<gfx::VertexPosTex, 4> DS_FX_Constructor::RegionCorners() const {
    // Positive keeps the texture coordinates finite when no picture size is known.
    const float w = Positive(context_.pictureWidth), h = Positive(context_.pictureHeight);
    std::array<gfx::VertexPosTex, 4> q{};
    if (RegionIsWholePicture()) {
        // Corner order top-left, bottom-left, top-right, bottom-right matches Fill's q0..q3.
        q = {gfx::VertexPosTex{0, 0, 0, 0, 0}, gfx::VertexPosTex{0, h, 0, 0, 1}, gfx::VertexPosTex{w, 0, 0, 1, 0},
             gfx::VertexPosTex{w, h, 0, 1, 1}};
        return q;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        const Vec3& c = region.corners[k].Get();
        // Example: a 800 x 400 picture and corner (200, 100) give u = 0.25, v = 0.25.
        q[k] = {c.x, c.y, c.z, c.x / w, c.y / h};
    }
    return q;
}

void DS_FX_Constructor::UpdateRegionMesh() {
    if (regionMesh.Empty()) return;
    regionMesh.Fill(RegionCorners());
}

void DS_FX_Constructor::CreateRegionMesh(int columns, int rows) {
    // Without a device, or on failure, the mesh stays empty and DrawRegionOrWhole's "Main" draws
    // nothing.
    if (context_.device) regionMesh.Create(*context_.device, columns, rows);
}

void DS_FX_Constructor::AnimateEffect(double t) {
    // The clock is advanced before the hook, so doAnimateEffect reads the new Clock().
    speed.Advance(t);
    doAnimateEffect(t);
}

void DS_FX_Constructor::DrawEffect(DS_ABRender& layer) {
    if (WillDraw()) RenderEffect(layer);
}

float DS_FX_Constructor::BackgroundScale() const {
    const float s = backgroundScale.Scaled();
    // NaN or infinity falls back to 1; finite values are raised to at least 0.001.
    return std::isfinite(s) ? std::max(s, kMinBackgroundScale) : 1.0f;
}

float DS_FX_Constructor::PictureAspect(const DS_ABRender& layer) {
    const int w = layer.PictureWidth(), h = layer.PictureHeight();
    if (w <= 0 || h <= 0) return 1.0f;
    // Example: 1920 x 1080 gives about 1.778.
    return static_cast<float>(static_cast<unsigned>(w)) / static_cast<float>(static_cast<unsigned>(h));
}

void DS_FX_Constructor::BindCommon(DS_ABRender& layer) {
    if (!effectObject_) return;
    gfx::Effect& fx = *effectObject_;
    const float a = PictureAspect(layer), s = BackgroundScale();
    // Example: a = 1.5, s = 0.5 gives {3, 2, 0.333, 0.5}.
    const float scale[4] = {a / s, 1.0f / s, s / a, s};
    fx.setFloatArray("Scale", scale);
    fx.setTexture("Mask", maskTexture_);
    fx.setTexture("Background", layer.SceneTexture());
    fx.setTechnique(wholeScene.Get() != 0 ? "MainFX" : "Main");
}

void DS_FX_Constructor::DrawWholeLayer(DS_ABRender& layer) {
    if (!effectObject_) return;
    gfx::Effect& fx = *effectObject_;
    const float a = PictureAspect(layer), s = BackgroundScale();
    fx.setTechnique(wholeScene.Get() != 0 ? "MainFX" : "Main");
    // Only the first two Scale components are bound here, unlike BindCommon.
    const float scale[2] = {a / s, 1.0f / s};
    fx.setFloatArray("Scale", scale);
    fx.setTexture("Mask", maskTexture_);
    fx.setTexture("Background", layer.SceneTexture());
    // "Main" adds nothing where the mask is clear.
    DrawBackgroundQuad(layer, fx, wholeScene.Get() == 0);
}

void DS_FX_Constructor::DrawBackgroundQuad(DS_ABRender& layer, gfx::Effect& fx, bool withinMask) {
    std::optional<gfx::ScopedScissor> bounded;
    // The optional scissor lives until the draw returns; when the mask covers nothing on the
    // target the draw is skipped.
    if (withinMask && !boundToMask(layer, bounded)) return;
    layer.DrawStripWithEffect(layer.BackgroundQuad(), fx);
}

bool DS_FX_Constructor::boundToMask(DS_ABRender& layer, std::optional<gfx::ScopedScissor>& scissor) const {
    gfx::Device* device = layer.RenderDevice();
    // No bounding is wanted or possible: draw unclipped.
    if (!boundedPasses || !maskedArea_ || device == nullptr) return true;
    const std::optional<gfx::PixelRect> rect = MaskedPixels(layer, *device, *maskedArea_);
    // An empty rectangle means the mask changes nothing; an unknown one draws unclipped.
    if (rect && rect->empty()) return false;
    if (rect) scissor.emplace(*device, rect);
    return true;
}

void DS_FX_Constructor::DrawRegionOrWhole(DS_ABRender& layer) {
    if (!effectObject_) return;
    gfx::Effect& fx = *effectObject_;
    // With the whole-scene flag 0, "Main" draws only into the region mesh, clipped to the mask;
    // otherwise "MainFX" covers the background quad.
    if (wholeScene.Get() == 0) {
        fx.setTechnique("Main");
        std::optional<gfx::ScopedScissor> bounded;
        if (!regionMesh.Empty() && boundToMask(layer, bounded)) layer.DrawMeshWithEffect(regionMesh.View(), fx);
    } else {
        fx.setTechnique("MainFX");
        layer.DrawStripWithEffect(layer.BackgroundQuad(), fx);
    }
}

// ---- DS_DirectionBased -----------------------------------------------------------------------

DS_DirectionBased::DS_DirectionBased() {
    // The direction is computed once from the default angle, then computeDirection is bound as the
    // angle's handler.
    computeDirection();
    BindHandler(angle, bindings_, this, &DS_DirectionBased::computeDirection);
}

// bindings_ is not copied: the copy binds its own handler to itself, so it never updates the
// source object.
DS_DirectionBased::DS_DirectionBased(const DS_DirectionBased& other)
    : DS_FX_Constructor(other), amplitude(other.amplitude), angle(other.angle) {
    computeDirection();
    BindHandler(angle, bindings_, this, &DS_DirectionBased::computeDirection);
}

void DS_DirectionBased::computeDirection() {
    // Angles are whole degrees; reduce first so large stored values keep their precision.
    const float a = static_cast<float>(angle.Get() % 360u) * kDegreesToRadians;
    // Example: angle 90 (or 450, reduced to 90) gives (0, -1), pointing up where y grows downward.
    direction_ = {std::cos(a), -std::sin(a)};
}

void DS_DirectionBased::transfer(Archive& ar, int) {
    field(ar, "amplitude", amplitude);
    field(ar, "angle", angle);
    transferBase<DS_FX_Constructor>(ar, *this);
}

// ---- DS_CentralBased -------------------------------------------------------------------------

void DS_CentralBased::transfer(Archive& ar, int) {
    field(ar, "centre", centre);
    transferBase<DS_FX_Constructor>(ar, *this);
}

// The placed flag keeps a centre set once; example: an 800 x 600 picture centres at (400, 300).
void DS_CentralBased::centreOnPicture(const ObjectContext& context) {
    if (!placed) {
        centre.SetIfChanged(Vec3{static_cast<float>(context.pictureWidth) * 0.5f,
                                 static_cast<float>(context.pictureHeight) * 0.5f, 0.0f});
        placed = true;
    }
}

void DS_CentralBased::BindCentre(DS_ABRender& layer) {
    BindCommon(layer);
    gfx::Effect* fx = EffectObject();
    if (!fx) return;
    const Vec3& c = centre.Get();
    // The centre in texture coordinates, divided by sizes that are at least 1.
    const float value[2] = {c.x / Positive(layer.PictureWidth()), c.y / Positive(layer.PictureHeight())};
    fx->setFloatArray("Center", value);
}

// ---- DS_LineBased ----------------------------------------------------------------------------

void DS_LineBased::transfer(Archive& ar, int) {
    field(ar, "direction", direction);
    field(ar, "centre", centre);
    transferBase<DS_FX_Constructor>(ar, *this);
}

void DS_LineBased::placeOnPicture(const ObjectContext& context) {
    centreOnPicture(context);
    // Line parameters are derived after centring, so they use the centre just set.
    ComputeLines(Positive(context.pictureWidth), Positive(context.pictureHeight));
}

void DS_LineBased::ComputeLines(float w, float h) {
    const Vec3& c = centre.Get();
    const auto& n = direction.Direction();
    const auto& t = direction.Across();
    const float ax = c.x / w, ay = c.y / h;
    // Both lines pass through the centre in texture coordinates; the second point steps along n or
    // t with y negated, so positive direction components point up.
    lineN_ = LineThrough(ax, ay, (c.x + n[0]) / w, (c.y - n[1]) / h);
    lineT_ = LineThrough(ax, ay, (c.x + t[0]) / w, (c.y - t[1]) / h);
}

void DS_LineBased::BindLines(DS_ABRender& layer) {
    BindCentre(layer);
    gfx::Effect* fx = EffectObject();
    if (!fx) return;
    const float w = Positive(layer.PictureWidth()), h = Positive(layer.PictureHeight());
    const auto& n = direction.Direction();
    const auto& t = direction.Across();
    fx->setFloatArray("Ln", lineN_);
    fx->setFloatArray("Lt", lineT_);
    // The across and direction vectors are scaled into texture space, y flipped, then normalised;
    // a zero vector stays zero.
    const auto tv = UnitLength(t[0] / w, -t[1] / h);
    const auto nv = UnitLength(n[0] / w, -n[1] / h);
    fx->setFloatArray("t", tv);
    fx->setFloatArray("n", nv);
}

// ---- DS_BrushObj -----------------------------------------------------------------------------

DS_BrushObj::DS_BrushObj(std::unique_ptr<DS_FX_Constructor> description, const ObjectContext& context)
    : DS_ABObj(std::move(description)), effect_(static_cast<DS_FX_Constructor*>(&Description())) {
    std::shared_ptr<gfx::Texture> mask;
    // The mask is looked up by the description's key; a missing one leaves it null and LoadEffect
    // uses the white texture.
    if (context.resources) mask = context.resources->GetGuidTexture(effect_->maskGuid);
    effect_->LoadEffect(context, mask);
}

void DS_BrushObj::Render(DS_ABRender& layer) { effect_->DrawEffect(layer); }

// Only a visible whole-scene effect that will draw asks the layer for a copy of the scene.
bool DS_BrushObj::NeedsSceneCopy() const { return effect_->wholeScene.Get() != 0 && Visible() && effect_->WillDraw(); }

void DS_BrushObj::Animate(double localTime) { effect_->AnimateEffect(localTime); }

} // namespace corvanne
