// Programs of the OpenGL device: compiling and linking GLSL, and effects (techniques of passes
// whose programs are fed by named parameters).

#include <algorithm>
#include <map>

#include "gfx/DeviceChecks.h"
#include "gfx/GlDevicePrivate.h"
#include "gfx/GlShaders.h"

namespace corvanne::gfx::gl {
namespace {

// Sizes the buffer to at least one byte so that `data()` can be written to even when GL reports an
// empty log.
std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(std::size_t(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    return log;
}

// Prepends the `#version 330 core` line and the stage's prelude to `body`. When compiling fails,
// it sets `error` to the stage name plus the info log, deletes the shader and returns 0, so
// callers test for 0 rather than reading `error`.
GLuint compileShader(GLenum type, const std::string& body, std::string& error) {
    const std::string prelude = type == GL_VERTEX_SHADER ? glsl::kVertexPrelude : glsl::kFragmentPrelude;
    const std::string text = "#version 330 core\n" + prelude + body;
    GLuint shader = glCreateShader(type);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                " shader does not compile: " + shaderLog(shader);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

// Attribute locations must be bound before `glLinkProgram`, because they take effect only at link
// time; they pin the `a_` inputs to the `kAttrib` constants. The vertex shader is deleted when the
// fragment shader fails, so neither path leaks a shader.
bool linkProgram(Program& p, const std::string& vs, const std::string& fs, std::string& error) {
    GLuint v = compileShader(GL_VERTEX_SHADER, vs, error);
    if (!v) return false;
    GLuint f = compileShader(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return false;
    }
    GLuint id = glCreateProgram();
    glAttachShader(id, v);
    glAttachShader(id, f);
    glBindAttribLocation(id, kAttribPosition, "a_position");
    glBindAttribLocation(id, kAttribNormal, "a_normal");
    glBindAttribLocation(id, kAttribColor, "a_color");
    glBindAttribLocation(id, kAttribUv0, "a_uv0");
    glBindAttribLocation(id, kAttribUv1, "a_uv1");
    glLinkProgram(id);
    // GL defers deleting attached shaders until the program itself is deleted, so they can be
    // flagged here right after linking.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint length = 0;
        glGetProgramiv(id, GL_INFO_LOG_LENGTH, &length);
        std::string log(std::size_t(std::max(length, 1)), '\0');
        glGetProgramInfoLog(id, length, nullptr, log.data());
        error = "program does not link: " + log;
        glDeleteProgram(id);
        return false;
    }
    // Each `cv_` location stays -1 when the program does not use that uniform; GL ignores uploads
    // to -1.
    p.id = id;
    p.world = glGetUniformLocation(id, "cv_World");
    p.view = glGetUniformLocation(id, "cv_View");
    p.projection = glGetUniformLocation(id, "cv_Projection");
    p.worldViewProj = glGetUniformLocation(id, "cv_WorldViewProj");
    p.targetSize = glGetUniformLocation(id, "cv_TargetSize");
    p.flipY = glGetUniformLocation(id, "cv_FlipY");
    p.clipPlane = glGetUniformLocation(id, "cv_ClipPlane");
    p.textureFactor = glGetUniformLocation(id, "cv_TextureFactor");
    p.bumpMatrix = glGetUniformLocation(id, "cv_BumpMatrix");
    p.stageHasTexture = glGetUniformLocation(id, "cv_StageHasTexture");

    // `glUniform1i` writes to the program in use, so the program is bound first and stays bound
    // afterwards. `cv_Stage0` and `cv_Stage1` are fixed to texture units 0 and 1.
    glUseProgram(id);
    if (GLint s0 = glGetUniformLocation(id, "cv_Stage0"); s0 >= 0) glUniform1i(s0, 0);
    if (GLint s1 = glGetUniformLocation(id, "cv_Stage1"); s1 >= 0) glUniform1i(s1, 1);
    GLint count = 0;
    glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &count);
    // Collects user uniforms, skipping names that start with `cv_` or `gl_`. GL reports arrays as
    // `name[0]`; the suffix is stripped (`weights[0]` becomes `weights`) so the name matches the
    // parameter name. The location is still looked up with the reported name. Each `sampler2D`
    // takes the next unit counted from 0, and `textureUnits` ends as the number of such samplers.
    for (GLint i = 0; i < count; ++i) {
        char name[256];
        GLsizei length = 0;
        Program::Uniform u;
        glGetActiveUniform(id, GLuint(i), sizeof name, &length, &u.size, &u.type, name);
        std::string n(name, std::size_t(length));
        if (n.rfind("cv_", 0) == 0 || n.rfind("gl_", 0) == 0) continue;
        if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0) n.resize(n.size() - 3);
        u.name = n;
        u.location = glGetUniformLocation(id, name);
        if (u.type == GL_SAMPLER_2D) {
            u.textureUnit = p.textureUnits++;
            glUniform1i(u.location, u.textureUnit);
        }
        p.uniforms.push_back(std::move(u));
    }
    return true;
}

// ---- Effects ----------------------------------------------------------------------------

class GlEffect final : public Effect {
public:
    // `device_` is a raw pointer; `shared_->context` turning null is how every method detects that
    // the device is gone.
    GlEffect(GlDevice& device, EffectSource source)
        : device_(&device), shared_(device.shared()), source_(std::move(source)) {}

