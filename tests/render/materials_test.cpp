// Materials: reading "QVMI" files and library records, the manager's
// loading and freeing, clones, effect binding, parameter access and the
// "Mat00" asset handler, on the recording backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "files/resources/extension_registry.h"
#include "files/streams/streams.h"
#include "render/effects/global_shader_textures.h"
#include "render/libraries/material_lib.h"
#include "render/materials/material_asset_handler.h"
#include "render/targets/render_target.h"
#include "support/material_fixture.h"
#include "support/print_capture.h"

namespace {

using material_test::Materials;

// Runs the reader straight on a memory stream, without the manager, so a test sees the material
// exactly as Read left it. The result is kept in a local because the stream has to be released
// before returning.
bool ReadBytes(CMaterial& material, const std::vector<std::uint8_t>& bytes) {
    IInStream* const stream = CreateMemInStream(bytes.data(), static_cast<std::uint32_t>(bytes.size()), false);
    const bool read = material.Read(*stream, CShaderMgr::Instance());
    stream->Release();
    return read;
}

// The SetValue calls the recording device logged since the last clear.
std::vector<std::string> ValuesWritten(const std::vector<std::string>& calls) {
    std::vector<std::string> written;
    for (const std::string& call : calls) {
        // Searching backwards from position 0 can only match at the very front of the string, so
        // this is a prefix test and a call that merely mentions SetValue later on is left out.
        if (call.rfind("Effect::SetValue(", 0) == 0) written.push_back(call);
    }
    return written;
}

// Follows one name through the manager: a second load shares the material and adds a use, and only
// FreeUnused with no use left takes it out, after which the name is read from disk again.
TEST_F(Materials, ANameLoadsOnceUntilItsMaterialIsFreed) {
    const std::string name = Write("wall", material_test::WallMaterial());
    CMaterial* const first = Load(name);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetUseCount(), 1u);
    EXPECT_EQ(Load("MATERIALS\\WALL.mat00"), first) << "letter case does not matter";
    EXPECT_EQ(first->GetUseCount(), 2u);
    char file[64];
    first->GetFileName(file, sizeof(file));
    EXPECT_STREQ(file, name.c_str());

    // Nothing goes while a use is left; the file changes meanwhile.
    MaterialDesc changed = material_test::WallMaterial();
    // The wall's own shine is 8, as the clone test reads back, so a 2 seen after the third load
    // can only come from the rewritten file.
    changed.params[4] = MaterialParamDesc::Float("fShine", 2);
    Write("wall", changed);
    // Two loads left two uses. The first release leaves one, so FreeUnused must keep the material;
    // the second leaves none, and the next FreeUnused drops it.
    first->Release();
    CMaterialMgr::Instance().FreeUnused();
    EXPECT_EQ(CMaterialMgr::Instance().Count(), 1u);
    first->Release();
    CMaterialMgr::Instance().FreeUnused();
    EXPECT_EQ(CMaterialMgr::Instance().Count(), 0u);

    // The pointer is not compared with the first one, because a new material may be given the
    // freed one's address. The value of fShine tells the two apart instead.
    CMaterial* const third = Load(name);
    ASSERT_NE(third, nullptr);
    float shine = 0;
    EXPECT_TRUE(third->GetFloatParam("fShine", &shine));
    EXPECT_EQ(shine, 2) << "the third load read the file again";
    third->Release();
}

// Some materials only name an effect (the fill-rate test's, for one).
TEST_F(Materials, AMaterialWithoutParametersIsRead) {
    MaterialDesc bare = material_test::WallMaterial();
    // With no parameters there is nothing to look up or copy, yet loading, binding the effect and
    // cloning still have to succeed; only the lookup of fShine fails.
    bare.params.clear();
    CMaterial* const material = Load(Write("bare", bare));
    ASSERT_NE(material, nullptr);
    EXPECT_NE(material->GetOwnEffect(), nullptr);
    float shine = 0;
    EXPECT_FALSE(material->GetFloatParam("fShine", &shine));
    CMaterial* const copy = material->Clone();
    ASSERT_NE(copy, nullptr);
    copy->Release();
    material->Release();
}

