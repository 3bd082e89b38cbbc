// Texture animations: the "TxAnm00" reader with its checks and every cut,
// the frame shown for a time, the manager's lookup order through the client
// file table, the material libraries and the files, freeing the unused ones,
// the texture references of kind 2 and the extension's asset handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_tables/client_file_mgr.h"
#include "files/resources/resource_mgr.h"
#include "files/resources/resource_table.h"
#include "render/console/render_console_vars.h"
#include "render/libraries/material_lib_mgr.h"
#include "render/startup/render_steps.h"
#include "render/textures/anim/texture_anim_asset_handler.h"
#include "render/textures/anim/texture_anim_mgr.h"
#include "render/textures/render_context.h"
#include "render/textures/texture_ref.h"
#include "render/textures/texture_sources.h"
#include "support/byte_in_stream.h"
#include "support/material_fixture.h"
#include "support/print_capture.h"
#include "tools/library/material_lib_writer.h"
#include "tools/texanim/texanim_writer.h"

// The client file table the manager looks names up in, held here so that a test can shut it down
// and start it again while an animation is open.
QV_HOLDER(IClientFileMgr, g_pTestClientFiles, kClientFileMgrName, kClientFileMgrVersion);

namespace {

// Sets only the rate and the names. Tests that need repeated or broken frames overwrite the
// offsets, counts or header fields afterwards, before the file is written.
TexAnimFile Anim(std::int32_t rate, std::vector<std::string> frames) {
    TexAnimFile file;
    file.frameRate = rate;
    file.frames = std::move(frames);
    return file;
}

// Parses the bytes directly, without the manager, so no name, file record or use count is
// involved. On a refusal `why` receives the reader's reason.
bool Read(CTextureAnim& animation, const std::vector<std::uint8_t>& bytes, const char** why = nullptr) {
    ByteInStream stream(bytes);
    return CTextureAnimMgr::ReadFile(animation, stream, why);
}

// Each test takes this count first and compares it later, so a frame resource that is leaked, or
// created too early, shows up as a difference.
std::uint32_t Resources() { return GetResourceMgr().GetResourceCount(); }

}  // namespace

// The expected frame is rate x milliseconds, kept to 32 bits, divided by 1000, modulo the frame
// count. At rate 10 with 4 frames, 400 ms gives 4000 / 1000 = 4, which is frame 0 again. The wrap
// matters in the 429496730 ms case: the product 4294967300 becomes 4, so frame 0 shows, where
// 64-bit arithmetic would give 4294967 modulo 4, frame 3.
TEST(TextureAnimFile, TheFrameForATimeWrapsIn32Bits) {
    const struct {
        const char* what;
        std::int32_t rate;
        std::uint32_t frames, milliseconds, expected;
    } cases[] = {
        {"the first frame at 0", 10, 4, 0, 0},
        {"still the first at 99 ms", 10, 4, 99, 0},
        {"the second at 100 ms", 10, 4, 100, 1},
        {"round again at 400 ms", 10, 4, 400, 0},
        {"rate 0 plays one a second", 0, 2, 999, 0},
        {"rate 0 at one second", 0, 2, 1000, 1},
        {"a negative rate is 1", -5, 3, 2500, 2},
        {"10 x 429496730 wraps to 4", 10, 4, 429496730u, 0},
        {"one frame is always shown", 30, 1, 123456, 0},
    };
    const std::uint32_t before = Resources();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> names;
        // Distinct names give each frame its own resource, so comparing pointers below tells
        // exactly which frame was chosen.
        for (std::uint32_t i = 0; i < c.frames; ++i) names.push_back("t\\frame" + std::to_string(i) + ".dds");
        CTextureAnim animation;
        ASSERT_TRUE(Read(animation, texanim_Write(Anim(c.rate, names))));
        ASSERT_EQ(animation.GetFrameCount(), c.frames);
        // The file may hold 0 or a negative rate, but the reader stores at least 1, so time still
        // advances the animation.
        EXPECT_GE(animation.GetFrameRate(), 1u);
        // GetFrame adds a reference that the caller must release, while PeekFrame only looks. That
        // is why the count is 2 here and why the Release must come before the resource check.
        CResource* const shown = animation.GetFrame(c.milliseconds);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown, animation.PeekFrame(c.expected));
        EXPECT_EQ(shown->GetRefCount(), 2u) << "the frame's and the caller's";
        shown->Release();
        // A fixed 20 bytes plus 4 for each frame: 36 for 4 frames. The frames' own textures are
        // not counted.
        EXPECT_EQ(animation.GetMemorySize(), 20u + 4u * c.frames);
        animation.ClearFrames();
        EXPECT_EQ(Resources(), before) << "the frames held the only references";
    }
    // With no frames there is nothing to take the modulo by, so the answer is null.
    CTextureAnim empty;
    EXPECT_EQ(empty.GetFrame(100), nullptr);
}

