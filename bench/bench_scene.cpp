// What a whole frame costs: the default scene and every sample scene played headless at
// 1920x1080 as the player plays them (clear the back buffer, Update, Render), each against its
// plain picture: the same slides with their objects removed and their layers plain, which is what
// showing the picture alone costs. Per frame, averaged over the measured frames after a warm-up,
// with scene time advancing 30 ms a frame:
//   - the engine's CPU time, Update and Render on the recording device (no GL);
//   - the time of the whole frame on the GL device, up to glFinish;
//   - the pixels written, in full-screen passes (pixels written / (1920 x 1080)).
//
//   bench_scene [--samples DIR] [--frames N] [--warmup N] [--scene NAME ...]

#include <CLI/CLI.hpp>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "document/Archive.h"
#include "document/Stream.h"
#include "gfx/GlDevice.h"
#include "gfx/RecordingDevice.h"
#include "scene/DS_2D_Light.h"
#include "scene/DefaultScene.h"
#include "scene/Document.h"

#ifndef CORVANNE_SAMPLES_DIR
#define CORVANNE_SAMPLES_DIR "samples"
#endif

namespace corvanne {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kFrameSeconds = 0.030;

using Clock = std::chrono::steady_clock;

struct SceneSource {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

struct Figures {
    double engineMicros = 0; // per frame
    double glMillis = 0;     // per frame
    double passes = 0;       // per frame
};

struct Settings {
    int warmupFrames = 5;
    int measuredFrames = 30;
};

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The built-in scene, then every *.scene of the samples directory by name.
std::vector<SceneSource> findScenes(const std::string& samplesDir) {
    const auto builtIn = DefaultSceneDocument();
    std::vector<SceneSource> scenes{{"default", {builtIn.begin(), builtIn.end()}}};
    std::vector<std::filesystem::path> samples;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(samplesDir, error))
        if (entry.path().extension() == ".scene") samples.push_back(entry.path());
    if (error) std::cerr << "bench_scene: no sample scenes in " << samplesDir << " (" << error.message() << ")\n";
    std::sort(samples.begin(), samples.end());
    for (const auto& path : samples) scenes.push_back({path.stem().string(), readFile(path)});
    return scenes;
}

// The layer's own level alone (picture and camera), without what a variant adds, through the
// document's archive.
std::shared_ptr<DS_2D_Light> plainLayer(DS_2D_Light& layer) {
    std::vector<std::uint8_t> bytes;
    DS_IOF_W out(bytes);
    BinaryArchive writer(out);
    layer.DS_2D_Light::transfer(writer, DS_2D_Light::kVersion);
    auto plain = std::make_shared<DS_2D_Light>();
    ResourceBuffer buffer(bytes);
    DS_IOF_R in(buffer);
    BinaryArchive reader(in);
    plain->transfer(reader, DS_2D_Light::kVersion);
    return plain;
}

// The scene ready to play, or its plain picture: every slide without objects, on a plain layer.
SceneDocument loadScene(const SceneSource& scene, bool plainPicture, gfx::Device* device) {
    if (!plainPicture) return LoadScene(scene.bytes, device);
    SceneDocument document = LoadDocument(scene.bytes, device);
    for (const auto& slide : document.root->slides) {
        slide->descriptions.clear();
        slide->backgroundDescriptions.clear();
        if (slide->layer && slide->layer->className() != DS_2D_Light::kClassName)
            slide->layer = plainLayer(*slide->layer);
    }
    document.root->BuildSlides({device, document.resources.get(), nullptr});
    return document;
}

// One frame as the player renders it on one screen.
void renderFrame(gfx::Device& device, DS_SlideShow_Light& root, double sceneTime) {
    device.setRenderTarget({});
    device.clear(gfx::ClearColor | gfx::ClearDepth, gfx::argb(255, 0, 0, 0));
    root.Update(sceneTime);
    if (root.Current()) root.Current()->Layer().SetScreenTransform(1.0f, 0.0f, 0.0f);
    root.Render(false);
}

double engineMicrosPerFrame(const SceneSource& scene, bool plainPicture, const Settings& settings) {
    gfx::RecordingDevice device(kWidth, kHeight);
    SceneDocument document = loadScene(scene, plainPicture, &device);
    double time = 0;
    for (int i = 0; i < settings.warmupFrames; ++i, time += kFrameSeconds) {
        renderFrame(device, *document.root, time);
        device.clearCalls();
    }
    Clock::duration spent{};
    for (int i = 0; i < settings.measuredFrames; ++i, time += kFrameSeconds) {
        const auto start = Clock::now();
        renderFrame(device, *document.root, time);
        spent += Clock::now() - start;
        // Outside the timing: the record grows with every call, which the engine does not pay for.
        device.clearCalls();
    }
    return std::chrono::duration<double, std::micro>(spent).count() / settings.measuredFrames;
}

// The GL time of the measured frames, then the pixels written over as many frames again: the
// count waits on the drawing, so it stays out of the timed frames.
void measureGl(gfx::Device& device, const SceneSource& scene, bool plainPicture, const Settings& settings,
               Figures& figures) {
    gfx::PixelCounter* counter = gfx::pixelCounter(device);
    SceneDocument document = loadScene(scene, plainPicture, &device);
    double time = 0;
    for (int i = 0; i < settings.warmupFrames; ++i, time += kFrameSeconds) {
        renderFrame(device, *document.root, time);
        glFinish();
    }
    const auto start = Clock::now();
    for (int i = 0; i < settings.measuredFrames; ++i, time += kFrameSeconds) {
        renderFrame(device, *document.root, time);
        glFinish();
    }
    figures.glMillis =
        std::chrono::duration<double, std::milli>(Clock::now() - start).count() / settings.measuredFrames;
    std::uint64_t pixels = 0;
    for (int i = 0; i < settings.measuredFrames; ++i, time += kFrameSeconds) {
        counter->beginPixelCount();
        renderFrame(device, *document.root, time);
        pixels += counter->endPixelCount();
    }
    figures.passes = double(pixels) / (double(kWidth) * kHeight) / settings.measuredFrames;
}

Figures measure(gfx::Device& device, const SceneSource& scene, bool plainPicture, const Settings& settings) {
    Figures figures;
    figures.engineMicros = engineMicrosPerFrame(scene, plainPicture, settings);
    measureGl(device, scene, plainPicture, settings, figures);
    return figures;
}

double ratio(double value, double baseline) { return baseline > 0 ? value / baseline : 0; }

void printHeader(const Settings& settings) {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    std::printf("Per frame at %dx%d, scene time +%.0f ms a frame, %d warm-up and %d measured frames; GL on %s\n",
                kWidth, kHeight, kFrameSeconds * 1000, settings.warmupFrames, settings.measuredFrames,
                renderer ? renderer : "?");
    std::printf("engine: Update + Render on the recording device (CPU); GL: the whole frame up to glFinish;\n"
                "passes: pixels written / (%d x %d); plain: the same slides without objects, on plain layers.\n\n",
                kWidth, kHeight);
    // "µs" is two bytes wide in one column: its fields get one more byte.
    std::printf("%-18s %-27s | %-27s | %s\n", "", "the scene", "its plain picture", "scene / plain");
    std::printf("%-18s %11s %8s %7s | %11s %8s %7s | %7s %7s %7s\n", "scene", "engine µs", "GL ms", "passes",
                "engine µs", "GL ms", "passes", "engine", "GL", "passes");
}

void printRow(const std::string& name, const Figures& scene, const Figures& plain) {
    std::printf("%-18s %10.1f %8.1f %7.2f | %10.1f %8.1f %7.2f | %6.1fx %6.2fx %6.2fx\n", name.c_str(),
                scene.engineMicros, scene.glMillis, scene.passes, plain.engineMicros, plain.glMillis, plain.passes,
                ratio(scene.engineMicros, plain.engineMicros), ratio(scene.glMillis, plain.glMillis),
                ratio(scene.passes, plain.passes));
    std::fflush(stdout);
}

} // namespace
} // namespace corvanne

