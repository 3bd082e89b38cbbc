// The engine's own render content, read from the sample archive on the GL
// device: draw-prim's three effects and the fill-rate effects from their
// compiled form, the fill, shadow-volume and shadow-blur materials, and the
// three engine textures.
#include <gtest/gtest.h>

#include <string>

#include "files/manager/file_mgr.h"
#include "platform/gfx/gl/gl_shell.h"
#include "render/effects/effect.h"
#include "render/effects/shader_mgr.h"
#include "render/effects/technique_table.h"
#include "render/materials/material.h"
#include "render/materials/material_mgr.h"
#include "render/scene/shadows/shadow_volume_material.h"
#include "render/scene/shadows/shadow_volume_pass.h"
#include "render/support/renderer_fixture.h"
#include "render/textures/render_texture.h"
#include "render/textures/texture_resource_type.h"
#include "support/print_capture.h"

namespace {

// Depth-fail and depth-pass, point-like and directional: one pass each.
void ExpectOnePassPerVolumeTechnique(CEffect& effect) {
    for (const std::uint32_t technique : {kShadowPassDepthFail, kShadowPassDepthPass, kShadowPassDirectionalDepthFail,
                                          kShadowPassDirectionalDepthPass}) {
        std::uint32_t passes = 0;
        ASSERT_TRUE(effect.Begin(technique, 0, &passes)) << technique;
        effect.End();
        EXPECT_EQ(passes, 1u) << technique;
    }
}

gfx::IShell* HeadlessShell(PlatformWindowHandle) { return gfx::gl::CreateHeadlessShell(); }

class EngineContent : public render_test::Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        r_SetGfxShellFactory(HeadlessShell);
        Console("Windowed 1");
        ASSERT_TRUE(Start(render_test::Mode(320, 240))) << "no GL 4.5 core context";
        const std::string archive = std::string(QV_TEST_BINARY_DIR) + "/bin/Drossvale.qvar";
        ASSERT_NE(GetFileMgr().AddTree(archive.c_str()), nullptr) << archive;
    }
    void TearDown() override {
        EXPECT_EQ(CTextureResourceType::RecordsInUse(), 0u);
        Renderer::TearDown();
        GetFileMgr().Term();
    }

    // The texture file read and made a device texture as the "dds" type does.
    CRenderTexture* LoadTexture(const char* name) {
        IInStream* const stream = GetFileMgr().OpenFile(name);
        if (!stream) return nullptr;
        void* const loaded = type_.Load(stream, nullptr);
        stream->Release();
        return loaded ? static_cast<CRenderTexture*>(type_.Finalize(loaded, nullptr, name)) : nullptr;
    }

    CTextureResourceType type_;
};

const std::uint32_t kPassTranslucent = r_GetTechniqueId("Translucent");

std::string Joined(const PrintCapture& prints) {
    std::string text;
    for (const std::string& print : prints.Prints()) text += print;
    return text;
}

std::uint32_t TranslucentPasses(CEffect& effect) {
    std::uint32_t passes = 0;
    if (!effect.Begin(kPassTranslucent, 0, &passes)) return 0;
    effect.End();
    return passes;
}

TEST_F(EngineContent, TheEffectsLoadCompiledWithOneTranslucentPass) {
    for (const char* name : {"DrawPrimModulateNoBlend.fx", "DrawPrimModulateAdditive.fx",
                             "DrawPrimModulateTranslucent.fx", "TestFill11.fx", "TestFill20.fx"}) {
        SCOPED_TRACE(name);
        char path[260] = {};
        MakeEngineFilePath(kEngineFileShader, name, path, sizeof(path));
        PrintCapture prints;
        CEffect* const effect = CShaderMgr::Instance().LoadEffect(path);
        ASSERT_NE(effect, nullptr);
        EXPECT_FALSE(prints.Contains("Warning")) << Joined(prints);
        EXPECT_TRUE(effect->IsCompiled());
        EXPECT_TRUE(effect->HasTechnique(kPassTranslucent, 0));
        EXPECT_EQ(TranslucentPasses(*effect), 1u);
    }
}

// Materials read in two passes; the archive's members are compressed and
// cannot seek, so this also shows they are read into memory first.
TEST_F(EngineContent, TheFillMaterialsLoadTheirCompiledEffects) {
    const struct {
        const char* material;
        const char* effect;
    } cases[] = {
        {"TestFill11.Mat00", "shaders\\internal\\TestFill11.fxo"},
        {"TestFill20.Mat00", "shaders\\internal\\TestFill20.fxo"},
    };
    for (const auto& c : cases) {
        char path[260] = {};
        MakeEngineFilePath(0, c.material, path, sizeof(path));
        PrintCapture prints;
        CMaterial* material = nullptr;
        ASSERT_TRUE(CMaterialMgr::Instance().LoadMaterial(path, &material)) << path << Joined(prints);
        ASSERT_NE(material->GetOwnEffect(), nullptr) << path;
        EXPECT_STREQ(material->GetOwnEffect()->GetFileName(), c.effect);
        EXPECT_FALSE(prints.Contains("Warning")) << Joined(prints);
    }
}