// Frames that point at the same name in the file share one resource, each holding its own
// reference to it.
TEST(TextureAnimFile, FramesShareTheResourcesOfOneName) {
    TexAnimFile file = Anim(5, {"t\\a.dds", "t\\b.dds"});
    // Offsets are byte positions in the name block. "t\a.dds" takes 7 characters and a terminator,
    // so the second name starts at 8, and the third frame goes back to the first name.
    file.offsets = std::vector<std::uint32_t>{0, 8, 0};
    file.frameCount = 3;
    const std::uint32_t before = Resources();
    CTextureAnim animation;
    ASSERT_TRUE(Read(animation, texanim_Write(file)));
    ASSERT_EQ(animation.GetFrameCount(), 3u);
    EXPECT_EQ(animation.PeekFrame(0), animation.PeekFrame(2));
    EXPECT_NE(animation.PeekFrame(0), animation.PeekFrame(1));
    // Frames 0 and 2 each hold a reference. Three frames but two names also means that only two
    // resources were added.
    EXPECT_EQ(animation.PeekFrame(0)->GetRefCount(), 2u);
    EXPECT_EQ(Resources(), before + 2);
    animation.ClearFrames();
    EXPECT_EQ(Resources(), before);
}

TEST(TextureAnimFile, BadFilesAreRefusedLeavingTheAnimationAsItWas) {
    // Each change breaks one rule of a file that is otherwise good. Valid offsets run from 0 to 16
    // in the 17-byte block, so 17 is the first bad one. The block without a terminator has a good
    // name at 0, but the one at 2 runs off the end. The huge block size and frame count must be
    // caught against the file's length: 0xFFFFFFFF offsets of 4 bytes each would not fit a 32-bit
    // size.
    const struct {
        const char* what;
        void (*change)(TexAnimFile&);
        const char* why;
    } cases[] = {
        {"wrong magic", [](TexAnimFile& f) { f.magic = 0x41545652u; }, "not a texture animation"},
        {"version 2", [](TexAnimFile& f) { f.version = 2; }, "unknown version"},
        {"no frames", [](TexAnimFile& f) { f.frameCount = 0; }, "no frames"},
        {"an offset at the block's end",
         [](TexAnimFile& f) { f.offsets = std::vector<std::uint32_t>{0, 17}; },
         "a frame's name lies outside the name block"},
        {"an offset far past the block",
         [](TexAnimFile& f) { f.offsets = std::vector<std::uint32_t>{0xFFFFFFF0u, 0}; },
         "a frame's name lies outside the name block"},
        {"a block without a terminator",
         [](TexAnimFile& f) { f.nameBlock = std::vector<std::uint8_t>{'a', 0, 'b', 'c'}; f.offsets = std::vector<std::uint32_t>{0, 2}; },
         "a frame's name lies outside the name block"},
        {"an empty block", [](TexAnimFile& f) { f.nameBlock = std::vector<std::uint8_t>{}; f.offsets = std::vector<std::uint32_t>{0, 0}; },
         "a frame's name lies outside the name block"},
        {"a block larger than the file", [](TexAnimFile& f) { f.nameBlockSize = 0x7FFFFFFFu; },
         "the names and offsets run past the end of the file"},
        {"a frame count the file cannot hold", [](TexAnimFile& f) { f.frameCount = 0xFFFFFFFFu; },
         "the names and offsets run past the end of the file"},
    };
    const std::uint32_t before = Resources();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTextureAnim animation;
        // The animation starts with one frame at rate 3, so anything the refused file manages to
        // overwrite is visible in the checks below.
        ASSERT_TRUE(Read(animation, texanim_Write(Anim(3, {"t\\kept.dds"}))));
        CResource* const kept = animation.PeekFrame(0);
        TexAnimFile file = Anim(10, {"t\\a.dds", "t\\bb.dds"});  // a 17-byte name block
        // The change comes after the good file is complete, so the reason reported belongs to this
        // one fault.
        c.change(file);
        const char* why = nullptr;
        EXPECT_FALSE(Read(animation, texanim_Write(file), &why));
        EXPECT_STREQ(why, c.why);
        EXPECT_EQ(animation.GetFrameCount(), 1u);
        EXPECT_EQ(animation.GetFrameRate(), 3u);
        EXPECT_EQ(animation.PeekFrame(0), kept);
        // In some cases the first frame's name is good and only the second is bad. The count still
        // shows just the kept frame, so all names are checked before any resource is made.
        EXPECT_EQ(Resources(), before + 1) << "no frame of the refused file was touched";
        animation.ClearFrames();
    }
}

