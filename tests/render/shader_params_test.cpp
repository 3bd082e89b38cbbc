// The engine's global shader parameters on the recording device: the table
// as registered, lazy writes, batches, and the texture parameters' black
// default.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_tables/client_file_mgr.h"
#include "files/manager/file_mgr.h"
#include "render/effects/global_shader_params.h"
#include "render/effects/global_shader_textures.h"
#include "render/effects/shader_mgr.h"
#include "render/effects/texture_params.h"
#include "render/support/renderer_fixture.h"
#include "support/temp_folder.h"

// Checks the engine's global shader parameters both as plain objects and through effects loaded on
// a recording device. The plain tests walk the linked registry against a hand-written table and
// follow a local array's batches through its dirty flag. The fixture starts a renderer, writes
// effect text to a temporary folder and loads it through the shader manager. Between an effect's
// Begin and End its parameters are bound and writes reach the effect; outside that span a write is
// only stored and marked dirty.
QV_HOLDER(IClientFileMgr, g_pShaderParamsClientFiles, kClientFileMgrName, kClientFileMgrVersion);

namespace {

constexpr std::uint32_t kPointer = sizeof(void*);

// One expected registry entry. bytes covers the whole parameter while type names a single element,
// so an array shows up only in its size: vObjectSpaceFillLightPos is SPT_FLOAT3 at 36 bytes, three
// elements of 12.
struct Row {
    const char* name;
    ShaderParamType type;
    std::uint32_t bytes;
};

// In registration order; textures are pointers, as wide as the platform's.
const Row kTable[kGlobalShaderParamCount] = {
    {"tDrawPrimTexture", SPT_TEXTURE, kPointer},
    {"mDrawPrimToClip", SPT_MATRIX4X4, 64},
    {"tNormalizationMap", SPT_TEXTURE, kPointer},
    {"tClipMap", SPT_TEXTURE, kPointer},
    {"tNoiseMap3D", SPT_TEXTURE, kPointer},
    {"tSinTable", SPT_TEXTURE, kPointer},
    {"fTime", SPT_FLOAT, 4},
    {"fScene_FarZ", SPT_FLOAT, 4},
    {"fScene_NearZ", SPT_FLOAT, 4},
    {"vScene_ScreenRes", SPT_FLOAT2, 8},
    {"mObjectToClip", SPT_MATRIX4X4, 64},
    {"mObjectToWorld", SPT_MATRIX4X4, 64},
    {"mModelObjectNodes", SPT_MATRIX3X4, 1152},
    {"mCustomTransform", SPT_MATRIX4X4, 64},
    {"vObjectSpaceEyePos", SPT_FLOAT3, 12},
    {"vObjectSpaceLightPos", SPT_FLOAT3, 12},
    {"vObjectSpaceLightDir", SPT_FLOAT3, 12},
    {"fInvLightRadius", SPT_FLOAT, 4},
    {"vObjectLightColor", SPT_FLOAT4, 16},
    {"vSpecularColor", SPT_FLOAT3, 12},
    {"vObjectSpaceFillLightPos", SPT_FLOAT3, 36},
    {"fInvFillLightRadius", SPT_FLOAT, 12},
    {"vObjectFillLightColor", SPT_FLOAT4, 48},
    {"vSpotProjector_ClipNear", SPT_FLOAT4, 16},
    {"tSpotProjector_LightMap", SPT_TEXTURE, kPointer},
    {"mSpotProjector_LightTransform", SPT_MATRIX4X4, 64},
    {"tCubeProjector_LightMap", SPT_TEXTURE, kPointer},
    {"mCubeProjector_LightTransform", SPT_MATRIX3X4, 48},
    {"tDirectional_Projection", SPT_TEXTURE, kPointer},
    {"tDirectional_Attenuation", SPT_TEXTURE, kPointer},
    {"tDirectional_ClipMap", SPT_TEXTURE, kPointer},
    {"mDirectional_ObjectToTex", SPT_MATRIX4X4, 64},
    {"vDirectional_Dir", SPT_FLOAT3, 12},
    {"fDirectional_FarPlane", SPT_FLOAT, 4},
    {"tDepth_EncodeMapRG", SPT_TEXTURE, kPointer},
    {"tDepth_EncodeMapBA", SPT_TEXTURE, kPointer},
    {"tLastFrameMap", SPT_TEXTURE, kPointer},
    {"tCurFrameMap", SPT_TEXTURE, kPointer},
    {"tScreenLastFrameMap", SPT_TEXTURE, kPointer},
    {"tDepthMap", SPT_TEXTURE, kPointer},
    {"vObjectColor", SPT_FLOAT4, 16},
};

}  // namespace

