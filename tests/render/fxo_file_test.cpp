// The compiled effect form: what qvfxc writes of the fixtures reads back
// with the same reflection, states and used parameters, and the reader
// refuses every cut and every inconsistent field, leaving the model alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/effect/fxo_format.h"
#include "support/fx_fixture.h"
#include "support/temp_folder.h"
#include "tools/fxo/fxo_compile.h"
#include "tools/fxo/fxo_writer.h"

namespace {

using gfx::fx::EffectModel;

// The include path is written with a backslash and names a folder beside effects/, not inside it,
// so it resolves only from the root and only if the separator is translated. Two techniques share
// one shader, and only the first sets a state.
constexpr char kIncluding[] = R"(#include "shared\tint.fxh"
float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return vTint * uv.x; }
technique Ambient { pass P0 { ZEnable = false; PixelShader = compile ps_2_0 PS(); } }
technique Point { pass P0 { PixelShader = compile ps_2_0 PS(); } }
)";

// Gives each test its own folder tree on disk, since the framework builds a new fixture object per
// test. A file that one test adds or overwrites is therefore not seen by another.
class CompiledEffects : public ::testing::Test {
protected:
    void SetUp() override {
        root_.MakeFolder("shared");
        root_.MakeFolder("effects");
        root_.WriteFile("shared/tint.fxh", "float4 vTint;\nfloat fUnused;\n");
        root_.WriteFile("effects/fixture.fx", fx_fixture::kEffect);
        root_.WriteFile("effects/including.fx", kIncluding);
    }

    // Returns the compiled bytes of a source under the root. A failed compile is reported here
    // with its error but does not stop the caller, so tests that go on to use the bytes check
    // their size first.
    std::vector<std::uint8_t> Compile(const std::string& name) {
        std::vector<std::uint8_t> fxo;
        std::string error;
        EXPECT_TRUE(CompileEffectFile(root_.Disk(), root_.Disk(name), &fxo, &error)) << name << ": " << error;
        return fxo;
    }

    TempFolder root_;
};

TEST_F(CompiledEffects, EachFixtureReadsBackAsCompiled) {
    for (const char* name : {"effects/fixture.fx", "effects/including.fx"}) {
        const std::vector<std::uint8_t> fxo = Compile(name);
        ASSERT_FALSE(fxo.empty()) << name;
        EXPECT_TRUE(gfx::fx::IsCompiledEffect(fxo.data(), fxo.size()));
        EffectModel model;
        std::string error;
        ASSERT_TRUE(gfx::fx::ReadCompiledEffect(fxo.data(), fxo.size(), &model, &error)) << name << ": " << error;
        // Writing the model that was just read must give the same bytes. This covers any written
        // field that the comparisons below do not look at, as a value lost in reading would change
        // the output.
        EXPECT_EQ(WriteCompiledEffect(model), fxo) << name;

        EffectModel source;
        std::vector<std::uint8_t> text;
        // The std::string makes this a comparison of contents, as comparing two const char
        // pointers would only compare addresses.
        const std::string body = name == std::string("effects/fixture.fx") ? fx_fixture::kEffect : kIncluding;
        text.assign(body.begin(), body.end());
        // The same text is parsed straight into a second model that never passes through the
        // compiled form, so a mistake made alike by writer and reader still shows as a difference.
        ASSERT_TRUE(ReadEffectModel(root_.Disk(), text, &source, &error)) << error;
        ASSERT_EQ(model.techniques.size(), source.techniques.size());
        for (std::size_t t = 0; t < model.techniques.size(); ++t) {
            const gfx::fx::Technique& read = model.techniques[t];
            const gfx::fx::Technique& made = source.techniques[t];
            EXPECT_EQ(read.usedParameters, made.usedParameters) << name;
            ASSERT_EQ(read.passes.size(), made.passes.size());
            for (std::size_t p = 0; p < read.passes.size(); ++p) {
                const gfx::fx::Pass& a = read.passes[p];
                const gfx::fx::Pass& b = made.passes[p];
                EXPECT_EQ(a.states.size(), b.states.size());
                // Both sizes bound the loop because the size check above is an EXPECT and lets the
                // test run on after a mismatch.
                for (std::size_t s = 0; s < a.states.size() && s < b.states.size(); ++s) {
                    EXPECT_EQ(a.states[s].state, b.states[s].state);
                    EXPECT_EQ(a.states[s].value, b.states[s].value);
                }
                // The pairs hold pointers, so both shader stages go through the same checks
                // without copying a shader.
                for (const auto& [x, y] : {std::pair{&a.vertexShader, &b.vertexShader},
                                           std::pair{&a.pixelShader, &b.pixelShader}}) {
                    EXPECT_EQ(x->glsl, y->glsl);
                    EXPECT_EQ(x->constantBytes, y->constantBytes);
                    ASSERT_EQ(x->members.size(), y->members.size());
                    for (std::size_t m = 0; m < x->members.size(); ++m) {
                        EXPECT_EQ(x->members[m].name, y->members[m].name);
                        EXPECT_EQ(x->members[m].offset, y->members[m].offset);
                        EXPECT_EQ(x->members[m].matrixStride, y->members[m].matrixStride);
                    }
                    ASSERT_EQ(x->samplers.size(), y->samplers.size());
                    for (std::size_t s = 0; s < x->samplers.size(); ++s) EXPECT_EQ(x->samplers[s].unit, y->samplers[s].unit);
                }
            }
        }
    }
}

