// The renderer on the recording backend with a content folder holding two
// effect files the recording device knows: "effects\lit.fx", whose material
// parameters are one of each kind, and "effects\plain.fx", with one float.
// Materials are written into the folder with the material writer.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/manager/file_mgr.h"
#include "render/effects/shader_mgr.h"
#include "render/materials/material_mgr.h"
#include "render/support/renderer_fixture.h"
#include "support/temp_folder.h"
#include "tools/material/material_writer.h"

namespace material_test {

inline constexpr char kLitSource[] = "lit effect source";
inline constexpr char kPlainSource[] = "plain effect source";

inline gfx::recording::Annotation Flag(const char* name, bool value) {
    gfx::recording::Annotation annotation;
    annotation.name = name;
    annotation.type = gfx::PT_BOOL;
    annotation.flag = value;
    return annotation;
}

inline gfx::recording::EffectParameter Parameter(const char* name, gfx::ParameterClass parameterClass,
                                                 gfx::ParameterType type, std::uint32_t columns, bool material = true) {
    gfx::recording::EffectParameter parameter;
    parameter.name = name;
    parameter.parameterClass = parameterClass;
    parameter.type = type;
    parameter.columns = columns;
    if (material) parameter.annotations.push_back(Flag("InstanceParam", true));
    return parameter;
}

inline gfx::recording::EffectTechnique Technique(const char* name, std::vector<std::string> used) {
    gfx::recording::EffectTechnique technique;
    technique.name = name;
    technique.passes.push_back(gfx::recording::EffectPass{"P0", {}});
    technique.usedParameters = std::move(used);
    return technique;
}

inline gfx::recording::Effect LitEffect() {
    gfx::recording::Effect effect;
    effect.source = kLitSource;
    effect.parameters = {
        Parameter("tDiffuse", gfx::PC_OBJECT, gfx::PT_TEXTURE, 1),
        Parameter("vTint", gfx::PC_VECTOR, gfx::PT_FLOAT, 3),
        Parameter("vColour", gfx::PC_VECTOR, gfx::PT_FLOAT, 4),
        Parameter("iCount", gfx::PC_SCALAR, gfx::PT_INT, 1),
        Parameter("fShine", gfx::PC_SCALAR, gfx::PT_FLOAT, 1),
        Parameter("bLit", gfx::PC_SCALAR, gfx::PT_BOOL, 1),
        Parameter("mWorld", gfx::PC_MATRIX_ROWS, gfx::PT_FLOAT, 4, false),
    };
    effect.parameters[6].rows = 4;
    // Marked, but kept out of use at run time: no material reaches it.
    gfx::recording::EffectParameter hidden = Parameter("fHidden", gfx::PC_SCALAR, gfx::PT_FLOAT, 1);
    hidden.annotations.push_back(Flag("UseAtRuntime", false));
    effect.parameters.push_back(hidden);
    effect.techniques = {
        Technique("Ambient", {"tDiffuse", "vTint", "vColour", "iCount", "fShine", "bLit", "fHidden"}),
        Technique("Point", {"vTint"}),
        Technique("Custom", {"fShine"}),
    };
    return effect;
}

inline gfx::recording::Effect PlainEffect() {
    gfx::recording::Effect effect;
    effect.source = kPlainSource;
    effect.parameters = {Parameter("fShine", gfx::PC_SCALAR, gfx::PT_FLOAT, 1)};
    effect.techniques = {Technique("Ambient", {"fShine"})};
    return effect;
}

// A material with one parameter of each kind, and one the effect lacks.
// The sample content's effect, known by its source text, with the two
// material parameters its technique uses; no source when the file is missing.
inline gfx::recording::Effect SampleEffect() {
    std::ifstream in(std::string(QV_TEST_SOURCE_DIR) + "/content/shaders/sample.fx", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    gfx::recording::Effect effect;
    effect.source = text.str();
    effect.parameters = {Parameter("vTint", gfx::PC_VECTOR, gfx::PT_FLOAT, 4),
                         Parameter("fShine", gfx::PC_SCALAR, gfx::PT_FLOAT, 1)};
    effect.techniques = {Technique("Ambient", {"vTint", "fShine"})};
    return effect;
}

inline MaterialDesc WallMaterial() {
    MaterialDesc material;
    material.effect = "effects\\lit.fx";
    material.params = {
        MaterialParamDesc::Texture("tDiffuse", ""),
        MaterialParamDesc::Float3("vTint", 1, 0.5f, 0.25f),
        MaterialParamDesc::Float4("vColour", 0.1f, 0.2f, 0.3f, 0.4f),
        MaterialParamDesc::Int("iCount", -7),
        MaterialParamDesc::Float("fShine", 8),
        MaterialParamDesc::Bool("bLit", true),
        MaterialParamDesc::Float("fMissing", 3),
    };
    return material;
}

class Materials : public render_test::Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        render_test::FactoryScript().effects = {LitEffect(), PlainEffect()};
        for (const gfx::recording::Effect& effect : extraEffects_) render_test::FactoryScript().effects.push_back(effect);
        ASSERT_TRUE(Start(render_test::Mode(640, 480)));
        content_.MakeFolder("effects");
        content_.MakeFolder("materials");
        content_.WriteFile("effects/lit.fx", kLitSource);
        content_.WriteFile("effects/plain.fx", kPlainSource);
        ASSERT_NE(GetFileMgr().AddTree(content_.Disk().c_str()), nullptr);
    }

    void TearDown() override {
        Renderer::TearDown();
        EXPECT_EQ(CMaterialMgr::Instance().Count(), 0u);
        GetFileMgr().Term();
    }

    // Writes the material as materials\<name>.Mat00; returns its engine name.
    std::string Write(const std::string& name, const MaterialDesc& material) {
        const std::vector<std::uint8_t> bytes = WriteMaterialFile(material);
        content_.WriteFile("materials/" + name + ".Mat00", std::string(bytes.begin(), bytes.end()));
        return "materials\\" + name + ".Mat00";
    }

    // An engine material, found by its engine file name.
    void WriteEngine(const std::string& fileName, const MaterialDesc& material) {
        content_.MakeFolder("engine");
        const std::vector<std::uint8_t> bytes = WriteMaterialFile(material);
        content_.WriteFile("engine/" + fileName, std::string(bytes.begin(), bytes.end()));
    }

    CMaterial* Load(const std::string& name) {
        CMaterial* material = nullptr;
        return CMaterialMgr::Instance().LoadMaterial(name.c_str(), &material) ? material : nullptr;
    }

    CEffect* Effect(const char* name) { return CShaderMgr::Instance().LoadEffect(name); }

    gfx::IDevice& Device() const { return *r_GetDevice().GetDevice(); }
    // Vertex and index buffers alive on the device.
    std::uint32_t LiveBuffers() const { return static_cast<std::uint32_t>(render_test::LiveBuffers().size()); }

    TempFolder content_;
    // Further effects the device knows; filled before SetUp.
    std::vector<gfx::recording::Effect> extraEffects_;
};

}  // namespace material_test
