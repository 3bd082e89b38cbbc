// The sample content's libraries, read from the sample archive when the
// device starts: the engine's effects come from the shader library, with no
// warning (draw-prim's among them), and the sample material and texture
// animation from the material library, and the sample texture animation's
// file over its two textures. The recording device knows the sample effect
// by its source; the
// headless GL device builds it from the library's compiled bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/manager/file_mgr.h"
#include "files/resources/resource_mgr.h"
#include "files/resources/resource_table.h"
#include "platform/gfx/gl/gl_shell.h"
#include "render/drawprim/draw_prim.h"
#include "render/effects/effect.h"
#include "render/effects/technique_table.h"
#include "render/effects/shader_mgr.h"
#include "render/libraries/material_lib_mgr.h"
#include "render/materials/material_mgr.h"
#include "render/textures/anim/texture_anim_mgr.h"
#include "render/textures/render_context.h"
#include "render/textures/texture_ref.h"
#include "render/textures/texture_resource_type.h"
#include "support/material_fixture.h"
#include "support/print_capture.h"
#include "support/renderer_fixture.h"

namespace {

class LoadContext final : public IResourceLoadContext {
public:
    void AddRef() override {}
    void Release() override {}
};

class SampleLibraries : public render_test::Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        render_test::FactoryScript().effects = {material_test::SampleEffect()};
        ASSERT_FALSE(render_test::FactoryScript().effects[0].source.empty());
        const std::string archive = std::string(QV_TEST_BINARY_DIR) + "/bin/Drossvale.qvar";
        ASSERT_NE(GetFileMgr().AddTree(archive.c_str()), nullptr) << archive;
    }
    void TearDown() override {
        Renderer::TearDown();
        GetFileMgr().Term();
    }

    // One library of each kind: the sample texture animation, and the sample
    // material built over the shader library's compiled effect.
    static void ExpectTheSampleLibraries() {
        EXPECT_EQ(CMaterialLibMgr::Instance().Count(), 1u);
        const TextureAnimLibRecord* anim = nullptr;
        ASSERT_TRUE(CMaterialLibMgr::Instance().FindTextureAnim("textures\\sample.TxAnm00", &anim, nullptr));
        EXPECT_EQ(anim->frameRate, 10u);
        EXPECT_EQ(anim->frameCount, 2u);

        CMaterial* material = nullptr;
        ASSERT_TRUE(CMaterialMgr::Instance().LoadMaterial("materials\\sample.Mat00", &material));
        EXPECT_STREQ(material->GetOwnEffect()->GetFileName(), "shaders\\sample.fx");
        // The effects are the library's, built from its compiled bytes (the
        // sample's, draw-prim's three, which load under their source names,
        // and the lit scene's four: world, character, hat and fog), the two
        // the shadow blur's engine materials load and the rigid shadow
        // volume's.
        EXPECT_EQ(CShaderMgr::Instance().Count(), 11u);
        for (const char* name : {"DrawPrimModulateNoBlend.fx", "DrawPrimModulateAdditive.fx",
                                 "DrawPrimModulateTranslucent.fx"}) {
            char path[260] = {};
            MakeEngineFilePath(kEngineFileShader, name, path, sizeof(path));
            CEffect* const effect = CShaderMgr::Instance().LoadEffect(path);
            ASSERT_NE(effect, nullptr) << name;
            EXPECT_STREQ(effect->GetFileName(), path);
            EXPECT_TRUE(effect->IsCompiled()) << name;
        }
        EXPECT_EQ(CShaderMgr::Instance().Count(), 11u);
        EXPECT_TRUE(material->GetOwnEffect()->IsCompiled());
        EXPECT_EQ(material->GetOwnEffect()->GetMaterialParamCount(), 2u);
        float shine = 0;
        EXPECT_TRUE(material->GetFloatParam("fShine", &shine));
        EXPECT_EQ(shine, 2.0f);
        material->Release();
    }
};

TEST_F(SampleLibraries, TheDeviceStartReadsBothFromTheSampleArchive) {
    PrintCapture prints;
    ASSERT_TRUE(Start(render_test::Mode(320, 240)));
    ExpectTheSampleLibraries();
    for (const std::string& line : prints.Lines()) EXPECT_EQ(line.find("Warning"), std::string::npos) << line;
}

TEST_F(SampleLibraries, TheHeadlessGLDeviceBuildsTheLibrarysEffect) {
    r_SetGfxShellFactory([](PlatformWindowHandle) -> gfx::IShell* { return gfx::gl::CreateHeadlessShell(); });
    Console("Windowed 1");
    PrintCapture prints;
    ASSERT_TRUE(Start(render_test::Mode(320, 240))) << "no GL 4.5 core context";
    ExpectTheSampleLibraries();
    // Draw-prim draws with them.
    ASSERT_EQ(r_DrawPrim().BeginDrawPrim(), QV_OK);
    EXPECT_NE(r_DrawPrim().GetActiveEffect(), nullptr);
    ASSERT_EQ(r_DrawPrim().EndDrawPrim(), QV_OK);
    for (const std::string& line : prints.Lines()) EXPECT_EQ(line.find("Warning"), std::string::npos) << line;
}

