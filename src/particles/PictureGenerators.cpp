/*
 * Generators that draw pictures from fixed geometry rather than moving particles: a textured
 * rectangle cut into strips, a plant swayed by an effect, a frame-animated picture, a fan of rays
 * around a centre, and lettering made of per-character glyph pictures. Each writes its quads into
 * a single batch when attached. The rays are rebuilt at every render, and the lettering whenever
 * its fade changes. AnimateParticles advances clocks and texture frames, and RenderParticles sets
 * effect parameters or textures before drawing. When there is no effect object or the layer has no
 * device, the plant and static animation hand their batch to DrawBatchDirect, which draws nothing
 * without a device or texture.
 */
#include "particles/PictureGenerators.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "document/Registries.h"
#include "gfx/Device.h"
#include "objects/DS_ABRender.h"
#include "params/ParamIO.h"
#include "params/Random.h"
#include "particles/GeneratorEffect.h"
#include "particles/PicturePrograms.h"
#include "particles/RegionGenerators.h"

namespace corvanne {
namespace {

// t of 0 gives a and t of 1 gives b; values between blend each component linearly.
Vec3 Lerp(const Vec3& a, const Vec3& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

} // namespace

// ---- DS_SingleRectGN -------------------------------------------------------------------------

void DS_SingleRectGN::transfer(Archive& ar, int version) {
    field(ar, "rectangle", rectangle);
    // Records before version 2 carry two floats after the rectangle. They are read into locals and
    // discarded so the fields that follow stay in step.
    if (version < 2) {
        float dropped[2] = {0.0f, 0.0f};
        field(ar, "dropped1", dropped[0]);
        field(ar, "dropped2", dropped[1]);
    }
    transferBase<DS_StaticGenerator>(ar, *this);
}

void DS_SingleRectGN::doAttachRuntime(DS_ParticlesObj& runtime) {
    // Taken before the base attach, so the check below knows whether the picture had already been
    // placed before this attach.
    const bool wasPlaced = placed;
    DS_StaticGenerator::doAttachRuntime(runtime);
    // A picture placed anew stands at the position at its own size.
    if (!wasPlaced && !loadedTextures.empty() && !loadedTextures[0].empty())
        rectangle.SetFromCentre(position.Get(), static_cast<float>(loadedTextures[0].width),
                                static_cast<float>(loadedTextures[0].height));
    runtime.SetBatchCount(1);
    WriteRectangle(runtime);
}

void DS_SingleRectGN::WriteRectangle(DS_ParticlesObj& runtime) {
    // At least one strip, so an answer of zero still draws the whole rectangle.
    const std::size_t strips = std::max<std::size_t>(Strips(), 1);
    const Vec3 c0 = rectangle.corners[0].Get(), c1 = rectangle.corners[1].Get();
    const Vec3 c2 = rectangle.corners[2].Get(), c3 = rectangle.corners[3].Get();
    const gfx::Color colour = ParticleColour(colour1, 1.0f, 1.0f);
    const bool flipU = flipHorizontal.Get() != 0, flipV = flipVertical.Get() != 0;
    runtime.WriteQuadsWith(0, strips, [&](std::size_t q, PCT* quad) {
        // The strip's range along both edges: with 4 strips, strip 1 runs from t 0.25 to 0.5.
        const float t0 = static_cast<float>(q) / static_cast<float>(strips);
        const float t1 = static_cast<float>(q + 1) / static_cast<float>(strips);
        // Vertex order as every particle quad: left-bottom, left-top, right-bottom, right-top.
        const Vec3 corners[4] = {Lerp(c0, c1, t1), Lerp(c0, c1, t0), Lerp(c2, c3, t1), Lerp(c2, c3, t0)};
        const float u[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        // v follows t, so each strip takes its own slice of the texture and the slices meet
        // without seams. u spans the full width in every strip.
        const float v[4] = {t1, t0, t1, t0};
        for (int i = 0; i < 4; ++i)
            quad[i] = {corners[i].x,
                       corners[i].y,
                       corners[i].z,
                       colour,
                       flipU ? 1.0f - u[i] : u[i],
                       flipV ? 1.0f - v[i] : v[i]};
        return BoundsOf(quad);
    });
}

// ---- DS_Plant --------------------------------------------------------------------------------

void DS_Plant::transfer(Archive& ar, int) {
    field(ar, "clock", clock);
    field(ar, "frequency", frequency);
    field(ar, "swayMagnitude", swayMagnitude);
    field(ar, "bendMagnitude", bendMagnitude);
    transferBase<DS_SingleRectGN>(ar, *this);
}

// Only the clock moves here; the sway itself is computed by the effect from Time.
void DS_Plant::AnimateParticles(double localTime, DS_ParticlesObj&) { clock.Advance(localTime); }

void DS_Plant::RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) {
    if (runtime.Batches().empty()) return;
    // Without the effect or a device, the picture is drawn as written, with no sway.
    if (!effectObject || layer.RenderDevice() == nullptr) {
        runtime.DrawBatchDirect(layer, 0, CurrentTexture(0)); // upright, without the sway
        return;
    }
    const auto texture = CurrentTexture(0);
    const ParticleBatch& batch = runtime.Batches()[0];
    if (!texture || batch.count == 0) return;
    gfx::Effect& fx = *effectObject;
    // Without a technique named Main nothing is drawn.
    if (!fx.setTechnique("Main")) return;
    const Vec3 top = rectangle.corners[0].Get(), bottom = rectangle.corners[1].Get(),
               right = rectangle.corners[2].Get();
    // Height is the length of the edge from corner 0 to corner 1, and width the edge from corner 0
    // to corner 2. Corners (0,0), (0,200) and (50,0) give a height of 200 and a width of 50.
    const float height = std::hypot(bottom.x - top.x, bottom.y - top.y);
    const float width = std::hypot(right.x - top.x, right.y - top.y);
    fx.setTexture("Texture", texture);
    // Reduced in double by whole periods of the sway (8 of its base wave, the slowest pattern):
    // the clock grows for ever and a float would lose the phase.
    const double period = frequency.Scaled() > 0.0f ? 8.0 / frequency.Scaled() : 0.0;
    // Example: a frequency of 2 gives a period of 4, so Time wraps every 400. A zero or negative
    // frequency pins Time at 0.
    const double time = period > 0.0 ? std::fmod(clock.Clock(), period * 100.0) : 0.0;
    fx.setFloat("Time", static_cast<float>(time));
    fx.setFloat("Frequency", frequency.Scaled());
    fx.setFloat("WMagnitude", swayMagnitude.Scaled());
    fx.setFloat("BMagnitude", bendMagnitude.Scaled());
    fx.setVector("Extent", {width, height, 0.0f, 0.0f});
    // The time line's alpha reaches the effect only when speed coupling is 1; otherwise the plant
    // is opaque.
    const float alpha = timeLine.speedCoupling.Get() == 1 ? timeLine.UsableAlpha() : 1.0f;
    fx.setVector("color", {1.0f, 1.0f, 1.0f, alpha});
    layer.DrawSpriteRange(batch.View(), &fx, 0, batch.count);
}

// ---- DS_StaticAnimation ----------------------------------------------------------------------

DS_StaticAnimation::DS_StaticAnimation() { effect.SetKey({u"common_res.dll", 116}); }

void DS_StaticAnimation::transfer(Archive& ar, int) {
    field(ar, "animationSpeed", animationSpeed);
    field(ar, "reverse", reverse);
    transferBase<DS_SingleRectGN>(ar, *this);
}

void DS_StaticAnimation::AnimateParticles(double localTime, DS_ParticlesObj&) {
    animationSpeed.Advance(localTime);
    // The first texture set's frame follows the animation clock, played backward when reverse is
    // set.
    if (!loadedTextures.empty()) AdvanceTextureFrame(loadedTextures[0], animationSpeed.Clock(), reverse.Get() != 0);
}

void DS_StaticAnimation::RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) {
    if (runtime.Batches().empty()) return;
    const auto texture = CurrentTexture(0);
    if (!effectObject || layer.RenderDevice() == nullptr) {
        runtime.DrawBatchDirect(layer, 0, texture);
        return;
    }
    const ParticleBatch& batch = runtime.Batches()[0];
    if (!texture || batch.count == 0) return;
    gfx::Effect& fx = *effectObject;
    if (!fx.setTechnique("Blend_Normal")) return;
    const std::uint32_t ref = colour1.colour.Get();
    fx.setTexture("Texture", texture);
    // The low byte of the stored colour becomes the first component and the next two bytes the
    // second and third, each scaled to 0..1. Alpha is colour1's alpha times the time line's alpha
    // over 255; for example 255 and 0.5 give 0.5.
    fx.setVector("Color", {static_cast<float>(ref & 0xFFu) / 255.0f, static_cast<float>((ref >> 8) & 0xFFu) / 255.0f,
                           static_cast<float>((ref >> 16) & 0xFFu) / 255.0f,
                           static_cast<float>(colour1.Alpha()) * timeLine.UsableAlpha() / 255.0f});
    layer.DrawSpriteRange(batch.View(), &fx, 0, batch.count);
}

// ---- DS_RadialRays ---------------------------------------------------------------------------

void DS_RadialRays::transfer(Archive& ar, int) {
    field(ar, "length", length);
    field(ar, "width", width);
    field(ar, "rayCount", rayCount);
    field(ar, "textureIndex", textureIndex);
    field(ar, "random", random);
    field(ar, "seed", seed);
    field(ar, "shortestRay", shortestRay);
    field(ar, "rotation", rotation);
    field(ar, "rotationMode", rotationMode);
    field(ar, "leastBrightness", leastBrightness);
    field(ar, "swingAmplitude", swingAmplitude);
    transferBase<DS_StaticGenerator>(ar, *this);
}

void DS_RadialRays::doAttachRuntime(DS_ParticlesObj& runtime) {
    // The mask is attached before the single batch is made and the rays are first written.
    DS_StaticGenerator::doAttachRuntime(runtime);
    AttachMask(runtime);
    runtime.SetBatchCount(1);
    BuildRays(runtime);
}

// Mode 0 turns with the clock, mode 1 against it, and mode 2 swings by the sine of the clock times
// the amplitude.
void DS_RadialRays::AnimateParticles(double localTime, DS_ParticlesObj&) {
    rotation.Advance(localTime);
    const double c = rotation.Clock();
    switch (rotationMode.Get()) {
    case 0: angle_ = c; break;
    case 1: angle_ = -c; break;
    case 2: angle_ = std::sin(c) * swingAmplitude.Scaled(); break;
    default: angle_ = 0.0; break; // a mode we do not know stands still
    }
    // This keeps the angle within one turn either way so the float cosines stay precise; a clock
    // of 7 gives about 0.717.
    angle_ = std::fmod(angle_, 2.0 * std::numbers::pi);
}

std::size_t DS_RadialRays::BuildRays(DS_ParticlesObj& runtime) {
    // The ray count is capped at kMaxRays; zero empties the batch.
    const std::uint32_t n = std::min(rayCount.Get(), kMaxRays);
    if (n == 0) {
        runtime.WriteQuadsWith(0, 0, [](std::size_t, PCT*) { return QuadBounds{}; });
        return 0;
    }
    // Its own sequence from the seed: the scene's shared generator is neither drawn nor reseeded.
    PrivateRandom rng(seed.Get());
    const bool randomised = random.Get() != 0;
    const auto fraction = [&rng] { return static_cast<float>(rng.Next()) / 32767.0f; };
    // Factors beyond 0..1 (stored values above 100) would turn rays inside out.
    const float shortest = std::clamp(shortestRay.Scaled(), 0.0f, 1.0f);
    const float k = std::clamp(leastBrightness.Scaled(), 0.0f, 1.0f);
    // k is a floor on brightness: with k 0.25, u runs from 0.25 at alpha 0 to 1 at alpha 1. When
    // coupled, u fades the colour and the rays keep their size; otherwise u shrinks the rays and
    // the colour stays full.
    const float u = timeLine.UsableAlpha() * (1.0f - k) + k;
    const bool coupled = timeLine.speedCoupling.Get() == 1;
    const float sizeFactor = coupled ? 1.0f : u;
    const float rayLength = static_cast<float>(length.Get()) * sizeFactor;
    const float rayWidth = static_cast<float>(width.Get()) * sizeFactor;
    const gfx::Color colour = ParticleColour(colour1, 1.0f, coupled ? u : 1.0f);
    const Vec3 centre = position.Get();
    // The even gap between rays: 8 rays are π/4 apart.
    const double step = 2.0 * std::numbers::pi / n;
    double direction = angle_;
    return runtime.WriteQuadsWith(0, n, [&](std::size_t, PCT* quad) {
        const float f = randomised ? shortest + fraction() * (1.0f - shortest) : 1.0f;
        const float c = static_cast<float>(std::cos(direction)), s = static_cast<float>(std::sin(direction));
        // The length factor is drawn before the gap, two draws per ray in a fixed order. A random
        // gap spans shortest to 2 − shortest steps; with shortest 0.5 that is half a step to one
        // and a half.
        direction += randomised ? (shortest + fraction() * 2.0f * (1.0f - shortest)) * step : step;
        const float l = rayLength * f, halfWidth = rayWidth * f * 0.5f;
        // A length or width that is zero, negative or NaN lands here.
        if (!(l > 0.0f) || !(halfWidth > 0.0f)) {
            // A ray of no size: a degenerate quad at the centre, drawing nothing.
            for (int i = 0; i < 4; ++i) quad[i] = {centre.x, centre.y, centre.z, 0u, 0.5f, 0.5f};
            return QuadBounds{centre.x, centre.y, 0.0f, 0.0f};
        }
        // Along the ray the texture runs from u 0.01 at the centre to 0.99 at the tip.
        const float nx = -s * halfWidth, ny = c * halfWidth;
        const float tx = centre.x + c * l, ty = centre.y + s * l;
        // Vertex order and facing as every particle quad.
        quad[0] = {centre.x + nx, centre.y + ny, centre.z, colour, 0.01f, 0.99f};
        quad[1] = {centre.x - nx, centre.y - ny, centre.z, colour, 0.01f, 0.01f};
        quad[2] = {tx + nx, ty + ny, centre.z, colour, 0.99f, 0.99f};
        quad[3] = {tx - nx, ty - ny, centre.z, colour, 0.99f, 0.01f};
        return BoundsOf(quad);
    });
}

void DS_RadialRays::RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) {
    BuildRays(runtime);
    std::shared_ptr<gfx::Texture> texture;
    if (!loadedTextures.empty()) {
        const auto count = static_cast<std::int64_t>(loadedTextures.size());
        // The index wraps into the loaded textures, negatives included: with 3 textures, −1
        // selects 2.
        const std::int64_t index = ((static_cast<std::int64_t>(textureIndex.Get()) % count) + count) % count;
        texture = loadedTextures[static_cast<std::size_t>(index)].CurrentOrNull();
    }
    DrawSingleBatch(layer, runtime, texture);
}

