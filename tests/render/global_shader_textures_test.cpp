// The global shader textures on the recording device: built once per
// device set-up, the noise volume's texels and the random sequence around
// it, the sine table in each format the device may take, and the
// depth-encode maps.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/base/rt_rand.h"
#include "files/resources/resource_table.h"
#include "render/effects/global_shader_params.h"
#include "render/effects/global_shader_textures.h"
#include "render/support/renderer_fixture.h"

namespace {

class GlobalTextures : public render_test::Renderer {
protected:
    // Scene resources go before the base tear-down, the same order the format loop of the sine
    // table test uses before r_ShutdownRenderer.
    void TearDown() override {
        r_FreeSceneResources();
        Renderer::TearDown();
    }
    CGlobalShaderTextures& Textures() { return CGlobalShaderTextures::Instance(); }

    // Level 0 of a texture, row by row without padding.
    static std::vector<std::uint8_t> Texels(gfx::ITexture* texture, std::uint32_t rowBytes, std::uint32_t rows) {
        std::vector<std::uint8_t> bytes;
        gfx::LockedRect locked;
        // A null texture or a refused lock gives an empty vector instead of a failure here, so a
        // caller has to check the size before it indexes texels.
        if (!texture || gfx::Failed(texture->LockRect(0, &locked, nullptr, 0))) return bytes;
        for (std::uint32_t y = 0; y < rows; ++y) {
            // Rows are stepped by the locked pitch, which may be wider than rowBytes, and the
            // product is taken in 64 bits so that it cannot overflow.
            const auto* const row = static_cast<const std::uint8_t*>(locked.bits) + std::int64_t{locked.pitch} * y;
            bytes.insert(bytes.end(), row, row + rowBytes);
        }
        texture->UnlockRect(0);
        return bytes;
    }
    // The index counts texels, not bytes, and is not checked against the size. The memcpy reads
    // four bytes without asking for alignment, so on a little-endian machine the result is laid
    // out as alpha, red, green, blue from the top byte down.
    static std::uint32_t Texel32(const std::vector<std::uint8_t>& bytes, std::size_t index) {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes.data() + 4 * index, 4);
        return value;
    }
};

}  // namespace

TEST_F(GlobalTextures, InitBuildsOnceAndFreeLetsTheNextInitBuildAgain) {
    ASSERT_TRUE(Start(render_test::Mode(640, 480)));
    // The count is taken as a baseline after the start, not compared with a fixed number, because
    // the instance is shared and may have built before.
    const std::uint32_t built = Textures().GetBuildCount();
    EXPECT_TRUE(Textures().IsLoaded()) << "the device start builds them";
    EXPECT_TRUE(Textures().Init());
    EXPECT_EQ(Textures().GetBuildCount(), built);
    // Free empties the slots and the loaded state but leaves the build count alone, which is why
    // the next Init is expected at built + 1 and not at 1.
    Textures().Free();
    EXPECT_FALSE(Textures().IsLoaded());
    EXPECT_EQ(Textures().GetBlack(), nullptr);
    EXPECT_TRUE(Textures().Init());
    EXPECT_EQ(Textures().GetBuildCount(), built + 1);

    // 16 bytes a row and 4 rows are 4 x 4 texels of 32 bits, 64 bytes in all.
    const std::vector<std::uint8_t> black = Texels(Textures().GetBlack(), 16, 4);
    const std::vector<std::uint8_t> white = Texels(Textures().GetWhite(), 16, 4);
    ASSERT_EQ(black.size(), 64u);
    ASSERT_EQ(white.size(), 64u);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(Texel32(black, i), 0xFF000000u);
        EXPECT_EQ(Texel32(white, i), 0xFFFFFFFFu);
    }
    // The engine texture files are missing here: the resources exist and
    // their parameters bind black.
    ASSERT_NE(Textures().GetNormalizationMap(), nullptr);
    EXPECT_STREQ(Textures().GetNormalizationMap()->GetName(), "engine\\Normalize.dds");
    Textures().BindParams();
    EXPECT_EQ(sp::tNormalizationMap.Get(), Textures().GetBlack());
    // The noise comes from code, not from an engine file, so its own texture is bound while the
    // normalization map falls back to black.
    EXPECT_EQ(sp::tNoiseMap3D.Get(), Textures().GetNoise());
    Textures().UnbindParams();
    EXPECT_EQ(sp::tNormalizationMap.Get(), nullptr);
    EXPECT_EQ(sp::tDepth_EncodeMapBA.Get(), nullptr);
}

