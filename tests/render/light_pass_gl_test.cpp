// The additive light-pass states on the GL backend: a light adds to exactly
// the pixels whose depth the ambient pass wrote, and the states come back.
#include <gtest/gtest.h>

#include "render/scene/passes/additive_states.h"
#include "render/support/gl_test_util.h"

namespace {

using gl_test::GLDevice;

std::uint32_t Channel(std::uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

TEST_F(GLDevice, ALightAddsOnlyWhereTheAmbientDepthIsEqualAndStatesComeBack) {
    ASSERT_EQ(device_->Clear(0, nullptr, gfx::clear::TARGET | gfx::clear::ZBUFFER, 0xFF000000u, 1.0f, 0), gfx::OK);
    ASSERT_EQ(device_->BeginScene(), gfx::OK);
    // Ambient: the left half at depth 0.5, the right half nearer.
    DrawQuad(0, 0, kWidth / 2.0f, kHeight, 0xFF202020u, 0.5f);
    DrawQuad(kWidth / 2.0f, 0, kWidth, kHeight, 0xFF202020u, 0.25f);
    const gfx::RenderState states[] = {gfx::RS_ZWRITEENABLE, gfx::RS_ZFUNC,    gfx::RS_COLORWRITEENABLE,
                                       gfx::RS_ALPHABLENDENABLE, gfx::RS_SRCBLEND, gfx::RS_DESTBLEND};
    std::uint32_t before[6] = {};
    for (int i = 0; i < 6; ++i) device_->GetRenderState(states[i], &before[i]);
    {
        const AdditiveLightStates additive(device_);
        // The light's pass over the whole screen at the left half's depth, half strength.
        DrawQuad(0, 0, kWidth, kHeight, 0x80FF0000u, 0.5f);
    }
    ASSERT_EQ(device_->EndScene(), gfx::OK);
    for (int i = 0; i < 6; ++i) {
        std::uint32_t value = 0;
        device_->GetRenderState(states[i], &value);
        EXPECT_EQ(value, before[i]) << states[i];
    }
    const std::vector<std::uint32_t> lit = ReadPixels();
    const std::uint32_t left = lit[(kHeight / 2) * kWidth + 4];
    const std::uint32_t right = lit[(kHeight / 2) * kWidth + kWidth - 4];
    EXPECT_NEAR(static_cast<int>(Channel(left, 16)), 0x20 + 0x80, 2) << std::hex << left;
    EXPECT_EQ(Channel(left, 8), 0x20u) << "nothing added where the light has no green";
    EXPECT_EQ(Channel(right, 16), 0x20u) << std::hex << right << ": another depth, no light";

    // Back to plain drawing: a nearer opaque quad replaces what is there.
    ASSERT_EQ(device_->BeginScene(), gfx::OK);
    DrawQuad(0, 0, kWidth, 4, 0xFF0000FFu, 0.1f);
    ASSERT_EQ(device_->EndScene(), gfx::OK);
    const std::vector<std::uint32_t> after = ReadPixels();
    EXPECT_EQ(after[2 * kWidth + 4] & 0x00FFFFFFu, 0x0000FFu);
    EXPECT_EQ(after[2 * kWidth + kWidth - 4] & 0x00FFFFFFu, 0x0000FFu);
}

}  // namespace
