// Effects on the GL backend, drawn and read back: pass states and their
// restoring, shared values through the pool, sampler states, matrices in
// both orders, the alpha test, and the compiled form drawing what the
// source draws.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/compiler/glsl/fx_compile.h"
#include "platform/gfx/gl/gl_shell.h"
#include "support/effect_test_util.h"
#include "support/gl_test_util.h"
#include "support/golden_image.h"
#include "tools/fxo/fxo_writer.h"

namespace {

using namespace gfx;
using effect_test::Make;
using effect_test::Set;

// Spliced into an effect's text after the test's own parameters. Place takes the matrix as an
// argument instead of naming a global, so the same text serves a plain mToClip and a shared one.
constexpr char kCommon[] = R"(
struct VSOut {
    float4 position : POSITION;
    float4 colour : COLOR0;
    float2 uv : TEXCOORD0;
};
VSOut Place(float4x4 toClip, float4 position, float4 colour, float2 uv)
{
    VSOut output;
    output.position = mul(toClip, position);
    output.colour = colour;
    output.uv = uv;
    return output;
}
)";

// Effect, Pool and Texture4x4 hand out plain pointers while the fixture keeps the reference in the
// vectors below, so a test does not release what they return. The device and the target's size
// come from the base class.
class FxDraw : public gl_test::GLDevice {
protected:
    // The base class's TearDown runs last, so that whatever was made through device_ is given up
    // before it. Effects go ahead of the pools and textures they may still refer to.
    void TearDown() override {
        for (IEffect* effect : effects_) effect->Release();
        for (IEffectPool* pool : pools_) pool->Release();
        for (ITexture* texture : textures_) texture->Release();
        gl_test::GLDevice::TearDown();
    }

    // On failure the compiler's message goes into the test output and the result is null, so a
    // caller asserts on it before use. With a null pool the effect stands alone, and even its
    // shared parameters are its own.
    IEffect* Effect(const std::string& text, IEffectPool* pool = nullptr) {
        std::string error;
        IEffect* const effect = Make(device_, text, pool, nullptr, &error);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do
        // not compile in a function that returns one.
        EXPECT_NE(effect, nullptr) << error;
        if (effect) effects_.push_back(effect);
        return effect;
    }

    IEffectPool* Pool() {
        IEffectPool* pool = nullptr;
        EXPECT_EQ(CreateEffectPool(&pool), OK);
        pools_.push_back(pool);
        return pool;
    }

    // The moves are in pixels: with 5 and 3, a quad over pixel (9,5) lands on (14,8). A failed
    // ASSERT here leaves this helper alone; the calling test goes on with the failure recorded.
    void SetPixelMatrix(IEffect* effect, const char* name, float moveX = 0, float moveY = 0) {
        const effect_test::Matrix m = effect_test::PixelsToClip(kWidth, kHeight, moveX, moveY);
        ASSERT_EQ(Set(effect, name, &m, sizeof(m)), OK);
    }

    // Every pass of the technique draws the quad.
    void DrawWith(IEffect* effect, const char* technique, float left, float top, float right, float bottom,
                  std::uint32_t colour) {
        // The technique is chosen first because an effect refuses to change it once Begin has been
        // called. The caller has already begun the scene, so several DrawWith calls can share one.
        ASSERT_EQ(effect->SetTechnique(effect->GetTechniqueByName(technique)), OK);
        std::uint32_t passes = 0;
        // With 0 as the flags, Begin saves the device states that the technique's passes set and
        // End puts them back. The tests that look at the device after drawing rely on this.
        ASSERT_EQ(effect->Begin(&passes, 0), OK);
        // Begin has written the number of passes. The same quad is drawn once for each, so a later
        // pass can blend onto the pixels of an earlier one.
        for (std::uint32_t pass = 0; pass < passes; ++pass) {
            ASSERT_EQ(effect->BeginPass(pass), OK);
            DrawQuad(left, top, right, bottom, colour);
            ASSERT_EQ(effect->EndPass(), OK);
        }
        ASSERT_EQ(effect->End(), OK);
    }

