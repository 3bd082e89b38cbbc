// The sample content's libraries, read from the sample archive when the
// device starts: the engine's effects come from the shader library, with no
// warning, and the sample material and texture animation from the material
// library. The recording device knows the sample effect by its source; the
// headless GL device builds it from the library's compiled bytes.
#include <gtest/gtest.h>

#include <string>

#include "files/manager/file_mgr.h"
#include "platform/gfx/gl/gl_shell.h"
#include "render/effects/shader_mgr.h"
#include "render/libraries/material_lib_mgr.h"
#include "render/materials/material_mgr.h"
#include "support/material_fixture.h"
#include "support/print_capture.h"
#include "support/renderer_fixture.h"

namespace {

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
        // The library's effect, built from its compiled bytes, and the two the
        // shadow blur's engine materials load at the start.
        EXPECT_EQ(CShaderMgr::Instance().Count(), 3u);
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
    for (const std::string& line : prints.Lines()) EXPECT_EQ(line.find("Warning"), std::string::npos) << line;
}

}  // namespace