// ---- DS_AnimatedFont -------------------------------------------------------------------------

void DS_AnimatedFont::transfer(Archive& ar, int) {
    field(ar, "text", text);
    field(ar, "animationSpeed", animationSpeed);
    field(ar, "scale", scale);
    field(ar, "letterSpacing", letterSpacing);
    field(ar, "lineSpacing", lineSpacing);
    field(ar, "spaceWidth", spaceWidth);
    field(ar, "centred", centred);
    // The character map: an entry is a UTF-16 code unit (2 bytes) and the index of its glyph
    // picture (a signed 32-bit integer), 6 bytes, in ascending order of the characters, as an
    // ordered map writes itself out. Entries out of that order are no such map.
    const std::size_t mapStart = ar.byteOffset();
    bool ordered = true;
    char16_t previous = 0;
    std::uint32_t index = 0;
    transferList(ar, "characterMap", characterMap, 6, [&](Archive& a, CharacterGlyph& entry) {
        field(a, "character", entry.character);
        field(a, "glyph", entry.glyph);
        // Each entry after the first must be strictly greater than the one before, so a repeated
        // character also fails.
        if (index++ > 0 && !(previous < entry.character)) ordered = false;
        previous = entry.character;
    });
    // Only reading rejects the map; GlyphOf's binary search depends on this order.
    if (ar.reading() && !ordered) ar.fail("Character map entries are not in ascending order", mapStart);
    transferList(ar, "glyphImages", glyphImages, 12, [](Archive& a, DS_ImageFileLink& link) { field(a, "", link); });
    transferBase<DS_StaticGenerator>(ar, *this);
}