TEST_F(Materials, AMaterialThatIsNeitherFileNorLibraryIsNamed) {
    PrintCapture prints;
    EXPECT_EQ(Load("materials\\absent.Mat00"), nullptr);
    const std::vector<std::string> lines = prints.Lines();
    // The message has to match a whole printed line, with the name spelled as the caller passed
    // it.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Error: Unable to open up material file 'materials\\absent.Mat00'"),
              lines.end());
    // The one use from this load is handed over to the failing call below. LoadMaterial releases
    // what the out parameter holds and sets it to null, so the test does not release it itself.
    // The zero count after FreeUnused shows the use really went back.
    CMaterial* held = Load(Write("wall", material_test::WallMaterial()));
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(CMaterialMgr::Instance().LoadMaterial("", &held)) << "an empty name";
    EXPECT_EQ(held, nullptr) << "the out parameter's material was released";
    EXPECT_FALSE(CMaterialMgr::Instance().LoadMaterial(nullptr, &held));
    CMaterialMgr::Instance().FreeUnused();
    EXPECT_EQ(CMaterialMgr::Instance().Count(), 0u);
}

// One way to spoil a good description. The mutation is a plain function pointer, so the lambdas in
// the table capture nothing and work only on the description they are given.
struct RejectCase {
    const char* name;
    void (*mutate)(MaterialDesc&);
    const char* message;  // printed by the reader, or null
};

// Each spoiled description is tried twice, first on a bare material and then through a file and
// the manager. A refusal must leave neither a half-read material nor an entry in the manager.
TEST_F(Materials, BadFilesAreRefusedWholeAndLeaveNothing) {
    const RejectCase cases[] = {
        {"type 0", [](MaterialDesc& m) { m.params[2].type = 0; }, nullptr},
        {"type 9", [](MaterialDesc& m) { m.params[5].type = 9; }, nullptr},
        {"wrong magic", [](MaterialDesc& m) { m.magic = 0x494D5652; }, nullptr},
        {"version 2", [](MaterialDesc& m) { m.version = 2; }, nullptr},
        {"missing effect", [](MaterialDesc& m) { m.effect = "effects\\missing.fx"; }, nullptr},
        {"cut after the count",
         [](MaterialDesc& m) {
             m.params.clear();
             // The header now promises two records while none follow, so the bytes run out where
             // the first record should begin.
             m.count = 2;
         },
         nullptr},
        {"256 parameters",
         [](MaterialDesc& m) {
             m.params.clear();
             // The names run from i0 to i255 and are all different, so the count is the only thing
             // wrong: 256 is one more than the 255 the message allows.
             for (int i = 0; i < 256; ++i) m.params.push_back(MaterialParamDesc::Int("i" + std::to_string(i), i));
         },
         "Error: A material has 256 parameters; at most 255 are allowed."},
        {"a 70,000-byte block",
         [](MaterialDesc& m) {
             // Either 35,000-character string would fit within 65535 on its own. Only their sum of
             // 70,000 goes over, so the limit has to be checked on the total and not per string.
             m.params = {MaterialParamDesc::Float(std::string(35000, 'a'), 1),
                         MaterialParamDesc::Texture("tDiffuse", std::string(35000, 'b'))};
         },
         nullptr},
    };
    for (const RejectCase& c : cases) {
        // Every case starts from a fresh wall description, so one mutation cannot leak into the
        // next.
        MaterialDesc desc = material_test::WallMaterial();
        c.mutate(desc);
        PrintCapture prints;
        CMaterial material;
        EXPECT_FALSE(ReadBytes(material, WriteMaterialFile(desc))) << c.name;
        // Parameter count, block size and effect are all checked because a reader that fails
        // midway could have set some of them already.
        EXPECT_EQ(material.GetParamCount(), 0) << c.name;
        EXPECT_EQ(material.GetBlockSize(), 0) << c.name;
        EXPECT_EQ(material.GetEffect(), nullptr) << c.name;
        const std::vector<std::string> lines = prints.Lines();
        if (c.message) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.message), lines.end()) << c.name;
        }
        // This message is matched in part and on the last line only, so the table holds null for
        // it. The name goes through std::string to compare characters instead of pointers.
        if (std::string(c.name) == "a 70,000-byte block") {
            ASSERT_FALSE(lines.empty());
            EXPECT_NE(lines.back().find("its block holds at most 65535"), std::string::npos) << lines.back();
        }
        // Through the manager nothing is kept either.
        EXPECT_EQ(Load(Write("bad", desc)), nullptr) << c.name;
        EXPECT_EQ(CMaterialMgr::Instance().Count(), 0u) << c.name;
    }
}

