// The built-in scene as every user first sees it: a lake that mirrors the sky, under stars that
// twinkle. Rendered headless and judged by pixel statistics.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "particles/AirBrush.h"
#include "scene/DS_2D_Light.h"
#include "scene/DS_SlideContainer.h"
#include "scene/DS_SlideShow_Light.h"
#include "scene/DefaultScene.h"
#include "gfx/PngWriter.h"
#include "gfx/codecs/ImageDecoder.h"
#include "scene/Document.h"
#include "support/GfxTesting.h"

namespace corvanne {
namespace {

using namespace corvanne::testing;

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr double kPictureWidth = 1920;
constexpr double kPictureHeight = 1080;
constexpr double kHorizon = 0.62 * kHeight; // where the lake begins, in frame rows

double luminance(const gfx::Image& image, int x, int y) {
    const gfx::Color c = pixelAt(image, std::clamp(x, 0, kWidth - 1), std::clamp(y, 0, kHeight - 1));
    return 0.299 * gfx::redOf(c) + 0.587 * gfx::greenOf(c) + 0.114 * gfx::blueOf(c);
}

// Summed luminance of the 3 x 3 pixels around a picture point.
double blockAt(const gfx::Image& image, const Vec3& point) {
    const int cx = static_cast<int>(point.x / kPictureWidth * kWidth);
    const int cy = static_cast<int>(point.y / kPictureHeight * kHeight);
    double sum = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) sum += luminance(image, cx + dx, cy + dy);
    return sum;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const double n = static_cast<double>(a.size());
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) ma += a[i] / n, mb += b[i] / n;
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

struct DefaultScene {
    std::unique_ptr<gfx::Device> device = makeHeadlessDevice(kWidth, kHeight);
    SceneDocument document = LoadScene(DefaultSceneDocument(), device.get());
    DS_SlideShow_Light& root = *document.root;

