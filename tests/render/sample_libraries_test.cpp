// The sample content's libraries, read from the sample archive when the
// device starts: the engine's effects come from the shader library, with no
// warning, and the sample material and texture animation from the material
// library. The recording device knows the sample effect by its source.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "files/manager/file_mgr.h"
#include "render/effects/shader_mgr.h"
#include "render/libraries/material_lib_mgr.h"
#include "render/materials/material_mgr.h"
#include "support/material_fixture.h"
#include "support/print_capture.h"
#include "support/renderer_fixture.h"

namespace {

std::string SampleEffectSource() {
    std::ifstream in(std::string(QV_TEST_SOURCE_DIR) + "/content/shaders/sample.fx", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SampleLibraries : public render_test::Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        gfx::recording::Effect effect;
        effect.source = SampleEffectSource();
        ASSERT_FALSE(effect.source.empty());
        effect.parameters = {material_test::Parameter("vTint", gfx::PC_VECTOR, gfx::PT_FLOAT, 4),
                             material_test::Parameter("fShine", gfx::PC_SCALAR, gfx::PT_FLOAT, 1)};
        effect.techniques = {material_test::Technique("Ambient", {"vTint", "fShine"})};
        render_test::FactoryScript().effects = {effect};
        const std::string archive = std::string(QV_TEST_BINARY_DIR) + "/bin/Drossvale.qvar";
        ASSERT_NE(GetFileMgr().AddTree(archive.c_str()), nullptr) << archive;
    }
    void TearDown() override {
        Renderer::TearDown();
        GetFileMgr().Term();
    }
};

TEST_F(SampleLibraries, TheDeviceStartReadsBothFromTheSampleArchive) {
    PrintCapture prints;
    ASSERT_TRUE(Start(render_test::Mode(320, 240)));
    EXPECT_EQ(CMaterialLibMgr::Instance().Count(), 1u);
    const TextureAnimLibRecord* anim = nullptr;
    ASSERT_TRUE(CMaterialLibMgr::Instance().FindTextureAnim("textures\\sample.TxAnm00", &anim, nullptr));
    EXPECT_EQ(anim->frameRate, 10u);
    EXPECT_EQ(anim->frameCount, 2u);

    CMaterial* material = nullptr;
    ASSERT_TRUE(CMaterialMgr::Instance().LoadMaterial("materials\\sample.Mat00", &material));
    EXPECT_STREQ(material->GetOwnEffect()->GetFileName(), "shaders\\sample.fx");
    // The one effect is the library's, built from its compiled bytes.
    EXPECT_EQ(CShaderMgr::Instance().Count(), 1u);
    EXPECT_TRUE(material->GetOwnEffect()->IsCompiled());
    EXPECT_EQ(material->GetOwnEffect()->GetMaterialParamCount(), 2u);
    float shine = 0;
    EXPECT_TRUE(material->GetFloatParam("fShine", &shine));
    EXPECT_EQ(shine, 2.0f);
    material->Release();
    for (const std::string& line : prints.Lines()) EXPECT_EQ(line.find("Warning"), std::string::npos) << line;
}

}  // namespace