std::int32_t DS_AnimatedFont::GlyphOf(char16_t character) const {
    const auto it = std::lower_bound(characterMap.begin(), characterMap.end(), character,
                                     [](const CharacterGlyph& entry, char16_t c) { return entry.character < c; });
    // Gives −1 when the character has no entry.
    return it != characterMap.end() && it->character == character ? it->glyph : -1;
}

std::vector<DS_AnimatedFont::PlacedGlyph> DS_AnimatedFont::LayOut() const {
    std::vector<PlacedGlyph> out;
    const ds_string& chars = text.Get();
    const Vec3 origin = position.Get();
    const auto gap = static_cast<float>(letterSpacing.Get());
    const auto space = static_cast<float>(spaceWidth.Get());
    float y = origin.y;
    std::size_t lineStart = 0;
    // The test uses <=, so the text after the last newline is laid out too; it is an empty line
    // when the text ends with a newline. lineStart passes the text's size after the last line,
    // which ends the loop.
    while (lineStart <= chars.size()) {
        std::size_t lineEnd = chars.find(u'\n', lineStart);
        if (lineEnd == ds_string::npos) lineEnd = chars.size();
        const std::size_t first = out.size();
        float x = 0.0f, lineHeight = 0.0f;
        // The cap counts glyphs across all lines together, not per line.
        for (std::size_t i = lineStart; i < lineEnd && out.size() < kMaxSpritesPerBuffer; ++i) {
            const std::int32_t glyph = GlyphOf(chars[i]);
            // Glyphs beyond the pictures, or whose picture did not load, are skipped.
            const bool usable = glyph >= 0 && static_cast<std::size_t>(glyph) < glyphSets.size() &&
                                !glyphSets[static_cast<std::size_t>(glyph)].empty();
            if (!usable) {
                // Characters without a usable glyph, spaces included, advance by the space width
                // plus the gap.
                x += space + gap;
                continue;
            }
            const TextureSet& set = glyphSets[static_cast<std::size_t>(glyph)];
            const auto w = static_cast<float>(set.width), h = static_cast<float>(set.height);
            out.push_back({static_cast<std::size_t>(glyph), x, y, w, h});
            x += w + gap;
            lineHeight = std::max(lineHeight, h);
        }
        const float lineWidth = x > 0.0f ? x - gap : 0.0f;
        const float shift = origin.x - (centred.Get() != 0 ? lineWidth / 2 : 0.0f);
        for (std::size_t q = first; q < out.size(); ++q) out[q].x += shift;
        // An empty line has no height, so only the line spacing moves y.
        y += lineHeight + static_cast<float>(lineSpacing.Get());
        lineStart = lineEnd + 1;
    }
    return out;
}

