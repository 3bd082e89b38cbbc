// Volume and cube textures on the GL device: what may be made, the levels,
// and what a 3D or cube sampler reads back from the bytes a lock wrote.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/gl_test_util.h"

namespace {

using namespace gfx;

// c0.x: the slice's texture coordinate for the volume; c0.yzw: the cube
// direction.
constexpr char kVolumeShader[] = R"(#version 450
layout(location = 0) in vec4 vColour;
layout(location = 1) in vec2 vUv;
layout(location = 0) out vec4 fragColour;
layout(binding = 0) uniform sampler3D volume;
uniform vec4 qv_constants[256];
void main() { fragColour = texture(volume, vec3(vUv, qv_constants[0].x)); }
)";

constexpr char kCubeShader[] = R"(#version 450
layout(location = 0) in vec4 vColour;
layout(location = 1) in vec2 vUv;
layout(location = 0) out vec4 fragColour;
layout(binding = 0) uniform samplerCube cube;
uniform vec4 qv_constants[256];
void main() { fragColour = texture(cube, qv_constants[0].yzw); }
)";

constexpr std::uint32_t kSide = 4;

// Each axis has its own channel, x in red, y in green and z in blue, with values 10, 70, 130 and
// 190. A wrong pixel therefore tells which texel was read instead. The formula fits a byte up to
// coordinate 4 (250); 5 would give 310 and spill into the next channel.
std::uint32_t VolumeTexel(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return 0xFF000000u | (x * 60 + 10) << 16 | (y * 60 + 10) << 8 | (z * 60 + 10);
}

class GLSampledTextures : public gl_test::GLDevice {
protected:
    // To be called once in a test, since TearDown releases the one shader held in shader_.
    void UseShader(const char* source, std::size_t length) {
        ASSERT_EQ(device_->CreatePixelShader(source, length, &shader_), OK);
        device_->SetPixelShader(shader_);
    }
    // The tests release their textures while these are still set on stage 0, so the stage is
    // emptied here, and the fixture's shader is put back before the test's own is released.
    // shader_ stays null in a test that draws nothing.
    void TearDown() override {
        device_->SetTexture(0, nullptr);
        device_->SetPixelShader(pixelShader_);
        if (shader_) shader_->Release();
        gl_test::GLDevice::TearDown();
    }

    // The bound texture drawn point-sampled over the top-left side x side
    // pixels, with c0 as given.
    std::vector<std::uint32_t> Drawn(const float (&constants)[4], std::uint32_t side) {
        // Point sampling without mip levels returns the stored texels unblended, which lets the
        // tests compare exact values.
        device_->SetSamplerState(0, SAMP_MINFILTER, TEXF_POINT);
        device_->SetSamplerState(0, SAMP_MAGFILTER, TEXF_POINT);
        device_->SetSamplerState(0, SAMP_MIPFILTER, TEXF_NONE);
        device_->SetRenderState(RS_ZENABLE, 0);
        EXPECT_EQ(device_->Clear(0, nullptr, clear::TARGET, 0, 1, 0), OK);
        UsePixelsOf(kWidth, kHeight, true);
        device_->SetPixelShaderConstantF(0, constants, 1);
        EXPECT_EQ(device_->BeginScene(), OK);
        // For side 4 the quad runs from -0.5 to 3.5 and covers pixels 0 to 3. With side equal to
        // the texture's side, each pixel shows one texel at its centre.
        const float far = static_cast<float>(side) - 0.5f;
        DrawQuad(-0.5f, -0.5f, far, far, 0);
        EXPECT_EQ(device_->EndScene(), OK);
        return ReadPixels();
    }

    IPixelShader* shader_ = nullptr;
};

// Rows are as wide as the back buffer, not as the textured quad.
std::uint32_t At(const std::vector<std::uint32_t>& pixels, std::uint32_t x, std::uint32_t y) {
    return pixels[std::size_t{y} * GLSampledTextures::kWidth + x];
}

