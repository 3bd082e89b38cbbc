// The libraries in the running renderer, on the recording backend: materials
// built from library records by the material manager, shader libraries
// handing their effects to the shader manager, and both folders read when
// the device's resources are set up.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/streams/streams.h"
#include "render/console/render_console_vars.h"
#include "render/libraries/material_lib_mgr.h"
#include "render/libraries/shader_lib_mgr.h"
#include "support/material_fixture.h"
#include "support/print_capture.h"
#include "tools/library/material_lib_writer.h"
#include "tools/library/shader_lib_writer.h"

namespace {

using material_test::Materials;

// Takes the characters alone, without a terminator.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Sets just the name and the data. The sizes and the terminator flag keep their defaults until a
// damage test spoils them.
ShaderLibEntry Entry(const std::string& name, const std::string& source) {
    ShaderLibEntry entry;
    entry.name = name;
    entry.data = Bytes(source);
    return entry;
}

// The one parameter works as a mark: the value read back later tells which copy of a material was
// loaded.
MaterialLibMaterial Shiny(const std::string& name, float shine) {
    MaterialLibMaterial material;
    material.name = name;
    material.material.effect = "effects\\plain.fx";
    material.material.params = {MaterialParamDesc::Float("fShine", shine)};
    return material;
}

// The same material without a name, because a material file is known by its path.
MaterialDesc ShinyFile(float shine) { return Shiny("", shine).material; }

class LibraryMaterials : public Materials {
protected:
    // The two console variables are globals, so a test that switched a source off must not leave
    // it off for the next.
    void TearDown() override {
        g_CV_DisableMaterialsFromLibrary.Set(0);
        g_CV_DisableMaterialsFromFile.Set(0);
        Materials::TearDown();
    }

    // Call this before LoadAll, which is what reads the folder.
    void WriteLibrary(const TempFolder& folder, const std::string& name, const std::vector<std::uint8_t>& bytes) {
        folder.MakeFolder("MaterialLibraries");
        folder.WriteFile("MaterialLibraries/" + name, std::string(bytes.begin(), bytes.end()));
    }

    // Loads a material, reads its mark and lets it go again, so that each call shows where a fresh
    // load comes from. Gives -1 if the material does not load or has no such parameter.
    float ShineOf(const std::string& name) {
        CMaterial* const material = Load(name);
        float shine = -1;
        if (material) {
            material->GetFloatParam("fShine", &shine);
            material->Release();
        }
        // Without this the manager could hand out the material of the previous call, and a changed
        // console variable or tree would not show.
        CMaterialMgr::Instance().FreeUnused();
        return shine;
    }
};

TEST_F(LibraryMaterials, ANameOnlyTheLibraryHasIsBuiltFromItsRecord) {
    MaterialLibMaterial wall{"materials\\libwall.Mat00", material_test::WallMaterial()};
    WriteLibrary(content_, "walls.MatLib00p", WriteMaterialLib(LayOutMaterialLib({wall}, {})));
    ASSERT_TRUE(CMaterialLibMgr::Instance().LoadAll());
    ASSERT_EQ(CMaterialLibMgr::Instance().Count(), 1u);

    // Spelled with other capitals than the record, so the lookup has to ignore case.
    CMaterial* const material = Load("MATERIALS\\LibWall.mat00");
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetParamCount(), 7);
    // The terms add up to the seven parameters: one texture, one value of 12 bytes, one of 16,
    // three of 4 and one more of 4, with a pointer for each. A larger block would mean that
    // definitions or defaults had been copied into it.
    EXPECT_EQ(material->GetBlockSize(), 7 * sizeof(void*) + CMaterialTextureParam::Size() +
                                            CMaterialValueParam::SizeFor(12) + CMaterialValueParam::SizeFor(16) +
                                            3 * CMaterialValueParam::SizeFor(4) + CMaterialValueParam::SizeFor(4))
        << "the definitions and defaults stay in the library";
    float colour[4] = {};
    ASSERT_TRUE(material->GetVector4Param("vColour", colour));
    // The array starts as zeros, so 0.3 can only come from the record.
    EXPECT_EQ(colour[2], 0.3f);
    std::int32_t count = 0;
    ASSERT_TRUE(material->GetIntParam("iCount", &count));
    EXPECT_EQ(count, -7);
    // The same object that the shader manager gives for this name, not a second copy of the
    // effect.
    EXPECT_EQ(material->GetOwnEffect(), Effect("effects\\lit.fx"));
    EXPECT_EQ(Load("materials\\libwall.Mat00"), material) << "the name is the library's from now on";
    // Two loads returned the same object and each took a reference, hence two releases.
    material->Release();
    material->Release();
}