int main(int argc, char** argv) {
    using namespace corvanne;
    CLI::App app{"Measures what a frame of each scene costs against its plain picture, at 1920x1080 headless"};
    std::string samplesDir = CORVANNE_SAMPLES_DIR;
    std::vector<std::string> only;
    Settings settings;
    app.add_option("--samples", samplesDir, "Folder of the sample scenes (*.scene)")->capture_default_str();
    app.add_option("--frames", settings.measuredFrames, "Measured frames per scene")
        ->check(CLI::Range(1, 10000))
        ->capture_default_str();
    app.add_option("--warmup", settings.warmupFrames, "Warm-up frames per scene")
        ->check(CLI::Range(0, 10000))
        ->capture_default_str();
    app.add_option("--scene", only, "Only these scenes (\"default\" or a sample's name)");
    CLI11_PARSE(app, argc, argv);

    std::string error;
    auto device = gfx::createHeadlessDevice(kWidth, kHeight, &error);
    if (!device || !gfx::pixelCounter(*device)) {
        std::cerr << "bench_scene: no graphics device: " << error << "\n";
        return 1;
    }
    std::vector<SceneSource> scenes = findScenes(samplesDir);
    if (!only.empty()) {
        std::erase_if(scenes,
                      [&](const SceneSource& s) { return std::find(only.begin(), only.end(), s.name) == only.end(); });
        if (scenes.empty()) {
            std::cerr << "bench_scene: no scene of that name\n";
            return 2;
        }
    }
    printHeader(settings);
    int failed = 0;
    for (const SceneSource& scene : scenes) {
        try {
            const Figures whole = measure(*device, scene, false, settings);
            const Figures plain = measure(*device, scene, true, settings);
            printRow(scene.name, whole, plain);
        } catch (const std::exception& e) {
            std::cerr << "bench_scene: " << scene.name << ": " << e.what() << "\n";
            ++failed;
        }
    }
    return failed > 0 ? 1 : 0;
}
