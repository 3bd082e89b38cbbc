// Material libraries: the "MTLB" reader over memory streams (records,
// lookups, every check on hostile files, cuts at every byte) and the
// library manager over content folders (load order, folders, warnings).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/console/client_console.h"
#include "core/console/console_exec.h"
#include "files/manager/file_mgr.h"
#include "files/streams/streams.h"
#include "render/libraries/material_lib_mgr.h"
#include "support/print_capture.h"
#include "support/temp_folder.h"
#include "tools/library/material_lib_writer.h"

namespace {

// Three materials with 7 parameters between them: 6, 1 and 0. Once sorted they stand as bare 0,
// Floor 1, wall 2, and the tests below use these indices.
std::vector<MaterialLibMaterial> SampleMaterials() {
    MaterialLibMaterial wall;
    wall.name = "materials\\wall.Mat00";
    wall.material.effect = "effects\\lit.fx";
    // One parameter of each kind, in the order of the type numbers 1 to 6. The spoiled cases pick
    // them by index, so moving one changes what those cases test.
    wall.material.params = {MaterialParamDesc::Texture("tDiffuse", "textures\\wall.dds"),
                            MaterialParamDesc::Float3("vTint", 1, 0.5f, 0.25f),
                            MaterialParamDesc::Float4("vColour", 0.1f, 0.2f, 0.3f, 0.4f),
                            MaterialParamDesc::Int("iCount", -7), MaterialParamDesc::Float("fShine", 8),
                            MaterialParamDesc::Bool("bLit", true)};
    MaterialLibMaterial floor;
    floor.name = "materials\\Floor.Mat00";
    floor.material.effect = "effects\\plain.fx";
    floor.material.params = {MaterialParamDesc::Float("fShine", 2)};
    // Has no parameters, to show that such a record reads back with a null parameter pointer.
    MaterialLibMaterial bare;
    bare.name = "materials\\bare.Mat00";
    bare.material.effect = "effects\\plain.fx";
    // Given out of order: the writer sorts them.
    return {wall, floor, bare};
}

// Also out of order: sorted, fire is 0 and water is 1. They hold 3 frames in total, and the rate 0
// shows that the reader does not replace it.
std::vector<MaterialLibAnim> SampleAnims() {
    MaterialLibAnim water{"textures\\water.TxAnm00", 12, {"textures\\water0.dds", "textures\\water1.dds"}};
    MaterialLibAnim fire{"textures\\fire.TxAnm00", 0, {"textures\\fire0.dds"}};
    return {water, fire};
}

// The layout is kept apart from its bytes so that a test can spoil one field in between and still
// have the writer produce the file.
MtlbLayout SampleLayout() { return LayOutMaterialLib(SampleMaterials(), SampleAnims()); }

std::vector<std::uint8_t> SampleBytes() { return WriteMaterialLib(SampleLayout()); }

// Reads the bytes through a memory stream that is released before returning. Callers use the
// records afterwards, even when the bytes were a temporary, so the library must hold its own copy
// of what it read.
bool ReadLib(CMaterialLib& lib, const std::vector<std::uint8_t>& bytes, const char** why = nullptr) {
    IInStream* const stream = CreateMemInStream(bytes.data(), static_cast<std::uint32_t>(bytes.size()), false);
    const bool read = lib.Read(*stream, why);
    stream->Release();
    return read;
}

// A definition is a 4-byte type followed by its name. It sits among strings of varying length and
// may start at an odd address, so the type is copied out rather than read through a cast pointer.
std::uint32_t TypeOf(const MaterialLibParam& param) {
    std::uint32_t type = 0;
    std::memcpy(&type, param.definition, sizeof(type));
    return type;
}

// The name starts right after the 4-byte type and ends at its zero byte.
const char* NameOf(const MaterialLibParam& param) { return reinterpret_cast<const char*>(param.definition + 4); }

TEST(MaterialLibReader, ReadsEveryRecordWithItsParametersAndFrames) {
    CMaterialLib lib;
    const char* why = nullptr;
    ASSERT_TRUE(ReadLib(lib, SampleBytes(), &why)) << why;
    EXPECT_EQ(lib.GetSortedTables(), 0u) << "the writer sorts";
    ASSERT_EQ(lib.GetMaterialCount(), 3u);
    EXPECT_STREQ(lib.GetMaterial(0)->name, "materials\\bare.Mat00");
    EXPECT_STREQ(lib.GetMaterial(1)->name, "materials\\Floor.Mat00") << "letter case ignored in the order";
    EXPECT_STREQ(lib.GetMaterial(2)->name, "materials\\wall.Mat00");
    EXPECT_EQ(lib.GetMaterial(0)->paramCount, 0u);
    EXPECT_EQ(lib.GetMaterial(0)->params, nullptr);

    const MaterialLibRecord& wall = *lib.GetMaterial(2);
    EXPECT_STREQ(wall.effectName, "effects\\lit.fx");
    ASSERT_EQ(wall.paramCount, 6u);
    const std::uint32_t types[] = {1, 2, 3, 4, 5, 6};
    const char* const names[] = {"tDiffuse", "vTint", "vColour", "iCount", "fShine", "bLit"};
    for (std::uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(TypeOf(wall.params[i]), types[i]) << i;
        EXPECT_STREQ(NameOf(wall.params[i]), names[i]) << i;
    }
    // Textures and vectors are reached through data, which points at the text or the packed
    // floats. Ints, floats and bools sit in value itself as 32 bits.
    EXPECT_STREQ(static_cast<const char*>(wall.params[0].data), "textures\\wall.dds");
    float tint[3];
    // Copied out for the same reason as the type: the floats may not be aligned. Equality is exact
    // because the stored bits come back unchanged.
    std::memcpy(tint, wall.params[1].data, sizeof(tint));
    EXPECT_EQ(tint[1], 0.5f);
    float colour[4];
    std::memcpy(colour, wall.params[2].data, sizeof(colour));
    EXPECT_EQ(colour[3], 0.4f);
    EXPECT_EQ(static_cast<std::int32_t>(wall.params[3].value), -7) << "ints, floats and bools kept as stored";
    float shine;
    std::memcpy(&shine, &wall.params[4].value, 4);
    EXPECT_EQ(shine, 8.0f);
    EXPECT_EQ(wall.params[5].value, 1u);

    ASSERT_EQ(lib.GetTextureAnimCount(), 2u);
    const TextureAnimLibRecord& fire = *lib.GetTextureAnim(0);
    EXPECT_STREQ(fire.name, "textures\\fire.TxAnm00");
    EXPECT_EQ(fire.frameRate, 0u) << "the rate as stored";
    ASSERT_EQ(fire.frameCount, 1u);
    EXPECT_STREQ(fire.frames[0], "textures\\fire0.dds");
    const TextureAnimLibRecord& water = *lib.GetTextureAnim(1);
    EXPECT_EQ(water.frameRate, 12u);
    ASSERT_EQ(water.frameCount, 2u);
    EXPECT_STREQ(water.frames[1], "textures\\water1.dds");
}

TEST(MaterialLibReader, BinarySearchFindsEveryPositionInAnyLetterCase) {
    std::vector<MaterialLibMaterial> materials;
    std::vector<MaterialLibAnim> anims;
    // Ignoring case, the order is a, B2, b_1, c, d, e, f, since the digit 2 sorts before the
    // underscore; by plain byte value B2 would come before a. Seven records make three full levels
    // of halving: c, then B2 and e, then the other four.
    for (const char* name : {"a", "b_1", "B2", "c", "d", "e", "f"}) {
        MaterialLibMaterial material;
        material.name = name;
        material.material.effect = "e.fx";
        materials.push_back(material);
        // The prefix keeps animation names distinct from material names, so a lookup in the wrong
        // table cannot succeed by chance.
        anims.push_back(MaterialLibAnim{std::string("anim\\") + name, 1, {"x"}});
    }
    CMaterialLib lib;
    ASSERT_TRUE(ReadLib(lib, WriteMaterialLib(LayOutMaterialLib(materials, anims))));
    // First, middle and last, and names between and beyond the records.
    const struct {
        const char* name;
        const char* found;
    } cases[] = {{"A", "a"}, {"b_1", "b_1"}, {"b2", "B2"}, {"D", "d"}, {"F", "f"}, {"0", nullptr},
                 {"bb", nullptr}, {"g", nullptr}, {"", nullptr}, {nullptr, nullptr}};
    // A null found marks a name that must be missing: before the first record, between two, after
    // the last, empty, or a null pointer.
    for (const auto& c : cases) {
        const MaterialLibRecord* const record = lib.FindMaterial(c.name);
        if (!c.found) {
            EXPECT_EQ(record, nullptr) << (c.name ? c.name : "(null)");
            continue;
        }
        ASSERT_NE(record, nullptr) << c.name;
        EXPECT_STREQ(record->name, c.found);
        const TextureAnimLibRecord* const anim = lib.FindTextureAnim((std::string("ANIM\\") + c.name).c_str());
        ASSERT_NE(anim, nullptr) << c.name;
        EXPECT_STREQ(anim->name, (std::string("anim\\") + c.found).c_str());
    }
    EXPECT_EQ(lib.FindTextureAnim("a"), nullptr) << "the tables are apart";
}

TEST(MaterialLibReader, AnUnsortedTableIsSortedSoEveryRecordIsFound) {
    std::vector<MaterialLibMaterial> materials;
    // Neither sorted by byte value nor without regard to case; the order wanted is Alpha, alpha2,
    // beta, mid, zeta.
    for (const char* name : {"zeta", "Alpha", "mid", "alpha2", "beta"}) {
        MaterialLibMaterial material;
        material.name = name;
        material.material.effect = "e.fx";
        materials.push_back(material);
    }
    const std::vector<MaterialLibAnim> anims = {{"z", 1, {}}, {"a", 2, {}}};
    CMaterialLib lib;
    // The last argument, false, makes the layout keep the order given instead of sorting it. The
    // read still succeeds and reports through its flags which tables it had to sort.
    ASSERT_TRUE(ReadLib(lib, WriteMaterialLib(LayOutMaterialLib(materials, anims, false))));
    EXPECT_EQ(lib.GetSortedTables(), kMaterialLibSortedMaterials | kMaterialLibSortedAnims);
    for (const MaterialLibMaterial& material : materials) {
        EXPECT_NE(lib.FindMaterial(material.name.c_str()), nullptr) << material.name;
    }
    // The rates tell the two records apart, so this also shows that the contents moved together
    // with the names.
    EXPECT_EQ(lib.FindTextureAnim("z")->frameRate, 1u);
    EXPECT_EQ(lib.FindTextureAnim("A")->frameRate, 2u);
}

// Every way a library can lie about its parts, each refused whole with the
// check it failed.
TEST(MaterialLibReader, RefusesEveryInconsistentLibraryWithItsCheck) {
    const auto withText = [](MtlbLayout& layout, const std::string& text) { return AddMtlbText(layout, text); };
    // Appends four letters without a zero byte and returns their offset. They must stay the last
    // thing in the block: text added after them would bring a zero and end the string.
    const auto unterminated = [](MtlbLayout& layout) {
        const auto offset = static_cast<std::uint32_t>(layout.strings.size());
        for (const char c : std::string("open")) layout.strings.push_back(static_cast<std::uint8_t>(c));
        return offset;
    };
    // Builds a definition that is sound but for its type: four bytes, lowest first, then a
    // terminated name. For type 7 these are 7, 0, 0, 0, 'p', 0.
    const auto definition = [](MtlbLayout& layout, std::uint32_t type) {
        const auto offset = static_cast<std::uint32_t>(layout.strings.size());
        for (int i = 0; i < 4; ++i) layout.strings.push_back(static_cast<std::uint8_t>(type >> (8 * i)));
        AddMtlbText(layout, "p");
        return offset;
    };
    // The sample's last material ("wall") has a float3 second.
    const struct {
        // Each spoil breaks one rule of the sample, which has 7 parameter and 3 frame references.
        // Raising the last count to 7 gives 0 + 1 + 7 = 8. The short vector has 8 bytes with its
        // zero where a float3 needs 12. The definition without a name starts 3 bytes before the
        // end, less than its type takes. At 12 bytes a material, 0x15555556 of them wrap to 8 in
        // 32 bits, as do 0x20000001 references of 8 bytes, so sizes must be computed wider.
        const char* what;
        std::function<void(MtlbLayout&)> spoil;
        const char* check;
    } cases[] = {
        {"another magic", [](MtlbLayout& l) { l.magic = 0x424C544E; }, "wrong magic or version"},
        {"version 1", [](MtlbLayout& l) { l.version = 1; }, "wrong magic or version"},
        {"a name offset at S",
         [](MtlbLayout& l) { l.materials[1].name = static_cast<std::uint32_t>(l.strings.size()); },
         "an offset lies at or past the end of the string block"},
        {"an effect offset far past S", [](MtlbLayout& l) { l.materials[0].effect = 0xFFFFFFF0; },
         "an offset lies at or past the end of the string block"},
        {"a frame offset at S",
         [](MtlbLayout& l) { l.anims[1].frames[0] = static_cast<std::uint32_t>(l.strings.size()); },
         "an offset lies at or past the end of the string block"},
        {"the parameter counts above P", [](MtlbLayout& l) { l.paramRefCount = 6; },
         "parameter counts add up to more than the parameter reference count"},
        {"the last count above the references that follow", [](MtlbLayout& l) { l.materials[2].count = 7; },
         "parameter counts add up to more than the parameter reference count"},
        {"the frame counts above F", [](MtlbLayout& l) { l.frameRefCount = 2; },
         "frame counts add up to more than the frame reference count"},
        {"an unterminated texture name",
         [unterminated](MtlbLayout& l) { l.materials[2].params[0].value = unterminated(l); },
         "a string runs past the end of the string block"},
        {"an unterminated animation name", [unterminated](MtlbLayout& l) { l.anims[0].name = unterminated(l); },
         "a string runs past the end of the string block"},
        {"definition type 0", [definition](MtlbLayout& l) { l.materials[2].params[3].definition = definition(l, 0); },
         "a parameter definition has a type outside 1 to 6"},
        {"definition type 7", [definition](MtlbLayout& l) { l.materials[2].params[3].definition = definition(l, 7); },
         "a parameter definition has a type outside 1 to 6"},
        {"a definition without its name",
         [](MtlbLayout& l) { l.materials[2].params[3].definition = static_cast<std::uint32_t>(l.strings.size() - 3); },
         "a parameter definition runs past the end of the string block"},
        {"a vector past S",
         [withText](MtlbLayout& l) { l.materials[2].params[1].value = withText(l, "1234567"); },
         "a vector value runs past the end of the string block"},
        {"a vector offset past S", [](MtlbLayout& l) { l.materials[2].params[2].value = 0x80000000; },
         "an offset lies at or past the end of the string block"},
        {"a material count whose size overflows 32 bits", [](MtlbLayout& l) { l.materialCount = 0x15555556; },
         "the counts need more bytes than the file holds"},
        {"a reference count whose size overflows 32 bits", [](MtlbLayout& l) { l.paramRefCount = 0x20000001; },
         "the counts need more bytes than the file holds"},
        {"a string block larger than the file", [](MtlbLayout& l) { l.stringBytes = 0xFFFFFFFF; },
         "the counts need more bytes than the file holds"},
        {"every count at its largest",
         [](MtlbLayout& l) {
             // With the five counts at their largest, the sum of the sizes must not wrap either,
             // not just the single products.
             l.paramRefCount = l.materialCount = l.animCount = l.frameRefCount = l.stringBytes = 0xFFFFFFFF;
         },
         "the counts need more bytes than the file holds"},
    };
    for (const auto& c : cases) {
        // A fresh layout for each case, so that the damage of one does not carry over into the
        // next.
        MtlbLayout layout = SampleLayout();
        c.spoil(layout);
        CMaterialLib lib;
        const char* why = nullptr;
        EXPECT_FALSE(ReadLib(lib, WriteMaterialLib(layout), &why)) << c.what;
        // The check is looked for inside the message, because the message may say more, such as
        // whose counts were added up. The test on why keeps strstr away from a null pointer.
        EXPECT_NE(why ? std::strstr(why, c.check) : nullptr, nullptr) << c.what << ": " << (why ? why : "(none)");
        // A library is refused whole: records that were sound before the failed check are not
        // kept.
        EXPECT_EQ(lib.GetMaterialCount(), 0u) << c.what;
        EXPECT_EQ(lib.GetTextureAnimCount(), 0u) << c.what;
    }
}

TEST(MaterialLibReader, EveryCutIsRefusedAndAFailedReadKeepsNothing) {
    const std::vector<std::uint8_t> bytes = SampleBytes();
    CMaterialLib lib;
    // A good read first, so that there is content to lose. The first cut, at size 0, shows that a
    // failed read drops it; the later cuts start from an empty library.
    ASSERT_TRUE(ReadLib(lib, bytes));
    // Runs from an empty file to one that lacks a single byte; the full size is left out because
    // it would read.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(ReadLib(lib, cut)) << "cut at " << size;
        EXPECT_EQ(lib.GetMaterialCount(), 0u);
        EXPECT_EQ(lib.FindMaterial("materials\\wall.Mat00"), nullptr) << "the earlier content went at the read";
    }
}

