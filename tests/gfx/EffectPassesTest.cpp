#include <gtest/gtest.h>

#include <string>

#include "gfx/Effect.h"

namespace corvanne::gfx {
namespace {

// An effect of a given number of passes that logs the drawing calls made on it.
class LoggingEffect final : public Effect {
public:
    explicit LoggingEffect(int passes) : passes_(passes) {}
    std::string log;

    bool setTechnique(std::string_view) override { return true; }
    std::string_view technique() const override { return "Main"; }
    void setFloat(std::string_view, float) override {}
    void setFloatArray(std::string_view, std::span<const float>) override {}
    void setVector(std::string_view, Vector4) override {}
    void setMatrix(std::string_view, const Matrix4&) override {}
    void setTexture(std::string_view, std::shared_ptr<Texture>) override {}

    int begin() override {
        log += "begin ";
        return passes_;
    }
    void beginPass(int pass) override { log += "pass" + std::to_string(pass) + " "; }
    void commitChanges() override { log += "commit "; }
    void endPass() override { log += "endPass "; }
    void end() override { log += "end"; }

private:
    int passes_;
};

TEST(GfxEffectPasses, ForEachPassDrawsEachPassOnceBetweenBeginAndEnd) {
    struct Case {
        const char* name;
        int passes;
        std::string log;
    };
    const Case cases[] = {
        // The device may be gone: begin() then reports no passes, and end() still pairs it.
        {"no passes", 0, "begin end"},
        {"one pass", 1, "begin pass0 draw0 endPass end"},
        {"three passes", 3, "begin pass0 draw0 endPass pass1 draw1 endPass pass2 draw2 endPass end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggingEffect effect(c.passes);
        forEachPass(effect, [&](int pass) { effect.log += "draw" + std::to_string(pass) + " "; });
        EXPECT_EQ(effect.log, c.log);
    }
}

} // namespace
} // namespace corvanne::gfx
