/*
 * Draws expanding elliptical rings on the layer's picture as drops fall, then bends the finished
 * scene through them with a refraction program. doUpdate spawns drops at the stored rate into a
 * round-robin buffer of kMaxRings slots; each drop gets a birth time and a position scattered
 * around the drop point. doDrawBackground turns each live ring into trough and crest strips of
 * blended triangles. When the layer drew into targets and the program exists, doFinish packs each
 * live ring's centre, radius and strength into uniforms and redraws the background quad through
 * the program. Drawing uses the now_ set by the last update.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "document/Registries.h"
#include "gfx/Effect.h"
#include "params/ParamIO.h"
#include "scene/LayerVariants.h"

namespace corvanne {

CORVANNE_REGISTER_LAYER(DS_WaterRingLight);

namespace {

// Water seen at a slant: rings are ellipses this much flatter than wide.
constexpr float kFlatten = 0.35f;
// At most this many drops a second, however high the stored rate.
constexpr double kMinDropInterval = 0.05;
// Each ring needs kStripsPerRing × kSegments quads of 6 vertices, which sizes vertices_.
constexpr int kStripsPerRing = 2; // inner edge to crest, crest to outer edge

// Mixes the drop counter with a channel number (1 for x, 2 for y), so each drop's offsets depend
// only on its count and not on frame timing.
std::uint32_t hash(std::uint32_t a, std::uint32_t b) {
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Keeps the low 24 bits and divides by 2^24, giving a value in [0, 1) that a float holds exactly.
float unit(std::uint32_t h) { return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0x1000000); }

// The finished scene seen through the rings: each ring bends the texture lookup towards and away
// from its centre across its front, as a travelling crest and trough would refract the water.
constexpr const char* kRefractionFs = R"(
in vec2 v_uv0;
uniform sampler2D Background;
uniform vec4 Rings[32];   // centre (u, v), radius (in u units), strength; strength 0: none
uniform float RingWidth;  // in u units
uniform float Aspect;     // picture height / width
uniform float Flatten;    // rings are ellipses this much flatter than wide
out vec4 color;
void main() {
    vec2 offset = vec2(0.0);
    for (int i = 0; i < 32; ++i) {
        vec4 ring = Rings[i];
        if (ring.w <= 0.0) continue;
        vec2 d = v_uv0 - ring.xy;
        d.y *= Aspect / Flatten;
        float dist = length(d);
        float x = (dist - ring.z) / RingWidth;
        if (abs(x) > 2.0 || dist < 1e-5) continue;
        float profile = sin(x * 3.14159265) * exp(-x * x);
        offset += d / dist * profile * ring.w;
    }
    offset.y *= Flatten / Aspect;
    color = vec4(texture(Background, v_uv0 + offset).rgb, 1.0);
})";

// One technique, "Main", with a single pass and blending off, so the refracted picture replaces
// the target's pixels instead of mixing with them.
gfx::EffectSource refractionSource() {
    gfx::EffectSource source;
    source.techniques.push_back({"Main", {{"", kRefractionFs, gfx::BlendState{false}}}});
    return source;
}
// The registered name must match className(), which doCreateDeviceObjects passes to createEffect.
const gfx::EffectRegistry::Registrar registerRefraction{"DS_WaterRingLight", &refractionSource};

} // namespace

// The ring parameters exist only from version 2 on; older records keep the defaults. The base
// layer's record always follows these fields.
void DS_WaterRingLight::transfer(Archive& ar, int version) {
    if (version > 1) {
        field(ar, "dropX", dropX);
        field(ar, "dropY", dropY);
        field(ar, "scatter", scatter);
        field(ar, "ringSpeed", ringSpeed);
        field(ar, "ringLife", ringLife);
        field(ar, "ringWidth", ringWidth);
        field(ar, "dropRate", dropRate);
        field(ar, "brightness", brightness);
        field(ar, "spread", spread);
    }
    field(ar, "enabled", enabled);
    transferBase<DS_2D_Light>(ar, *this);
}

void DS_WaterRingLight::doCreateDeviceObjects() {
    // There is room for every ring at once, so drawing never has to check space.
    vertices_.assign(kMaxRings * kStripsPerRing * kSegments * 6, gfx::VertexPosColor{});
    // Without the program the rings are still drawn, only not refracted.
    refraction_ = context_.device ? context_.device->createEffect(className()) : nullptr;
    // A born value of -1 marks an empty slot, and nextDrop_ -1 makes the next update schedule its
    // first drop at that update's time.
    for (auto& ring : rings_) ring.born = -1;
    nextDrop_ = -1;
}

// ringLife is stored in tenths of a second, so 25 means 2.5 s.
std::size_t DS_WaterRingLight::LiveRings() const {
    const double life = static_cast<double>(ringLife.Get()) / 10.0;
    return static_cast<std::size_t>(std::count_if(rings_.begin(), rings_.end(),
                                                  [&](const Ring& r) { return r.born >= 0 && now_ - r.born < life; }));
}

void DS_WaterRingLight::doUpdate(double sceneTime) {
    if (sceneTime < now_) nextDrop_ = -1; // time went back: start again
    now_ = sceneTime;
    const double rate = dropRate.Scaled();
    // A rate of 0 (or worse) means no drops rather than a division by zero.
    if (!(rate > 0) || !std::isfinite(rate)) return;
    // For example, a rate of 4 gives 0.25 s between drops, while a rate of 50 (0.02 s) is raised
    // to 0.05 s.
    const double interval = std::max(1.0 / rate, kMinDropInterval);
    // After a gap longer than a full buffer of intervals, dropping restarts from now instead of
    // catching up on drops that would only overwrite each other.
    if (nextDrop_ < 0 || sceneTime - nextDrop_ > interval * kMaxRings) nextDrop_ = sceneTime;
    const float w = static_cast<float>(PictureWidth());
    const float h = static_cast<float>(PictureHeight());
    // scatter is a percentage of the width, capped at 100. With scatter 20 on an 800-wide picture,
    // reach is 160: x moves up to ±80 and y up to ±28 after flattening.
    const float reach = static_cast<float>(std::min<std::uint32_t>(scatter.Get(), 100)) / 100.0f * w;
    // Every drop due by now is made, and each ring is born at its scheduled time rather than at
    // sceneTime, so its age is exact.
    while (sceneTime >= nextDrop_) {
        // Slots are reused in order, so the oldest ring is overwritten first.
        Ring& ring = rings_[nextRing_];
        nextRing_ = (nextRing_ + 1) % kMaxRings;
        ++dropCount_;
        ring.x = static_cast<float>(std::min<std::uint32_t>(dropX.Get(), 100)) / 100.0f * w +
                 (unit(hash(dropCount_, 1)) - 0.5f) * reach;
        ring.y = static_cast<float>(std::min<std::uint32_t>(dropY.Get(), 100)) / 100.0f * h +
                 (unit(hash(dropCount_, 2)) - 0.5f) * reach * kFlatten;
        ring.born = nextDrop_;
        nextDrop_ += interval;
    }
}

void DS_WaterRingLight::doDrawBackground(bool /*perMonitor*/) {
    gfx::Device* device = context_.device;
    if (!device || vertices_.empty()) return;
    // With a life of 0 no ring can be alive, and nothing is drawn.
    const float life = static_cast<float>(ringLife.Get()) / 10.0f;
    if (!(life > 0)) return;
    const float speed = static_cast<float>(ringSpeed.Get());
    const float width = std::max(1.0f, static_cast<float>(ringWidth.Get()));
    const float light = std::clamp(brightness.Scaled(), 0.0f, 1.0f);

    std::size_t count = 0;
    for (const Ring& ring : rings_) {
        const float age = static_cast<float>(now_ - ring.born);
        // This skips empty slots, rings born after now_, and rings older than their life.
        if (ring.born < 0 || age < 0 || age >= life) continue;
        // A new ring starts with radius equal to its width, so its inner edge begins at the
        // centre. With speed 100, age 0.5 and width 10, the radius is 60 and the strips span
        // 50–60–70.
        const float radius = speed * age + width;
        // The ring fades linearly over its life. With brightness 1, life 2 and age 0.5, alpha is
        // lround(191.25) = 191, and the trough gets 95.
        const auto alpha = static_cast<std::uint8_t>(std::lround(255.0f * light * (1.0f - age / life)));
        const gfx::Color crest = 0x00FFFFFFu | std::uint32_t{alpha} << 24;
        const gfx::Color trough = 0x00000000u | std::uint32_t{static_cast<std::uint8_t>(alpha / 2)} << 24;
        const gfx::Color none = 0x00FFFFFFu;
        // Dark trough inside, bright crest, fading out beyond it.
        const float radii[3] = {std::max(0.0f, radius - width), radius, radius + width};
        // The inner strip goes from the black trough to the white crest; the outer strip goes from
        // the crest to white at alpha 0.
        const gfx::Color colours[2][2] = {{trough, crest}, {crest, none}};
        for (int strip = 0; strip < kStripsPerRing; ++strip) {
            const float r0 = radii[strip], r1 = radii[strip + 1];
            for (int s = 0; s < kSegments; ++s) {
                const float a0 = 2.0f * std::numbers::pi_v<float> * static_cast<float>(s) / kSegments;
                const float a1 = 2.0f * std::numbers::pi_v<float> * static_cast<float>(s + 1) / kSegments;
                auto at = [&](float r, float a, gfx::Color c) {
                    // y is scaled by kFlatten, which turns the circle into the slanted ellipse.
                    return gfx::VertexPosColor{ring.x + std::cos(a) * r, ring.y + std::sin(a) * r * kFlatten, 0, c};
                };
                // p and q lie on the inner radius and u and v on the outer one. The triangles
                // (p,u,v) and (p,v,q) cover the segment's quad.
                const auto p = at(r0, a0, colours[strip][0]), q = at(r0, a1, colours[strip][0]);
                const auto u = at(r1, a0, colours[strip][1]), v = at(r1, a1, colours[strip][1]);
                gfx::VertexPosColor* out = &vertices_[count];
                out[0] = p;
                out[1] = u;
                out[2] = v;
                out[3] = p;
                out[4] = v;
                out[5] = q;
                count += 6;
            }
        }
    }
    if (count == 0) return;
    // The identity transform means ring positions are in picture pixels.
    View().Apply(*device, gfx::Matrix4::identity());
    drawColouredTriangles(std::span<const gfx::VertexPosColor>(vertices_.data(), count), gfx::BlendFactor::InvSrcAlpha);
}