    // When no context can be made current, the GL names are left alone. Otherwise, an active pass
    // that belongs to this effect is cleared first, so the device does not keep drawing through a
    // pass that is about to be destroyed.
    ~GlEffect() override {
        if (!shared_->current()) return;
        if (device_->activeEffect_ == this) device_->setActivePass(nullptr, nullptr);
        for (auto& technique : passes_)
            for (auto& pass : technique)
                for (auto& program : pass.programs)
                    if (program.id) glDeleteProgram(program.id);
        for (auto& [name, sampler] : samplerObjects_) glDeleteSamplers(1, &sampler);
    }

    // `passes_` is filled in step with `source_.techniques`, so `technique_` indexes both. Only
    // the `PosTex` program of each pass is built here; other formats are linked on first draw by
    // `program()`.
    bool build(std::string& error) {
        error = effectSourceError(source_);
        if (!error.empty()) return false;
        for (auto& technique : source_.techniques) {
            auto& passes = passes_.emplace_back();
            for (auto& passSource : technique.passes) {
                auto& pass = passes.emplace_back();
                pass.source = passSource;
                // Compiled now so that a broken shader shows at creation.
                if (!buildProgram(pass, VertexFormat::PosTex, error)) {
                    error = "technique \"" + technique.name + "\": " + error;
                    return false;
                }
            }
        }
        return true;
    }

    // Takes the first technique whose name matches. An unknown name returns false and leaves the
    // current technique unchanged.
    bool setTechnique(std::string_view name) override {
        for (std::size_t i = 0; i < source_.techniques.size(); ++i)
            if (source_.techniques[i].name == name) {
                technique_ = i;
                return true;
            }
        return false;
    }
    std::string_view technique() const override { return source_.techniques[technique_].name; }

    // Every float setter stores a flat copy: a vector as 4 floats and a matrix as 16 in the order
    // of `Matrix4::data()`.
    void setFloat(std::string_view name, float value) override { setFloats(name, {&value, 1}); }
    void setFloatArray(std::string_view name, std::span<const float> values) override { setFloats(name, values); }
    void setVector(std::string_view name, Vector4 value) override { setFloats(name, {&value.x, 4}); }
    void setMatrix(std::string_view name, const Matrix4& value) override { setFloats(name, {value.data(), 16}); }
    // A texture for a name that no built program uses is dropped, just like floats are.
    void setTexture(std::string_view name, std::shared_ptr<Texture> texture) override {
        if (Parameter* p = parameter(name)) p->texture = std::move(texture);
    }