// Tries each length from 0 up to one byte short of the whole file, so the cut falls inside every
// field in turn. The full file is read at the end to show that the bytes themselves were good.
TEST_F(Materials, EveryCutOfAGoodFileIsRefused) {
    MaterialDesc desc = material_test::WallMaterial();
    // A texture name is put in so that some of the cuts also land in the middle of that string.
    desc.params[0] = MaterialParamDesc::Texture("tDiffuse", "textures\\wall.dds");
    const std::vector<std::uint8_t> bytes = WriteMaterialFile(desc);
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        CMaterial material;
        ASSERT_FALSE(ReadBytes(material, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut))))
            << "cut at " << cut;
        ASSERT_EQ(material.GetParamCount(), 0);
    }
    CMaterial material;
    ASSERT_TRUE(ReadBytes(material, bytes));
    EXPECT_EQ(material.GetParamCount(), 7);
    // The second argument of FindParam is the parameter's type number. Type 1 is the texture type,
    // which is what makes the downcast valid.
    EXPECT_STREQ(static_cast<const CMaterialTextureParam*>(material.FindParam("tDiffuse", 1))->GetFileName(),
                 "textures\\wall.dds");
}

TEST_F(Materials, LongEffectNamesAreCutTo260Characters) {
    MaterialDesc desc = material_test::WallMaterial();
    // The name is 14 + 300 = 314 characters long, so 260 are kept and 54 have to be skipped.
    desc.effect = "effects\\lit.fx" + std::string(300, 'x');
    // Notes the name the reader asks for and returns the lit effect whatever it is, so the read
    // can go on although no effect has the cut name.
    struct Names final : IEffectLoader {
        CEffect* LoadEffect(const char* fileName) override {
            asked = fileName;
            return CShaderMgr::Instance().LoadEffect("effects\\lit.fx");
        }
        std::string asked;
    } names;
    const std::vector<std::uint8_t> bytes = WriteMaterialFile(desc);
    IInStream* const stream = CreateMemInStream(bytes.data(), static_cast<std::uint32_t>(bytes.size()), false);
    CMaterial material;
    EXPECT_TRUE(material.Read(*stream, names)) << "the rest of the name is passed by";
    stream->Release();
    EXPECT_EQ(names.asked.size(), 260u);
    // All seven parameters arrive only if the reader skipped the 54 surplus characters; stopping
    // at the 260th would leave it reading the records from the wrong place.
    EXPECT_EQ(material.GetParamCount(), 7);
}

// A record is bound to its effect parameter by name and type. One the effect lacks gets slot -1,
// stays in the material and is passed over when values are written.
TEST_F(Materials, RecordsFindTheirEffectSlotsAndMissingOnesStayInert) {
    CMaterial* const material = Load(Write("wall", material_test::WallMaterial()));
    ASSERT_NE(material, nullptr);
    CEffect* const lit = Effect("effects\\lit.fx");
    ASSERT_EQ(material->GetEffect(), lit);
    EXPECT_EQ(lit->GetMaterialParamCount(), 6u) << "fHidden stays out, mWorld is no material parameter";
    EXPECT_EQ(material->FindParam("fMissing", 5)->GetSlot(), -1);
    EXPECT_EQ(material->FindParam("vTint", 2)->GetSlot(), lit->FindMaterialParam("vTint", 2));
    EXPECT_EQ(material->FindParam("vtint", 2), nullptr) << "names keep their letter case";

    ClearCalls();
    // Seven records give six writes, since fMissing has no slot. The texture's 8 bytes are a
    // pointer, and the other sizes follow from the value types, such as 12 for three floats.
    ASSERT_TRUE(material->ApplyParams(nullptr, *lit, 0, 0));
    EXPECT_EQ(ValuesWritten(Calls()),
              (std::vector<std::string>{"Effect::SetValue(tDiffuse, 8 bytes) = 0", "Effect::SetValue(vTint, 12 bytes) = 0",
                                        "Effect::SetValue(vColour, 16 bytes) = 0", "Effect::SetValue(iCount, 4 bytes) = 0",
                                        "Effect::SetValue(fShine, 4 bytes) = 0", "Effect::SetValue(bLit, 4 bytes) = 0"}));
    // The empty texture writes the black default, the values their bytes.
    gfx::IEffect* const device = lit->GetD3DEffect();
    void* texture = nullptr;
    ASSERT_EQ(device->GetValue(device->GetParameterByName(nullptr, "tDiffuse"), &texture, sizeof(texture)), gfx::OK);
    // Checked before the comparison, because two null pointers would be equal and hide a texture
    // that was never set.
    ASSERT_NE(CGlobalShaderTextures::Instance().GetBlack(), nullptr);
    EXPECT_EQ(texture, CGlobalShaderTextures::Instance().GetBlack());
    float tint[3] = {};
    ASSERT_EQ(device->GetValue(device->GetParameterByName(nullptr, "vTint"), tint, sizeof(tint)), gfx::OK);
    // The middle component is read back from the effect itself, which shows that the value arrived
    // and not only that a write of the right size was logged.
    EXPECT_EQ(tint[1], 0.5f);

    // The point pass uses only the tint; a pass the effect has no technique for uses nothing.
    ClearCalls();
    ASSERT_TRUE(material->ApplyParams(nullptr, *lit, 2, 1));
    EXPECT_EQ(ValuesWritten(Calls()), (std::vector<std::string>{"Effect::SetValue(vTint, 12 bytes) = 0"}));
    ClearCalls();
    // Having nothing to write still counts as success, so the result is true even though no call
    // is logged.
    ASSERT_TRUE(material->ApplyParams(nullptr, *lit, 6, 0));
    EXPECT_TRUE(ValuesWritten(Calls()).empty());
    EXPECT_TRUE(material->ApplyInstanceParams(nullptr, nullptr, *lit, 0, 0)) << "no instance parameters";
    material->Release();
}