TEST(ShaderParams, TheTableIsRegisteredInOrderSoTheHeadIsTheLastRow) {
    std::vector<const CShaderParam*> fromHead;
    for (const CShaderParam* param = CShaderParam::GetFirst(); param; param = param->GetNext()) fromHead.push_back(param);
    // Asserted rather than expected, because the loop below indexes fromHead by the table's count
    // and would read past a shorter list.
    ASSERT_EQ(fromHead.size(), kGlobalShaderParamCount) << "the registry holds the engine's parameters alone";
    for (std::uint32_t i = 0; i < kGlobalShaderParamCount; ++i) {
        // Each registration goes in front of the earlier ones, so the walk is the table reversed:
        // i = 0 pairs the head with vObjectColor, the last row, and the final i reaches
        // tDrawPrimTexture, row 0.
        const Row& row = kTable[kGlobalShaderParamCount - 1 - i];
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(fromHead[i]->GetName(), row.name);
        EXPECT_EQ(fromHead[i]->GetType(), row.type);
        EXPECT_EQ(fromHead[i]->GetSize(), row.bytes);
        EXPECT_EQ(r_FindShaderParam(row.type, row.name), fromHead[i]);
        EXPECT_FALSE(fromHead[i]->IsBound());
    }
    EXPECT_EQ(r_FindShaderParam(SPT_FLOAT4, "fTime"), nullptr) << "the type must match too";
    EXPECT_EQ(r_FindShaderParam(SPT_FLOAT, "ftime"), nullptr) << "letter case counts";
}

TEST(ShaderParams, ArrayBatchesApplyOnceWhenTheOutermostBatchCloses) {
    CShaderParamArray<float, 3, SPT_FLOAT> radii("fTestRadii");
    radii.ClearDirty();
    radii.BeginBatch();
    radii.BeginBatch();
    radii.SetElement(0, 1.0f);
    radii.SetElement(2, 3.0f);
    radii.SetElement(3, 9.0f);  // out of range: ignored
    EXPECT_FALSE(radii.IsDirty()) << "writes inside a batch only store";
    radii.EndBatch();
    EXPECT_FALSE(radii.IsDirty()) << "an inner batch closing applies nothing";
    radii.EndBatch();
    EXPECT_TRUE(radii.IsDirty()) << "unbound, the outermost close marks it dirty";
    // Element 1 was never written and keeps its initial zero, and the write to index 3 left no
    // trace in the three elements.
    EXPECT_EQ(radii.Get(), (std::array<float, 3>{1.0f, 0.0f, 3.0f}));
    radii.ClearDirty();
    radii.EndBatch();
    EXPECT_FALSE(radii.IsDirty()) << "an end without a begin does nothing";
    // This also shows that the unmatched EndBatch left the nesting depth at zero; a depth knocked
    // off balance could hold this write back.
    radii.SetElement(1, 2.0f);
    EXPECT_TRUE(radii.IsDirty()) << "outside a batch each write applies";
}

namespace {

// Each test gets a started device and its own temporary folder mounted as a file tree. content_ is
// a member, so the folder outlives TearDown, where the file manager is shut down.
class ShaderParamEffects : public render_test::Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        ASSERT_TRUE(Start(render_test::Mode(640, 480)));
        ASSERT_NE(GetFileMgr().AddTree(content_.Disk().c_str()), nullptr);
    }
    void TearDown() override {
        // Scene resources go first, while the renderer that the base class tears down next still
        // exists.
        r_FreeSceneResources();
        Renderer::TearDown();
        GetFileMgr().Term();
    }
    CEffect* LoadEffect(const std::string& name, const std::string& text) {
        content_.WriteFile(name, text);
        return CShaderMgr::Instance().LoadEffect(name.c_str());
    }
    // The effect's own pointer, no reference added.
    static gfx::IBaseTexture* TextureValue(CEffect* effect, const char* name) {
        gfx::IEffect* const device = effect->GetD3DEffect();
        gfx::IBaseTexture* texture = nullptr;
        device->GetValue(device->GetParameterByName(nullptr, name), &texture, sizeof(texture));
        return texture;
    }
    TempFolder content_;
};

// Declares four names from the table with matching types, so each can be tied to its global
// parameter. The three-element light colour array takes 48 bytes, as its row says.
const char* const kLightEffect =
    "float fTime;\nfloat4 vObjectFillLightColor[3];\ntexture tDrawPrimTexture;\nfloat4 vObjectColor;\n"
    "sampler s = sampler_state { Texture = <tDrawPrimTexture>; };\n"
    "float4 PS() : COLOR0 { return tex2D(s, float2(0, 0)) * vObjectFillLightColor[1] + fTime; }\n"
    "technique Ambient { pass P0 { PixelShader = compile ps_2_0 PS(); } }\n";

}  // namespace

