// The shader manager and its effects on the recording device, with small
// effect texts written into a content folder: the render table, the
// parameter tables, lazy global values, the load order and its messages,
// references between effects, reloads and device loss.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/file_tables/client_file_mgr.h"
#include "files/manager/file_mgr.h"
#include "platform/gfx/compiler/fx_parse.h"
#include "render/console/render_console_vars.h"
#include "render/effects/effect_include.h"
#include "render/effects/shader_mgr.h"
#include "render/effects/shader_param.h"
#include "render/support/renderer_fixture.h"
#include "support/print_capture.h"
#include "support/temp_folder.h"
#include "tools/fxo/fxo_writer.h"

// Gives the test the client file manager, which it needs only to clear the file table underneath a
// loaded effect.
QV_HOLDER(IClientFileMgr, g_pTestClientFiles, kClientFileMgrName, kClientFileMgrVersion);

namespace {

// A pixel shader that reads every name given, so techniques use them.
std::string Shader(const std::string& entry, const std::vector<std::string>& reads) {
    // Each name is added to the returned colour, so the compiler can't drop it as unused.
    // Shader("PS", {"fTime"}) returns float4(0, 0, 0, 0) + fTime, where the float widens to all
    // four components.
    std::string body = "float4 " + entry + "() : COLOR0 { return float4(0, 0, 0, 0)";
    for (const std::string& name : reads) body += " + " + name;
    return body + "; }\n";
}

// technique NAME <annotations> { pass P0 { PixelShader = compile PROFILE ENTRY(); } }
std::string Technique(const std::string& name, const std::string& entry, const std::string& annotations = "",
                      const std::string& profile = "ps_2_0") {
    // The angle brackets are left out when there are no annotations. With "string Fallback =
    // \"b.fx\";" the text becomes technique Point < string Fallback = "b.fx"; > and then the pass.
    return "technique " + name + (annotations.empty() ? "" : " < " + annotations + " >") +
           " { pass P0 { PixelShader = compile " + profile + " " + entry + "(); } }\n";
}

// Runs the manager on the recording device, so tests can check both the effects' state and the
// exact device calls. Effect files are written per test, and printed messages are captured.
class ShaderMgr : public render_test::Renderer {
protected:
    void SetUp() override {
        // The adapter script has to change before Start, as the device takes its caps from it.
        // Techniques compiled for ps_3_0 then serve as the failing ones.
        Renderer::SetUp();
        // Shader model 3 pixel shaders fail validation here.
        for (gfx::recording::Adapter& adapter : render_test::FactoryScript().adapters) {
            adapter.caps.pixelShaderVersion = gfx::PixelShaderVersion(2, 0);
        }
        ASSERT_TRUE(Start(render_test::Mode(640, 480)));
        ASSERT_NE(GetFileMgr().AddTree(content_.Disk().c_str()), nullptr);
        // The console variable outlives a test, so it is set back both here and in TearDown.
        g_CV_UseParentMaterials.value = 0;
    }

    void TearDown() override {
        g_CV_UseParentMaterials.value = 0;
        Renderer::TearDown();
        // Ending the renderer must have emptied the manager and left no effect active. This is
        // checked for every test, also for those that leave effects loaded.
        EXPECT_EQ(CShaderMgr::Instance().Count(), 0u);
        EXPECT_EQ(r_GetActiveEffect(), nullptr);
        GetFileMgr().Term();
    }

    void Write(const std::string& path, const std::string& text) {
        // Creates the folder part first: "fx/a.fx" needs "fx", while "base.fx" has no slash and
        // goes straight into the root.
        const std::size_t cut = path.find_last_of('/');
        if (cut != std::string::npos) content_.MakeFolder(path.substr(0, cut));
        content_.WriteFile(path, text);
    }

    CEffect* Load(const char* name) { return CShaderMgr::Instance().LoadEffect(name); }

    std::vector<std::string> Lines() const { return prints_.Lines(); }

