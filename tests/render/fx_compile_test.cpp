#include <gtest/gtest.h>

#include <cstring>

#include "platform/gfx/compiler/fx_compile.h"
#include "platform/gfx/compiler/fx_source.h"
#include "support/fx_fixture.h"
#include "support/gl_test_util.h"

namespace {

using namespace gfx;

TEST(FxFrontEnd, ReadsTechniquesPassesStatesAndCompileCalls) {
    fx::EffectSource effect;
    std::string error;
    ASSERT_TRUE(fx::ParseEffect(fx_fixture::kEffect, &effect, &error)) << error;
    ASSERT_EQ(effect.techniques.size(), 1u);
    const fx::Technique& technique = effect.techniques[0];
    EXPECT_EQ(technique.name, "Translucent");
    ASSERT_EQ(technique.passes.size(), 1u);
    const fx::Pass& pass = technique.passes[0];
    EXPECT_EQ(pass.name, "P0");
    const std::pair<RenderState, std::uint32_t> expected[] = {
        {RS_CULLMODE, CULL_NONE}, {RS_ZENABLE, 0}, {RS_ALPHABLENDENABLE, 1}, {RS_SRCBLEND, BLEND_ONE}, {RS_DESTBLEND, BLEND_ONE}};
    ASSERT_EQ(pass.states.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(pass.states[i].state, expected[i].first) << i;
        EXPECT_EQ(pass.states[i].value, expected[i].second) << i;
    }
    EXPECT_EQ(pass.vertexShader.profile, "vs_3_0");
    EXPECT_EQ(pass.vertexShader.entry, "VSMain");
    EXPECT_EQ(pass.vertexShader.literalArguments, std::vector<std::string>{"0.5"});
    EXPECT_EQ(pass.pixelShader.entry, "PSMain");
    EXPECT_TRUE(pass.pixelShader.literalArguments.empty());
    // What the compiler refuses is gone, and every line keeps its number.
    EXPECT_EQ(effect.code.find("technique"), std::string::npos);
    EXPECT_EQ(effect.code.find("sampler_state"), std::string::npos);
    EXPECT_EQ(effect.code.find("texture"), std::string::npos);
    EXPECT_EQ(std::count(effect.code.begin(), effect.code.end(), '\n'),
              std::count(std::begin(fx_fixture::kEffect), std::end(fx_fixture::kEffect), '\n'));
}

struct BadEffect {
    const char* name;
    const char* text;
    const char* message;  // a part of the error
};

TEST(FxFrontEnd, RefusesWhatItCannotReadWithLineAndColumn) {
    const BadEffect cases[] = {
        {"unknown state", "technique T { pass P {\n  Wobble = 1;\n} }\n", "(2,3): unknown state Wobble"},
        {"bad value", "technique T { pass P { CullMode = Sideways; } }\n", "(1,35): bad value Sideways"},
        {"no compile", "technique T { pass P { VertexShader = VSMain(); } }\n", "expected compile"},
        {"unbalanced", "float4 f() { return 0;\n", "unbalanced {"},
    };
    for (const BadEffect& c : cases) {
        fx::EffectSource effect;
        std::string error;
        EXPECT_FALSE(fx::ParseEffect(c.text, &effect, &error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

TEST(FxCompile, CompileErrorsPointIntoTheEffectFile) {
    const char* const text = "float4 PSMain() : COLOR0\n{\n    return undefinedThing;\n}\n"
                             "technique T { pass P { PixelShader = compile ps_3_0 PSMain(); } }\n";
    fx::EffectSource effect;
    std::string error;
    ASSERT_TRUE(fx::ParseEffect(text, &effect, &error)) << error;
    std::string hlsl;
    ASSERT_TRUE(fx::BuildShaderSource(effect, effect.techniques[0].passes[0].pixelShader, false, &hlsl, &error)) << error;
    fx::CompiledShader shader;
    EXPECT_FALSE(fx::CompileShader(hlsl, false, &shader, &error));
    EXPECT_EQ(error.rfind("(3,12): ", 0), 0u) << error;
    EXPECT_NE(error.find("undefinedThing"), std::string::npos) << error;
}

class FxDraw : public gl_test::GLDevice {
protected:
    void Compile(const fx::ShaderCall& call, bool vertex, fx::CompiledShader* shader) {
        std::string hlsl, error;
        ASSERT_TRUE(fx::BuildShaderSource(effect_, call, vertex, &hlsl, &error)) << error;
        ASSERT_TRUE(fx::CompileShader(hlsl, vertex, shader, &error)) << error << "\n" << hlsl;
    }
    fx::EffectSource effect_;
};

// The fixture effect, compiled and drawn with its pass states: a one-pixel
// quad placed through the row-major matrix lands on its pixel, in the
// colour the shaders and the additive blend give.
TEST_F(FxDraw, FixtureEffectDrawsThroughItsRowMajorMatrix) {
    std::string error;
    ASSERT_TRUE(fx::ParseEffect(fx_fixture::kEffect, &effect_, &error)) << error;
    const fx::Pass& pass = effect_.techniques[0].passes[0];
    fx::CompiledShader vertex, pixel;
    Compile(pass.vertexShader, true, &vertex);
    Compile(pass.pixelShader, false, &pixel);
    const fx::GlobalConstant* matrix = nullptr;
    const fx::GlobalConstant* tint = nullptr;
    for (const fx::GlobalConstant& constant : vertex.constants) {
        if (constant.name == "mObjectToClip") matrix = &constant;
        if (constant.name == "vTint") tint = &constant;
    }
    ASSERT_NE(matrix, nullptr);
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(matrix->size, 64u);

    IVertexShader* vs = nullptr;
    IPixelShader* ps = nullptr;
    ASSERT_EQ(device_->CreateVertexShader(vertex.glsl.data(), static_cast<std::uint32_t>(vertex.glsl.size()), &vs), OK)
        << vertex.glsl;
    ASSERT_EQ(device_->CreatePixelShader(pixel.glsl.data(), static_cast<std::uint32_t>(pixel.glsl.size()), &ps), OK)
        << pixel.glsl;
    device_->SetVertexShader(vs);
    device_->SetPixelShader(ps);

    // Pixels to clip space, as the engine stores matrices: rows, for column
    // vectors, the translation in the last column.
    float registers[4 * 8] = {};
    const float w = static_cast<float>(kWidth), h = static_cast<float>(kHeight);
    const float rows[4][4] = {{2 / w, 0, 0, -1}, {0, -2 / h, 0, 1}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    std::memcpy(reinterpret_cast<std::uint8_t*>(registers) + matrix->offset, rows, sizeof(rows));
    const float ones[4] = {1, 1, 1, 1};
    std::memcpy(reinterpret_cast<std::uint8_t*>(registers) + tint->offset, ones, sizeof(ones));
    ASSERT_EQ(device_->SetVertexShaderConstantF(0, registers, 8), OK);

    ASSERT_EQ(device_->Clear(0, nullptr, clear::TARGET, 0x00101010u, 1, 0), OK);
    for (const fx::PassState& state : pass.states) ASSERT_EQ(device_->SetRenderState(state.state, state.value), OK);
    ASSERT_EQ(device_->BeginScene(), OK);
    DrawQuad(8.5f, 4.5f, 9.5f, 5.5f, 0xFF804020u);
    ASSERT_EQ(device_->EndScene(), OK);
    const std::vector<std::uint32_t> pixels = ReadPixels();
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            // Half of 0xFF804020 (the literal 0.5) added to the clear colour.
            const std::uint32_t expected = x == 9 && y == 5 ? 0x80503020u : 0x00101010u;
            const std::uint32_t got = pixels[y * kWidth + x];
            for (int shift = 0; shift < 32; shift += 8) {
                const int difference = static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF);
                ASSERT_LE(std::abs(difference), 1) << x << "," << y << std::hex << " got " << got;
            }
        }
    }
    device_->SetVertexShader(vertexShader_);
    device_->SetPixelShader(pixelShader_);
    vs->Release();
    ps->Release();
}

}  // namespace