// The rigid shadow volumes: a depth-fail and a depth-pass technique for
// point-like lights and for directional ones, one pass each.
TEST_F(EngineContent, TheShadowVolumeEffectHasItsFourTechniques) {
    char path[260] = {};
    MakeEngineFilePath(kEngineFileShader, "ShadowVolume.fx", path, sizeof(path));
    PrintCapture prints;
    CEffect* const effect = CShaderMgr::Instance().LoadEffect(path);
    ASSERT_NE(effect, nullptr);
    EXPECT_FALSE(prints.Contains("Warning")) << Joined(prints);
    EXPECT_TRUE(effect->IsCompiled());
    ExpectOnePassPerVolumeTechnique(*effect);
}

// The shadow-volume materials: world shadow blocks, model pieces blending
// several nodes and pieces on one, each over its compiled effect with the
// four shadow techniques of one pass.
TEST_F(EngineContent, TheShadowVolumeMaterialsHaveTheFourTechniques) {
    const struct {
        const char* material;
        const char* effect;
    } cases[] = {
        {"ShadowVolume.Mat00", "shaders\\internal\\ShadowVolume.fxo"},
        {"ShadowVolumeSkeletal.Mat00", "shaders\\internal\\ShadowVolumeSkeletal.fxo"},
        {"ShadowVolumeSkeletalRigid.Mat00", "shaders\\internal\\ShadowVolumeSkeletalRigid.fxo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.material);
        char path[260] = {};
        MakeEngineFilePath(0, c.material, path, sizeof(path));
        PrintCapture prints;
        CMaterial* material = nullptr;
        ASSERT_TRUE(CMaterialMgr::Instance().LoadMaterial(path, &material)) << path << Joined(prints);
        CEffect* const effect = material->GetOwnEffect();
        ASSERT_NE(effect, nullptr);
        EXPECT_STREQ(effect->GetFileName(), c.effect);
        EXPECT_TRUE(effect->IsCompiled());
        for (const std::uint32_t technique : {kShadowPassDepthFail, kShadowPassDepthPass,
                                              kShadowPassDirectionalDepthFail, kShadowPassDirectionalDepthPass}) {
            EXPECT_TRUE(effect->HasTechnique(technique, 0)) << technique;
            std::uint32_t passes = 0;
            ASSERT_TRUE(effect->Begin(technique, 0, &passes)) << technique;
            effect->End();
            EXPECT_EQ(passes, 1u) << technique;
        }
        EXPECT_FALSE(prints.Contains("Warning")) << Joined(prints);
    }
}

// The blur's two materials, each over its compiled effect: the mask in two
// passes (shadowed, then lit), the blur in one.
TEST_F(EngineContent, TheShadowBlurMaterialsLoadWithTheirPasses) {
    PrintCapture prints;
    CShadowBlurMaterials& blur = CShadowBlurMaterials::Instance();
    blur.Load();
    const struct {
        CMaterial* material;
        const char* effect;
        std::uint32_t passes;
    } cases[] = {
        {blur.GetCopyStencil(), "shaders\\internal\\ShadowBlur_CopyStencil.fxo", 2},
        {blur.GetBlurBuffer(), "shaders\\internal\\ShadowBlur_BlurBuffer.fxo", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effect);
        ASSERT_NE(c.material, nullptr) << Joined(prints);
        ASSERT_NE(c.material->GetOwnEffect(), nullptr);
        EXPECT_STREQ(c.material->GetOwnEffect()->GetFileName(), c.effect);
        EXPECT_TRUE(HasFullScreenTechnique(c.material, 0, kPassTranslucent));
        EXPECT_EQ(TranslucentPasses(*c.material->GetOwnEffect()), c.passes);
    }
    EXPECT_FALSE(prints.Contains("Warning")) << Joined(prints);
    blur.Release();
}

TEST_F(EngineContent, TheEngineTexturesAreMade) {
    const struct {
        const char* name;
        std::uint32_t kind;
        std::uint16_t width, height;
    } cases[] = {
        {"engine\\Normalize.dds", texkind::CUBE, 32, 32},
        {"engine\\Clip.dds", texkind::TEXTURE_2D, 16, 16},
        {"engine\\DirectionalClip.dds", texkind::TEXTURE_2D, 256, 1},
    };
    for (const auto& c : cases) {
        CRenderTexture* const texture = LoadTexture(c.name);
        ASSERT_NE(texture, nullptr) << c.name;
        EXPECT_EQ(texture->kind, c.kind) << c.name;
        EXPECT_EQ(texture->width, c.width) << c.name;
        EXPECT_EQ(texture->height, c.height) << c.name;
        ASSERT_NE(texture->texture, nullptr);
        EXPECT_EQ(texture->texture->GetType(), c.kind == texkind::CUBE ? gfx::RTYPE_CUBETEXTURE : gfx::RTYPE_TEXTURE);
        type_.Free(texture, nullptr);
    }
}

// What shadow geometry without a material of its own draws with: the rigid
// volume effect, every volume technique in one pass.
TEST_F(EngineContent, TheRigidShadowVolumeMaterialLoadsOverItsCompiledEffect) {
    PrintCapture prints;
    CShadowVolumeMaterial& volume = CShadowVolumeMaterial::Instance();
    volume.Load();
    ASSERT_NE(volume.Get(), nullptr) << Joined(prints);
    CEffect* const effect = volume.Get()->GetOwnEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_STREQ(effect->GetFileName(), "shaders\\internal\\ShadowVolume.fxo");
    ExpectOnePassPerVolumeTechnique(*effect);
    EXPECT_FALSE(prints.Contains("Warning")) << Joined(prints);
    volume.Release();
}

}  // namespace