TEST_F(GLSampledTextures, VolumeCreationChecksItsArgumentsAndSizesItsLevels) {
    // A side of 4 has a chain of 3 levels (4, 2, 1), so asking for 4 is refused. The last case has
    // sides within the extent, but needs 2048 * 2048 * 2048 * 4 = 2^35 bytes, a size that would
    // wrap to 0 in 32 bits.
    const struct {
        const char* name;
        std::uint32_t width, height, depth, levels, usage;
        Format format;
        Pool pool;
        Result result;
    } cases[] = {
        {"no depth", 4, 4, 0, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, ERR_INVALIDCALL},
        {"more levels than the chain", 4, 4, 4, 4, 0, FMT_A8R8G8B8, POOL_MANAGED, ERR_INVALIDCALL},
        {"past the extent", 4, 4, 4096, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, ERR_INVALIDCALL},
        {"a render target", 4, 4, 4, 1, usage::RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, ERR_INVALIDCALL},
        {"dynamic and managed", 4, 4, 4, 1, usage::DYNAMIC, FMT_A8R8G8B8, POOL_MANAGED, ERR_INVALIDCALL},
        {"compressed", 4, 4, 4, 1, 0, FMT_DXT1, POOL_MANAGED, ERR_NOTAVAILABLE},
        {"bigger than its copy may be", 2048, 2048, 2048, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, ERR_OUTOFVIDEOMEMORY},
    };
    for (const auto& c : cases) {
        // Starts as a non-null dummy that is never dereferenced, so the check below proves that a
        // failed call sets the pointer to null.
        IVolumeTexture* texture = reinterpret_cast<IVolumeTexture*>(1);
        EXPECT_EQ(device_->CreateVolumeTexture(c.width, c.height, c.depth, c.levels, c.usage, c.format, c.pool, &texture),
                  c.result)
            << c.name;
        EXPECT_EQ(texture, nullptr) << c.name;
    }

    IVolumeTexture* texture = nullptr;
    // Level count 0 asks for the full chain. The longest side sets its length, here the depth with
    // 8, 4, 2, 1, while shorter sides stop at 1.
    ASSERT_EQ(device_->CreateVolumeTexture(4, 2, 8, 0, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture), OK);
    ASSERT_EQ(texture->GetLevelCount(), 4u);
    const std::uint32_t sides[4][3] = {{4, 2, 8}, {2, 1, 4}, {1, 1, 2}, {1, 1, 1}};
    for (std::uint32_t level = 0; level < 4; ++level) {
        VolumeDesc desc;
        ASSERT_EQ(texture->GetLevelDesc(level, &desc), OK);
        EXPECT_EQ(desc.width, sides[level][0]);
        EXPECT_EQ(desc.height, sides[level][1]);
        EXPECT_EQ(desc.depth, sides[level][2]);
    }
    VolumeDesc desc;
    EXPECT_EQ(texture->GetLevelDesc(4, &desc), ERR_INVALIDCALL);
    LockedBox locked;
    // The order is left, top, right, bottom, front, back; back is 9 where the depth is 8.
    const Box outside{0, 0, 4, 2, 0, 9};
    EXPECT_EQ(texture->LockBox(0, &locked, &outside, 0), ERR_INVALIDCALL);
    ASSERT_EQ(texture->LockBox(0, &locked, nullptr, 0), OK);
    // A row is 4 texels of 4 bytes, 16, and a slice is 2 such rows, 32.
    EXPECT_EQ(locked.rowPitch, 16);
    EXPECT_EQ(locked.slicePitch, 32);
    // A level can be locked once at a time, and an unlock needs a lock to end.
    EXPECT_EQ(texture->LockBox(0, &locked, nullptr, 0), ERR_INVALIDCALL);
    EXPECT_EQ(texture->UnlockBox(0), OK);
    EXPECT_EQ(texture->UnlockBox(0), ERR_INVALIDCALL);
    EXPECT_EQ(texture->Release(), 0u);

    // Memory only the device holds has no copy to lock.
    ASSERT_EQ(device_->CreateVolumeTexture(4, 4, 4, 1, 0, FMT_A8R8G8B8, POOL_DEFAULT, &texture), OK);
    EXPECT_EQ(texture->LockBox(0, &locked, nullptr, 0), ERR_INVALIDCALL);
    EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(GLSampledTextures, EachVolumeSliceSamplesTheBytesWrittenForIt) {
    UseShader(kVolumeShader, sizeof(kVolumeShader) - 1);
    IVolumeTexture* texture = nullptr;
    ASSERT_EQ(device_->CreateVolumeTexture(kSide, kSide, kSide, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture), OK);
    LockedBox locked;
    ASSERT_EQ(texture->LockBox(0, &locked, nullptr, 0), OK);
    for (std::uint32_t z = 0; z < kSide; ++z) {
        for (std::uint32_t y = 0; y < kSide; ++y) {
            for (std::uint32_t x = 0; x < kSide; ++x) {
                const std::uint32_t texel = VolumeTexel(x, y, z);
                // A texel lies at z slices, y rows and x texels from the start; the pitches come
                // from the lock and are not assumed.
                std::memcpy(static_cast<std::uint8_t*>(locked.bits) + z * static_cast<std::uint32_t>(locked.slicePitch) +
                                y * static_cast<std::uint32_t>(locked.rowPitch) + x * 4,
                            &texel, 4);
            }
        }
    }
    ASSERT_EQ(texture->UnlockBox(0), OK);
    // A box lock writes only inside its box: one texel of slice 2.
    const Box one{1, 2, 2, 3, 2, 3};
    ASSERT_EQ(texture->LockBox(0, &locked, &one, 0), OK);
    const std::uint32_t changed = 0xFF123456u;
    std::memcpy(locked.bits, &changed, 4);
    ASSERT_EQ(texture->UnlockBox(0), OK);

    device_->SetTexture(0, texture);
    for (std::uint32_t z = 0; z < kSide; ++z) {
        // The coordinate of the slice's centre: slice 2 gives 2.5 / 4 = 0.625. On a boundary
        // between slices, point sampling could take either neighbour.
        const float constants[4] = {(static_cast<float>(z) + 0.5f) / kSide, 0, 0, 0};
        const std::vector<std::uint32_t> pixels = Drawn(constants, kSide);
        for (std::uint32_t y = 0; y < kSide; ++y) {
            for (std::uint32_t x = 0; x < kSide; ++x) {
                // All other texels must keep their first values, which shows that the second
                // unlock changed nothing outside its box.
                const std::uint32_t want = (x == 1 && y == 2 && z == 2) ? changed : VolumeTexel(x, y, z);
                ASSERT_EQ(At(pixels, x, y), want) << std::hex << x << "," << y << "," << z;
            }
        }
    }
    texture->Release();
}

TEST_F(GLSampledTextures, EachCubeFaceIsSampledAlongItsAxis) {
    UseShader(kCubeShader, sizeof(kCubeShader) - 1);
    ICubeTexture* cube = nullptr;
    ASSERT_EQ(device_->CreateCubeTexture(2, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &cube), OK);
    // One distinct colour for each face, in the order of the directions below.
    const std::uint32_t colours[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
    for (std::uint32_t face = 0; face < 6; ++face) {
        LockedRect locked;
        ASSERT_EQ(cube->LockRect(static_cast<CubeFace>(face), 0, &locked, nullptr, 0), OK);
        for (std::uint32_t y = 0; y < 2; ++y) {
            for (std::uint32_t x = 0; x < 2; ++x) {
                std::memcpy(static_cast<std::uint8_t*>(locked.bits) + y * static_cast<std::uint32_t>(locked.pitch) + x * 4,
                            &colours[face], 4);
            }
        }
        ASSERT_EQ(cube->UnlockRect(static_cast<CubeFace>(face), 0), OK);
    }
    device_->SetTexture(0, cube);
    // +X, -X, +Y, -Y, +Z, -Z
    const float directions[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (std::uint32_t face = 0; face < 6; ++face) {
        // The shader takes the direction from yzw, so the first component is unused here.
        const float constants[4] = {0, directions[face][0], directions[face][1], directions[face][2]};
        const std::vector<std::uint32_t> pixels = Drawn(constants, 2);
        // The direction is the same for the whole quad, so both opposite corners must show the
        // face's colour.
        EXPECT_EQ(At(pixels, 0, 0), colours[face]) << "face " << face;
        EXPECT_EQ(At(pixels, 1, 1), colours[face]) << "face " << face;
    }
    cube->Release();
}

}  // namespace