// The build draws one value from the running sequence, seeds with 42 for the noise, and afterwards
// seeds again with the value it drew. The caller's sequence thus goes on from a predictable point,
// whatever number of draws the noise took.
TEST_F(GlobalTextures, NoiseIsDrawnWithSeed42AndTheSequenceResumesAfterTheValueDrawnBefore) {
    ASSERT_TRUE(Start(render_test::Mode(640, 480)));
    Textures().Free();
    rt_srand(1234);
    // What the build draws first, and what should follow it.
    std::uint32_t state = rt_NextRandState(1234);
    const std::int32_t resume = rt_RandOutput(state);
    // The drawn output itself becomes the new seed, not the full generator state behind it, so the
    // sequence does not simply continue where 1234 had led.
    const std::int32_t afterResume = rt_RandOutput(rt_NextRandState(static_cast<std::uint32_t>(resume)));
    ASSERT_TRUE(Textures().Init());
    EXPECT_EQ(rt_rand(), afterResume);

    // The first texels: four draws each, alpha, blue, green, red.
    std::uint32_t seed = 42;
    auto draw = [&seed] {
        seed = rt_NextRandState(seed);
        const double r = rt_RandOutput(seed);
        // The half step turns truncation into rounding: an output of 0 gives 0.5 and becomes 0,
        // 16384 gives about 128.004 and becomes 128, and 32767 gives 255.5 and becomes 255.
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>((r / 32767 + 0.5 / 255) * 255));
    };
    gfx::IVolumeTexture* const noise = Textures().GetNoise();
    ASSERT_NE(noise, nullptr);
    gfx::LockedBox box;
    ASSERT_TRUE(gfx::Succeeded(noise->LockBox(0, &box, nullptr, 0)));
    // These texels lie in the first row of the first slice, so neither the row pitch nor the slice
    // pitch is needed.
    for (std::uint32_t x = 0; x < 16; ++x) {
        // Declarators in one declaration are evaluated from left to right, so the draws happen in
        // the order alpha, blue, green, red. As arguments of one call their order would not be
        // fixed.
        const std::uint32_t a = draw(), b = draw(), g = draw(), r = draw();
        std::uint32_t texel = 0;
        std::memcpy(&texel, static_cast<const std::uint8_t*>(box.bits) + 4 * x, 4);
        EXPECT_EQ(texel, a << 24 | r << 16 | g << 8 | b) << "texel " << x;
    }
    noise->UnlockBox(0);
}

