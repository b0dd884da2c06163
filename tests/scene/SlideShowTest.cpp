/*
 * Checks slide timing, fades, how each slide record version loads, and how bad bytes fail. Each
 * test writes a document as JSON, turns it into bytes and loads it against a recording device. A
 * registered probe object counts its renders and resets and keeps the last local time it was
 * animated with, so a test can see what its slide did to it. Scene keeps the device and the loaded
 * document together and finds the current slide's index by comparing pointers.
 */
#include <gtest/gtest.h>

#include "document/LoadError.h"
#include "document/Registries.h"
#include "gfx/RecordingDevice.h"
#include "scene/DS_2D_Light.h"
#include "support/DocumentBuilders.h"

namespace corvanne {
namespace {

using testing::documentBytes;
using testing::documentJson;
using testing::slideJson;

// An object that remembers what the slide did to it.
class ProbeObject : public DS_ABObj {
public:
    using DS_ABObj::DS_ABObj;
    void Render(DS_ABRender&) override { ++renders; }
    void Reset() override {
        ++resets;
        DS_ABObj::Reset();
    }
    // Keeps only the latest local time; it starts at -1 so a probe that was never animated can be
    // told apart.
    void Animate(double localTime) override { lastLocalTime = localTime; }
    int renders = 0;
    int resets = 0;
    double lastLocalTime = -1;
};

// The runtime object it creates is a ProbeObject. transfer moves only the base fields, so probe()
// needs nothing but the class name.
class ProbeDescription : public DS_ABObj_ConstructorT<ProbeDescription, DS_ABObj_Constructor> {
public:
    CORVANNE_RECORD(ProbeDescription, 1)
    void transfer(Archive& ar, int) override { transferBase<DS_ABObj_Constructor>(ar, *this); }
    std::unique_ptr<DS_ABObj> CreateRuntimeObject(const ObjectContext&) const override {
        return std::make_unique<ProbeObject>(Clone());
    }
};
// Registration is what lets the loader resolve "ProbeDescription". The renaming test depends on
// that name being written into the bytes.
CORVANNE_REGISTER_OBJECT(ProbeDescription);

Json probe() { return Json{{"class", "ProbeDescription"}}; }

struct Scene {
    // device is declared before document, so it is built before LoadScene receives its address and
    // is destroyed after the document.
    gfx::RecordingDevice device{64, 64};
    SceneDocument document;