// Cuts a good file at every length from 0 to one byte short. Each cut must fail both when the
// stream can tell its length and when it cannot, and leave the animation empty with no resources
// made.
TEST(TextureAnimFile, EveryCutIsRefused) {
    const std::vector<std::uint8_t> good = texanim_Write(Anim(10, {"t\\a.dds", "t\\b.dds", "t\\a.dds"}));
    const std::uint32_t before = Resources();
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        const std::vector<std::uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        CTextureAnim animation;
        EXPECT_FALSE(Read(animation, bytes)) << cut;
        // Without a length the reads themselves come up short.
        ByteInStream lengthless(bytes, false);
        EXPECT_FALSE(CTextureAnimMgr::ReadFile(animation, lengthless)) << cut;
        EXPECT_EQ(animation.GetFrameCount(), 0u) << cut;
        EXPECT_EQ(Resources(), before) << cut;
    }
    // The uncut bytes do load, so the refusals above come from the missing bytes and not from the
    // file itself.
    CTextureAnim animation;
    EXPECT_TRUE(Read(animation, good));
    animation.ClearFrames();
}

namespace {

// Adds the texture and library folders to the material fixture, with helpers that write animations
// there and open them through the manager. A use taken with Open must be released before the test
// ends, or TearDown reports it.
class TextureAnims : public material_test::Materials {
protected:
    void SetUp() override {
        Materials::SetUp();
        content_.MakeFolder("textures");
        content_.MakeFolder("MaterialLibraries");
    }
    // The console switches go back to 0 first, because the lookup test leaves one set and later
    // tests would inherit it. Freeing the unused animations must then empty the manager, and no
    // record may still be in use once the base fixture is down.
    void TearDown() override {
        g_CV_DisableMaterialsFromLibrary.Set(0);
        g_CV_DisableMaterialsFromFile.Set(0);
        CTextureAnimMgr::Instance().FreeUnused();
        EXPECT_EQ(CTextureAnimMgr::Instance().Count(), 0u) << "an animation kept a use";
        Materials::TearDown();
        EXPECT_EQ(CTextureAnimMgr::Instance().RecordsInUse(), 0u);
    }
    // Writes textures\<name>.TxAnm00; returns its engine name.
    std::string WriteAnim(const std::string& name, const TexAnimFile& file) {
        // The file is written under a path with a forward slash, but the name returned has the
        // backslash the engine uses for lookups.
        const std::vector<std::uint8_t> bytes = texanim_Write(file);
        content_.WriteFile("textures/" + name + ".TxAnm00", std::string(bytes.begin(), bytes.end()));
        return "textures\\" + name + ".TxAnm00";
    }
    // Loads the library at once, so its records can be found as soon as this returns. The ASSERT
    // leaves only this helper, so a failed load is reported while the calling test runs on.
    void WriteLibrary(const std::vector<MaterialLibAnim>& anims) {
        const std::vector<std::uint8_t> bytes = WriteMaterialLib(LayOutMaterialLib({}, anims));
        content_.WriteFile("MaterialLibraries/anims.MatLib00p", std::string(bytes.begin(), bytes.end()));
        ASSERT_TRUE(CMaterialLibMgr::Instance().LoadAll());
    }
    // The pointer starts as null because Open releases whatever it is given. The caller owns one
    // use of the animation returned; null means it was not found or was refused.
    static CTextureAnim* Open(const std::string& name) {
        CTextureAnim* animation = nullptr;
        return CTextureAnimMgr::Instance().Open(name.c_str(), &animation) ? animation : nullptr;
    }
};

}  // namespace

