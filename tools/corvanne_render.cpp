// corvanne-render: plays a scene headless (no display needed) and writes frames as PNG, or as raw
// video on standard output.
//
//   corvanne-render [--scene FILE] (--time T | --frames N) [--every MS] [--size WxH]
//                   [--position stretch|fit|fill] [--audio FILE.wav] --out PATTERN
//   corvanne-render --list-classes
//
// The scene plays from time 0 at a fixed frame interval. With --time, one frame is written at
// time T; with --frames, N frames are written, one every interval. PATTERN may hold a printf
// number field such as frame-%04d.png; PATTERN - writes the frames to standard output one after
// another as raw RGBA8 pixels, top row first, for a video encoder to read (ffmpeg -f rawvideo
// -pixel_format rgba -video_size WxH -framerate R -i -). With --audio, the scene's music and sound
// objects are recorded over the rendered span (T, or N intervals) at full volume, in step with
// scene time however fast the frames render.

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "document/DsString.h"
#include "document/Registries.h"
#include "gfx/GlDevice.h"
#include "gfx/PngWriter.h"
#include "scene/DS_2D_Light.h"
#include "scene/DefaultScene.h"
#include "scene/Document.h"
#include "sound/BackgroundMusicPreparation.h"
#include "sound/LockstepCapture.h"
#include "sound/SoundDevice.h"

#include "ParseArguments.h"

using namespace corvanne;