TEST_F(LibraryMaterials, TheFileOfALibraryNameIsLookedForFromTheLibrarysTree) {
    // The library's tree has the file too; a tree searched before it has
    // another one.
    content_.MakeFolder("materials");
    // Each copy has its own shine: 1 is the library's record, 2 and 4 are the files in the
    // library's tree, and 3 marks both files in the tree added later.
    WriteLibrary(content_, "lib.MatLib00p",
                 WriteMaterialLib(LayOutMaterialLib({Shiny("materials\\wall.Mat00", 1)}, {})));
    Write("wall", ShinyFile(2));
    Write("other", ShinyFile(4));
    TempFolder later;
    later.MakeFolder("materials");
    const std::vector<std::uint8_t> three = WriteMaterialFile(ShinyFile(3));
    later.WriteFile("materials/wall.Mat00", std::string(three.begin(), three.end()));
    later.WriteFile("materials/other.Mat00", std::string(three.begin(), three.end()));
    // Added after the library's tree but searched before it, as the 3 for the other material
    // shows.
    ASSERT_NE(GetFileMgr().AddTree(later.Disk().c_str()), nullptr);
    ASSERT_TRUE(CMaterialLibMgr::Instance().LoadAll());

    // The record names the material, but the file still wins over it. The search for that file
    // begins at the tree the library came from, so it finds 2 and passes over the 3 in front.
    EXPECT_EQ(ShineOf("materials\\wall.Mat00"), 2) << "from the library's tree on";
    EXPECT_EQ(ShineOf("materials\\other.Mat00"), 3) << "not in the library: the first tree";
    // With libraries off the name is an ordinary one, and the search begins at the first tree.
    g_CV_DisableMaterialsFromLibrary.Set(1);
    EXPECT_EQ(ShineOf("materials\\wall.Mat00"), 3) << "libraries off: the file of the first tree";
    g_CV_DisableMaterialsFromLibrary.Set(0);
    // Libraries are on again and files are off, so the record is the one source left.
    g_CV_DisableMaterialsFromFile.Set(1);
    EXPECT_EQ(ShineOf("materials\\wall.Mat00"), 1) << "files off: the library's record";
    PrintCapture prints;
    // This material is in no library, and its files may not be read, so nothing can build it.
    EXPECT_EQ(ShineOf("materials\\other.Mat00"), -1);
    EXPECT_TRUE(prints.Contains("Error: Unable to open up material file 'materials\\other.Mat00'"));
}

TEST_F(LibraryMaterials, ALibraryRecordWhoseEffectDoesNotLoadBuildsNothing) {
    MaterialLibMaterial lost = Shiny("materials\\lost.Mat00", 1);
    // No file or library offers this effect.
    lost.material.effect = "effects\\absent.fx";
    WriteLibrary(content_, "lost.MatLib00p", WriteMaterialLib(LayOutMaterialLib({lost}, {})));
    ASSERT_TRUE(CMaterialLibMgr::Instance().LoadAll());
    EXPECT_EQ(Load("materials\\lost.Mat00"), nullptr);
    // The failed build must not leave a half-made material in the manager.
    EXPECT_EQ(CMaterialMgr::Instance().Count(), 0u);
}