TEST_F(GlobalTextures, TheSineTableTakesTheFirstFormatTheDeviceAccepts) {
    struct Case {
        std::vector<gfx::Format> refused;
        gfx::Format format;
        std::uint32_t texels;
    };
    const Case cases[] = {
        {{}, gfx::FMT_L16, 2048},
        {{gfx::FMT_L16}, gfx::FMT_L8, 256},
        {{gfx::FMT_L16, gfx::FMT_L8}, gfx::FMT_A8R8G8B8, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // The refusals must be set before Start, because the device start already builds the
        // textures and picks the format.
        render_test::FactoryScript().unsupportedFormats = c.refused;
        ASSERT_TRUE(Start(render_test::Mode(640, 480)));
        gfx::ITexture* const sine = Textures().GetSineTable();
        ASSERT_NE(sine, nullptr);
        gfx::SurfaceDesc desc;
        ASSERT_TRUE(gfx::Succeeded(sine->GetLevelDesc(0, &desc)));
        EXPECT_EQ(desc.format, c.format);
        EXPECT_EQ(desc.width, c.texels);
        EXPECT_EQ(desc.height, 1u);
        const std::uint32_t n = c.texels;
        if (c.format == gfx::FMT_L16) {
            const std::vector<std::uint8_t> bytes = Texels(sine, 2 * n, 1);
            // Each 16-bit texel is put together with its low byte first.
            auto at = [&bytes](std::uint32_t i) { return static_cast<std::uint32_t>(bytes[2 * i] | bytes[2 * i + 1] << 8); };
            EXPECT_EQ(at(0), 32768u);
            // The table runs downwards first: the middle value at 0, the lowest a quarter in and
            // the highest at three quarters. For 2048 texels those are the indices 0, 512 and
            // 1536.
            EXPECT_EQ(at(n / 4), 0u);
            EXPECT_EQ(at(3 * n / 4), 65535u);
        } else if (c.format == gfx::FMT_L8) {
            const std::vector<std::uint8_t> bytes = Texels(sine, n, 1);
            // With the rounding term the middle is 127.5 + 0.5 = 128, unlike the 32-bit format
            // below.
            EXPECT_EQ(bytes[0], 128);
            EXPECT_EQ(bytes[n / 4], 0);
            EXPECT_EQ(bytes[3 * n / 4], 255);
        } else {
            const std::vector<std::uint8_t> bytes = Texels(sine, 4 * n, 1);
            EXPECT_EQ(Texel32(bytes, 0), 0x7F7F7F7Fu) << "no rounding term: 127.5 stays 127";
            EXPECT_EQ(Texel32(bytes, n / 4), 0u);
            EXPECT_EQ(Texel32(bytes, 3 * n / 4), 0xFFFFFFFFu);
        }
        // Each case needs a device of its own, so the renderer is shut down before the next format
        // list is set. TearDown frees the scene resources once more after the last case.
        r_FreeSceneResources();
        r_ShutdownRenderer();
    }
}

TEST_F(GlobalTextures, DepthEncodeMapsCarryTheirCoordinates) {
    ASSERT_TRUE(Start(render_test::Mode(640, 480)));
    const std::vector<std::uint8_t> rg = Texels(Textures().GetDepthEncodeRG(), 4 * 256, 256);
    const std::vector<std::uint8_t> ba = Texels(Textures().GetDepthEncodeBA(), 4 * 256, 1);
    ASSERT_EQ(rg.size(), 4u * 256 * 256);
    ASSERT_EQ(ba.size(), 4u * 256);
    for (const auto& [x, y] : {std::pair{0u, 0u}, {255u, 0u}, {17u, 200u}, {255u, 255u}}) {
        // The column goes to red and the row to green, with alpha and blue at zero: column 17, row
        // 200 gives 0x0011C800.
        EXPECT_EQ(Texel32(rg, y * 256 + x), x << 16 | y << 8) << x << ", " << y;
    }
    for (const std::uint32_t x : {0u, 1u, 128u, 255u}) EXPECT_EQ(Texel32(ba, x), x);
}

TEST_F(GlobalTextures, FailedCreationsLeaveSlotsEmptyAndStillLoad) {
    ASSERT_TRUE(Start(render_test::Mode(640, 480)));
    Textures().Free();
    // The failures are armed after Free, so they strike this rebuild and not the one made by the
    // device start.
    gfx::recording::FailNextTries(Shell(), "CreateTexture", 100);
    gfx::recording::FailNextTries(Shell(), "CreateVolumeTexture", 1);
    EXPECT_TRUE(Textures().Init()) << "the result is always success";
    // Loaded means that a build has run, not that the textures exist, so users of the getters
    // still have to expect null.
    EXPECT_TRUE(Textures().IsLoaded());
    EXPECT_EQ(Textures().GetNoise(), nullptr);
    EXPECT_EQ(Textures().GetSineTable(), nullptr);
    EXPECT_EQ(Textures().GetDepthEncodeRG(), nullptr);
    EXPECT_EQ(Textures().GetDepthEncodeBA(), nullptr);
    EXPECT_EQ(Textures().GetBlack(), nullptr);
    Textures().BindParams();
    EXPECT_EQ(sp::tNoiseMap3D.Get(), nullptr) << "without a black default nothing is bound";
}