    // Taking a reference to an array of 16 makes a table of another size a compile error, so the
    // copy below cannot run past the end of the texels.
    ITexture* Texture4x4(const std::uint32_t (&texels)[16]) {
        ITexture* texture = nullptr;
        EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture), OK);
        LockedRect locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), OK);
        // The rows are copied one at a time because pitch, the distance between rows in the locked
        // memory, may be more than the 16 bytes of four texels. For y = 2, texels 8 to 11 go to
        // bits + 2 * pitch.
        for (int y = 0; y < 4; ++y) std::memcpy(static_cast<std::uint8_t*>(locked.bits) + y * locked.pitch, texels + 4 * y, 16);
        texture->UnlockRect(0);
        textures_.push_back(texture);
        return texture;
    }

    // Compares channel by channel and allows one step for rounding: 0xFFFF7F00 passes against
    // 0xFFFF8000, since green alone differs, by 0x7F - 0x80 = -1. Both bytes become int before the
    // subtraction, which would otherwise wrap round to a huge unsigned number.
    static void ExpectNear(std::uint32_t got, std::uint32_t expected, const std::string& where) {
        for (int shift = 0; shift < 32; shift += 8) {
            const int difference = static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF);
            EXPECT_LE(std::abs(difference), 1) << where << std::hex << ": got " << got << ", expected " << expected;
        }
    }

    // One reference per entry. An effect made without Effect(), such as one built from compiled
    // bytes, has to be pushed here by the test itself for TearDown to release it.
    std::vector<IEffect*> effects_;
    std::vector<IEffectPool*> pools_;
    std::vector<ITexture*> textures_;
};

// Base paints opaque red. Add then adds half of the quad's green, with both blend factors at One
// and only the green channel written, which gives 0xFFFF8000. The rest of the test looks at the
// device after End.
TEST_F(FxDraw, TwoPassesDrawWithTheirStatesAndEndPutsTheDeviceBack) {
    IEffect* const effect = Effect(std::string("#pragma pack_matrix(row_major)\nfloat4x4 mToClip;\n") + kCommon + R"(
float4 vColour = {1, 0, 0, 1};
VSOut VS(float4 position : POSITION, float4 colour : COLOR0, float2 uv : TEXCOORD0) { return Place(mToClip, position, colour, uv); }
float4 PSColour() : COLOR0 { return vColour; }
float4 PSHalf(float4 colour : COLOR0) : COLOR0 { return colour * 0.5; }
technique Translucent {
    pass Base {
        AlphaBlendEnable = false;
        CullMode = None;
        VertexShader = compile vs_3_0 VS();
        PixelShader = compile ps_3_0 PSColour();
    }
    pass Add {
        AlphaBlendEnable = true;
        SrcBlend = One;
        DestBlend = One;
        ColorWriteEnable = Green;
        VertexShader = compile vs_3_0 VS();
        PixelShader = compile ps_3_0 PSHalf();
    }
}
)");
    ASSERT_NE(effect, nullptr);
    SetPixelMatrix(effect, "mToClip");
    // These factors differ from the One and One of the Add pass, so a factor that End failed to
    // put back would show in the comparison below.
    ASSERT_EQ(device_->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA), OK);
    ASSERT_EQ(device_->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA), OK);
    std::uint32_t before[4] = {};
    // These are the four states the Add pass sets. Reading them before the effect begins keeps the
    // check independent of the device's defaults.
    const RenderState watched[4] = {RS_ALPHABLENDENABLE, RS_SRCBLEND, RS_DESTBLEND, RS_COLORWRITEENABLE};
    for (int i = 0; i < 4; ++i) device_->GetRenderState(watched[i], &before[i]);

    ASSERT_EQ(device_->Clear(0, nullptr, clear::TARGET, 0xFF000000u, 1, 0), OK);
    ASSERT_EQ(device_->BeginScene(), OK);
    // Pixel centres lie on whole coordinates here, so edges at 1.5 and 9.5 cover pixels 2 to 9 and
    // no edge runs through a centre.
    DrawWith(effect, "Translucent", 1.5f, 1.5f, 9.5f, 9.5f, 0xFF00FF00u);
    // The device's own shaders and states again: a plain opaque quad (the
    // effect's constants took the registers, as on the original platform).
    UsePixelsOf(kWidth, kHeight, false);
    // Covers pixels 20 to 23 across and 2 to 5 down, clear of the effect's quad. Its blue could
    // not reach the target if the write mask were still Green.
    DrawQuad(19.5f, 1.5f, 23.5f, 5.5f, 0xFF0000FFu);
    ASSERT_EQ(device_->EndScene(), OK);

    for (int i = 0; i < 4; ++i) {
        std::uint32_t after = 0;
        device_->GetRenderState(watched[i], &after);
        EXPECT_EQ(after, before[i]) << "state " << watched[i];
    }
    IVertexShader* shader = nullptr;
    ASSERT_EQ(device_->GetVertexShader(&shader), OK);
    EXPECT_EQ(shader, vertexShader_);
    // The getter hands out a reference of its own, which is given back once the pointer has been
    // compared.
    if (shader) shader->Release();

    const std::vector<std::uint32_t> pixels = ReadPixels();
    // The whole target is compared, so a stray pixel outside the two rectangles fails too. The
    // rectangles do not overlap, so the order of the two conditions does not matter.
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            std::uint32_t expected = 0xFF000000u;
            if (x >= 2 && x < 10 && y >= 2 && y < 10) expected = 0xFFFF8000u;  // red, then half the green added
            if (x >= 20 && x < 24 && y >= 2 && y < 6) expected = 0xFF0000FFu;
            ExpectNear(pixels[y * kWidth + x], expected, std::to_string(x) + "," + std::to_string(y));
        }
    }
}