TEST_F(TextureAnims, OneNameGivesOneAnimationFreedOnlyOnceUnused) {
    const std::string name = WriteAnim("water", Anim(10, {"textures\\w0.dds", "textures\\w1.dds"}));
    CTextureAnim* const first = Open(name);
    ASSERT_NE(first, nullptr);
    CTextureAnim* const second = Open("TEXTURES\\Water.txanm00");
    EXPECT_EQ(second, first) << "letter case ignored";
    EXPECT_EQ(first->GetUseCount(), 2u);
    EXPECT_STREQ(r_GetTextureAnimName(first), name.c_str());
    // The test takes its own reference so that the frame outlives the animation and its count can
    // still be read after the animation is freed.
    CResource* const frame = first->PeekFrame(1);
    frame->AddRef();

    // Release only lowers the use count. Freeing is a separate pass that takes animations with no
    // uses, so with `second` still holding one, this pass must leave it alone.
    first->Release();
    r_FreeUnusedTextureAnims();
    EXPECT_EQ(CTextureAnimMgr::Instance().Count(), 1u) << "one holder is left";
    second->Release();
    r_FreeUnusedTextureAnims();
    EXPECT_EQ(CTextureAnimMgr::Instance().Count(), 0u);
    EXPECT_EQ(CTextureAnimMgr::Instance().RecordsInUse(), 0u);
    // The reference left is the test's own.
    EXPECT_EQ(frame->GetRefCount(), 1u) << "the frames were released";
    frame->Release();
    EXPECT_EQ(CTextureAnimMgr::Instance().FindLoaded(name.c_str()), nullptr) << "the record let go";
}

TEST_F(TextureAnims, TheHolderReleasesWhatItHeldFirst) {
    CTextureAnim* holder = Open(WriteAnim("a", Anim(1, {"t\\a.dds"})));
    ASSERT_NE(holder, nullptr);
    CTextureAnim* const a = holder;
    // Opening into a pointer that already holds an animation gives up that use first. `a` may
    // still be read below because an unused animation stays in memory until the next freeing pass.
    EXPECT_TRUE(CTextureAnimMgr::Instance().Open(WriteAnim("b", Anim(1, {"t\\b.dds"})).c_str(), &holder));
    EXPECT_NE(holder, a);
    EXPECT_EQ(a->GetUseCount(), 0u);
    // A failed open also drops the old use and leaves null, so the holder cannot go on showing the
    // previous animation.
    EXPECT_FALSE(CTextureAnimMgr::Instance().Open("textures\\missing.TxAnm00", &holder));
    EXPECT_EQ(holder, nullptr);
    EXPECT_FALSE(CTextureAnimMgr::Instance().Open(nullptr, &holder));
}

