// Animating and drawing a steady set of particles allocates nothing: the quad buffers, bounds and
// processes are made once and reused every frame.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "gfx/RecordingDevice.h"
#include "params/Random.h"
#include "particles/AirBrush.h"
#include "support/TestLayers.h"

namespace {
thread_local bool countingAllocations = false;
thread_local long allocations = 0;
} // namespace

// Counts the allocations of this thread while counting is on; otherwise plain malloc and free.
// GCC cannot see that these replacements pair malloc with free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
    if (countingAllocations) ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace corvanne {
namespace {

template <class Generator> long allocationsOverFrames(Generator& description) {
    gfx::RecordingDevice device;
    device.setAcceptUnregisteredEffects(true);
    testing::RecordingLayer layer{device};
    layer.ranges.reserve(16);
    auto object = description.CreateRuntimeObject(ObjectContext{&device, nullptr, nullptr});
    auto& runtime = static_cast<DS_ParticlesObj&>(*object);
    TextureSet set;
    set.textures.push_back(device.createTexture(gfx::TextureDesc{4, 4}));
    runtime.Generator().loadedTextures = {set, set};
    double t = 0;
    for (int warm = 0; warm < 3; ++warm) {
        object->Update(t += 0.05);
        object->Render(layer);
        layer.ranges.clear();
        device.clearCalls();
    }
    allocations = 0;
    for (int frame = 0; frame < 200; ++frame) { // 10 s: every sparkle goes through several cycles
        countingAllocations = true;
        object->Update(t += 0.05);
        object->Render(layer);
        countingAllocations = false;
        layer.ranges.clear();
        device.clearCalls();
    }
    return allocations;
}

TEST(NoAllocation, SteadyGeneratorsAllocateNothingPerFrame) {
    RandomSeed(1);
    {
        DS_TwinklingStars stars;
        for (int i = 0; i < 500; ++i) stars.AddDab({static_cast<float>(i), 10, 0}, 1, 0, 0, 0);
        EXPECT_EQ(allocationsOverFrames(stars), 0) << "twinkling stars";
    }
    {
        DS_Bling bling;
        bling.growTime.SetIfChanged(30);
        bling.shrinkTime.SetIfChanged(40);
        bling.rotationSpeed.SetIfChanged(50);
        for (int i = 0; i < 500; ++i) bling.AddDab({static_cast<float>(i), 10, 0}, 1, 0, 0, 0);
        EXPECT_EQ(allocationsOverFrames(bling), 0) << "sparkles, recycled every 0.7 s";
    }
    {
        DS_Aurora aurora;
        for (auto& wave : aurora.waves) wave.amplitude.SetIfChanged(20);
        for (int i = 0; i < 500; ++i) aurora.AddDab({static_cast<float>(i), 10, 0}, 1, 1, 0, static_cast<float>(i));
        EXPECT_EQ(allocationsOverFrames(aurora), 0) << "aurora";
    }
}

} // namespace
} // namespace corvanne