// The manager over content folders, each library file written there.
class MaterialLibraries : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion in SetUp keeps the test body from running, so the tests may use both
        // trees without checking them again.
        ASSERT_TRUE(con_InitClientConsole());
        // The folder is made in both trees, empty; a test adds the library files it needs. The
        // first tree is also the first one added to the file manager.
        first_.MakeFolder("MaterialLibraries");
        second_.MakeFolder("MaterialLibraries");
        firstTree_ = GetFileMgr().AddTree(first_.Disk().c_str());
        secondTree_ = GetFileMgr().AddTree(second_.Disk().c_str());
        ASSERT_NE(firstTree_, nullptr);
        ASSERT_NE(secondTree_, nullptr);
    }
    void TearDown() override {
        // Both managers outlive the test, so each is emptied. The libraries go before the file
        // manager because they are tied to its trees, and the console, set up first, goes last.
        CMaterialLibMgr::Instance().Term();
        GetFileMgr().Term();
        con_TermClientConsole();
    }

    // The string is built from a range, not from a pointer, so zero bytes in the library do not
    // cut it short.
    static std::string Write(const TempFolder& folder, const std::string& path, const std::vector<std::uint8_t>& bytes) {
        return folder.WriteFile(path, std::string(bytes.begin(), bytes.end()));
    }

    // The smallest useful library: one material without parameters and no animations. The effect
    // name tells which library a lookup was answered from.
    static std::vector<std::uint8_t> OneMaterial(const std::string& name, const std::string& effect) {
        MaterialLibMaterial material;
        material.name = name;
        material.material.effect = effect;
        return WriteMaterialLib(LayOutMaterialLib({material}, {}));
    }

    CMaterialLibMgr& Libs() { return CMaterialLibMgr::Instance(); }

    // Folders on disk, and below them the trees made from them; the tests compare tree pointers to
    // see which folder a library came from.
    TempFolder first_;
    TempFolder second_;
    CFileTree* firstTree_ = nullptr;
    CFileTree* secondTree_ = nullptr;
};