TEST_F(SampleLibraries, TheSampleAnimationShowsItsTwoTexturesInTurn) {
    ASSERT_TRUE(Start(render_test::Mode(320, 240)));
    ASSERT_TRUE(GetResourceMgr().Init(false));
    LoadContext context;
    GetResourceMgr().SetLoadContext(&context);
    CTextureRef ref;
    ref.Clear();
    ASSERT_TRUE(ref.Load("textures\\sample.TxAnm00"));
    CTextureAnim* const animation = ref.GetTextureAnim();
    ASSERT_NE(animation, nullptr);
    ASSERT_EQ(animation->GetFrameCount(), 2u);
    EXPECT_EQ(animation->GetFrameRate(), 10u);
    const char* const names[] = {"textures\\sample0.dds", "textures\\sample1.dds"};
    gfx::IBaseTexture* textures[2] = {};
    for (std::uint32_t i = 0; i < 2; ++i) {
        CResource* const frame = animation->PeekFrame(i);
        ASSERT_NE(frame, nullptr);
        EXPECT_STREQ(frame->GetName(), names[i]);
        ASSERT_TRUE(GetResourceMgr().LoadResource(frame));
        textures[i] = r_GetResourceTexture(frame);
        ASSERT_NE(textures[i], nullptr) << names[i];
    }
    EXPECT_NE(textures[0], textures[1]);
    const struct {
        double seconds;
        int frame;
    } times[] = {{0.0, 0}, {0.099, 0}, {0.1, 1}, {0.199, 1}, {0.2, 0}, {12.3, 1}};
    for (const auto& t : times) {
        CRenderContext at;
        at.frameTimeSeconds = t.seconds;
        EXPECT_EQ(ref.GetTexture(&at, nullptr), textures[t.frame]) << t.seconds;
    }
    for (std::uint32_t i = 0; i < 2; ++i) GetResourceMgr().UnloadResource(animation->PeekFrame(i));
    ref.Release();
    CTextureAnimMgr::Instance().FreeUnused();
    GetResourceMgr().Term();
}

// The lit scene's materials on the headless GL device: each effect has the
// techniques its surface is drawn with and no other scene pass, and every
// value the material sets is one the effect takes from materials (a value
// the effect does not take would never reach the shaders).
TEST_F(SampleLibraries, TheLitMaterialsReachTheirEffectsTechniquesAndValues) {
    r_SetGfxShellFactory([](PlatformWindowHandle) -> gfx::IShell* { return gfx::gl::CreateHeadlessShell(); });
    Console("Windowed 1");
    ASSERT_TRUE(Start(render_test::Mode(320, 240))) << "no GL 4.5 core context";
    const std::vector<std::string> kScenePasses = {"Ambient", "Translucent", "Point", "PointFill", "FogVolume_Depth",
                                                   "FogVolume_Blend"};
    const struct {
        const char* material;
        std::vector<std::string> techniques;
        std::vector<std::pair<std::string, ShaderParamType>> values;
    } cases[] = {
        {"materials\\floor.Mat00", {"Ambient", "Point", "FogVolume_Depth"}, {{"vTint", SPT_FLOAT4}}},
        {"materials\\wall.Mat00", {"Ambient", "Point", "FogVolume_Depth"}, {{"vTint", SPT_FLOAT4}}},
        {"materials\\door.Mat00", {"Ambient", "Point", "FogVolume_Depth"}, {{"vTint", SPT_FLOAT4}}},
        {"materials\\lift.Mat00", {"Ambient", "Point", "FogVolume_Depth"}, {{"vTint", SPT_FLOAT4}}},
        {"materials\\character.Mat00", {"Ambient", "Point", "FogVolume_Depth"}, {{"vTint", SPT_FLOAT4}}},
        {"materials\\hat.Mat00", {"Translucent"}, {{"vTint", SPT_FLOAT4}}},
        {"materials\\fog.Mat00", {"Translucent", "FogVolume_Blend"}, {{"vFogColor", SPT_FLOAT4}, {"fFogDensity", SPT_FLOAT}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.material);
        CMaterial* material = nullptr;
        ASSERT_TRUE(CMaterialMgr::Instance().LoadMaterial(c.material, &material));
        CEffect* const effect = material->GetOwnEffect();
        ASSERT_NE(effect, nullptr);
        EXPECT_TRUE(effect->IsCompiled());
        for (const std::string& pass : kScenePasses) {
            const bool wanted = std::find(c.techniques.begin(), c.techniques.end(), pass) != c.techniques.end();
            EXPECT_EQ(effect->HasTechnique(r_GetTechniqueId(pass.c_str()), 0), wanted) << pass;
        }
        EXPECT_EQ(effect->GetMaterialParamCount(), c.values.size());
        for (const auto& [name, type] : c.values) {
            EXPECT_GE(effect->FindMaterialParam(name.c_str(), type), 0) << name << " is not a material value of the effect";
        }
        material->Release();
    }
}

}  // namespace
