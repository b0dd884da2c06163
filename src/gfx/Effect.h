#pragma once
// Effects: named techniques of one or more passes, each pass a GLSL program of our own with its
// blend state, fed by parameters set by name. Each effect class of the scene registers its GLSL
// under the class name the document uses; the compiled effect bytes stored in documents are
// never run.
//
// GLSL contract (the device prepends "#version 330 core" and a prelude):
// - Vertex attributes: location 0 position (vec3, or vec4 x, y, z, rhw for pre-transformed
//   formats), 1 normal, 2 colour (vec4, rgba), 3 first texture coordinate, 4 second one.
// - Prelude uniforms: cv_World, cv_View, cv_Projection, cv_WorldViewProj (mat4, row-vector
//   matrices uploaded so that `cv_WorldViewProj * vec4(p, 1)` is p * World * View * Proj).
// - A pass without a vertex shader gets the device's standard one, which outputs
//   `vec4 v_color`, `vec2 v_uv0`, `vec2 v_uv1` (white colour and copies of the first texture
//   coordinate where the format has none).
// - A vertex shader of its own ends with `gl_Position = cvFinishPosition(clip);`, clip being the
//   position after World * View * Proj; that adapts depth range, target orientation and clip
//   planes.
// - Parameters map to uniforms of the same name: float, vec2..vec4, float arrays, mat4 and
//   sampler2D. A float array fills vecN uniforms N floats at a time.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/Math.h"
#include "gfx/Types.h"

namespace corvanne::gfx {

class Texture;

struct EffectPassSource {
    std::string vertexShader;        // empty: the device's standard vertex shader
    std::string fragmentShader;      // must write one vec4 output
    std::optional<BlendState> blend; // unset: the pass keeps the device's blend state
};

struct EffectTechniqueSource {
    std::string name;
    std::vector<EffectPassSource> passes;
};

struct EffectSource {
    std::vector<EffectTechniqueSource> techniques;
    // Sampler states by sampler uniform name; others sample linear and clamped.
    std::map<std::string, SamplerState, std::less<>> samplers;
};

class Effect {
public:
    virtual ~Effect() = default;

    // Selects a technique by name; false (selection unchanged) for an unknown name. A new
    // effect starts with its first technique.
    virtual bool setTechnique(std::string_view name) = 0;
    virtual std::string_view technique() const = 0;

    // Parameters keep their values until set again; unknown names are ignored.
    virtual void setFloat(std::string_view name, float value) = 0;
    virtual void setFloatArray(std::string_view name, std::span<const float> values) = 0;
    virtual void setVector(std::string_view name, Vector4 value) = 0;
    virtual void setMatrix(std::string_view name, const Matrix4& value) = 0;
    virtual void setTexture(std::string_view name, std::shared_ptr<Texture> texture) = 0;

    // Drawing: begin() returns the technique's pass count; draw between beginPass(i) and
    // endPass(); end() restores the blend state the passes changed. Parameters set between
    // beginPass and endPass take effect at commitChanges().
    virtual int begin() = 0;
    virtual void beginPass(int pass) = 0;
    virtual void commitChanges() = 0;
    virtual void endPass() = 0;
    virtual void end() = 0;
};

// Draws every pass of the current technique: begin(), then for each pass beginPass(pass),
// fn(pass), endPass(), then end(). end() comes even when there is no pass to draw.
template <class Fn> void forEachPass(Effect& effect, Fn&& fn) {
    const int passes = effect.begin();
    for (int pass = 0; pass < passes; ++pass) {
        effect.beginPass(pass);
        fn(pass);
        effect.endPass();
    }
    effect.end();
}

using EffectFactory = std::function<EffectSource()>;

// Effect sources by effect class name ("DS_WaterFX", ...).
class EffectRegistry {
public:
    static EffectRegistry& instance();
    // Replaces an earlier registration of the same name.
    void add(std::string name, EffectFactory factory);
    const EffectFactory* find(std::string_view name) const;

    // For one-line registration at namespace scope:
    //   static const corvanne::gfx::EffectRegistry::Registrar reg{"DS_WaterFX", &waterSource};
    // The linker drops an object file of a static library that nothing references, and its
    // registrations with it: keep them in a file the program uses (the effect class's own
    // source), or call add() from an explicit set-up function.
    struct Registrar {
        Registrar(std::string name, EffectFactory factory) { instance().add(std::move(name), std::move(factory)); }
    };

private:
    std::map<std::string, EffectFactory, std::less<>> factories_;
};

} // namespace corvanne::gfx