// This runs only when the layer is drawing into its targets and the refraction program was
// created. Otherwise the rings stay painted without bending.
void DS_WaterRingLight::doFinish(bool /*perMonitor*/) {
    // Every monitor's pass ends here too: the scene is still in the targets until redrawn.
    if (targets_.drawing && refraction_) {
        const std::shared_ptr<gfx::Texture> scene = EndTargets(false);
        const float w = static_cast<float>(mappedPictureWidth());
        const float h = static_cast<float>(mappedPictureHeight());
        const float life = static_cast<float>(ringLife.Get()) / 10.0f;
        const float speed = static_cast<float>(ringSpeed.Get());
        const float width = std::max(1.0f, static_cast<float>(ringWidth.Get()));
        // The bend is strongest for a young ring and fades with it, as its painted crest does.
        const float strength = 0.5f * width / w * std::clamp(spread.Scaled(), 0.0f, 4.0f);
        // Zeroing first leaves unused entries with strength 0, which the shader skips.
        ringUniforms_.fill(0.0f);
        std::size_t n = 0;
        for (const Ring& ring : rings_) {
            const float age = static_cast<float>(now_ - ring.born);
            if (ring.born < 0 || age < 0 || !(life > 0) || age >= life) continue;
            // Live rings are packed from the front, so the order of their slots in rings_ does not
            // matter.
            float* out = &ringUniforms_[4 * n++];
            // The centre is normalised to 0..1 on both axes and the radius to width units,
            // matching the shader, which rescales d.y by Aspect / Flatten before measuring
            // distance.
            out[0] = ring.x / w;
            out[1] = ring.y / h;
            out[2] = (speed * age + width) / w;
            out[3] = strength * (1.0f - age / life);
        }
        refraction_->setTexture("Background", scene);
        refraction_->setFloatArray("Rings", ringUniforms_);
        refraction_->setFloat("RingWidth", width / w);
        refraction_->setFloat("Aspect", h / w);
        refraction_->setFloat("Flatten", kFlatten);
        // The refracted scene is drawn back over the whole picture through the program.
        DrawStripWithEffect(BackgroundQuad(), *refraction_);
    }
}

} // namespace corvanne