TEST_F(MaterialLibraries, ANameInTwoLibrariesComesFromTheFirstLoadedWithItsTree) {
    Write(first_, "MaterialLibraries/one.MatLib00p", OneMaterial("shared.Mat00", "first.fx"));
    Write(second_, "MaterialLibraries/two.MatLib00p", OneMaterial("SHARED.mat00", "second.fx"));
    // The library from the second tree is loaded first, and its record wins: the order of loading
    // decides, not the order of the trees. The two names differ in letter case and still count as
    // the same.
    ASSERT_TRUE(Libs().LoadLibrary("MaterialLibraries\\two.MatLib00p"));
    ASSERT_TRUE(Libs().LoadLibrary("MaterialLibraries\\one.MatLib00p"));
    const MaterialLibRecord* record = nullptr;
    CFileTree* tree = nullptr;
    ASSERT_TRUE(Libs().FindMaterial("Shared.Mat00", &record, &tree));
    EXPECT_STREQ(record->effectName, "second.fx");
    EXPECT_EQ(tree, secondTree_);
    EXPECT_FALSE(Libs().FindMaterial("absent.Mat00", &record, &tree));
    // A miss clears both results, so the record and tree of the successful lookup above do not
    // linger.
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(tree, nullptr);

    // Term drops the loaded libraries and leaves the manager usable, so the first tree's record
    // can now be found.
    Libs().Term();
    ASSERT_TRUE(Libs().LoadLibrary("MaterialLibraries\\one.MatLib00p"));
    ASSERT_TRUE(Libs().FindMaterial("shared.Mat00", &record, &tree));
    EXPECT_STREQ(record->effectName, "first.fx");
    EXPECT_EQ(tree, firstTree_);
}

