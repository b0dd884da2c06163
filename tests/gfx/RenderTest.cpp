#include <gtest/gtest.h>

#include "gfx/testing/GfxTesting.h"

namespace corvanne::gfx {
namespace {

using namespace corvanne::gfx::testing;

TEST(Render, ClearsAndReadsBack) {
    auto device = makeHeadlessDevice();
    const Image frame = renderFrame(*device, argb(255, 10, 200, 30), [](Device&) {});
    EXPECT_TRUE(meanColorNear(frame, {0, 0, 64, 64}, argb(255, 10, 200, 30), 0.5, "clear"));
}

} // namespace
} // namespace corvanne::gfx