void DS_AnimatedFont::doAttachRuntime(DS_ParticlesObj& runtime) {
    DS_StaticGenerator::doAttachRuntime(runtime);
    glyphSets.clear();
    // With no resource manager, no glyph pictures load and every character is laid out as a space.
    if (DS_DocResManager* resources = runtime.Context().resources)
        for (const auto& link : glyphImages) glyphSets.push_back(resources->GetTextureSet(link));
    glyphQuads = LayOut();
    runtime.SetBatchCount(1);
    // This forces writeGlyphQuads below to write the quads rather than find the fade unchanged.
    writtenFade_ = -1.0f;
    writeGlyphQuads(runtime);
}

void DS_AnimatedFont::writeGlyphQuads(DS_ParticlesObj& runtime) {
    const float fade = timeLine.UsableAlpha();
    // The quads are rewritten only when the time line's alpha changes, since the fade is baked
    // into the vertex colour.
    if (fade == writtenFade_) return;
    writtenFade_ = fade;
    const gfx::Color colour = ParticleColour(colour1, 1.0f, fade);
    runtime.WriteQuadsWith(0, glyphQuads.size(), [&](std::size_t q, PCT* quad) {
        const PlacedGlyph& g = glyphQuads[q];
        // v of 1 is at the glyph's lower edge, y + height, matching the vertex order of the other
        // quads. Every glyph lies at z 0.
        quad[0] = {g.x, g.y + g.height, 0.0f, colour, 0.0f, 1.0f};
        quad[1] = {g.x, g.y, 0.0f, colour, 0.0f, 0.0f};
        quad[2] = {g.x + g.width, g.y + g.height, 0.0f, colour, 1.0f, 1.0f};
        quad[3] = {g.x + g.width, g.y, 0.0f, colour, 1.0f, 0.0f};
        return BoundsOf(quad);
    });
}