class ShaderLibraries : public Materials {
protected:
    // Writes the library to memory, cuts it if asked and reads it back through a stream. The
    // default cut lies beyond any size and keeps every byte. The result counts the entries handed
    // to the shader manager, including those whose name was loaded already or whose effect did not
    // build.
    std::uint32_t ReadLibrary(const ShaderLibDesc& library, std::size_t cut = SIZE_MAX) {
        std::vector<std::uint8_t> bytes = WriteShaderLib(library);
        if (cut < bytes.size()) bytes.resize(cut);
        IInStream* const stream = CreateMemInStream(bytes.data(), static_cast<std::uint32_t>(bytes.size()), false);
        const std::uint32_t handed = CShaderLibMgr::Instance().ReadLibrary(*stream, "test.ShaderLib00p");
        // Released before the bytes go out of scope, so the stream cannot outlive the buffer it
        // was made from.
        stream->Release();
        return handed;
    }

    // The first entry has the lit source and the other two share the plain one, so parameter
    // counts can tell them apart.
    static ShaderLibDesc ThreeEffects() {
        ShaderLibDesc library;
        library.entries = {Entry("lib\\a.fx", material_test::kLitSource),
                           Entry("lib\\b.fx", material_test::kPlainSource),
                           Entry("lib\\c.fx", material_test::kPlainSource)};
        return library;
    }

    static std::vector<std::uint8_t> LibraryFile(const ShaderLibDesc& library) { return WriteShaderLib(library); }

    // Gives the offset just past the first so many entries: a header of 12 bytes, then for each
    // entry 8 bytes of sizes, the name, its terminator and the data. For lib\a.fx, 8 characters
    // long, with n bytes of data, that is 12 + 8 + 8 + 1 + n = 29 + n. With no entries it is 12.
    static std::size_t EntryEnd(const ShaderLibDesc& library, std::size_t entries) {
        std::size_t end = 12;
        for (std::size_t i = 0; i < entries; ++i) {
            end += 8 + library.entries[i].name.size() + 1 + library.entries[i].data.size();
        }
        return end;
    }

    // Asking for an effect that is not there tries its file, which no test has.
    bool Loaded(const char* name) { return Effect(name) != nullptr; }
};

TEST_F(ShaderLibraries, EveryEntryBecomesAnEffectUnderItsName) {
    PrintCapture prints;
    EXPECT_EQ(ReadLibrary(ThreeEffects()), 3u);
    // Asked for with a capital A and found; the effect keeps the library's spelling as its file
    // name.
    CEffect* const a = Effect("lib\\A.fx");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetMaterialParamCount(), 6u) << "the lit effect's material parameters";
    EXPECT_STREQ(a->GetFileName(), "lib\\a.fx");
    ASSERT_NE(Effect("lib\\c.fx"), nullptr);
    // The two entries hold the same source, yet each name gets an effect of its own.
    EXPECT_NE(Effect("lib\\c.fx"), Effect("lib\\b.fx"));
    EXPECT_TRUE(prints.Lines().empty()) << "no warning for a library effect";
}

TEST_F(ShaderLibraries, AnEntryWhoseNameIsLoadedLeavesTheLoadedEffect) {
    CEffect* const loaded = Effect("effects\\lit.fx");
    ASSERT_NE(loaded, nullptr);
    ShaderLibDesc library;
    // The same name in capitals but with the plain source, so a replacement would show in the
    // parameter count.
    library.entries = {Entry("EFFECTS\\LIT.FX", material_test::kPlainSource)};
    // Counted as handed over, although the shader manager keeps the effect it has.
    EXPECT_EQ(ReadLibrary(library), 1u);
    EXPECT_EQ(Effect("effects\\lit.fx"), loaded);
    EXPECT_EQ(loaded->GetMaterialParamCount(), 6u) << "still the file's effect";
}

TEST_F(ShaderLibraries, AnEntryThatDoesNotBuildIsNamedAndTheRestLoad) {
    ShaderLibDesc library = ThreeEffects();
    library.entries[0].data = Bytes("no effect the device knows");
    PrintCapture prints;
    // The count is of entries handed over, not of effects built, so the entry that fails is
    // included.
    EXPECT_EQ(ReadLibrary(library), 3u);
    EXPECT_TRUE(prints.Contains("Warning: Failed to load library version of shader lib\\a.fx"));
    EXPECT_NE(Effect("lib\\b.fx"), nullptr);
}