TEST_F(ShaderParamEffects, TimeIsDirtyWhileUnboundWrittenAtBeginAndDirtyAgainAfterEnd) {
    CEffect* const effect = LoadEffect("light.fx", kLightEffect);
    ASSERT_NE(effect, nullptr);
    sp::fTime = 1.5f;
    EXPECT_TRUE(sp::fTime.IsDirty());
    ClearCalls();
    ASSERT_TRUE(effect->Begin(0, 0, nullptr));
    EXPECT_FALSE(sp::fTime.IsDirty());
    EXPECT_TRUE(sp::fTime.IsBound());
    float written = 0;
    gfx::IEffect* const device = effect->GetD3DEffect();
    ASSERT_TRUE(gfx::Succeeded(device->GetValue(device->GetParameterByName(nullptr, "fTime"), &written, 4)));
    EXPECT_EQ(written, 1.5f);

    // A batch of the fill lights reaches the effect once.
    ClearCalls();
    // The effect is still between Begin and End, so the parameter is bound and closing the batch
    // writes at once instead of marking it dirty. Three elements of 16 bytes go out as one 48-byte
    // call.
    sp::vObjectFillLightColor.BeginBatch();
    for (std::uint32_t i = 0; i < kFillLightCount; ++i) sp::vObjectFillLightColor.SetElement(i, {1, 2, 3, 4});
    sp::vObjectFillLightColor.EndBatch();
    EXPECT_EQ(CallsStartingWith("Effect::SetValue"),
              (std::vector<std::string>{"Effect::SetValue(vObjectFillLightColor, 48 bytes) = 0"}));
    ASSERT_TRUE(effect->End());
    sp::fTime = 2.0f;
    EXPECT_TRUE(sp::fTime.IsDirty());
    EXPECT_FALSE(sp::fTime.IsBound());
}

TEST_F(ShaderParamEffects, ASameNamedParameterOfAnotherTypeIsNotGlobal) {
    // The text declares fTime as float3 while the registered one is a single float. The effect
    // must still load, but without being tied to sp::fTime.
    CEffect* const effect =
        LoadEffect("other.fx", "float3 fTime;\nfloat4 PS() : COLOR0 { return float4(fTime, 1); }\n"
                               "technique Ambient { pass P0 { PixelShader = compile ps_2_0 PS(); } }\n");
    ASSERT_NE(effect, nullptr);
    for (std::uint32_t i = 0; i < effect->GetGlobalParamCount(); ++i) {
        EXPECT_NE(effect->GetGlobalParam(i), &sp::fTime);
    }
}

TEST_F(ShaderParamEffects, NullBindsBlackAndClearBindsNothing) {
    CEffect* const effect = LoadEffect("light.fx", kLightEffect);
    ASSERT_NE(effect, nullptr);
    gfx::ITexture* const black = CGlobalShaderTextures::Instance().GetBlack();
    ASSERT_NE(black, nullptr) << "the device start built the defaults";
    ASSERT_TRUE(effect->Begin(0, 0, nullptr));
    r_SetTextureParam(nullptr, sp::tDrawPrimTexture);
    EXPECT_EQ(sp::tDrawPrimTexture.Get(), black);
    EXPECT_EQ(TextureValue(effect, "tDrawPrimTexture"), black);
    r_SetTextureParamFromResource(nullptr, sp::tDrawPrimTexture);
    EXPECT_EQ(sp::tDrawPrimTexture.Get(), black) << "no resource binds black too";
    // Clearing differs from setting null: it stores a real null pointer, without falling back to
    // the black texture.
    r_ClearTextureParam(sp::tDrawPrimTexture);
    EXPECT_EQ(sp::tDrawPrimTexture.Get(), nullptr);
    EXPECT_EQ(TextureValue(effect, "tDrawPrimTexture"), nullptr);
    ASSERT_TRUE(effect->End());
}

TEST_F(ShaderParamEffects, FreeingTheDefaultsLeavesNoParameterPointingAtThem) {
    // Null makes this parameter hold the black default, so a default reached through the setter is
    // covered along with those BindParams puts in place.
    r_SetTextureParam(nullptr, sp::tSpotProjector_LightMap);
    CGlobalShaderTextures::Instance().BindParams();
    // Without this check the null expectations after Free would also hold if nothing had ever been
    // bound.
    ASSERT_NE(sp::tSinTable.Get(), nullptr);
    CGlobalShaderTextures::Instance().Free();
    EXPECT_EQ(sp::tSpotProjector_LightMap.Get(), nullptr);
    EXPECT_EQ(sp::tSinTable.Get(), nullptr);
    EXPECT_EQ(sp::tDepth_EncodeMapRG.Get(), nullptr);
}