// Slots belong to one effect, so changing the effect has to look up every record's slot again,
// both when the override is set and when it is cleared.
TEST_F(Materials, AnOverrideEffectBindsEveryMaterialUntilItIsCleared) {
    CMaterial* const before = Load(Write("wall", material_test::WallMaterial()));
    ASSERT_NE(before, nullptr);
    CEffect* const lit = Effect("effects\\lit.fx");
    CEffect* const plain = Effect("effects\\plain.fx");
    ASSERT_NE(plain, nullptr);
    r_ApplyOverrideEffect("effects\\plain.fx");
    EXPECT_EQ(CMaterialMgr::Instance().GetOverrideEffect(), plain);
    EXPECT_EQ(before->GetEffect(), plain);
    // The material's own effect is kept beside the override, which is what makes it possible to go
    // back to it later.
    EXPECT_EQ(before->GetOwnEffect(), lit);
    EXPECT_EQ(before->FindParam("fShine", 5)->GetSlot(), 0);
    EXPECT_EQ(before->FindParam("vTint", 2)->GetSlot(), -1) << "the override lacks it";

    // A different name is used so that the manager reads a new material instead of returning the
    // one it already holds.
    CMaterial* const after = Load(Write("floor", material_test::WallMaterial()));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->GetEffect(), plain) << "a new material takes the override";

    r_ApplyOverrideEffect(nullptr);
    // The second material was loaded under the override and had not been bound to lit before, so
    // it shows that its own effect was remembered from loading.
    for (CMaterial* material : {before, after}) {
        EXPECT_EQ(material->GetEffect(), lit);
        EXPECT_EQ(material->FindParam("vTint", 2)->GetSlot(), lit->FindMaterialParam("vTint", 2));
        EXPECT_EQ(material->FindParam("fShine", 5)->GetSlot(), lit->FindMaterialParam("fShine", 5));
        material->Release();
    }
}