    explicit Scene(const Json& json) {
        const auto bytes = documentBytes(json);
        document = LoadScene(bytes, &device);
    }
    DS_SlideShow_Light& root() { return *document.root; }
    // Gives SIZE_MAX when Current() matches no slide, for example when it is null.
    std::size_t currentIndex() {
        for (std::size_t i = 0; i < root().slides.size(); ++i)
            if (root().slides[i].get() == root().Current()) return i;
        return SIZE_MAX;
    }
};

TEST(SlideShow, OneSlideNeverFades) {
    Scene scene(documentJson({slideJson({{"objects", {probe()}}})}));
    for (double t : {0.0, 5.0, 30.0, 1000.0}) {
        scene.root().Update(t);
        EXPECT_EQ(scene.root().FadeAlpha(), 0.0f) << t;
        EXPECT_EQ(scene.currentIndex(), 0u);
    }
    // The probe's resets and last local time are read through the one object on the only slide.
    auto& object = static_cast<ProbeObject&>(*scene.root().Current()->Objects()[0]);
    EXPECT_EQ(object.resets, 1);
    EXPECT_DOUBLE_EQ(object.lastLocalTime, 1000.0);
}

// Default timings are a 1 s fade-in, a 10 s duration and a 1 s fade-out. B's clock starts at the
// update that switched to it, 11.01, so it fades in over 11.01–12.01 (alpha 0.5 at 11.51) and
// fades out over 22.01–23.01 (alpha 0.5 at 22.51).
TEST(SlideShow, TwoSlidesFadeThroughBlackAndCycle) {
    Scene scene(documentJson({slideJson({{"name", "A"}}), slideJson({{"name", "B"}})}));
    // Slide A starts fully visible: its start is set one fade-in before the first update.
    struct Step {
        double t;
        std::size_t slide;
        float alpha;
    };
    const Step steps[] = {
        {0.0, 0, 0.0f},   {5.0, 0, 0.0f},   {10.5, 0, 0.5f},  {11.0, 0, 1.0f}, // start at -1: fade-out 10..11
        {11.01, 1, 1.0f}, {11.51, 1, 0.5f}, {12.01, 1, 0.0f}, {22.51, 1, 0.5f},
        {23.02, 0, 1.0f}, // and back to the first
    };
    // Counts draws with pre-transformed coloured vertices, which this test takes to be the black
    // fade overlay.
    const auto fadeQuads = [&] {
        int quads = 0;
        for (const auto* draw : scene.device.callsOf(gfx::RecordedCall::Kind::DrawPrimitiveUp))
            quads += draw->format == gfx::VertexFormat::TransformedColor;
        return quads;
    };
    for (const auto& s : steps) {
        scene.root().Update(s.t);
        EXPECT_EQ(scene.currentIndex(), s.slide) << "t = " << s.t;
        EXPECT_NEAR(scene.root().FadeAlpha(), s.alpha, 0.011) << "t = " << s.t;
        // Clearing before Render makes the count cover only this frame.
        scene.device.clearCalls();
        scene.root().Render(false);
        EXPECT_EQ(fadeQuads(), s.alpha > 0 ? 1 : 0) << "t = " << s.t << ": the fade is drawn only while it shows";
    }
}

// Without mode 1, the times 11.5 and 12.5 would fall inside the switch to the second slide.
TEST(SlideShow, ASlideOfModeOneStaysForGood) {
    Scene scene(documentJson({slideJson({{"mode", 1}}), slideJson({})}));
    for (double t : {0.0, 11.5, 12.5, 100.0}) {
        scene.root().Update(t);
        EXPECT_EQ(scene.currentIndex(), 0u) << t;
        EXPECT_EQ(scene.root().FadeAlpha(), 0.0f) << t;
    }
}

TEST(SlideShow, ZeroLengthFadesNeverGiveNaN) {
    Scene scene(documentJson({slideJson({{"fadeIn", 0.0}, {"fadeOut", 0.0}, {"duration", 1.0}}), slideJson({})}));
    // -5.0 sends the clock backwards. A NaN alpha fails both comparisons, so the range check
    // catches it.
    for (double t : {0.0, 0.5, 1.0, 1.0001, 2.0, -5.0}) {
        scene.root().Update(t);
        const float alpha = scene.root().FadeAlpha();
        EXPECT_TRUE(alpha >= 0.0f && alpha <= 1.0f) << "t = " << t << " alpha " << alpha;
    }
}

TEST(SlideShow, SlideRecordVersions) {
    struct Case {
        const char* name;
        int version;
        Json fields;
        float fadeIn, duration;
        std::uint32_t period;
    };
    const Case cases[] = {
        {"version 6 stores floats", 6, {{"fadeIn", 2.5}, {"duration", 7.5}}, 2.5f, 7.5f, 1000},
        {"version 4 stores whole seconds", 4, {{"fadeIn", 2}, {"duration", 5}, {"legacyPeriod", 700}}, 2, 5, 700},
        {"version 3 stored the period in seconds", 3, {{"legacyPeriod", 10}}, 1, 10, 1000},
        {"version 3, period 7 s", 3, {{"legacyPeriod", 7}}, 1, 10, 700},
        {"version 2 has one period for all", 2, {}, 1, 10, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json fields = c.fields;
        // Without one object there is no description whose period could be checked.
        fields["objects"] = Json::array({probe()});
        const auto bytes = documentBytes(documentJson({slideJson(fields, c.version)}));
        gfx::RecordingDevice device;
        auto document = LoadDocument(bytes, &device);
        const auto& slide = *document.root->slides.at(0);
        EXPECT_FLOAT_EQ(slide.fadeIn.Get(), c.fadeIn);
        EXPECT_FLOAT_EQ(slide.duration.Get(), c.duration);
        // ASSERT stops the case before descriptions[0] would be read out of range.
        ASSERT_EQ(slide.descriptions.size(), 1u);
        EXPECT_EQ(slide.descriptions[0]->timeLine.period.Get(), c.period);
    }
}

TEST(Loading, EmptyDocumentsAndOtherVersionStrings) {
    // No slides and no sounds: an empty scene that updates and renders nothing.
    Json json = documentJson({});
    json["versionString"] = "something else entirely";
    gfx::RecordingDevice device;
    const auto bytes = documentBytes(json);
    auto document = LoadScene(bytes, &device);
    document.root->Update(1.0);
    document.root->Render(false);
    EXPECT_EQ(document.root->Current(), nullptr);
    // A changed version string still survives the round trip byte for byte.
    EXPECT_EQ(SaveDocument(document), bytes) << "the writer gives back what was read";
}

TEST(Loading, BadDocumentsFailWithAReason) {
    gfx::RecordingDevice device;
    const auto good = documentBytes(documentJson({slideJson({{"objects", {probe()}}})}));
    // "loaded" stands for no LoadError; any other exception still propagates.
    auto message = [&](std::vector<std::uint8_t> bytes) -> std::string {
        try {
            LoadDocument(bytes, &device);
        } catch (const LoadError& e) {
            return e.what();
        }
        return "loaded";
    };
    EXPECT_EQ(message({}), "The document is empty");
    // Cutting the bytes at 3, at the middle or one byte before the end must each report an
    // unexpected end.
    for (std::size_t cut : {std::size_t{3}, good.size() / 2, good.size() - 1})
        EXPECT_NE(message({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)}).find("Unexpected end"),
                  std::string::npos)
            << cut;

    // A class no registry knows names itself and where it stands.
    const auto unknown = documentBytes(documentJson({slideJson({{"objects", {probe()}}})}));
    std::vector<std::uint8_t> renamed = unknown;
    // The search treats the class name as the native-order bytes of its UTF-16 units. The explicit
    // length of 16 keeps the trailing null, so the replacement is exactly as long as
    // "ProbeDescription" and no later offsets move.
    const std::u16string from = u"ProbeDescription", to(u"DS_PathAnimtion\0", 16);
    auto at = std::search(renamed.begin(), renamed.end(), reinterpret_cast<const std::uint8_t*>(from.data()),
                          reinterpret_cast<const std::uint8_t*>(from.data() + from.size()));
    ASSERT_NE(at, renamed.end());
    std::copy_n(reinterpret_cast<const std::uint8_t*>(to.data()), from.size() * 2, at);
    // The expected message quotes the name only up to the null.
    EXPECT_NE(message(renamed).find("Unknown object class \"DS_PathAnimtion\""), std::string::npos) << message(renamed);
}

} // namespace
} // namespace corvanne
