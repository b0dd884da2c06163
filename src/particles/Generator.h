#pragma once
// The two description levels every particle generator derives from: timing, sources and the trail
// emitter (DS_ParticleGenerator), and the look (DS_TexParticleGenerator).

#include <cstdint>
#include <optional>
#include <vector>

#include "gfx/Effect.h"
#include "objects/DS_ABObj.h"
#include "objects/SceneView.h"
#include "params/Colour.h"
#include "params/MediaParam.h"
#include "params/Rates.h"
#include "particles/Particle.h"
#include "resources/DocResManager.h"
#include "resources/FileLink.h"

namespace corvanne {

class DS_ABRender;
class DS_ParticlesObj;

class DS_ParticleGenerator : public DS_ABObj_Constructor {
public:
    CORVANNE_RECORD(DS_ParticleGenerator, 3)

    DS_ParticleGenerator() = default;
    DS_ParticleGenerator(const DS_ParticleGenerator&) = default;

    void transfer(Archive& ar, int version) override;

    virtual void RenderParticles(DS_ABRender& layer, DS_ParticlesObj& runtime) = 0;
    // Once per frame with the object's local time (seconds).
    virtual void AnimateParticles(double localTime, DS_ParticlesObj& runtime);
    virtual void AttachRuntime(DS_ParticlesObj& runtime) = 0;
    virtual bool HitTest(const Vec3&) const { return false; }
    virtual bool NeedsSceneCopy() const { return false; }
    // Advances the own clock to `localTime` and ages sources and trail particles by the scaled
    // step, removing the dead. Allocates nothing.
    void AdvanceAndAge(double localTime);
    // Gives a new trail particle its opacity and its processes.
    virtual void InitTrailParticle(GeneratorParticle& particle, const GeneratorParticle& source);
    // Lays trail particles along the path each source moved since the last emission. Returns the
    // number made per source.
    std::uint32_t EmitTrails(double time);
    double LastTrailEmission() const { return lastTrailEmission_; }

    UINTSclaleTo<float> trailLifetime{1.0f, 0.0f, 0};
    UINTSclaleTo<float> trailRate{1.0f, 0.0f, 0};
    UINTSclaleTo<float> trailSizeRatio{1.0f, 0.0f, 0};
    UINTSclaleTo<float> trailSpeed{1.0f, 0.0f, 0};
    MediaParamT<std::int32_t> trailEnabled{0};
    MediaSpeedParam timeSpeed{0.02f, 0.0f, 50};
    std::vector<GeneratorParticle> sources;
    std::vector<GeneratorParticle> trailParticles;

    // A burst of trails after a long pause is bounded by this.
    static constexpr std::uint32_t kMaxTrailsPerEmission = 1000;

protected:
    // Lays `n` trail particles evenly between each source's start position and its position, and
    // moves the start position up to the position.
    void LayTrailsAlongPaths(std::uint32_t n);

private:
    double lastTrailEmission_ = 0.0;
};

class DS_TexParticleGenerator : public DS_ParticleGenerator {
public:
    CORVANNE_RECORD(DS_TexParticleGenerator, 3)

    DS_TexParticleGenerator();
    DS_TexParticleGenerator(const DS_TexParticleGenerator&) = default;

    void transfer(Archive& ar, int version) override;