TEST_F(ShaderLibraries, AWrongMagicOrVersionIsNamed) {
    // Each pair spoils one field and leaves the other right, so neither check can stand in for the
    // other.
    for (const auto& [magic, version] : {std::pair<std::uint32_t, std::uint32_t>{0x424C4854, 1}, {0x424C4853, 2}}) {
        ShaderLibDesc library = ThreeEffects();
        library.magic = magic;
        library.version = version;
        PrintCapture prints;
        EXPECT_EQ(ReadLibrary(library), 0u);
        EXPECT_EQ(prints.Count("Warning: Invalid version for shader library: test.ShaderLib00p"), 1u);
        // The version is judged before any entry is read, so not even a sound first entry gets in.
        EXPECT_FALSE(Loaded("lib\\a.fx"));
    }
}

TEST_F(ShaderLibraries, ADamagedEntryEndsTheReadingKeepingTheEntriesBeforeIt) {
    const ShaderLibDesc three = ThreeEffects();
    // Each case spoils one field of an entry and names the warning it must bring.
    const struct {
        const char* what;
        void (*spoil)(ShaderLibEntry&);
        const char* warning;
    } cases[] = {
        {"a name size of 0", [](ShaderLibEntry& e) { e.nameSize = 0; }, "an entry's sizes run past the end of the file"},
        {"a name size past the file", [](ShaderLibEntry& e) { e.nameSize = 0x10000; },
         "an entry's sizes run past the end of the file"},
        {"a data size past the file", [](ShaderLibEntry& e) { e.dataSize = 0xFFFFFFFF; },
         "an entry's sizes run past the end of the file"},
        {"a name without its terminator", [](ShaderLibEntry& e) { e.terminated = false; },
         "an entry's name is not terminated"},
    };
    // A letter added to each name keeps the rounds apart: lib\a.fxa in the first, lib\a.fxb in the
    // second. With the same names, effects loaded in one round would satisfy the checks of the
    // next.
    char round = 'a';
    for (const auto& c : cases) {
        ShaderLibDesc library = three;
        for (ShaderLibEntry& entry : library.entries) entry.name += round;
        ++round;
        // The last of the three entries is the spoiled one, so two good ones come before it. The
        // data size of 0xFFFFFFFF also guards against a bounds check that adds sizes in 32 bits,
        // where the sum would wrap round to a small number.
        c.spoil(library.entries[2]);
        const std::string a = library.entries[0].name;
        const std::string b = library.entries[1].name;
        const std::string bad = library.entries[2].name;
        PrintCapture prints;
        EXPECT_EQ(ReadLibrary(library), 2u) << c.what;
        EXPECT_TRUE(prints.Contains(std::string("Warning: Damaged shader library test.ShaderLib00p: ") + c.warning))
            << c.what;
        EXPECT_TRUE(Loaded(a.c_str())) << c.what;
        EXPECT_TRUE(Loaded(b.c_str())) << c.what;
        EXPECT_FALSE(Loaded(bad.c_str())) << c.what;
    }
}

TEST_F(ShaderLibraries, ALibraryCutAnywhereKeepsTheWholeEntriesBeforeTheCut) {
    const ShaderLibDesc library = ThreeEffects();
    const std::size_t size = LibraryFile(library).size();
    // Runs through every length short of the whole file, including cuts inside the header, where
    // no entry can be read.
    for (std::size_t cut = 0; cut < size; ++cut) {
        // Counts the entries that end at or before the cut. A cut exactly at the end of the first
        // entry keeps one; a cut one byte earlier keeps none.
        std::uint32_t whole = 0;
        while (whole < 3 && EntryEnd(library, whole + 1) <= cut) ++whole;
        // Effects from earlier cuts are still loaded, which does not disturb the count, since an
        // entry with a loaded name is counted too.
        EXPECT_EQ(ReadLibrary(library, cut), whole) << "cut at " << cut;
    }
    // A cut inside the third entry: the first two are there.
    EXPECT_TRUE(Loaded("lib\\a.fx"));
    EXPECT_TRUE(Loaded("lib\\b.fx"));
    // No cut held the third entry whole, so its effect was never made in any round.
    EXPECT_FALSE(Loaded("lib\\c.fx"));
}