TEST_F(MaterialLibraries, TextureAnimationsAreFoundWithTheirLibrarysTree) {
    Write(first_, "MaterialLibraries/anims.MatLib00p",
          WriteMaterialLib(LayOutMaterialLib({}, {{"water.TxAnm00", 12, {"w0.dds", "w1.dds"}}})));
    ASSERT_TRUE(Libs().LoadLibrary("MaterialLibraries\\anims.MatLib00p"));
    const TextureAnimLibRecord* record = nullptr;
    CFileTree* tree = nullptr;
    ASSERT_TRUE(Libs().FindTextureAnim("WATER.TxAnm00", &record, &tree));
    EXPECT_EQ(record->frameRate, 12u);
    EXPECT_EQ(record->frameCount, 2u);
    EXPECT_EQ(tree, firstTree_);
    // The animation's name is not found among the materials. Null may be passed for results the
    // caller does not want.
    EXPECT_FALSE(Libs().FindMaterial("water.TxAnm00", nullptr, nullptr));
}

TEST_F(MaterialLibraries, LoadAllTakesTheFolderOverEveryTreeAndDropsWhatWasLoaded) {
    Write(first_, "MaterialLibraries/a.MatLib00p", OneMaterial("a.Mat00", "a.fx"));
    Write(second_, "MaterialLibraries/b.matlib00P", OneMaterial("b.Mat00", "b.fx"));
    // A sound library under another extension, so its name alone is what keeps it out.
    Write(second_, "MaterialLibraries/notes.txt", OneMaterial("c.Mat00", "c.fx"));
    // A folder whose name has the library extension must not be opened as a file.
    second_.MakeFolder("MaterialLibraries/sub.MatLib00p");
    first_.MakeFolder("Other");
    Write(first_, "Other/d.MatLib00p", OneMaterial("d.Mat00", "d.fx"));
    // Loaded by hand from outside the folder, to show that LoadAll starts afresh rather than
    // adding to what is there.
    ASSERT_TRUE(Libs().LoadLibrary("Other\\d.MatLib00p"));
    PrintCapture prints;
    EXPECT_TRUE(Libs().LoadAll());
    EXPECT_EQ(Libs().Count(), 2u);
    EXPECT_TRUE(Libs().FindMaterial("a.Mat00", nullptr, nullptr));
    EXPECT_TRUE(Libs().FindMaterial("b.Mat00", nullptr, nullptr)) << "the extension in any letter case";
    EXPECT_FALSE(Libs().FindMaterial("c.Mat00", nullptr, nullptr)) << "another extension";
    EXPECT_FALSE(Libs().FindMaterial("d.Mat00", nullptr, nullptr)) << "the libraries loaded before went";
    EXPECT_TRUE(prints.Lines().empty()) << "a folder is passed by without a word";

    // "MatLibDir" names another folder.
    con_Execute(con_GetClientConsole(), "MatLibDir Other");
    // The folder is looked up again at each call. The two libraries from the first LoadAll go,
    // which leaves a count of 1.
    EXPECT_TRUE(Libs().LoadAll());
    EXPECT_EQ(Libs().Count(), 1u);
    EXPECT_TRUE(Libs().FindMaterial("d.Mat00", nullptr, nullptr));
}