    // Screen and colour dodge composite against the scene drawn so far.
    bool NeedsSceneCopy() const override;
    // Remembers the runtime object and loads the texture sets of the links, then the class's own
    // attaching.
    void AttachRuntime(DS_ParticlesObj& runtime) final;
    std::unique_ptr<DS_ABObj> CreateRuntimeObject(const ObjectContext& context) const override;
    // The current frame of texture set `index`; null when the link gave no texture.
    std::shared_ptr<gfx::Texture> CurrentTexture(std::size_t index) const;
    // Draws batch 0 with the first texture: through the mask when there is an effect and a mask
    // target, straight onto the layer otherwise.
    void DrawSingleBatch(DS_ABRender& layer, DS_ParticlesObj& runtime) const;
    // The same with a texture of the subclass's own; a null texture draws no sprites.
    void DrawSingleBatch(DS_ABRender& layer, DS_ParticlesObj& runtime,
                         const std::shared_ptr<gfx::Texture>& texture) const;
    // Draws batches 0 to `lastBatch`, each with the current frame of its own texture set, into the
    // mask and composites it; without an effect or mask each batch is drawn straight.
    void DrawJoinedBatches(DS_ABRender& layer, DS_ParticlesObj& runtime, std::size_t lastBatch) const;
    // Gets the mask target keyed by the identity, sized to the back buffer (subclasses that draw
    // through the mask call this at attach time).
    void AttachMask(DS_ParticlesObj& runtime);
    // AttachMask, with the record's second texture as large as the first, for classes that draw
    // cores and halos into the two; without it maskTarget stays null and the direct path draws.
    void AttachMaskPair(DS_ParticlesObj& runtime);
    // Both textures of the mask pair are there.
    bool MaskPairReady() const;

    std::vector<DS_ImageFileLink> textures;
    DS_HLSLEffectFile effect;
    ColourWithTransparency colour1;
    ColourWithTransparency colour2;
    // Zero until a record sets them: documents may hold any value here.
    MediaParamT<std::int32_t> blendMode{0};
    MediaParamT<std::int32_t> flipVertical{0};
    MediaParamT<std::int32_t> flipHorizontal{0};
    std::uint32_t textureSource = 0; // non-zero: links name numbered resources of a library

    // Filled at attach time.
    std::vector<TextureSet> loadedTextures;
    std::shared_ptr<gfx::Effect> effectObject;
    DS_ParticlesObj* runtimeObject = nullptr; // not owned
    RenderTargetRecord* maskTarget = nullptr; // owned by the resource manager
    Guid identity;                            // new per constructed description, kept by copies; keys the mask target
    // Runtime only: the mask passes clear, draw and composite just the rectangle the quads touch.
    // Off, they cover the whole target (the reference the bounded passes must match).
    bool boundedPasses = true;

protected:
    // Sizes the class's particles and buffers for the runtime object; textures are loaded.
    virtual void doAttachRuntime(DS_ParticlesObj& /*runtime*/) {}

    // Where the mask passes may draw: set rectangles on the mask and on the layer's target, or
    // nothing to draw at all; unset rectangles draw the whole target.
    struct MaskScissors {
        std::optional<gfx::PixelRect> mask, composite;
        bool nothingToDraw = false;
        // The quads' rectangle in layer space and where it lands on the layer's target.
        float left = 0, top = 0, right = 0, bottom = 0;
        std::optional<TargetExtent> onLayer;
        // The sum's composite makes the layer's alpha opaque wherever the picture lies: with the
        // composite kept to the quads, a clear of the alpha alone does that over these pixels.
        std::optional<gfx::PixelRect> opaqueAlpha;
        // A sum just before, with nothing drawn since, left that alpha opaque already.
        bool alphaAlreadyOpaque = false;
    };
    // The quads of batches [0, batches) as the layer maps them onto its target; call with the
    // layer's own mapping. Then FitMaskScissors, once the layer maps onto the mask.
    // Points the device and the layer's mapping at the mask target, remembering the layer's target;
    // CloseMaskTarget goes back to it.
    void OpenMaskTarget(DS_ABRender& layer) const;
    void CloseMaskTarget(DS_ABRender& layer) const;
    MaskScissors BoundMaskPasses(DS_ABRender& layer, const DS_ParticlesObj& runtime, std::size_t batches) const;
    void FitMaskScissors(DS_ABRender& layer, MaskScissors& scissors) const;
    // Blends the mask onto the layer with the blend mode's technique, within the composite's
    // scissor when set.
    void Composite(DS_ABRender& layer, const MaskScissors& scissors) const;

private:
    // The alpha the whole-picture sum would leave, where the scissors ask for it.
    static void KeepSumAlpha(gfx::Device& device, const MaskScissors& scissors);
    // Remembers on the layer that the alpha is opaque over the scissors' pixels of its target now.
    static void NoteOpaqueAlpha(DS_ABRender& layer, const MaskScissors& scissors);
};

} // namespace corvanne