namespace {

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string framePath(const std::string& pattern, int index) {
    if (pattern.find('%') == std::string::npos) return pattern;
    std::vector<char> buffer(pattern.size() + 32);
    std::snprintf(buffer.data(), buffer.size(), pattern.c_str(), index);
    return buffer.data();
}

// Each registered class as "REGISTRY<tab>CLASS", one per line.
void printRegisteredClasses() {
    const auto print = [](std::string_view registry, const std::vector<ds_string>& names) {
        for (const auto& name : names) std::cout << registry << '\t' << toUtf8(name) << '\n';
    };
    print(kLayerRegistryName, LayerRegistry().names());
    print(kSlideContainerRegistryName, SlideContainerRegistry().names());
    print(kObjectRegistryName, ObjectRegistry().names());
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Renders a Corvanne scene to PNG frames without a display"};
    std::string scenePath, outPattern, size = "640x360", position = "fit", audioPath;
    double time = -1, everyMs = 30;
    int frames = 0;
    app.add_option("--scene", scenePath, "Scene document (default: the built-in scene)");
    auto* timeOption = app.add_option("--time", time, "Write one frame at this scene time, in seconds");
    auto* framesOption = app.add_option("--frames", frames, "Write this many frames")->check(CLI::Range(1, 100000));
    timeOption->excludes(framesOption);
    app.add_option("--every", everyMs, "Frame interval in milliseconds")->check(CLI::Range(1.0, 60000.0));
    app.add_option("--size", size, "Frame size, WIDTHxHEIGHT");
    app.add_option("--position", position, "Picture position")->check(CLI::IsMember({"stretch", "fit", "fill"}));
    app.add_option("--out", outPattern, "Output PNG path or printf pattern; - for raw RGBA8 frames on stdout")
        ->required();
    app.add_option("--audio", audioPath, "Also record the scene's sound over the rendered span to this WAV file");
    // Its callback ends the parse, as --help does, before --out is demanded.
    app.add_flag_callback(
        "--list-classes",
        [] {
            printRegisteredClasses();
            throw CLI::Success();
        },
        "Print every registered document class as REGISTRY<tab>CLASS, then exit");
    corvanne::tools::AddVersionFlag(app, "corvanne-render");
    if (const auto done = corvanne::tools::ParseArguments(app, argc, argv)) return *done;
    if (time < 0 && frames == 0) {
        std::cerr << "corvanne-render: give --time or --frames\n";
        return 2;
    }
    int width = 0, height = 0;
    if (std::sscanf(size.c_str(), "%dx%d", &width, &height) != 2 || width < 1 || height < 1 || width > 8192 ||
        height > 8192) {
        std::cerr << "corvanne-render: --size must be WIDTHxHEIGHT, each 1 to 8192\n";
        return 2;
    }

    std::string error;
    auto device = gfx::createHeadlessDevice(width, height, &error);
    if (!device) {
        std::cerr << "corvanne-render: no graphics device: " << error << "\n";
        return 1;
    }
    // Declared before the document: the sound objects must go before the output they play on.
    std::unique_ptr<sound::LockstepCapture> capture;
    std::unique_ptr<sound::SoundDevice> soundDevice;
    const double interval = everyMs / 1000.0;
    const double span = frames > 0 ? frames * interval : time;
    if (!audioPath.empty()) {
        if (span > sound::LockstepCapture::MaxSeconds(44100)) {
            std::cerr << "corvanne-render: the rendered span is too long for a WAV file\n";
            return 2;
        }
        auto opened = sound::LockstepCapture::Open(audioPath);
        if (!opened.capture) {
            std::cerr << "corvanne-render: " << opened.error << "\n";
            return 1;
        }
        capture = std::move(opened.capture);
        soundDevice = std::make_unique<sound::SoundDevice>(capture->Output());
        soundDevice->ApplyMasterVolume(100, false);
    }
    SceneDocument document;
    try {
        const auto bytes = scenePath.empty() ? std::vector<std::uint8_t>() : readFile(scenePath);
        document = LoadScene(scenePath.empty() ? DefaultSceneDocument() : std::span<const std::uint8_t>(bytes),
                             device.get(), soundDevice.get());
    } catch (const std::exception& e) {
        std::cerr << kWrongFormatMessage << "\n(" << e.what() << ")\n";
        return 1;
    }
    DS_SlideShow_Light& root = *document.root;
    if (soundDevice) sound::PrepareBackgroundMusic(root.audioFiles, *soundDevice);
    root.SetPicturePosition(position == "stretch" ? 0 : position == "fit" ? 1 : 2);

    const bool rawOutput = outPattern == "-";
    const int lastFrame = frames > 0 ? frames - 1 : static_cast<int>(std::ceil(time / interval - 1e-9));
    int written = 0;
    for (int frame = 0; frame <= lastFrame; ++frame) {
        const double t = frames > 0 || frame < lastFrame ? frame * interval : time;
        device->setRenderTarget({});
        device->clear(gfx::ClearColor | gfx::ClearDepth, gfx::argb(255, 0, 0, 0));
        if (capture) {
            // Before the update: the mix so far belongs to the scene as it was before t.
            if (const std::string problem = capture->AdvanceTo(t); !problem.empty()) {
                std::cerr << "corvanne-render: " << problem << "\n";
                return 1;
            }
            soundDevice->ProcessEvents();
        }
        root.Update(t);
        if (root.Current()) root.Current()->Layer().SetScreenTransform(1.0f, 0.0f, 0.0f);
        root.Render(false);
        if (frames == 0 && frame < lastFrame) continue;
        const gfx::Image image = device->readPixels();
        if (rawOutput) {
            if (std::fwrite(image.pixels.data(), 1, image.pixels.size(), stdout) != image.pixels.size()) {
                std::cerr << "corvanne-render: cannot write the frames to standard output\n";
                return 1;
            }
        } else if (const std::string problem = gfx::writePng(image, framePath(outPattern, written++));
                   !problem.empty()) {
            std::cerr << "corvanne-render: " << problem << "\n";
            return 1;
        }
    }
    if (rawOutput && std::fflush(stdout) != 0) {
        std::cerr << "corvanne-render: cannot write the frames to standard output\n";
        return 1;
    }
    if (capture) {
        if (const std::string problem = capture->Finish(span); !problem.empty()) {
            std::cerr << "corvanne-render: " << problem << "\n";
            return 1;
        }
    }
    return 0;
}