// A clone is built from the values in the file and not from the source's current ones, and it
// needs nothing of the source afterwards.
TEST_F(Materials, AClonedFileMaterialHasTheFileValuesAndOutlivesItsSource) {
    MaterialDesc desc = material_test::WallMaterial();
    desc.params[0] = MaterialParamDesc::Texture("tDiffuse", "textures\\wall.dds");
    CMaterial* const source = Load(Write("wall", desc));
    ASSERT_NE(source, nullptr);
    // Both values are changed in the source before cloning. A clone made from the live values
    // would show 99 and 9 below instead of the file's 8 and 0.4.
    ASSERT_TRUE(source->SetFloatParam("fShine", 99));
    const float changed[4] = {9, 9, 9, 9};
    ASSERT_TRUE(source->SetVector4Param("vColour", changed));
    CMaterial* const clone = source->Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetUseCount(), 1u);
    // The clone has no file record, so a load by name cannot find it, yet the manager counts it as
    // a material like any other.
    EXPECT_EQ(clone->GetFileRecord(), nullptr);
    EXPECT_EQ(clone->GetBlockSize(), source->GetBlockSize());
    EXPECT_EQ(CMaterialMgr::Instance().Count(), 2u);

    // The source is really freed here, so what is read from the clone below cannot lean on the
    // source's memory.
    source->Release();
    CMaterialMgr::Instance().FreeUnused();
    ASSERT_EQ(CMaterialMgr::Instance().Count(), 1u) << "the source is gone";
    float shine = 0, colour[4] = {};
    EXPECT_TRUE(clone->GetFloatParam("fShine", &shine));
    EXPECT_EQ(shine, 8);
    EXPECT_TRUE(clone->GetVector4Param("vColour", colour));
    EXPECT_EQ(colour[3], 0.4f);
    const auto* const texture = static_cast<const CMaterialTextureParam*>(clone->FindParam("tDiffuse", 1));
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetFileName(), "textures\\wall.dds");
    ClearCalls();
    EXPECT_TRUE(clone->ApplyParams(nullptr, *clone->GetEffect(), 0, 0));
    // Six writes, as for a material read from the file, show that the clone's records were bound
    // to the effect's slots too.
    EXPECT_EQ(ValuesWritten(Calls()).size(), 6u);
    // The clone still holds one use of its own, so had the name led to it, the count would be 2.
    EXPECT_EQ(Load("materials\\wall.Mat00")->GetUseCount(), 1u) << "the name reads the file again, not the clone";
    // The clone and the material just loaded are not released one by one; ending the manager
    // disposes of both.
    CMaterialMgr::Instance().Term();
}

TEST_F(Materials, LibraryMaterialsPointIntoTheLibraryAndSoDoTheirClones) {
    // A library's string block as the library reader lays it out.
    struct Definition {
        // The type number takes the first four bytes and the name follows directly, so a single
        // pointer to the definition gives the reader both.
        std::uint32_t type;
        char name[12];
    };
    // The material keeps pointers to these instead of copies, so they must outlive it and its
    // clone. Static storage sees to that.
    static const Definition definitions[] = {{5, "fShine"}, {2, "vTint"}, {1, "tDiffuse"}};
    static const float tint[3] = {0.25f, 0.5f, 1};
    float shine = 4;
    MaterialLibParam params[3];
    params[0].definition = reinterpret_cast<const std::uint8_t*>(&definitions[0]);
    // A four-byte value is stored in the record itself, bit for bit, while the three floats of the
    // tint are reached through the data pointer.
    std::memcpy(&params[0].value, &shine, 4);
    params[1].definition = reinterpret_cast<const std::uint8_t*>(&definitions[1]);
    params[1].data = tint;
    params[2].definition = reinterpret_cast<const std::uint8_t*>(&definitions[2]);
    params[2].data = "";
    const MaterialLibRecord record{"materials\\lib.Mat00", "effects\\lit.fx", params, 3};

    CMaterial material;
    ASSERT_TRUE(material.ReadFromLibrary(record, CShaderMgr::Instance()));
    EXPECT_EQ(material.GetParamCount(), 3);
    // The expected size is three pointers, two value records of 4 and 12 bytes and one texture
    // record. A copied name or string would make the block larger.
    EXPECT_EQ(material.GetBlockSize(), 3 * sizeof(void*) + CMaterialValueParam::SizeFor(4) +
                                           CMaterialValueParam::SizeFor(12) + CMaterialTextureParam::Size())
        << "pointers and records only";
    // Both sides are character pointers, so this compares addresses: the name must be the
    // library's own storage, not an equal copy.
    EXPECT_EQ(material.FindParam("vTint", 2)->GetName(), definitions[1].name);
    float read[3] = {};
    ASSERT_TRUE(material.GetVector3Param("vTint", read));
    EXPECT_EQ(read[2], 1.0f);
    // This changes only the material's own value. The library record still says 4, and that is
    // what the clone must start from.
    ASSERT_TRUE(material.SetFloatParam("fShine", 1));

    CMaterial* const clone = material.Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->FindParam("fShine", 5)->GetName(), definitions[0].name) << "still the library's definition";
    float cloned = 0;
    ASSERT_TRUE(clone->GetFloatParam("fShine", &cloned));
    EXPECT_EQ(cloned, 4) << "the library's value, not the source's";
    material.Clear();
    EXPECT_EQ(material.GetParamCount(), 0);
    CMaterialMgr::Instance().Term();
}