// All three effects have the same text, but only writer and reader share a pool. Values are set on
// writer and drawn with reader, while alone shows that the word shared connects nothing without a
// common pool.
TEST_F(FxDraw, ASharedValueSetInOneEffectReachesTheOtherThroughThePool) {
    const std::string text = std::string("#pragma pack_matrix(row_major)\nshared float4x4 mToClip;\nshared float4 vShared;\n") +
                             kCommon + R"(
VSOut VS(float4 position : POSITION, float4 colour : COLOR0, float2 uv : TEXCOORD0) { return Place(mToClip, position, colour, uv); }
float4 PS() : COLOR0 { return vShared; }
technique Ambient { pass P { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
)";
    IEffectPool* const pool = Pool();
    IEffect* const writer = Effect(text, pool);
    IEffect* const reader = Effect(text, pool);
    IEffect* const alone = Effect(text);
    ASSERT_TRUE(writer && reader && alone);
    // Nothing sets mToClip on reader, so its quad lands in the right place only if the matrix
    // comes through the pool as well. The effect outside the pool has to be given its own.
    SetPixelMatrix(writer, "mToClip");
    SetPixelMatrix(alone, "mToClip");
    const float blue[4] = {0, 0, 1, 1};
    ASSERT_EQ(Set(writer, "vShared", blue, sizeof(blue)), OK);
    float read[4] = {};
    ASSERT_EQ(reader->GetValue(reader->GetParameterByName(nullptr, "vShared"), read, sizeof(read)), OK);
    EXPECT_EQ(std::memcmp(read, blue, sizeof(blue)), 0);

    ASSERT_EQ(device_->Clear(0, nullptr, clear::TARGET, 0xFF000000u, 1, 0), OK);
    ASSERT_EQ(device_->BeginScene(), OK);
    // The vertex colour can be 0 because PS returns vShared and ignores it. This quad covers
    // pixels 1 to 4 across and the next one 11 to 14, so the samples at (2,2) and (12,2) lie well
    // inside.
    DrawWith(reader, "Ambient", 0.5f, 0.5f, 4.5f, 4.5f, 0);
    DrawWith(alone, "Ambient", 10.5f, 0.5f, 14.5f, 4.5f, 0);
    ASSERT_EQ(device_->EndScene(), OK);
    const std::vector<std::uint32_t> pixels = ReadPixels();
    ExpectNear(pixels[2 * kWidth + 2], 0xFF0000FFu, "the pool's value");
    // This effect's vShared was not set and reads as zero, so its quad writes 0x00000000. The
    // clear colour has alpha 0xFF, which tells a drawn zero from a quad that was not drawn.
    ExpectNear(pixels[2 * kWidth + 12], 0x00000000u, "an effect outside the pool keeps its own");
}

TEST_F(FxDraw, ASamplerStatePointSamplesA4x4TextureAndEndRestoresTheUnit) {
    // The sixteen colours are all different, so a texel fetched from the wrong row or column
    // cannot match by chance.
    const std::uint32_t texels[16] = {0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFF00FFFF, 0xFFFF0000, 0xFFFF00FF,
                                      0xFFFFFF00, 0xFFFFFFFF, 0xFF404040, 0xFF800000, 0xFF008000, 0xFF000080,
                                      0xFF808080, 0xFFC0C0C0, 0xFF102030, 0xFF302010};
    ITexture* const texture = Texture4x4(texels);
    IEffect* const effect = Effect(std::string("#pragma pack_matrix(row_major)\nfloat4x4 mToClip;\ntexture tMap;\n") + R"(
sampler2D sMap = sampler_state {
    Texture = <tMap>;
    MinFilter = Point;
    MagFilter = Point;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};
)" + kCommon + R"(
VSOut VS(float4 position : POSITION, float4 colour : COLOR0, float2 uv : TEXCOORD0) { return Place(mToClip, position, colour, uv); }
float4 PS(float2 uv : TEXCOORD0) : COLOR0 { return tex2D(sMap, uv); }
technique Ambient { pass P { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
)");
    ASSERT_NE(effect, nullptr);
    SetPixelMatrix(effect, "mToClip");
    // A texture parameter's value is the pointer itself, so Set gets the address of a pointer and
    // the pointer's size. The bytes are handed over untyped, so the conversion to IBaseTexture*
    // has to happen here.
    IBaseTexture* const value = texture;
    ASSERT_EQ(Set(effect, "tMap", &value, sizeof(value)), OK);
    // Linear is not what the effect's sampler asks for, so it serves two checks: the draw must
    // still point-sample, and End must bring Linear back.
    ASSERT_EQ(device_->SetSamplerState(0, SAMP_MINFILTER, TEXF_LINEAR), OK);

    ASSERT_EQ(device_->Clear(0, nullptr, clear::TARGET, 0xFF000000u, 1, 0), OK);
    ASSERT_EQ(device_->BeginScene(), OK);
    // Covers pixels 0 to 15 in both directions, so each texel fills a block of 4 by 4 pixels.
    DrawWith(effect, "Ambient", -0.5f, -0.5f, 15.5f, 15.5f, 0);
    ASSERT_EQ(device_->EndScene(), OK);
    const std::vector<std::uint32_t> pixels = ReadPixels();
    for (std::uint32_t y = 0; y < 16; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x) {
            // For pixel (5,9) the index is (9 / 4) * 4 + 5 / 4 = 9, so 0xFF800000 is expected. The
            // comparison is exact because point sampling takes a texel unmixed, where linear
            // filtering would blend neighbours.
            EXPECT_EQ(pixels[y * kWidth + x], texels[(y / 4) * 4 + x / 4]) << x << "," << y;
        }
    }
    std::uint32_t filter = 0;
    device_->GetSamplerState(0, SAMP_MINFILTER, &filter);
    EXPECT_EQ(filter, TEXF_LINEAR);
    // Starts as a pointer that is not null, so the check below holds only if GetTexture really
    // wrote null. The test bound no texture to unit 0 before the effect, and End has to leave it
    // empty again.
    IBaseTexture* bound = reinterpret_cast<IBaseTexture*>(1);
    ASSERT_EQ(device_->GetTexture(0, &bound), OK);
    EXPECT_EQ(bound, nullptr);
}

struct MatrixCase {
    const char* name;
    // Has to declare a float4x4 named m, which the test sets by that name. Declaring mNodes as
    // well makes the test fill that array and shorten the move in m.
    const char* declarations;
    const char* place;  // the position in clip space, from position
};

// The row_major and column_major cases get the same matrix bytes and the same mul, and must place
// the quad alike. The declared order may change how the shader stores a matrix, but not how a
// caller passes one.
TEST_F(FxDraw, MatricesPlaceAVertexWhateverTheirDeclaredOrder) {
    const MatrixCase cases[] = {
        {"row_major", "row_major float4x4 m;", "mul(m, position)"},
        {"column_major", "column_major float4x4 m;", "mul(m, position)"},
        {"default order under the pragma", "#pragma pack_matrix(row_major)\nfloat4x4 m;", "mul(m, position)"},
        {"3x4 array element",
         "row_major float4x4 m;\nrow_major float3x4 mNodes[3];",
         "mul(m, float4(mul(mNodes[1], position), 1))"},
    };
    for (const MatrixCase& c : cases) {
        SCOPED_TRACE(c.name);
        IEffect* const effect = Effect(std::string(c.declarations) + R"(
float4 VS(float4 position : POSITION) : POSITION { return )" + c.place + R"(; }
float4 PS() : COLOR0 { return float4(1, 1, 1, 1); }
technique Ambient { pass P { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
)");
        ASSERT_NE(effect, nullptr);
        // The quad covers pixel (9,5), and a move of 5 and 3 takes it to (14,8), the pixel checked
        // below. Where mNodes exists it supplies 2 of the 5 and m the other 3, so the target stays
        // the same.
        float moveX = 5, moveY = 3;
        if (effect->GetParameterByName(nullptr, "mNodes")) {
            // The array's second matrix moves 2 more pixels right.
            float nodes[3][3][4] = {};
            for (auto& node : nodes) {
                for (int i = 0; i < 3; ++i) node[i][i] = 1;
            }
            // Row 0, column 3 holds the x translation. Elements 0 and 2 keep a zero there, so a
            // shader that read the wrong element would light pixel 12 instead of 14.
            nodes[1][0][3] = 2;
            ASSERT_EQ(Set(effect, "mNodes", nodes, sizeof(nodes)), OK);
            moveX = 3;
        }
        SetPixelMatrix(effect, "m", moveX, moveY);
        ASSERT_EQ(device_->Clear(0, nullptr, clear::TARGET, 0xFF000000u, 1, 0), OK);
        ASSERT_EQ(device_->BeginScene(), OK);
        DrawWith(effect, "Ambient", 8.5f, 4.5f, 9.5f, 5.5f, 0);
        ASSERT_EQ(device_->EndScene(), OK);
        const std::vector<std::uint32_t> pixels = ReadPixels();
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                const std::uint32_t expected = x == 14 && y == 8 ? 0xFFFFFFFFu : 0xFF000000u;
                // ASSERT stops at the first wrong pixel, where EXPECT would report one failure
                // after another for a misplaced quad.
                ASSERT_EQ(pixels[y * kWidth + x], expected) << x << "," << y;
            }
        }
    }
}

// The function and reference go into the effect's parameters and alpha into the top byte of the
// quad's colour, on the same scale of 0 to 255 as the reference.
struct AlphaCase {
    std::uint32_t function, reference, alpha;
    bool kept;
};

TEST_F(FxDraw, TheAlphaTestDiscardsByFunctionAndReference) {
    IEffect* const effect = Effect(std::string("#pragma pack_matrix(row_major)\nfloat4x4 mToClip;\nint iFunc = 5;\nint iRef = 128;\n") +
                                   kCommon + R"(
VSOut VS(float4 position : POSITION, float4 colour : COLOR0, float2 uv : TEXCOORD0) { return Place(mToClip, position, colour, uv); }
float4 PS(float4 colour : COLOR0) : COLOR0 { return colour; }
technique Ambient {
    pass P {
        AlphaTestEnable = true;
        AlphaFunc = <iFunc>;
        AlphaRef = <iRef>;
        VertexShader = compile vs_3_0 VS();
        PixelShader = compile ps_3_0 PS();
    }
}
)");
    ASSERT_NE(effect, nullptr);
    SetPixelMatrix(effect, "mToClip");
    // The GREATER and LESS cases sit right at the reference: against 128, alpha 128 is dropped and
    // 129 kept; against 16, alpha 15 is kept and 16 dropped. Being one step out in either
    // direction changes a result.
    const AlphaCase cases[] = {
        {CMP_GREATER, 128, 0x80, false}, {CMP_GREATER, 128, 0x81, true},  {CMP_LESS, 16, 0x0F, true},
        {CMP_LESS, 16, 0x10, false},     {CMP_EQUAL, 200, 200, true},     {CMP_NOTEQUAL, 200, 200, false},
        {CMP_NEVER, 0, 0xFF, false},     {CMP_GREATEREQUAL, 255, 0xFF, true},
    };
    for (const AlphaCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "function " << c.function << ", reference " << c.reference << ", alpha " << c.alpha);
        // The initial values in the effect's text do not matter, since both parameters are
        // replaced before each draw. BeginPass then takes the states from them.
        ASSERT_EQ(Set(effect, "iFunc", &c.function, 4), OK);
        ASSERT_EQ(Set(effect, "iRef", &c.reference, 4), OK);
        ASSERT_EQ(device_->Clear(0, nullptr, clear::TARGET, 0x00000000u, 1, 0), OK);
        ASSERT_EQ(device_->BeginScene(), OK);
        DrawWith(effect, "Ambient", 0.5f, 0.5f, 4.5f, 4.5f, (c.alpha << 24) | 0x00FFFFFFu);
        ASSERT_EQ(device_->EndScene(), OK);
        // The target was cleared to zero, so a discarded pixel reads 0 in alpha as well. A kept
        // one reads back exactly what was drawn, such as 0x81FFFFFF for alpha 0x81.
        EXPECT_EQ(ReadPixels()[2 * kWidth + 2], c.kept ? (c.alpha << 24) | 0x00FFFFFFu : 0u);
    }
    // Off again after End: the device's own shader draws whatever the alpha.
    UsePixelsOf(kWidth, kHeight, false);
    ASSERT_EQ(device_->Clear(0, nullptr, clear::TARGET, 0x00000000u, 1, 0), OK);
    ASSERT_EQ(device_->BeginScene(), OK);
    // The last case left the function at GREATEREQUAL with reference 255, so a quad with alpha 1
    // would vanish if the effect's alpha test were still on.
    DrawQuad(0.5f, 0.5f, 4.5f, 4.5f, 0x01FFFFFFu);
    ASSERT_EQ(device_->EndScene(), OK);
    EXPECT_EQ(ReadPixels()[2 * kWidth + 2], 0x01FFFFFFu);
}

// P0 writes the tinted texel plus half the vertex colour, and P1 adds the tinted texel plus a
// quarter of it: a red of 0x60, or 96, contributes 48 and then 24. The pass order matters, as a
// test below reaches P1 as passes[1].
constexpr char kPictureEffect[] = R"(#pragma pack_matrix(row_major)
float4x4 mToClip;
float4 vTint = {1, 0.5, 1, 1};
texture tMap;
sampler2D sMap = sampler_state { Texture = <tMap>; MinFilter = Point; MagFilter = Point; MipFilter = None; };
struct VSOut { float4 position : POSITION; float4 colour : COLOR0; float2 uv : TEXCOORD0; };
VSOut VS(float4 position : POSITION, float4 colour : COLOR0, float2 uv : TEXCOORD0, uniform float scale)
{
    VSOut output;
    output.position = mul(mToClip, position);
    output.colour = colour * scale;
    output.uv = uv;
    return output;
}
float4 PS(float4 colour : COLOR0, float2 uv : TEXCOORD0) : COLOR0 { return tex2D(sMap, uv) * vTint + colour; }
technique Ambient
{
    pass P0 { CullMode = None; VertexShader = compile vs_3_0 VS(0.5); PixelShader = compile ps_3_0 PS(); }
    pass P1 { AlphaBlendEnable = true; SrcBlend = One; DestBlend = One; VertexShader = compile vs_3_0 VS(0.25); PixelShader = compile ps_3_0 PS(); }
}
)";