TEST_F(CompiledEffects, TheIncludeComesFromTheRootAndAnUnusedParameterStaysUnused) {
    const std::vector<std::uint8_t> fxo = Compile("effects/including.fx");
    EffectModel model;
    std::string error;
    ASSERT_TRUE(gfx::fx::ReadCompiledEffect(fxo.data(), fxo.size(), &model, &error)) << error;
    ASSERT_EQ(model.parameters.size(), 2u);
    EXPECT_EQ(model.parameters[0].name, "vTint");
    // The header declares vTint and then fUnused, so the model holds two parameters. The shader
    // reads only the first, which leaves index 0 alone in the used list.
    EXPECT_EQ(model.techniques[0].usedParameters, (std::vector<std::uint32_t>{0}));
    const std::string listing = DescribeEffect(model);
    EXPECT_NE(listing.find("technique Ambient\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("  uses vTint\n"), std::string::npos) << listing;
}

TEST_F(CompiledEffects, BadSourcesWriteNothing) {
    struct Case {
        const char* text;
        const char* message;
    };
    // One case each for a missing include, a syntax error and an undeclared name. The message is
    // only a fragment that has to occur somewhere in the error text.
    for (const Case c : {Case{"#include \"missing.fxh\"\n", "missing.fxh"},
                         Case{"technique {", "expected"},
                         Case{"float4 PS() : COLOR0 { return undeclared; }\n"
                              "technique Ambient { pass P0 { PixelShader = compile ps_2_0 PS(); } }\n",
                              "undeclared"}}) {
        root_.WriteFile("effects/bad.fx", c.text);
        // The output starts with three bytes in it, so finding it empty afterwards proves that a
        // failed compile clears it.
        std::vector<std::uint8_t> fxo{1, 2, 3};
        std::string error;
        EXPECT_FALSE(CompileEffectFile(root_.Disk(), root_.Disk("effects/bad.fx"), &fxo, &error)) << c.text;
        EXPECT_TRUE(fxo.empty());
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// A model the reader must leave as it was when it refuses.
EffectModel Sentinel() {
    EffectModel model;
    model.parameters.emplace_back();
    model.parameters.back().name = "untouched";
    return model;
}

TEST_F(CompiledEffects, EveryCutAndEveryDamagedFieldIsRefused) {
    const std::vector<std::uint8_t> fxo = Compile("effects/fixture.fx");
    // The pokes below write four bytes at offsets up to 12, thus bytes 12 to 15, and need a file
    // at least that long.
    ASSERT_GT(fxo.size(), 16u);
    // Tries each length from 0 to one byte short of the whole file. The checks are ASSERTs so that
    // a broken reader stops at the first bad length and does not report thousands.
    for (std::size_t size = 0; size < fxo.size(); ++size) {
        EffectModel model = Sentinel();
        std::string error;
        ASSERT_FALSE(gfx::fx::ReadCompiledEffect(fxo.data(), size, &model, &error)) << "cut at " << size;
        ASSERT_FALSE(error.empty());
        ASSERT_EQ(model.parameters.size(), 1u);
        ASSERT_EQ(model.parameters[0].name, "untouched");
    }
    // Overwrites four bytes of a copy, lowest byte first whatever the host's byte order:
    // 0x12345678 is stored as 78 56 34 12. The compiled original stays intact for the next case.
    const auto poke = [&](std::size_t at, std::uint32_t value) {
        std::vector<std::uint8_t> bytes = fxo;
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return bytes;
    };
    // A complete file with one byte too many must be refused as well, so the reader has to end
    // exactly at the end of the data.
    std::vector<std::uint8_t> trailing = fxo;
    trailing.push_back(0);
    const std::vector<std::vector<std::uint8_t>> damaged = {
        poke(0, 0x12345678),              // magic
        poke(4, gfx::fx::kCompiledEffectVersion + 1),
        poke(8, 0xFFFFFFFFu),             // parameter count
        poke(12, 0xFFFFFFF0u),            // the first name's length
        trailing,
    };
    // The index printed on failure is the position in the list above: 0 is the magic and 4 the
    // trailing byte.
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        EffectModel model = Sentinel();
        std::string error;
        EXPECT_FALSE(gfx::fx::ReadCompiledEffect(damaged[i].data(), damaged[i].size(), &model, &error)) << i;
        EXPECT_FALSE(error.empty()) << i;
        EXPECT_EQ(model.parameters[0].name, "untouched") << i;
    }
}

}  // namespace