TEST_F(ShaderLibraries, AMissingFileIsNamedAndAMissingFolderLoadsNothing) {
    PrintCapture prints;
    // This form opens the library by its path, so here the failure to open is what is tested.
    CShaderLibMgr::Instance().ReadLibrary("ShaderLibraries\\absent.ShaderLib00p");
    EXPECT_EQ(prints.Count("Warning: Unable to open shader library: ShaderLibraries\\absent.ShaderLib00p"), 1u);
    prints.Clear();
    // A missing folder is no error, and neither is the empty one made next: both give true and
    // print nothing.
    EXPECT_TRUE(CShaderLibMgr::Instance().LoadAll());
    content_.MakeFolder("ShaderLibraries");
    EXPECT_TRUE(CShaderLibMgr::Instance().LoadAll());
    EXPECT_TRUE(prints.Lines().empty());
}

// Both folders are read when the device's resources are set up, the shader
// libraries first, so that library materials find library effects.
class LibrariesAtDeviceStart : public render_test::Renderer {
protected:
    // Prepares what a start will need. The script gets the effects its device can build, and the
    // tree is added here because the libraries are read during Start.
    void SetUp() override {
        Renderer::SetUp();
        render_test::FactoryScript().effects = {material_test::LitEffect(), material_test::PlainEffect()};
        content_.MakeFolder("Shaders");
        content_.MakeFolder("MaterialLibraries");
        ASSERT_NE(GetFileMgr().AddTree(content_.Disk().c_str()), nullptr);
    }
    void TearDown() override {
        Renderer::TearDown();
        // After the renderer's teardown, so the trees are still there while it shuts down.
        GetFileMgr().Term();
    }
    TempFolder content_;
};

TEST_F(LibrariesAtDeviceStart, ShaderLibrariesComeFirstAndTheMaterialsUseTheirEffects) {
    ShaderLibDesc shaders;
    // This effect exists only in the library, with no file beside it, so a material that uses it
    // can be built only if the shader libraries are read.
    shaders.entries = {Entry("shaders\\plain.fx", material_test::kPlainSource)};
    const std::vector<std::uint8_t> shaderBytes = WriteShaderLib(shaders);
    content_.WriteFile("Shaders/engine.ShaderLib00p", std::string(shaderBytes.begin(), shaderBytes.end()));
    MaterialLibMaterial material = Shiny("materials\\lib.Mat00", 5);
    // Replaces the effect that Shiny sets with the library's one.
    material.material.effect = "shaders\\plain.fx";
    const std::vector<std::uint8_t> materialBytes = WriteMaterialLib(LayOutMaterialLib({material}, {}));
    content_.WriteFile("MaterialLibraries/lib.MatLib00p", std::string(materialBytes.begin(), materialBytes.end()));
    // Must come before Start, which reads the folder named here.
    Console("ShaderLibDir Shaders");

    ASSERT_TRUE(Start(render_test::Mode(640, 480)));
    // Gives the position of a step's first occurrence, or the number of steps if it is missing.
    const auto at = [this](const char* step) { return std::find(steps_.begin(), steps_.end(), step) - steps_.begin(); };
    // A missing shader step would have the largest position and fail here. A missing material step
    // would pass, but the count on the next line catches it.
    EXPECT_LT(at("CShaderLibMgr::LoadAll"), at("CMaterialLibMgr::LoadAll"));
    EXPECT_EQ(CMaterialLibMgr::Instance().Count(), 1u);
    CMaterial* made = nullptr;
    ASSERT_TRUE(CMaterialMgr::Instance().LoadMaterial("materials\\lib.Mat00", &made));
    EXPECT_STREQ(made->GetOwnEffect()->GetFileName(), "shaders\\plain.fx");
    // Given back before the shutdown, after which the manager must hold no material.
    made->Release();

    r_ShutdownRenderer();
    EXPECT_EQ(CMaterialLibMgr::Instance().Count(), 0u) << "the libraries go at shutdown";
    EXPECT_EQ(CMaterialMgr::Instance().Count(), 0u);
}

}  // namespace