// An access may chain a write and a read, and the expected result is that of the whole chain.
struct AccessCase {
    const char* name;
    bool (*access)(CMaterial&);
    bool found;
};

TEST_F(Materials, ParametersAreReadAndWrittenByNameAndType) {
    CMaterial* const m = Load(Write("wall", material_test::WallMaterial()));
    ASSERT_NE(m, nullptr);
    // The cases share one material and run in order. A bool keeps one byte: 0x100 has a zero low
    // byte and reads back as 0, while 0x7F is not zero and reads back as 1. The outputs start at
    // some other value, so a read that stored nothing would fail. The matrix case joins its calls
    // with an or, so both must fail.
    const AccessCase cases[] = {
        {"int", [](CMaterial& x) { std::int32_t v = 0; return x.SetIntParam("iCount", 41) && x.GetIntParam("iCount", &v) && v == 41; }, true},
        {"float", [](CMaterial& x) { float v = 0; return x.SetFloatParam("fShine", 2.5f) && x.GetFloatParam("fShine", &v) && v == 2.5f; }, true},
        {"bool keeps the low byte", [](CMaterial& x) { std::uint8_t v = 9; return x.SetBoolParam("bLit", 0x100) && x.GetBoolParam("bLit", &v) && v == 0; }, true},
        {"bool reads non-zero as 1", [](CMaterial& x) { std::uint8_t v = 0; return x.SetBoolParam("bLit", 0x7F) && x.GetBoolParam("bLit", &v) && v == 1; }, true},
        {"vector3", [](CMaterial& x) {
             const float in[3] = {1, 2, 3};
             float out[3] = {};
             return x.SetVector3Param("vTint", in) && x.GetVector3Param("vTint", out) && out[0] == 1 && out[2] == 3;
         }, true},
        {"vector4 gives all four", [](CMaterial& x) {
             const float in[4] = {5, 6, 7, 8};
             float out[4] = {};
             return x.SetVector4Param("vColour", in) && x.GetVector4Param("vColour", out) && out[0] == 5 && out[3] == 8;
         }, true},
        {"matrix is never held", [](CMaterial& x) { float v[16] = {}; return x.SetMatrixParam("vColour", v) || x.GetMatrixParam("vColour", v); }, false},
        {"a float under another type", [](CMaterial& x) { std::int32_t v = 0; return x.GetIntParam("fShine", &v); }, false},
        {"an unknown name", [](CMaterial& x) { float v = 0; return x.SetFloatParam("fNone", 1) || x.GetFloatParam("fNone", &v); }, false},
        {"a null name", [](CMaterial& x) { return x.SetFloatParam(nullptr, 1); }, false},
        {"texture file", [](CMaterial& x) { return x.SetTextureFileParam("tDiffuse", "textures\\a.txt"); }, true},
        {"texture file of a value", [](CMaterial& x) { return x.SetTextureFileParam("fShine", "textures\\a.dds"); }, false},
    };
    for (const AccessCase& c : cases) EXPECT_EQ(c.access(*m), c.found) << c.name;

    // Resetting a name gives it its file value back, and leaves the others.
    ASSERT_TRUE(m->SetFloatParam("fShine", 1));
    ASSERT_TRUE(m->SetIntParam("iCount", 1));
    EXPECT_TRUE(m->ResetParam("fShine"));
    EXPECT_FALSE(m->ResetParam("fNone"));
    float shine = 0;
    std::int32_t count = 0;
    m->GetFloatParam("fShine", &shine);
    m->GetIntParam("iCount", &count);
    EXPECT_EQ(shine, 8);
    EXPECT_EQ(count, 1);
    CMaterialMgr::Instance().ResolveAllParams();
    m->GetIntParam("iCount", &count);
    EXPECT_EQ(count, -7);
    m->Release();
}