    // Returns the current technique's pass count, or 0 once the device is gone. Saves the device
    // blend so that `end()` can undo any blend a pass sets.
    int begin() override {
        if (!shared_->context) return 0; // the device is gone
        savedBlend_ = device_->blend();
        inBegin_ = true;
        return int(passes_[technique_].size());
    }
    // Does nothing outside `begin`/`end` or for an out-of-range index. A pass without its own
    // blend keeps whatever blend the device already has.
    void beginPass(int pass) override {
        if (!inBegin_ || !shared_->context || !isPassIndex(pass, passes_[technique_].size())) return;
        EffectPass& p = passes_[technique_][std::size_t(pass)];
        if (p.source.blend) device_->setBlend(*p.source.blend);
        device_->setActivePass(this, &p);
    }
    void commitChanges() override {} // parameters are applied at every draw
    // Clears only the active pass; any blend the pass set stays in force until `end()`.
    void endPass() override {
        if (shared_->context) device_->setActivePass(nullptr, nullptr);
    }
    void end() override {
        if (!inBegin_ || !shared_->context) return;
        device_->setActivePass(nullptr, nullptr);
        device_->setBlend(savedBlend_);
        inBegin_ = false;
    }

    // Used by the device while drawing in a pass.
    Program* program(EffectPass& pass, VertexFormat format) {
        // Passes with their own vertex shader share slot 0; passes on the standard vertex shader
        // get one slot per format, for example format index 2 uses slot 2. A missing program is
        // linked now; on failure the error goes to the device and null is returned.
        const std::size_t slot = pass.source.vertexShader.empty() ? std::size_t(format) : 0;
        if (!pass.programs[slot].id) {
            std::string error;
            if (!buildProgram(pass, format, error)) {
                device_->setError(error);
                return nullptr;
            }
        }
        return &pass.programs[slot];
    }

    // Uniforms with no stored parameter are skipped, so they keep whatever value was last uploaded
    // to this program. A texture is bound only if it was made by this effect's device; any other
    // texture, or none, binds 0 to the unit.
    void bind(const Program& program) {
        for (const auto& u : program.uniforms) {
            const Parameter* p = find(u.name);
            if (!p) continue;
            if (u.textureUnit >= 0) {
                glActiveTexture(GLenum(GL_TEXTURE0 + u.textureUnit));
                auto* t = static_cast<GlTexture*>(p->texture.get());
                glBindTexture(GL_TEXTURE_2D, t && t->owner() == shared_.get() ? t->id() : 0);
                glBindSampler(GLuint(u.textureUnit), sampler(u.name));
                continue;
            }
            // Uploads as many whole elements as both the uniform and the floats allow. For
            // example, a `vec4[8]` given 10 floats uploads 2 elements, while a `vec3` given 2
            // floats uploads nothing. Other uniform types are not set.
            const auto& f = p->floats;
            const auto n = GLsizei(f.size());
            switch (u.type) {
            case GL_FLOAT:
                if (n >= 1) glUniform1fv(u.location, std::min(u.size, n), f.data());
                break;
            case GL_FLOAT_VEC2:
                if (n >= 2) glUniform2fv(u.location, std::min(u.size, n / 2), f.data());
                break;
            case GL_FLOAT_VEC3:
                if (n >= 3) glUniform3fv(u.location, std::min(u.size, n / 3), f.data());
                break;
            case GL_FLOAT_VEC4:
                if (n >= 4) glUniform4fv(u.location, std::min(u.size, n / 4), f.data());
                break;
            case GL_FLOAT_MAT4:
                if (n >= 16) glUniformMatrix4fv(u.location, std::min(u.size, n / 16), GL_FALSE, f.data());
                break;
            default: break;
            }
        }
    }

private:
    // Holds both floats and a texture; `bind` reads the texture for sampler uniforms and the
    // floats for everything else.
    struct Parameter {
        std::string name;
        std::vector<float> floats;
        std::shared_ptr<Texture> texture;
    };