void DS_AnimatedFont::AnimateParticles(double localTime, DS_ParticlesObj& runtime) {
    animationSpeed.Advance(localTime);
    for (auto& set : glyphSets) AdvanceTextureFrame(set, animationSpeed.Clock());
    writeGlyphQuads(runtime);
}

void DS_AnimatedFont::RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) {
    gfx::Device* device = layer.RenderDevice();
    if (runtime.Batches().empty() || device == nullptr) return;
    const ParticleBatch& batch = runtime.Batches()[0];
    GeometryView view = batch.View();
    const Vec3 p = position.Get();
    const float s = scale.Scaled();
    // Scaled about the position, where the lettering starts.
    view.world = gfx::Matrix4::translation(-p.x, -p.y, -p.z) * gfx::Matrix4::scaling(s, s, 1.0f) *
                 gfx::Matrix4::translation(p.x, p.y, p.z);
    // Each glyph has its own texture, so each quad is drawn on its own. Glyphs with no current
    // frame are skipped.
    for (std::size_t q = 0; q < std::min(batch.count, glyphQuads.size()); ++q) {
        const std::size_t glyph = glyphQuads[q].glyph;
        if (glyph >= glyphSets.size()) continue;
        const auto texture = glyphSets[glyph].CurrentOrNull();
        if (!texture) continue;
        device->setTexture(0, texture);
        layer.DrawSpriteRange(view, nullptr, q, 1);
    }
}

CORVANNE_REGISTER_OBJECT(DS_Plant);
CORVANNE_REGISTER_OBJECT(DS_StaticAnimation);
CORVANNE_REGISTER_OBJECT(DS_RadialRays);
CORVANNE_REGISTER_OBJECT(DS_AnimatedFont);

// Each generator's effect source is registered under its class name.
static const gfx::EffectRegistry::Registrar plantEffect{"DS_Plant", &PlantEffectSource};
static const gfx::EffectRegistry::Registrar staticAnimationEffect{"DS_StaticAnimation", &StaticAnimationEffectSource};
static const gfx::EffectRegistry::Registrar radialRaysEffect{"DS_RadialRays", &GeneratorEffectSource};

} // namespace corvanne