    // The levels (0 to 2) of the pass type, each entry's file name or "".
    static std::vector<std::string> Levels(const CEffect* effect, std::uint32_t passType) {
        std::vector<std::string> names;
        for (std::uint32_t level = 0; level < kDetailLevelCount; ++level) {
            // An empty entry is a null pointer and becomes "", so a whole row can be compared with
            // one list of names.
            const CEffect* const entry = effect->GetLODEffect(passType, level);
            names.emplace_back(entry ? entry->GetFileName() : "");
        }
        return names;
    }

    TempFolder content_;
    PrintCapture prints_;
};

TEST_F(ShaderMgr, TheRenderTableTakesKnownTechniquesFallBacksAndLevelEffects) {
    // "Custom" is not a known technique name, so it must not show up under any pass type.
    Write("fx/only_ambient.fx", Shader("PS", {}) + Technique("Ambient", "PS") + Technique("Custom", "PS"));
    Write("fx/fallback.fx", Shader("PS", {}) + Technique("Point", "PS"));
    // Both techniques fail on ps_3_0. Point names no fallback and Directional does, which
    // separates the two outcomes for pass types 2 and 6.
    Write("fx/failing.fx", Shader("PS", {}) + Technique("Point", "PS", "", "ps_3_0") +
                               Technique("Directional", "PS", "string Fallback = \"fallback.fx\";", "ps_3_0"));
    Write("fx/medium.fx", Shader("PS", {}) + Technique("Ambient", "PS"));
    Write("fx/low.fx", Shader("PS", {}) + Technique("Ambient", "PS"));
    Write("fx/levels.fx", Shader("PS", {}) +
                              Technique("Ambient", "PS", "string Medium = \"medium.fx\"; string Low = \"low.fx\";"));

    CEffect* const ambient = Load("fx\\only_ambient.fx");
    ASSERT_NE(ambient, nullptr);
    for (std::uint32_t type = 0; type < kPassTypeCount; ++type) {
        // One effect without level annotations fills all three detail levels of pass type 0, and
        // every other pass type stays empty.
        const std::vector<std::string> expected(3, type == 0 ? "fx\\only_ambient.fx" : "");
        EXPECT_EQ(Levels(ambient, type), expected) << "pass type " << type;
        EXPECT_EQ(ambient->HasTechnique(type, 0), type == 0) << "pass type " << type;
    }

    CEffect* const failing = Load("fx\\failing.fx");
    ASSERT_NE(failing, nullptr);
    EXPECT_EQ(Levels(failing, 2), std::vector<std::string>(3, "")) << "no fall-back: the entries stay empty";
    EXPECT_EQ(Levels(failing, 6), std::vector<std::string>(3, "fx\\fallback.fx"));
    EXPECT_FALSE(failing->HasTechnique(6, 0)) << "the fall-back effect renders it, not this one";
    EXPECT_EQ(failing->GetLODEffect(6, 0), Load("fx\\fallback.fx"));

    CEffect* const levels = Load("fx\\levels.fx");
    ASSERT_NE(levels, nullptr);
    // Medium and Low replace the entries of levels 1 and 2 only. Level 0 stays with the effect
    // that names them.
    EXPECT_EQ(Levels(levels, 0), (std::vector<std::string>{"fx\\levels.fx", "fx\\medium.fx", "fx\\low.fx"}));
    EXPECT_TRUE(levels->HasTechnique(0, 0));
    // HasTechnique asks whether this very effect renders the entry. Level 1 is filled, but by
    // medium.fx, so the answer is no.
    EXPECT_FALSE(levels->HasTechnique(0, 1));
}

TEST_F(ShaderMgr, ParentsFillEmptyEntriesOrAllOfThemWithUseParentMaterials) {
    Write("fx/parent.fx", Shader("PS", {}) + Technique("Ambient", "PS") + Technique("Point", "PS"));
    // The child has no Ambient, so the parent fills that in either way. Both have Point, so only
    // that row depends on the console variable.
    Write("fx/child.fx", "string ParentMaterial0 = \"parent.fx\";\n" + Shader("PS", {}) + Technique("Point", "PS"));

    struct Case {
        int useParents;
        const char* point;
    };
    for (const Case c : {Case{0, "fx\\child.fx"}, Case{1, "fx\\parent.fx"}}) {
        // Set before Load, because the render table is built while loading.
        g_CV_UseParentMaterials.value = c.useParents;
        CEffect* const child = Load("fx\\child.fx");
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(Levels(child, 0), std::vector<std::string>(3, "fx\\parent.fx")) << c.useParents;
        EXPECT_EQ(Levels(child, 2), std::vector<std::string>(3, c.point)) << c.useParents;
        EXPECT_EQ(child->HasTechnique(2, 0), c.useParents == 0);
        // Reloading must also work for effects that refer to each other.
        ASSERT_TRUE(CShaderMgr::Instance().ReloadAll(r_GetDevice().GetDevice()));
        // Drops both effects, so the next round builds the table again under the other setting
        // instead of getting the loaded child back.
        CShaderMgr::Instance().Term();
    }
}

TEST_F(ShaderMgr, IncludesComeFromTheTreeRootAndParentNamesFromTheEffectsFolder) {
    // The two includes share a file name but declare different parameters, so the parameter found
    // on the child tells which of them was read.
    Write("common.fxh", "float fRoot < bool InstanceParam = true; >;\n");
    Write("sub/common.fxh", "float fBeside < bool InstanceParam = true; >;\n");
    Write("base.fx", Shader("PS", {}) + Technique("Ambient", "PS"));
    Write("sub/base.fx", Shader("PS", {}) + Technique("Ambient", "PS"));
    // The parent name is relative to the effect's own folder: "..\\base.fx" from "sub" is the
    // base.fx in the root. Taken from the root, as includes are, it would not lead there.
    Write("sub/child.fx", "#include \"common.fxh\"\nstring ParentMaterial0 = \"..\\base.fx\";\n" +
                              Shader("PS", {"fRoot"}) + Technique("Point", "PS"));

    CEffect* const child = Load("sub\\child.fx");
    ASSERT_NE(child, nullptr);
    EXPECT_GE(child->FindMaterialParam("fRoot", SPT_FLOAT), 0);
    // A parameter that doesn't exist gives -1, and a found one an index from 0 up.
    EXPECT_EQ(child->FindMaterialParam("fBeside", SPT_FLOAT), -1);
    EXPECT_EQ(child->GetLODEffect(0, 0), Load("base.fx"));
    // The stored name has the ".." resolved, which is why loading "base.fx" directly finds the
    // same effect.
    EXPECT_STREQ(child->GetLODEffect(0, 0)->GetFileName(), "base.fx");

    // An include that can't be found fails the whole load, even though the rest of the effect is
    // valid.
    Write("sub/missing.fx", "#include \"nowhere.fxh\"\n" + Shader("PS", {}) + Technique("Point", "PS"));
    EXPECT_EQ(Load("sub\\missing.fx"), nullptr);
}

TEST_F(ShaderMgr, GlobalParametersAreWrittenLazilyAtBeginAndOnlyWhileBound) {
    CShaderParamOf<float, SPT_FLOAT> time("fTime");
    CShaderParamOf<float, SPT_FLOAT> light("fLight");
    // Same name as a registered parameter, other type: a material parameter.
    CShaderParamOf<float, SPT_FLOAT> tint("vTint");
    Write("fx/timed.fx", "float fTime;\nfloat fLight;\nfloat4 vTint < bool InstanceParam = true; >;\n" +
                             Shader("PSTime", {"fTime", "vTint"}) + Shader("PSLight", {"fLight"}) +
                             Technique("Ambient", "PSTime") + Technique("Point", "PSLight"));
    CEffect* const effect = Load("fx\\timed.fx");
    ASSERT_NE(effect, nullptr);
    // fTime and fLight match registered parameters by name and type. vTint is registered as a
    // float but declared as a float4, so it isn't counted.
    ASSERT_EQ(effect->GetGlobalParamCount(), 2u);
    EXPECT_EQ(effect->GetGlobalParam(0), &time);
    // The mask has one bit per pass type whose technique reads the parameter: Ambient is 0, so
    // fTime has 1 << 0 = 1, and Point is 2, so fLight has 1 << 2 = 4.
    EXPECT_EQ(effect->GetGlobalParamMask(0), 1u << 0);
    EXPECT_EQ(effect->GetGlobalParamMask(1), 1u << 2);
    EXPECT_GE(effect->FindMaterialParam("vTint", SPT_FLOAT4), 0);

    ClearCalls();
    // Two assignments with no effect active make no device call. Only the last value, 2, is left
    // to write at Begin.
    time = 1.0f;
    time = 2.0f;
    EXPECT_TRUE(CallsStartingWith("Effect::SetValue").empty());
    EXPECT_TRUE(time.IsDirty());

    std::uint32_t passes = 0;
    ASSERT_TRUE(effect->Begin(0, 0, &passes));
    EXPECT_EQ(passes, 1u);
    EXPECT_EQ(r_GetActiveEffect(), effect);
    EXPECT_EQ(CallsStartingWith("Effect::SetValue"), (std::vector<std::string>{"Effect::SetValue(fTime, 4 bytes) = 0"}))
        << "only the dirty parameter of this pass type, once";
    EXPECT_TRUE(time.IsBound());
    EXPECT_FALSE(light.IsBound());
    ClearCalls();
    // The effect is active and its Ambient technique reads fTime, so that value goes to the device
    // at once. fLight is not bound, so its value waits for a Begin that needs it.
    time = 3.0f;
    light = 1.0f;
    EXPECT_EQ(CallsStartingWith("Effect::SetValue"), (std::vector<std::string>{"Effect::SetValue(fTime, 4 bytes) = 0"}));
    ASSERT_TRUE(effect->End());
    // End unbinds the parameters, which puts later assignments back to waiting.
    EXPECT_FALSE(time.IsBound());

    ClearCalls();
    time = 4.0f;
    EXPECT_TRUE(CallsStartingWith("Effect::SetValue").empty());
    EXPECT_TRUE(time.IsDirty());
    float written = 0;
    // The Point technique picks up the fLight value that was set during the earlier Ambient Begin.
    ASSERT_TRUE(effect->Begin(2, 0, &passes));
    EXPECT_EQ(CallsStartingWith("Effect::SetValue"), (std::vector<std::string>{"Effect::SetValue(fLight, 4 bytes) = 0"}));
    EXPECT_TRUE(time.IsDirty()) << "the point technique does not use it";
    ASSERT_TRUE(effect->End());
    // The waiting fTime value is written now, at the first Begin whose technique reads it. Reading
    // it back from the device effect shows that 4 arrived, not merely that a call was made.
    ASSERT_TRUE(effect->Begin(0, 0, &passes));
    gfx::IEffect* const device = effect->GetD3DEffect();
    ASSERT_TRUE(gfx::Succeeded(device->GetValue(device->GetParameterByName(nullptr, "fTime"), &written, 4)));
    EXPECT_EQ(written, 4.0f);
    ASSERT_TRUE(effect->End());
}

// Effects that do not share a value through the pool each get their own
// write of it, once, and again after their effect object is made anew.
TEST_F(ShaderMgr, AGlobalReachesEachEffectOnceAndARecreatedOneAgain) {
    CShaderParamOf<float, SPT_FLOAT> time("fTime");
    const std::string source = "float fTime;\n" + Shader("PS", {"fTime"}) + Technique("Ambient", "PS");
    Write("fx/one.fx", source);
    Write("fx/two.fx", source);
    CEffect* const one = Load("fx\\one.fx");
    CEffect* const two = Load("fx\\two.fx");
    ASSERT_TRUE(one && two);
    time = 1.0f;
    // The steps run in order and the value never changes after being set once. A single dirty mark
    // on the parameter would not be enough: the first effect's Begin would clear it and the second
    // would miss the value.
    const struct {
        const char* name;
        CEffect* effect;
        bool recreate;
        std::size_t writes;
    } steps[] = {
        {"the first effect", one, false, 1},
        {"the second, though the first took the value", two, false, 1},
        {"the first again: it holds the value", one, false, 0},
        {"the first, made anew", one, true, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // A new effect object has lost the values of the old one, so the write has to be repeated
        // although the parameter is unchanged.
        if (step.recreate) {
            ASSERT_TRUE(step.effect->Recreate(r_GetDevice().GetDevice()));
        }
        ClearCalls();
        // The pass count is optional, so null is accepted.
        ASSERT_TRUE(step.effect->Begin(0, 0, nullptr));
        // Counts only writes of fTime made by this Begin, since the calls were cleared just
        // before.
        EXPECT_EQ(CallsStartingWith("Effect::SetValue(fTime").size(), step.writes);
        gfx::IEffect* const device = step.effect->GetD3DEffect();
        float written = 0;
        ASSERT_TRUE(gfx::Succeeded(device->GetValue(device->GetParameterByName(nullptr, "fTime"), &written, 4)));
        EXPECT_EQ(written, 1.0f);
        ASSERT_TRUE(step.effect->End());
    }
}

TEST_F(ShaderMgr, BeginRefusesNestingAndEndOnlyEndsTheActiveEffect) {
    Write("fx/a.fx", Shader("PS", {}) + Technique("Ambient", "PS"));
    Write("fx/b.fx", Shader("PS", {}) + Technique("Ambient", "PS"));
    CEffect* const a = Load("fx\\a.fx");
    CEffect* const b = Load("fx\\b.fx");
    ASSERT_TRUE(a && b);
    std::uint32_t passes = 0;
    // None of these three refusals may leave anything active, or the successful Begin that follows
    // would be refused too.
    EXPECT_FALSE(a->End()) << "not active";
    EXPECT_FALSE(a->Begin(2, 0, &passes)) << "no technique for the pass type";
    EXPECT_FALSE(a->BeginPass(0)) << "not active";
    ASSERT_TRUE(a->Begin(0, 0, &passes));
    // A second Begin is refused for the active effect itself as well as for another one, and the
    // active effect stays usable.
    EXPECT_FALSE(a->Begin(0, 0, &passes));
    EXPECT_FALSE(b->Begin(0, 0, &passes));
    // Ending the wrong effect fails and changes nothing: a is still the active one and can finish
    // its pass.
    EXPECT_FALSE(b->End());
    EXPECT_EQ(r_GetActiveEffect(), a);
    EXPECT_TRUE(a->BeginPass(0));
    EXPECT_TRUE(a->CommitChanges());
    EXPECT_TRUE(a->EndPass());
    EXPECT_TRUE(a->End());
    EXPECT_EQ(r_GetActiveEffect(), nullptr);
    // Once a has ended, b can begin, so the earlier refusals left no trace on it.
    EXPECT_TRUE(b->Begin(0, 0, &passes));
    EXPECT_TRUE(b->End());
}

TEST_F(ShaderMgr, LoadsTheCompiledFormFirstAndSaysWhichFormFailed) {
    const std::string source = Shader("PS", {}) + Technique("Ambient", "PS");
    gfx::fx::ParsedEffect parsed;
    std::string error;
    ASSERT_TRUE(gfx::fx::ParseEffect(source.data(), source.size(), nullptr, &parsed, &error)) << error;
    // The compiled form is made from the parsed source, so the test needs no binary file of its
    // own.
    const std::vector<std::uint8_t> compiled = WriteCompiledEffect(parsed.model);
    // Built from a byte range, because the compiled data may contain zeros that would cut off a C
    // string.
    Write("fx/both.fxo", std::string(compiled.begin(), compiled.end()));
    // This text can't be parsed, so the load of both.fx succeeds only if the compiled file is
    // tried first.
    Write("fx/both.fx", "this is no effect");
    Write("fx/source.fx", source);
    // A valid effect with an unfinished technique at its end, so the file is found and then fails
    // to compile.
    Write("fx/broken.fx", source + "technique {");

    prints_.Clear();
    CEffect* const both = Load("fx\\both.fx");
    ASSERT_NE(both, nullptr);
    // A request for the .fx name yields an effect named after the .fxo file that was really read,
    // and asking for either name gives the same effect.
    EXPECT_STREQ(both->GetFileName(), "fx\\both.fxo");
    EXPECT_TRUE(both->IsCompiled());
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(Load("fx\\both.fxo"), both);

    CEffect* const fromSource = Load("fx\\source.fx");
    ASSERT_NE(fromSource, nullptr);
    EXPECT_FALSE(fromSource->IsCompiled());
    // A missing compiled file gives only a warning when the source then loads.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Warning: Failed to load compiled version of shader fx\\source.fx"}));

    prints_.Clear();
    EXPECT_EQ(Load("fx\\broken.fx"), nullptr);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Warning: Failed to load compiled version of shader fx\\broken.fx");
    // rfind from position 0 works as a starts-with test. The rest of the line holds the place and
    // text of the compile error and is left open.
    EXPECT_EQ(lines[1].rfind("Shader fx\\broken.fx compilation error:\n(", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "Warning: Failed to load source version of shader fx\\broken.fx");

    prints_.Clear();
    // A file that isn't there gives the two warnings but no compile error line, which sets it
    // apart from a broken one.
    EXPECT_EQ(Load("fx\\absent.fx"), nullptr);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Warning: Failed to load compiled version of shader fx\\absent.fx",
                                                 "Warning: Failed to load source version of shader fx\\absent.fx"}));
    EXPECT_EQ(CShaderMgr::Instance().Count(), 2u) << "failed loads keep nothing";
}