TEST_F(FxDraw, TheCompiledFormDrawsWhatTheSourceDraws) {
    fx::EffectModel model;
    std::string error;
    // sizeof counts the zero byte that ends the literal. It is not part of the effect's text,
    // hence the - 1.
    ASSERT_TRUE(fx::CompileEffectText(kPictureEffect, sizeof(kPictureEffect) - 1, nullptr, &model, &error)) << error;
    const std::vector<std::uint8_t> compiled = WriteCompiledEffect(model);
    IEffect* const fromFile = effect_test::MakeFromBytes(device_, compiled, nullptr, &error);
    ASSERT_NE(fromFile, nullptr) << error;
    effects_.push_back(fromFile);
    IEffect* const fromSource = Effect(kPictureEffect);
    ASSERT_NE(fromSource, nullptr);
    const std::uint32_t texels[16] = {0xFF102040, 0xFF204080, 0xFF4080C0, 0xFF80C0FF, 0xFF000000, 0xFF202020,
                                      0xFF404040, 0xFF606060, 0xFF800000, 0xFF008000, 0xFF000080, 0xFF808000,
                                      0xFF800080, 0xFF008080, 0xFF808080, 0xFFFFFFFF};
    IBaseTexture* const value = Texture4x4(texels);

    std::vector<std::uint32_t> images[2];
    IEffect* const both[2] = {fromSource, fromFile};
    // Both effects get the same matrix, texture and draws in the same order, so a difference
    // between the images can come only from the way the effects were built.
    for (int i = 0; i < 2; ++i) {
        SetPixelMatrix(both[i], "mToClip");
        ASSERT_EQ(Set(both[i], "tMap", &value, sizeof(value)), OK);
        ASSERT_EQ(device_->Clear(0, nullptr, clear::TARGET, 0xFF000000u, 1, 0), OK);
        ASSERT_EQ(device_->BeginScene(), OK);
        DrawWith(both[i], "Ambient", 1.5f, 1.5f, 17.5f, 17.5f, 0xFF204060u);
        DrawWith(both[i], "Ambient", 19.5f, 3.5f, 27.5f, 19.5f, 0xFF600000u);
        ASSERT_EQ(device_->EndScene(), OK);
        images[i] = ReadPixels();
    }
    EXPECT_EQ(images[0], images[1]);
    // Two equal images can be equally wrong, so one is also held against the stored picture. Given
    // the check above, the other needs none.
    golden::Image image{kWidth, kHeight, images[0]};
    EXPECT_TRUE(golden::MatchesGolden("effect_source_and_compiled", image, 1));
}