    // Makes the context current before any GL call. Every user uniform name in the new program is
    // added to `knownNames_`, which is what lets `parameter()` accept that name.
    bool buildProgram(EffectPass& pass, VertexFormat format, std::string& error) {
        if (!shared_->current()) {
            error = "context lost";
            return false;
        }
        const bool ownVertex = !pass.source.vertexShader.empty();
        const std::size_t slot = ownVertex ? 0 : std::size_t(format);
        const std::string vs = ownVertex ? pass.source.vertexShader : glsl::standardVertexShader(format);
        Program program;
        if (!linkProgram(program, vs, pass.source.fragmentShader, error)) return false;
        for (const auto& u : program.uniforms) knownNames_.push_back(u.name);
        pass.programs[slot] = std::move(program);
        return true;
    }

    const Parameter* find(std::string_view name) const {
        for (const auto& p : parameters_)
            if (p.name == name) return &p;
        return nullptr;
    }
    // The stored parameter for a name some program uses; null for names no program knows.
    Parameter* parameter(std::string_view name) {
        for (auto& p : parameters_)
            if (p.name == name) return &p;
        // A name is known only once some program using it has been linked, so setting it before
        // then is ignored.
        if (std::find(knownNames_.begin(), knownNames_.end(), name) == knownNames_.end()) return nullptr;
        return &parameters_.emplace_back(Parameter{std::string(name), {}, {}});
    }
    void setFloats(std::string_view name, std::span<const float> values) {
        if (Parameter* p = parameter(name)) p->floats.assign(values.begin(), values.end());
    }

    // Makes one GL sampler per uniform name and caches it for later binds. The default clamps U
    // and V; a state the source lists for the name replaces the whole default.
    GLuint sampler(const std::string& name) {
        auto it = samplerObjects_.find(name);
        if (it != samplerObjects_.end()) return it->second;
        SamplerState state;
        state.addressU = state.addressV = AddressMode::Clamp;
        if (auto s = source_.samplers.find(name); s != source_.samplers.end()) state = s->second;
        GLuint id = 0;
        glGenSamplers(1, &id);
        applySampler(id, state, device_->anisotropy());
        samplerObjects_.emplace(name, id);
        return id;
    }

    GlDevice* device_;
    std::shared_ptr<GlShared> shared_;
    EffectSource source_;
    std::vector<std::vector<EffectPass>> passes_;
    std::size_t technique_ = 0;
    std::vector<Parameter> parameters_;
    std::vector<std::string> knownNames_;
    std::map<std::string, GLuint> samplerObjects_;
    BlendState savedBlend_;
    bool inBegin_ = false;
};

// The registry's factory supplies the source, and `build` compiles it. A missing class or a build
// failure is reported through `setError` and returns null.
std::shared_ptr<Effect> GlDevice::createEffect(std::string_view className) {
    const EffectFactory* factory = EffectRegistry::instance().find(className);
    if (!factory) {
        setError("no effect registered as \"" + std::string(className) + "\"");
        return nullptr;
    }
    auto effect = std::make_shared<GlEffect>(*this, (*factory)());
    std::string error;
    if (!effect->build(error)) {
        setError("effect \"" + std::string(className) + "\": " + error);
        return nullptr;
    }
    return effect;
}

// Dereferences `activeEffect_` and `activePass_` without a check, so it must be called only while
// an effect's `beginPass` has set them.
Program* GlDevice::effectProgram(VertexFormat format) { return activeEffect_->program(*activePass_, format); }

// Same precondition as `effectProgram`: an effect pass must be active.
void GlDevice::bindEffectParameters(Program& program) { activeEffect_->bind(program); }

} // namespace corvanne::gfx::gl