TEST_F(ShaderMgr, EffectsNamingEachOtherInACycleStopWithAMessage) {
    // Loading a asks for b, which asks for a while a is still loading. That second request has to
    // stop there instead of recursing without end.
    Write("fx/a.fx", "string ParentMaterial0 = \"b.fx\";\n" + Shader("PS", {}) + Technique("Ambient", "PS"));
    // The failing Point technique names its own file as fallback, the shortest possible cycle.
    Write("fx/b.fx", "string ParentMaterial0 = \"a.fx\";\n" + Shader("PS", {}) +
                         Technique("Point", "PS", "string Fallback = \"b.fx\";", "ps_3_0"));
    prints_.Clear();
    CEffect* const a = Load("fx\\a.fx");
    ASSERT_NE(a, nullptr);
    CEffect* const b = Load("fx\\b.fx");
    ASSERT_NE(b, nullptr);
    const std::vector<std::string> lines = Lines();
    // The messages are searched for rather than compared as a whole list, since both loads also
    // print their warnings about missing compiled files.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Error: Failed to load create reference between material fx\\b.fx and material fx\\a.fx"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Error: Failed to load create reference between material fx\\b.fx and material fx\\b.fx"),
              lines.end())
        << "an effect falling back on itself";
    // A refused reference costs only that link. Both effects load, and a keeps its own Ambient
    // technique.
    EXPECT_EQ(a->GetLODEffect(0, 0), a);
    EXPECT_EQ(CShaderMgr::Instance().Count(), 2u);
}