    DefaultScene() {
        root.SetPicturePosition(0);
        root.Update(0.0); // makes the first slide current
    }
    template <class T> std::vector<DS_ParticlesObj*> objectsOf() const {
        std::vector<DS_ParticlesObj*> found;
        for (const auto& object : root.Current()->Objects())
            if (auto* particles = dynamic_cast<DS_ParticlesObj*>(object.get()))
                if (dynamic_cast<T*>(&particles->Generator())) found.push_back(particles);
        return found;
    }
    gfx::Image render(double t) {
        return renderFrame(*device, gfx::argb(255, 0, 0, 0), [&](gfx::Device&) {
            root.Update(t);
            root.Current()->Layer().SetScreenTransform(1, 0, 0);
            root.Render(false);
        });
    }
};

TEST(DefaultScene, NightLakeWithStarsAndAurora) {
    DefaultScene scene;
    ASSERT_NE(scene.root.Current(), nullptr);
    EXPECT_EQ(scene.root.Current()->Layer().className(), "FakeLake2D");
    bool namedStars = false;
    for (auto* stars : scene.objectsOf<DS_TwinklingStars>()) {
        const auto& g = static_cast<const DS_TwinklingStars&>(stars->Generator());
        if (g.name != u"Twinkling stars") continue;
        namedStars = true;
        EXPECT_EQ(g.dabs.size(), 60u);
        EXPECT_NE(g.CurrentTexture(0), nullptr) << "the star sprite is in the document";
    }
    EXPECT_TRUE(namedStars);
    EXPECT_GE(scene.objectsOf<DS_Aurora>().size() + scene.objectsOf<DS_Bling>().size(), 1u);
}

TEST(DefaultScene, StarsTwinkleAndTheLakeMirrorsTheSky) {
    DefaultScene scene;
    const DS_TwinklingStars* stars = nullptr;
    for (auto* object : scene.objectsOf<DS_TwinklingStars>())
        if (object->Generator().name == u"Twinkling stars")
            stars = static_cast<const DS_TwinklingStars*>(&object->Generator());
    ASSERT_NE(stars, nullptr);

    // Everything the other objects cover is left out of the star statistics.
    std::vector<QuadBounds> others;
    for (const auto& object : scene.root.Current()->Objects())
        if (auto* particles = dynamic_cast<DS_ParticlesObj*>(object.get()))
            if (&particles->Generator() != stars) particles->CollectBounds(others);

    std::vector<gfx::Image> frames;
    const double step = 1.0 / 30;
    for (int f = 0; f <= 180; ++f) { // six seconds at 30 frames per second
        const double t = f * step;
        if (f % 6 == 0 && f > 0) { // every 0.2 s: a flash lasts 0.1 to 0.2 s
            frames.push_back(scene.render(t));
        } else {
            scene.root.Update(t);
        }
    }
    // Bounds are refreshed every frame; take the aurora's and sparkles' last ones.
    others.clear();
    for (const auto& object : scene.root.Current()->Objects())
        if (auto* particles = dynamic_cast<DS_ParticlesObj*>(object.get()))
            if (&particles->Generator() != stars) particles->CollectBounds(others);
    auto covered = [&](const Vec3& p) {
        return std::any_of(others.begin(), others.end(), [&](const QuadBounds& b) {
            return p.x > b.x - 60 && p.x < b.x + b.width + 60 && p.y > b.y - 60 && p.y < b.y + b.height + 60;
        });
    };

    // Each free star's brightness over the six frames; the dark sky between them as a control.
    int freeStars = 0, twinkling = 0;
    for (const auto& dab : stars->dabs) {
        if (covered(dab.position)) continue;
        ++freeStars;
        double lo = 1e9, hi = -1e9;
        for (const auto& frame : frames) {
            const double b = blockAt(frame, dab.position);
            lo = std::min(lo, b);
            hi = std::max(hi, b);
        }
        if (hi - lo >= 6) ++twinkling;
    }
    ASSERT_GE(freeStars, 15) << "enough stars stand alone to judge";
    EXPECT_GE(twinkling * 2, freeStars) << twinkling << " of " << freeStars << " free stars changed brightness";
    int quietBlocks = 0, blocks = 0;
    for (double x = 40; x < kPictureWidth - 40; x += 97) {
        for (double y = 30; y < 420; y += 53) {
            const Vec3 p{static_cast<float>(x), static_cast<float>(y), 0};
            if (covered(p)) continue;
            const bool nearStar = std::any_of(stars->dabs.begin(), stars->dabs.end(), [&](const GeneratorParticle& d) {
                return std::hypot(d.position.x - p.x, d.position.y - p.y) < 40;
            });
            if (nearStar) continue;
            ++blocks;
            double lo = 1e9, hi = -1e9;
            for (const auto& frame : frames) {
                lo = std::min(lo, blockAt(frame, p));
                hi = std::max(hi, blockAt(frame, p));
            }
            if (hi - lo <= 2) ++quietBlocks;
        }
    }
    ASSERT_GE(blocks, 10);
    EXPECT_GE(quietBlocks * 10, blocks * 9) << "the sky between the stars stays still";

    // The lake mirrors the sky: the brightness across the frame in each band of sky just above
    // the horizon comes back in the band as far below it.
    const gfx::Image& last = frames.back();
    for (int d : {4, 10, 20, 35}) {
        SCOPED_TRACE(d);
        std::vector<double> sky, lake;
        for (int x = 0; x < kWidth; ++x) {
            double above = 0, below = 0;
            for (int k = 0; k < 3; ++k) {
                above += luminance(last, x, static_cast<int>(kHorizon) - d - k);
                below += luminance(last, x, static_cast<int>(kHorizon) + d + k);
            }
            sky.push_back(above);
            lake.push_back(below);
        }
        EXPECT_GT(correlation(sky, lake), 0.8);
    }
    // And it is alive: ripples move on the water while the hills stand still.
    const Rect water{0, static_cast<int>(kHorizon) + 6, kWidth, kHeight - static_cast<int>(kHorizon) - 6};
    EXPECT_GT(countChangedPixels(frames[0], frames[15], water, 2), water.width * water.height / 20);
    if (HasFailure())
        for (std::size_t i = 0; i < frames.size(); i += 5) saveImage(frames[i], "default-scene-" + std::to_string(i));
}

// Work on what a frame costs must not change what it shows: frames at a few scene times against
// references rendered before that work. Small differences from reordered or clipped passes are
// allowed; a missing star, a shifted aurora or a lost reflection is not. With
// CORVANNE_UPDATE_REFERENCES set the test writes the references instead.
TEST(DefaultScene, LooksAsItsReferences) {
    for (const double t : {1.0, 2.5, 4.0}) {
        char name[32];
        std::snprintf(name, sizeof name, "default-scene-%.1fs", t);
        SCOPED_TRACE(name);
        DefaultScene scene;
        const gfx::Image frame = scene.render(t);
        const std::string path = std::string(CORVANNE_SOURCE_DIR) + "/tests/particles/reference/" + name + ".png";
        if (std::getenv("CORVANNE_UPDATE_REFERENCES")) {
            std::vector<std::uint8_t> png;
            ASSERT_EQ(gfx::encodePng(frame, png), "");
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
            continue;
        }
        std::ifstream file(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        const gfx::DecodedImage reference = gfx::decodePng(bytes);
        ASSERT_TRUE(reference.ok()) << path << ": " << reference.error;
        ASSERT_EQ(reference.image.width, frame.width);
        ASSERT_EQ(reference.image.height, frame.height);
        const Rect whole{0, 0, kWidth, kHeight};
        const int changed = countChangedPixels(frame, reference.image, whole, 12);
        EXPECT_LE(changed, kWidth * kHeight / 1000) << "pixels that differ clearly from the reference";
        for (int quarter = 0; quarter < 4; ++quarter) {
            const Rect region{quarter % 2 * kWidth / 2, quarter / 2 * kHeight / 2, kWidth / 2, kHeight / 2};
            const MeanColor want = meanColor(reference.image, region);
            EXPECT_TRUE(meanColorNear(frame, region,
                                      gfx::argb(255, static_cast<unsigned>(std::lround(want.r)),
                                                static_cast<unsigned>(std::lround(want.g)),
                                                static_cast<unsigned>(std::lround(want.b))),
                                      1.5, name));
        }
        if (HasFailure()) saveImage(frame, name);
    }
}

} // namespace
} // namespace corvanne