TEST_F(FxDraw, LoweredCapsFailAPixelShader3TechniqueAndKeepAShader2One) {
    IEffect* const effect = Effect(R"(
float4 VS(float4 position : POSITION) : POSITION { return position; }
float4 PS() : COLOR0 { return 1; }
technique Point { pass P { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
technique Ambient { pass P { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
)");
    ASSERT_NE(effect, nullptr);
    // Point has to be valid before the caps are lowered, or its refusal afterwards would prove
    // nothing about them.
    EXPECT_EQ(effect->ValidateTechnique(effect->GetTechniqueByName("Point")), OK);
    // The effect already exists here, so ValidateTechnique has to go by the caps at the time of
    // the call. Vertex shaders stay at 3.0, which leaves the pixel shader as the part of Point
    // that asks too much.
    gl::LowerShaderCaps(device_, VertexShaderVersion(3, 0), PixelShaderVersion(2, 0));
    Caps caps;
    ASSERT_EQ(device_->GetDeviceCaps(&caps), OK);
    EXPECT_EQ(caps.pixelShaderVersion, PixelShaderVersion(2, 0));
    EXPECT_NE(effect->ValidateTechnique(effect->GetTechniqueByName("Point")), OK);
    EXPECT_EQ(effect->ValidateTechnique(effect->GetTechniqueByName("Ambient")), OK);
}

TEST_F(FxDraw, APassWhoseShaderTheDriverRefusesIsInvalidNotTheEffect) {
    fx::EffectModel model;
    std::string error;
    ASSERT_TRUE(fx::CompileEffectText(kPictureEffect, sizeof(kPictureEffect) - 1, nullptr, &model, &error)) << error;
    // The text is swapped in the model after compiling and then written out, so it reaches the
    // driver unchecked by the effect compiler. Creation must still succeed; the failure belongs to
    // validation.
    model.techniques[0].passes[1].pixelShader.glsl = "#version 450\nthis is no GLSL\n";
    IEffect* const effect = effect_test::MakeFromBytes(device_, WriteCompiledEffect(model), nullptr, &error);
    ASSERT_NE(effect, nullptr) << error;
    effects_.push_back(effect);
    // P0 is untouched, so one refused pass is enough to make the whole technique invalid.
    EXPECT_NE(effect->ValidateTechnique(effect->GetTechniqueByName("Ambient")), OK);
}

// The effect's own shaders are translated, not hand-written: they must
// clip by the device's planes too, and a pass may enable them.
TEST_F(FxDraw, AnEffectsShadersClipByTheEnabledPlanes) {
    IEffect* const effect = Effect(std::string("#pragma pack_matrix(row_major)\nfloat4x4 mToClip;\n") + kCommon + R"(
VSOut VS(float4 position : POSITION, float4 colour : COLOR0, float2 uv : TEXCOORD0) { return Place(mToClip, position, colour, uv); }
float4 PS(float4 colour : COLOR0) : COLOR0 { return colour; }
technique Ambient { pass P { ClipPlaneEnable = 1; VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); } }
)");
    ASSERT_NE(effect, nullptr);
    SetPixelMatrix(effect, "mToClip");
    // Keeps the right half of the viewport (the edge between pixel centres).
    const float right[4] = {1, 0, 0, 1.0f / kWidth};
    // A point is kept where x + w / kWidth is not negative. The index 0 matches the effect's
    // ClipPlaneEnable = 1, a bit mask whose lowest bit stands for plane 0.
    ASSERT_EQ(device_->SetClipPlane(0, right), OK);
    ASSERT_EQ(device_->Clear(0, nullptr, clear::TARGET, 0xFF000000u, 1, 0), OK);
    ASSERT_EQ(device_->BeginScene(), OK);
    DrawWith(effect, "Ambient", -0.5f, -0.5f, kWidth - 0.5f, kHeight - 0.5f, 0xFF00FF00u);
    ASSERT_EQ(device_->EndScene(), OK);
    const std::vector<std::uint32_t> pixels = ReadPixels();
    // The plane cuts vertically and the quad fills the target, so a single row is enough to show
    // where the edge falls.
    for (std::uint32_t x = 0; x < kWidth; ++x) {
        EXPECT_EQ(pixels[5 * kWidth + x], x >= kWidth / 2 ? 0xFF00FF00u : 0xFF000000u) << x;
    }
    // Starts at 1 so that the 0 expected below has to come from the device.
    std::uint32_t enabled = 1;
    ASSERT_EQ(device_->GetRenderState(RS_CLIPPLANEENABLE, &enabled), OK);
    EXPECT_EQ(enabled, 0u) << "the pass's state is put back";
}

}  // namespace