TEST_F(ShaderMgr, AClearedFileTableFindsTheSameEffectAgain) {
    Write("fx/a.fx", Shader("PS", {}) + Technique("Ambient", "PS"));
    CEffect* const first = Load("fx\\a.fx");
    ASSERT_NE(first, nullptr);
    // Clearing the table invalidates its records, so the loaded effect must have dropped its
    // pointer to one.
    g_pTestClientFiles->Term();
    g_pTestClientFiles->Init();
    EXPECT_EQ(first->GetFileRecord(), nullptr);
    // With the record gone the effect has to be recognised in another way. The same pointer and a
    // count of 1 show that no second copy was made, and the load attaches a new record.
    EXPECT_EQ(Load("fx\\a.fx"), first);
    EXPECT_EQ(CShaderMgr::Instance().Count(), 1u);
    EXPECT_NE(first->GetFileRecord(), nullptr);
}

TEST_F(ShaderMgr, LibraryEffectsReloadsAndDeviceLoss) {
    const std::string source = Shader("PS", {}) + Technique("Ambient", "PS");
    gfx::fx::ParsedEffect parsed;
    std::string error;
    ASSERT_TRUE(gfx::fx::ParseEffect(source.data(), source.size(), nullptr, &parsed, &error)) << error;
    const std::vector<std::uint8_t> compiled = WriteCompiledEffect(parsed.model);
    CShaderMgr& manager = CShaderMgr::Instance();
    // A library effect comes from memory and has no file on disk. Load finds it later under the
    // name given here.
    ASSERT_TRUE(manager.LoadLibraryEffect("lib\\one.fx", compiled.data(), static_cast<std::uint32_t>(compiled.size())));
    CEffect* const library = Load("lib\\one.fx");
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->IsCompiled());
    // The single byte is no valid effect, so success shows that the data isn't read when the name
    // is already taken.
    EXPECT_TRUE(manager.LoadLibraryEffect("lib\\one.fx", "x", 1)) << "already loaded: nothing happens";
    prints_.Clear();
    // Only the first 10 bytes are passed, so the data is cut short. The load must fail and add
    // nothing to the manager.
    EXPECT_FALSE(manager.LoadLibraryEffect("lib\\two.fx", compiled.data(), 10));
    EXPECT_EQ(Lines().back(), "Warning: Failed to load library version of shader lib\\two.fx");
    EXPECT_EQ(manager.Count(), 1u);

    ClearCalls();
    EXPECT_TRUE(manager.OnLostDevice());
    EXPECT_TRUE(manager.OnResetDevice());
    // One library effect is loaded, so each device event gives exactly one call, and both return
    // 0.
    EXPECT_EQ(CallsStartingWith("Effect::On"),
              (std::vector<std::string>{"Effect::OnLostDevice() = 0", "Effect::OnResetDevice() = 0"}));
    // Empties the manager so that the reload below covers only the two file effects. The library
    // pointer is dead from here on.
    manager.Term();

    // "RebindShaders" comes through the client's registration.
    static ConsoleCommandHandler registered = nullptr;
    r_SetConsoleProgramRegistrar([](const char* name, ConsoleCommandHandler handler) {
        EXPECT_STREQ(name, "RebindShaders");
        registered = handler;
        return QV_OK;
    });
    Write("fx/a.fx", source);
    Write("fx/b.fx", source);
    // The load goes through Instance, which hands the reload command to the registrar set above.
    CEffect* const a = Load("fx\\a.fx");
    ASSERT_NE(Load("fx\\b.fx"), nullptr);
    r_SetConsoleProgramRegistrar(nullptr);
    ASSERT_NE(registered, nullptr);
    prints_.Clear();
    registered(0, nullptr);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Shaders reloaded successfully."}));
    // With a's file gone and b's still there, one failure replaces the success message with a line
    // naming the effect that failed.
    std::filesystem::remove(content_.Disk("fx/a.fx"));
    prints_.Clear();
    registered(0, nullptr);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Failed re-loading shader fx\\a.fx"}));
    // The failed reload drops the device effect but keeps the CEffect, so pointers held elsewhere
    // stay valid. Callers have to expect a null device effect.
    EXPECT_EQ(a->GetD3DEffect(), nullptr);
    EXPECT_EQ(Load("fx\\a.fx"), a) << "kept, without its effect object";
    registered = nullptr;
}

