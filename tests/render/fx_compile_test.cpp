// The shader compile path of effects: messages in the effect's own lines,
// the constant blocks and sampler units it reports.
#include <gtest/gtest.h>

#include <string>

#include "platform/gfx/compiler/glsl/fx_compile.h"
#include "support/effect_test_util.h"
#include "support/fx_fixture.h"

namespace {

using namespace gfx;

TEST(FxCompile, MessagesPointIntoTheEffectAndItsIncludes) {
    effect_test::TableInclude include;
    include.files["lib.fxh"] = "float4 Helper()\n{\n    return missingThing;\n}\n";
    const std::string text = "#include \"lib.fxh\"\nfloat4 PSMain() : COLOR0\n{\n    return undefinedThing + Helper();\n}\n"
                             "technique T { pass P { PixelShader = compile ps_3_0 PSMain(); } }\n";
    fx::EffectModel model;
    std::string error;
    EXPECT_FALSE(fx::CompileEffectText(text.data(), text.size(), &include, &model, &error));
    // The include's line, then the effect's own (its line 4, after the include).
    EXPECT_NE(error.find("lib.fxh(3,12): "), std::string::npos) << error;
    EXPECT_NE(error.find("missingThing"), std::string::npos) << error;
    EXPECT_EQ(include.open, 0);
}

TEST(FxCompile, AMissingEntryIsNamedAtItsCall) {
    const std::string text = "float4 PS() : COLOR0 { return 1; }\n"
                             "technique T {\n  pass P { PixelShader = compile ps_3_0 Elsewhere(); }\n}\n";
    fx::EffectModel model;
    std::string error;
    EXPECT_FALSE(fx::CompileEffectText(text.data(), text.size(), nullptr, &model, &error));
    EXPECT_EQ(error, "(3,34): entry Elsewhere not found");
}

const fx::BlockMember* Member(const fx::ShaderCall& call, const char* name) {
    for (const fx::BlockMember& member : call.members) {
        if (member.name == name) return &member;
    }
    return nullptr;
}

TEST(FxCompile, TheFixtureReportsItsBlockAndItsSamplers) {
    fx::EffectModel model;
    std::string error;
    ASSERT_TRUE(fx::CompileEffectText(fx_fixture::kEffect, sizeof(fx_fixture::kEffect) - 1, nullptr, &model, &error)) << error;
    const fx::Pass& pass = model.techniques[0].passes[0];
    const fx::BlockMember* const matrix = Member(pass.vertexShader, "mObjectToClip");
    const fx::BlockMember* const tint = Member(pass.vertexShader, "vTint");
    ASSERT_TRUE(matrix && tint);
    EXPECT_EQ(matrix->size, 64u);
    EXPECT_EQ(matrix->columns, 4u);
    EXPECT_EQ(matrix->matrixStride, 16u);
    // Declared row-major: each declared row is one of the compiler's columns.
    EXPECT_FALSE(matrix->rowMajor);
    EXPECT_EQ(tint->vectorSize, 4u);
    EXPECT_GE(pass.vertexShader.constantBytes, matrix->offset + 64);
    // The pixel shader samples first, from unit 0; the vertex shader's come after.
    ASSERT_EQ(pass.pixelShader.samplers.size(), 1u);
    EXPECT_EQ(pass.pixelShader.samplers[0].name, "sDiffuse");
    EXPECT_EQ(pass.pixelShader.samplers[0].unit, 0u);
    ASSERT_EQ(pass.vertexShader.samplers.size(), 1u);
    EXPECT_EQ(pass.vertexShader.samplers[0].name, "sHeight");
    EXPECT_EQ(pass.vertexShader.samplers[0].unit, 1u);
    EXPECT_NE(pass.vertexShader.glsl.find("#version 450"), std::string::npos);
}

}  // namespace