// Follows the target's reference count: 1 from creation, 2 once the parameter holds it, 3 with the
// reference GetRenderTargetParam hands out, which the caller must release.
TEST_F(Materials, ATextureParameterCanHoldARenderTarget) {
    CMaterial* const m = Load(Write("wall", material_test::WallMaterial()));
    CRenderTarget* target = nullptr;
    ASSERT_TRUE(CRenderTargetMgr::Get().CreateTarget(&r_GetDevice(), 32, 32, 0, &target));
    ASSERT_TRUE(m->SetRenderTargetParam("tDiffuse", target));
    EXPECT_EQ(target->GetRefCount(), 2u);
    CRenderTarget* got = nullptr;
    ASSERT_TRUE(m->GetRenderTargetParam("tDiffuse", &got));
    EXPECT_EQ(got, target);
    EXPECT_EQ(target->GetRefCount(), 3u);
    got->Release();

    CEffect* const lit = m->GetEffect();
    ASSERT_TRUE(m->ApplyParams(nullptr, *lit, 0, 0));
    gfx::IEffect* const device = lit->GetD3DEffect();
    gfx::IBaseTexture* written = nullptr;
    device->GetValue(device->GetParameterByName(nullptr, "tDiffuse"), &written, sizeof(written));
    // While a target is set, its texture is what reaches the effect, in place of the black default
    // an empty texture parameter writes.
    EXPECT_EQ(written, target->GetTexture());

    m->ResetParam("tDiffuse");
    EXPECT_EQ(target->GetRefCount(), 1u) << "the file's empty name lets the target go";
    target->Release();
    m->Release();
}

TEST_F(Materials, UseCountsNeverGoBelowZero) {
    CMaterial* const m = Load(Write("wall", material_test::WallMaterial()));
    // The pointer stays usable at zero uses because only FreeUnused removes materials. The second
    // release must do nothing, so that the AddRef after it leads to exactly 1.
    m->Release();
    m->Release();
    EXPECT_EQ(m->GetUseCount(), 0u);
    m->AddRef();
    EXPECT_EQ(m->GetUseCount(), 1u);
    m->Release();
}

// The handler keeps at most one use of its own per asset, apart from the uses other callers hold,
// and unloading gives back that one and no more.
TEST_F(Materials, TheAssetHandlerHoldsOneUsePerLoadedAsset) {
    CMaterialAssetHandler& handler = CMaterialAssetHandler::Instance();
    EXPECT_EQ(GetExtensionRegistry().Find("mat00"), &handler) << "registered at the renderer's start";
    const std::string name = Write("wall", material_test::WallMaterial());

    // An asset never loaded: nothing is loaded, nothing changes.
    handler.UnloadAsset(name.c_str());
    EXPECT_EQ(CMaterialMgr::Instance().Count(), 0u);
    EXPECT_FALSE(handler.IsAssetLoaded(name.c_str()));
    std::uint32_t bytes = 1;
    EXPECT_FALSE(handler.GetAssetMemory(name.c_str(), &bytes));

    ASSERT_TRUE(handler.LoadAsset(name.c_str()));
    CMaterial* const material = r_FindLoadedMaterial(name.c_str());
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetUseCount(), 1u) << "the asset's use only";
    EXPECT_TRUE(handler.IsAssetLoaded(name.c_str()));
    ASSERT_TRUE(handler.GetAssetMemory(name.c_str(), &bytes));
    // With the wall's seven parameters the reported size is the block plus 28 plus 24, so 52 bytes
    // more than the block alone.
    EXPECT_EQ(bytes, material->GetBlockSize() + 4u * 7 + 24);

    // This adds a second use beside the handler's. The first unload takes the count from 2 to 1,
    // and the second must not take the use that belongs to this test.
    CMaterial* const held = Load(name);
    ASSERT_EQ(held, material);
    handler.UnloadAsset(name.c_str());
    handler.UnloadAsset(name.c_str());
    EXPECT_EQ(material->GetUseCount(), 1u) << "the second unload finds no use of the handler";
    held->Release();
    // Asked before FreeUnused, when the material has no use left but has not yet been cleared out
    // of the manager.
    EXPECT_FALSE(handler.IsAssetLoaded(name.c_str()));
    CMaterialMgr::Instance().FreeUnused();
    EXPECT_FALSE(handler.LoadAsset("materials\\none.Mat00"));
    EXPECT_EQ(CMaterialMgr::Instance().Count(), 0u);
}

}  // namespace