TEST(TechniqueTable, NamesAndIds) {
    struct Case {
        const char* name;
        std::uint32_t id;
    };
    // Known names match in any letter case. Unknown, empty and null names all give 17, the value
    // for no technique.
    for (const Case c : {Case{"Ambient", 0}, Case{"ambient", 0}, Case{"POINTFILL", 3}, Case{"FogVolume_Blend", 15},
                         Case{"Custom", 17}, Case{"", 17}, Case{nullptr, 17}}) {
        EXPECT_EQ(r_GetTechniqueId(c.name), c.id) << (c.name ? c.name : "null");
    }
    // Every pass type must survive the trip from id to name and back.
    for (std::uint32_t id = 0; id < kPassTypeCount; ++id) EXPECT_EQ(r_GetTechniqueId(r_GetTechniqueName(id)), id);
    // Ids 16 and 17 have no name and give null.
    EXPECT_EQ(r_GetTechniqueName(16), nullptr);
    EXPECT_EQ(r_GetTechniqueName(17), nullptr);
}

TEST(ShaderParams, TheRegistryFindsTheLatestByExactTypeAndName) {
    // Two live parameters may share both name and type. The lookup then returns the one made last,
    // since each new one goes to the head of the list.
    CShaderParamOf<float, SPT_FLOAT> first("fShared");
    CShaderParamOf<float, SPT_FLOAT> second("fShared");
    {
        // Lives only in this block, so the checks after it can show that its destructor takes it
        // off the list.
        CShaderParamOf<int, SPT_INT> other("fShared");
        EXPECT_EQ(r_FindShaderParam(SPT_INT, "fShared"), &other);
        EXPECT_EQ(r_FindShaderParam(SPT_FLOAT, "fShared"), &second) << "head first";
        // The list holds parameters of all types together, so its head is the int parameter
        // although a search for floats skips it.
        EXPECT_EQ(CShaderParam::GetFirst(), &other);
    }
    EXPECT_EQ(r_FindShaderParam(SPT_INT, "fShared"), nullptr);
    EXPECT_EQ(r_FindShaderParam(SPT_FLOAT, "fshared"), nullptr) << "letter case counts";
    // After the removal the head is again the second parameter, and the links behind it are
    // intact.
    EXPECT_EQ(CShaderParam::GetFirst(), &second);
    EXPECT_EQ(second.GetNext(), &first);
    EXPECT_FALSE(first.IsBound());
    // A new parameter starts dirty and unbound, so the first Begin that needs it writes it even if
    // nothing was ever assigned.
    EXPECT_TRUE(first.IsDirty());
}

// A registration refused while the client console is down is tried again at
// the next use, and once taken is not repeated.
TEST(ShaderMgrPrograms, ARefusedRegistrationIsTriedAgainAtTheNextUse) {
    static int attempts = 0;
    // The static keeps its value if the test is run again in the same process, so it is set to 0
    // each time.
    attempts = 0;
    // The increment comes before the comparison, so the first attempt is refused and every later
    // one is accepted.
    r_SetConsoleProgramRegistrar(
        [](const char*, ConsoleCommandHandler) { return ++attempts == 1 ? QV_NOTINITIALIZED : QV_OK; });
    CShaderMgr::Instance();
    EXPECT_EQ(attempts, 1);
    CShaderMgr::Instance();
    EXPECT_EQ(attempts, 2);
    // The attempt count stays at 2, which shows that an accepted registration is remembered.
    CShaderMgr::Instance();
    EXPECT_EQ(attempts, 2);
    // Removes the registrar so that later tests don't reach this one.
    r_SetConsoleProgramRegistrar(nullptr);
}

}  // namespace