TEST_F(MaterialLibraries, AMissingOrEmptyFolderLoadsNothingAndSucceeds) {
    con_Execute(con_GetClientConsole(), "MatLibDir Nowhere");
    EXPECT_TRUE(Libs().LoadAll());
    EXPECT_EQ(Libs().Count(), 0u);
    // Back to the folder that SetUp made in both trees; it exists but holds no files, unlike the
    // one named above.
    con_Execute(con_GetClientConsole(), "MatLibDir MaterialLibraries");
    EXPECT_TRUE(Libs().LoadAll());
    EXPECT_EQ(Libs().Count(), 0u);
}

TEST_F(MaterialLibraries, ARefusedLibraryIsNamedWithItsCheckAndLeavesTheOthersLoaded) {
    Write(first_, "MaterialLibraries/good.MatLib00p", OneMaterial("good.Mat00", "good.fx"));
    MtlbLayout bad = LayOutMaterialLib(SampleMaterials(), {});
    // The materials still ask for 7 parameters in total, so a reference count of 1 cannot hold
    // them.
    bad.paramRefCount = 1;
    Write(first_, "MaterialLibraries/bad.MatLib00p", WriteMaterialLib(bad));
    std::vector<std::uint8_t> version = OneMaterial("v.Mat00", "v.fx");
    // The version follows the 4-byte magic, lowest byte first, so changing byte 4 makes it 3.
    version[4] = 3;
    Write(first_, "MaterialLibraries/version.MatLib00p", version);
    PrintCapture prints;
    // LoadAll still succeeds when it refuses some files: each gets one warning that names it and
    // its failed check, and the good library stays.
    EXPECT_TRUE(Libs().LoadAll());
    EXPECT_EQ(Libs().Count(), 1u);
    EXPECT_TRUE(Libs().FindMaterial("good.Mat00", nullptr, nullptr));
    EXPECT_EQ(prints.Count("Warning: Invalid material library MaterialLibraries\\bad.MatLib00p: the materials' "
                           "parameter counts add up to more than the parameter reference count"),
              1u);
    EXPECT_EQ(prints.Count("Warning: Invalid material library MaterialLibraries\\version.MatLib00p: wrong magic or "
                           "version"),
              1u);

    // One refused after a good one leaves the good one as it was.
    ASSERT_TRUE(Libs().LoadLibrary("MaterialLibraries\\good.MatLib00p"));
    // Unlike LoadAll, loading a single library reports the refusal through its result.
    EXPECT_FALSE(Libs().LoadLibrary("MaterialLibraries\\bad.MatLib00p"));
    EXPECT_FALSE(Libs().LoadLibrary("MaterialLibraries\\absent.MatLib00p"));
    EXPECT_TRUE(prints.Contains("Warning: Unable to open material library: MaterialLibraries\\absent.MatLib00p"));
    // One from LoadAll and one loaded by name just now: loading the same file again adds a second
    // entry, and the two failures add none.
    EXPECT_EQ(Libs().Count(), 2u);
    const MaterialLibRecord* record = nullptr;
    ASSERT_TRUE(Libs().FindMaterial("good.Mat00", &record, nullptr));
    EXPECT_STREQ(record->effectName, "good.fx");
}

TEST_F(MaterialLibraries, AnUnsortedLibraryIsFoundInFullAfterItsWarning) {
    std::vector<MaterialLibMaterial> materials = SampleMaterials();
    // Written as wall, Floor, bare, against the name order bare, Floor, wall. There are no
    // animations, so the warning concerns the materials alone.
    Write(first_, "MaterialLibraries/unsorted.MatLib00p", WriteMaterialLib(LayOutMaterialLib(materials, {}, false)));
    PrintCapture prints;
    ASSERT_TRUE(Libs().LoadLibrary("MaterialLibraries\\unsorted.MatLib00p"));
    // Being out of order is repaired, not refused: the load succeeds and says so once.
    EXPECT_EQ(prints.Count("Warning: Material library MaterialLibraries\\unsorted.MatLib00p lists its materials out "
                           "of name order; sorted them"),
              1u);
    for (const MaterialLibMaterial& material : materials) {
        EXPECT_TRUE(Libs().FindMaterial(material.name.c_str(), nullptr, nullptr)) << material.name;
    }
}

}  // namespace