TEST_F(TextureAnims, TheLookupOrderOfFilesAndLibraries) {
    // "both" is in the library at rate 2 with 1 frame and on disk at rate 7 with 2 frames, so the
    // values read show which source was used. The rate of 0 in "lib" comes out as 1, as it does
    // for files.
    WriteLibrary({{"textures\\lib.TxAnm00", 0, {"textures\\l0.dds", "textures\\l1.dds", "textures\\l2.dds"}},
                  {"textures\\both.TxAnm00", 2, {"textures\\l0.dds"}},
                  {"textures\\empty.TxAnm00", 5, {}}});
    WriteAnim("file", Anim(4, {"textures\\f0.dds"}));
    WriteAnim("both", Anim(7, {"textures\\f0.dds", "textures\\f1.dds"}));
    const struct {
        const char* what;
        const char* name;
        int noLibrary, noFile;
        std::uint32_t rate, frames;  // frames 0: not found
    } cases[] = {
        {"a file", "textures\\file.TxAnm00", 0, 0, 4, 1},
        {"the library's record where there is no file", "textures\\lib.TxAnm00", 0, 0, 1, 3},
        {"the file before the library's record", "textures\\both.TxAnm00", 0, 0, 7, 2},
        {"files off: the library's record", "textures\\both.TxAnm00", 0, 1, 2, 1},
        {"files off: a file-only name is not found", "textures\\file.TxAnm00", 0, 1, 0, 0},
        {"libraries off: only the file", "textures\\lib.TxAnm00", 1, 0, 0, 0},
    };
    // A file without frames is refused, but a library record without frames opens and yields null
    // for any time.
    CTextureAnim* const empty = Open("textures\\empty.TxAnm00");
    ASSERT_NE(empty, nullptr) << "a library record without frames shows nothing";
    EXPECT_EQ(empty->GetFrameCount(), 0u);
    EXPECT_EQ(empty->GetFrame(500), nullptr);
    empty->Release();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_CV_DisableMaterialsFromLibrary.Set(c.noLibrary);
        g_CV_DisableMaterialsFromFile.Set(c.noFile);
        PrintCapture prints;
        CTextureAnim* const animation = Open(c.name);
        if (c.frames == 0) {
            EXPECT_EQ(animation, nullptr);
            EXPECT_TRUE(prints.Contains(std::string("Error: Unable to open up texture animation file '") + c.name + "'"));
        } else {
            ASSERT_NE(animation, nullptr);
            EXPECT_EQ(animation->GetFrameRate(), c.rate);
            EXPECT_EQ(animation->GetFrameCount(), c.frames);
            animation->Release();
        }
        // Without this, "both" would still be loaded from the file when the next case turns files
        // off, and the open would return it without looking at the switches.
        r_FreeUnusedTextureAnims();
    }
}

TEST_F(TextureAnims, ARefusedFileLeavesTheReferenceEmptyAndNothingBehind) {
    // The error printed below must carry the reader's own reason, "unknown version", along with
    // the name of the file.
    TexAnimFile bad = Anim(10, {"textures\\x.dds"});
    bad.version = 2;
    const std::string name = WriteAnim("bad", bad);
    const std::uint32_t before = Resources();
    CTextureRef ref;
    ref.Clear();
    PrintCapture prints;
    EXPECT_FALSE(ref.Load(name.c_str()));
    EXPECT_EQ(ref.GetKind(), texref::NONE);
    EXPECT_TRUE(prints.Contains("Error: Texture animation file 'textures\\bad.TxAnm00' refused: unknown version"));
    EXPECT_EQ(CTextureAnimMgr::Instance().Count(), 0u);
    EXPECT_EQ(CTextureAnimMgr::Instance().RecordsInUse(), 0u) << "the record went back to the pool";
    EXPECT_EQ(Resources(), before);
}

TEST_F(TextureAnims, AReferenceOfKind2DrawsWithoutKeepingFrames) {
    const std::string name = WriteAnim("ref", Anim(10, {"textures\\r0.dds", "textures\\r1.dds"}));
    CTextureRef ref;
    ref.Clear();
    ASSERT_TRUE(ref.Load(name.c_str()));
    ASSERT_EQ(ref.GetKind(), texref::ANIMATION);
    CTextureAnim* const animation = ref.GetTextureAnim();
    EXPECT_EQ(animation->GetUseCount(), 1u);
    CRenderContext context;
    // 0.15 s at rate 10 is 1500 / 1000 = 1, so frame 1 is the one drawn and the one whose count is
    // checked below.
    context.frameTimeSeconds = 0.15;
    EXPECT_EQ(ref.GetTexture(&context, nullptr), nullptr) << "the frames' textures are not loaded";
    // The reference left is the animation's own; the one taken to draw the frame was given back
    // even though there was no texture to return.
    EXPECT_EQ(animation->PeekFrame(1)->GetRefCount(), 1u) << "drawing kept no reference of the frame";
    ref.Release();
    EXPECT_EQ(animation->GetUseCount(), 0u);
}

TEST_F(TextureAnims, TheFileTableLettingGoClearsBothLinks) {
    const std::string name = WriteAnim("table", Anim(10, {"textures\\t0.dds"}));
    CTextureAnim* const animation = Open(name);
    ASSERT_NE(animation, nullptr);
    ASSERT_NE(animation->GetFileRecord(), nullptr);
    ASSERT_NE(g_pTestClientFiles, nullptr);
    // The table is shut down while the animation is still in use. The animation survives but loses
    // its record, and with it its name, which is looked up through that record.
    g_pTestClientFiles->Term();
    g_pTestClientFiles->Init();
    EXPECT_EQ(animation->GetFileRecord(), nullptr);
    EXPECT_EQ(r_GetTextureAnimName(animation), nullptr);
    // The restarted table has no link to the old animation, so the same name is read into a second
    // one. The manager holds both until their uses are released.
    CTextureAnim* const again = Open(name);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, animation) << "the name is read again";
    EXPECT_EQ(CTextureAnimMgr::Instance().Count(), 2u);
    again->Release();
    animation->Release();
    r_FreeUnusedTextureAnims();
    EXPECT_EQ(CTextureAnimMgr::Instance().Count(), 0u);
}

TEST_F(TextureAnims, TheAssetHandlerKeepsOneUsePerLoad) {
    IAssetHandler* const handler = GetExtensionRegistry().Find("TxAnm00");
    ASSERT_EQ(handler, &TxAnmAssetHandler::Instance()) << "registered at start-up";
    const std::string name = WriteAnim("asset", Anim(10, {"textures\\a0.dds", "textures\\a1.dds", "textures\\a2.dds"}));
    // Starts at a value other than 0, to prove that the failed query writes the 0 itself.
    std::uint32_t bytes = 7;
    EXPECT_FALSE(handler->GetAssetMemory(name.c_str(), &bytes));
    EXPECT_EQ(bytes, 0u);
    EXPECT_FALSE(handler->IsAssetLoaded(name.c_str()));

    ASSERT_TRUE(handler->LoadAsset(name.c_str()));
    EXPECT_TRUE(handler->IsAssetLoaded(name.c_str()));
    EXPECT_TRUE(handler->GetAssetMemory(name.c_str(), &bytes));
    EXPECT_EQ(bytes, 20u + 4u * 3u);
    // One use belongs to the handler and one to the test.
    CTextureAnim* const held = Open(name);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->GetUseCount(), 2u);

    // The first call gives up the handler's use. The second finds none to give up and must not
    // take the test's.
    handler->UnloadAsset(name.c_str());
    handler->UnloadAsset(name.c_str());
    EXPECT_EQ(held->GetUseCount(), 1u) << "a second unload takes no use it does not hold";
    EXPECT_TRUE(handler->IsAssetLoaded(name.c_str()));
    held->Release();
    // Loaded means in use: once the last use is gone the answer is false, though no freeing pass
    // has run yet.
    EXPECT_FALSE(handler->IsAssetLoaded(name.c_str()));
    EXPECT_FALSE(handler->LoadAsset("textures\\none.TxAnm00"));
}

TEST_F(TextureAnims, ShutdownFreesEveryAnimation) {
    const std::uint32_t before = Resources();
    CTextureAnim* const animation = Open(WriteAnim("kept", Anim(10, {"textures\\k.dds"})));
    ASSERT_NE(animation, nullptr);
    // Shutdown frees even animations that still have a use, so `animation` dangles from here on
    // and must not be released.
    r_TermTextureAnims();
    EXPECT_EQ(CTextureAnimMgr::Instance().Count(), 0u);
    EXPECT_EQ(CTextureAnimMgr::Instance().RecordsInUse(), 0u);
    EXPECT_EQ(Resources(), before);
}
