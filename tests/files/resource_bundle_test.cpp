// Resource bundles: reading members into resources at once and on the
// loader thread, skipping members without a type, shared members, unloading
// while the reader runs, and refusing damaged files without loading a
// member from bytes that are not there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/owned.h"
#include "files/bundles/resource_bundle.h"
#include "files/bundles/window_in_stream.h"
#include "resource_test_types.h"
#include "support/byte_in_stream.h"
#include "support/print_capture.h"
#include "tools/bundle/bundle_writer.h"

namespace {

using resource_test::FakeType;
using resource_test::ResourceFixture;
using resource_test::WaitUntil;

using Tags = std::vector<std::string>;

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A member of the fake type whose text is its tag.
BundleMemberSource Member(const std::string& name, const std::string& text) { return {name, Bytes(text), {}, {}}; }

// Common ground for both ways of loading. It leaves Init to the derived fixtures, which pass false
// to read members inside LoadBundle or true to read them on the loader thread.
class BundleFixture : public ResourceFixture {
protected:
    void AddBundle(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        // The length is passed explicitly because a bundle contains zero bytes, which would end a
        // plain C string early.
        folder.WriteFile(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    // Folds the four numbers into one line, so that a mismatch shows all of them: "2 of 4, 4 read,
    // 7 bytes" means that 2 of 4 members were loaded, all 4 were gone through and the loaded ones
    // take 7 bytes.
    static std::string Stats(CResourceBundle* bundle) {
        const ResourceBundleStats stats = bundle->GetStats();
        return std::to_string(stats.loaded) + " of " + std::to_string(stats.count) + ", " +
               std::to_string(stats.processed) + " read, " + std::to_string(stats.memory) + " bytes";
    }
    // The text of a loaded resource, or "" when it has no data.
    std::string Text(const std::string& name) {
        CResource* resource = Mgr().FindResource(name.c_str());
        if (!resource) return "";
        // The text is copied out before the reference from FindResource is given back, as the data
        // may go with it.
        const std::string text = DataText(resource);
        resource->Release();
        return text;
    }
};

// Runs without a loader thread: when LoadBundle returns, the members are already finalised, or the
// result is null and nothing stays loaded.
class ResourceBundle : public BundleFixture {
protected:
    void SetUp() override {
        BundleFixture::SetUp();
        ASSERT_TRUE(Mgr().Init(false));
    }
};

TEST_F(ResourceBundle, AnEmptyBundleLoadsAndReportsNothingOfNothing) {
    AddBundle("empty.bndl", WriteBundle(std::vector<BundleMemberSource>{}));
    CResourceBundle* bundle = Mgr().LoadBundle("empty.bndl");
    // No members is a valid bundle, not a failure, so the caller gets an object that it has to
    // unload like any other.
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(Stats(bundle), "0 of 0, 0 read, 0 bytes");
    Mgr().UnloadBundle(bundle);
    EXPECT_EQ(CResourceBundle::GetLiveCount(), 0u);
}

TEST_F(ResourceBundle, MembersBecomeResourcesUntilTheBundleIsUnloaded) {
    AddBundle("level.bndl", WriteBundle({Member("a.fak", "alpha"), Member("maps\\b.fak", "beta")}));
    CResourceBundle* bundle = Mgr().LoadBundle("level.bndl");
    ASSERT_NE(bundle, nullptr);
    // The fake type counts a byte for each character: 5 for "alpha" and 4 for "beta".
    EXPECT_EQ(Stats(bundle), "2 of 2, 2 read, 9 bytes");
    EXPECT_EQ(Text("a.fak"), "alpha");
    // Names are found regardless of case.
    EXPECT_EQ(Text("MAPS\\B.FAK"), "beta");
    Mgr().UnloadBundle(bundle);
    EXPECT_FALSE(Mgr().IsLoaded("a.fak"));
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
    EXPECT_EQ(type->Count("Free"), 2);
    EXPECT_EQ(CResourceBundle::GetLiveCount(), 0u);
}

TEST_F(ResourceBundle, MembersWithoutATypeOrWhoseLoadFailsAreSkippedAndTheRestLoads) {
    AddBundle("level.bndl", WriteBundle({Member("one.fak", "one"), Member("two.unknown", "not for anyone"),
                                         Member("three.fak", resource_test::kFailLoad), Member("four.fak", "four")}));
    CResourceBundle* bundle = Mgr().LoadBundle("level.bndl");
    ASSERT_NE(bundle, nullptr);
    // Skipped members still count as read, so processed reaches 4 while loaded stays at 2. Memory
    // covers only "one" and "four", 3 + 4 bytes.
    EXPECT_EQ(Stats(bundle), "2 of 4, 4 read, 7 bytes");
    // "two.unknown" has no registered type, so its bytes never reach a Load; the failing member
    // does reach it and returns nothing to keep.
    EXPECT_EQ(type->Tags("Load"), (Tags{"one", resource_test::kFailLoad, "four"}));
    EXPECT_TRUE(Mgr().IsLoaded("one.fak"));
    EXPECT_FALSE(Mgr().IsLoaded("two.unknown"));
    EXPECT_FALSE(Mgr().IsLoaded("three.fak"));
    EXPECT_TRUE(Mgr().IsLoaded("four.fak"));
    Mgr().UnloadBundle(bundle);
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
}

// A type that reads only the first byte of its member: the rest is skipped,
// so the next member starts where it should.
class FirstByteType final : public IResourceType {
public:
    // The object is a static in its test, so there is nothing for a reference count to delete.
    void AddRef() override {}
    void Release() override {}
    void* Load(IInStream* stream, IResourceLoadContext*) override {
        char c = 0;
        stream->Read(&c, 1);
        // Ownership leaves as a raw pointer, since the interface passes data as void*. It comes
        // back through exactly one of Discard, for data that was never finalised, or Free, for
        // data that was.
        return qv_MakeOwned<std::string>(1, c).release();
    }
    void* Finalize(void* loaded, IResourceLoadContext*, const char*) override { return loaded; }
    void Discard(void* loaded, IResourceLoadContext*) override {
        // Taking the pointer into an owner deletes the string at the end of the scope.
        const QVOwned<std::string> gone(static_cast<std::string*>(loaded));
    }
    bool CanFreeNow(void*) override { return true; }
    void Free(void* data, IResourceLoadContext*) override {
        const QVOwned<std::string> gone(static_cast<std::string*>(data));
    }
    std::uint32_t GetMemory(void*) override { return 1; }
};

TEST_F(ResourceBundle, WhatATypeLeavesUnreadIsSkipped) {
    // Static because the manager keeps using the address it is given, and that use may go on after
    // the test body has ended.
    static FirstByteType firstByte;
    ASSERT_TRUE(Mgr().RegisterType("one", &firstByte));
    AddBundle("level.bndl", WriteBundle({Member("x.one", "xyz"), Member("after.fak", "after")}));
    CResourceBundle* bundle = Mgr().LoadBundle("level.bndl");
    ASSERT_NE(bundle, nullptr);
    // 1 byte reported by this type plus 5 for "after". Had the unread "yz" not been skipped, the
    // next member would have started two bytes early.
    EXPECT_EQ(Stats(bundle), "2 of 2, 2 read, 6 bytes");
    EXPECT_EQ(Text("after.fak"), "after");
    Mgr().UnloadBundle(bundle);
}

// A type that always reads 16 bytes and keeps what it got, even when the
// read failed: a member shorter than that is cut for it.
class SixteenByteType final : public IResourceType {
public:
    void AddRef() override {}
    void Release() override {}
    void* Load(IInStream* stream, IResourceLoadContext*) override {
        QVOwned<std::string> text = qv_MakeOwned<std::string>(16, '\0');
        // The result of the read is ignored on purpose: Load returns data even for a member that
        // is too short, so the bundle has to notice the failed read by itself. The null check
        // covers a failed allocation.
        if (text) stream->Read(text->data(), 16);
        return text.release();
    }
    void* Finalize(void* loaded, IResourceLoadContext*, const char*) override { return loaded; }
    void Discard(void* loaded, IResourceLoadContext*) override {
        ++discards;
        const QVOwned<std::string> gone(static_cast<std::string*>(loaded));
    }
    bool CanFreeNow(void*) override { return true; }
    void Free(void* data, IResourceLoadContext*) override {
        const QVOwned<std::string> gone(static_cast<std::string*>(data));
    }
    std::uint32_t GetMemory(void*) override { return 16; }
    // Counts the data that was loaded but thrown away before Finalize.
    int discards = 0;
};

// Reading past its own member fails that member only: the file itself is
// sound, so the members after it still load.
TEST_F(ResourceBundle, AMemberTooShortForItsTypeIsSkippedAndTheRestLoads) {
    static SixteenByteType sixteen;
    // A static keeps its count when the tests are repeated within one process.
    sixteen.discards = 0;
    ASSERT_TRUE(Mgr().RegisterType("six", &sixteen));
    AddBundle("level.bndl", WriteBundle({Member("a.fak", "alpha"), Member("short.six", "only nine"),
                                         Member("full.six", "sixteen bytes!!!"), Member("b.fak", "beta")}));
    CResourceBundle* bundle = Mgr().LoadBundle("level.bndl");
    ASSERT_NE(bundle, nullptr);
    // 5 + 16 + 4 bytes; the nine-byte member is gone through but not loaded.
    EXPECT_EQ(Stats(bundle), "3 of 4, 4 read, 25 bytes");
    EXPECT_FALSE(Mgr().IsLoaded("short.six"));
    // Load did return a string for the short member, so it must be handed to Discard or it would
    // leak.
    EXPECT_EQ(sixteen.discards, 1);
    EXPECT_EQ(Text("b.fak"), "beta");
    Mgr().UnloadBundle(bundle);
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
}

// A name maps to one resource however many bundles bring it. The later copy is freed, but its
// bundle still adds a load, so the data stays until both bundles are gone, in whichever order they
// go.
TEST_F(ResourceBundle, TwoBundlesHoldingOneNameShareTheFirstCopyAndEachKeepsALoad) {
    AddBundle("first.bndl", WriteBundle({Member("shared.fak", "first copy")}));
    AddBundle("second.bndl", WriteBundle({Member("shared.fak", "second copy")}));
    CResourceBundle* first = Mgr().LoadBundle("first.bndl");
    CResourceBundle* second = Mgr().LoadBundle("second.bndl");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(type->Count("Free", "second copy"), 1);
    CResource* shared = Get("shared.fak");
    EXPECT_EQ(shared->GetLoadCount(), 2u);
    // The second bundle reports the 11 bytes of its own copy, even though that copy has been freed
    // in favour of the first.
    EXPECT_EQ(Stats(second), "1 of 1, 1 read, 11 bytes");

    Mgr().UnloadBundle(first);
    EXPECT_EQ(shared->GetLoadCount(), 1u);
    EXPECT_EQ(DataText(shared), "first copy");
    Mgr().UnloadBundle(second);
    // The last load is gone, so the data is freed although this test still holds a reference. A
    // reference keeps the resource object, not its data.
    EXPECT_FALSE(Mgr().IsLoaded("shared.fak"));
    EXPECT_EQ(type->Count("Free", "first copy"), 1);
    shared->Release();
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
}

// Each listing adds a load of its own, so unloading has to go through the list entry by entry.
// Dropping the name just once would leave the resource loaded.
TEST_F(ResourceBundle, OneNameListedTwiceInOneBundleIsUnloadedTwice) {
    AddBundle("twice.bndl", WriteBundle({Member("same.fak", "one"), Member("same.fak", "two")}));
    CResourceBundle* bundle = Mgr().LoadBundle("twice.bndl");
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(Stats(bundle), "2 of 2, 2 read, 6 bytes");
    Mgr().UnloadBundle(bundle);
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
}

TEST_F(ResourceBundle, NoBundleWithoutALoadContextOrAFile) {
    AddBundle("level.bndl", WriteBundle({Member("a.fak", "a")}));
    EXPECT_EQ(Mgr().LoadBundle("missing.bndl"), nullptr);
    // The file exists this time, so the refusal is due to the missing context alone, and it comes
    // before a member is read.
    Mgr().SetLoadContext(nullptr);
    EXPECT_EQ(Mgr().LoadBundle("level.bndl"), nullptr);
    EXPECT_EQ(type->Count("Load"), 0);
    EXPECT_EQ(CResourceBundle::GetLiveCount(), 0u);
}

// One way to spoil a bundle; the text names the case when an expectation fails.
struct DamagedTable {
    const char* what;
    BundleSource source;
};

// The starting point of each damaged case: its names take 6 bytes each with their terminators, so
// the name table is 12 bytes long.
BundleSource Sound() {
    BundleSource source;
    source.members = {Member("a.fak", "alpha"), Member("b.fak", "beta")};
    return source;
}

std::vector<DamagedTable> DamagedTables() {
    std::vector<DamagedTable> cases;
    // Starts from a fresh sound bundle and applies a single change, so a refusal can only come
    // from that one field.
    const auto add = [&cases](const char* what, auto change) {
        BundleSource source = Sound();
        change(source);
        cases.push_back({what, source});
    };
    add("magic", [](BundleSource& s) { s.magic = 0x4C444E43; });
    add("version", [](BundleSource& s) { s.version = 2; });
    // Far more members than the file has bytes for, so the count has to be checked against the
    // file before a table of that size is relied on.
    add("count beyond the file", [](BundleSource& s) { s.memberCount = 0x7FFFFFFF; });
    // Close enough to the top of 32 bits that adding 16 wraps round to 0; a bounds check done in
    // 32 bits would let it pass.
    add("name table beyond the file", [](BundleSource& s) { s.namesSize = 0xFFFFFFF0; });
    // The table's valid offsets are 0 to 11, so 12 is the first one outside it.
    add("offset past the table", [](BundleSource& s) { s.members[1].nameOffset = 12; });
    add("offset far past the table", [](BundleSource& s) { s.members[0].nameOffset = 0x80000000; });
    // The offsets that follow are then read from the names' last bytes.
    add("name table shorter than its names", [](BundleSource& s) { s.namesSize = 10; });
    // "alpha" has only 5 bytes, and the whole file is shorter than the 1000 claimed here.
    add("member size beyond the file", [](BundleSource& s) { s.members[0].sizeField = 1000; });
    return cases;
}

TEST_F(ResourceBundle, DamagedHeadersAndTablesLoadNothing) {
    for (const DamagedTable& damaged : DamagedTables()) {
        AddBundle("damaged.bndl", WriteBundle(damaged.source));
        EXPECT_EQ(Mgr().LoadBundle("damaged.bndl"), nullptr) << damaged.what;
        EXPECT_EQ(Mgr().GetResourceCount(), 0u) << damaged.what;
    }
    // The last name loses its terminator while every offset stays in place:
    // only the terminator check can refuse it.
    std::vector<std::uint8_t> bytes = WriteBundle(Sound());
    // The names follow the header directly and sizeof counts their terminators, so this is byte 6
    // + 6 - 1 = 11 of the name table.
    const std::size_t lastTerminator = kBundleHeaderSize + sizeof("a.fak") + sizeof("b.fak") - 1;
    // Makes sure that the byte about to be changed really is the terminator, should the layout
    // ever change.
    ASSERT_EQ(bytes.at(lastTerminator), 0u);
    bytes[lastTerminator] = 'x';
    AddBundle("damaged.bndl", bytes);
    EXPECT_EQ(Mgr().LoadBundle("damaged.bndl"), nullptr);
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
    // None of the damaged files got as far as attaching a member.
    EXPECT_EQ(type->Count("Finalize"), 0);
    EXPECT_EQ(CResourceBundle::GetLiveCount(), 0u);
}

// Without a loader thread a partly read bundle is undone completely: members that were loaded
// before the cut are unloaded again and the caller gets null. The loader thread cannot do that,
// because its caller already holds the bundle.
TEST_F(ResourceBundle, ABundleCutAtAnyByteIsRefusedAndLeavesNothingLoaded) {
    const std::vector<std::uint8_t> bytes = WriteBundle({Member("a.fak", "alpha"), Member("b.fak", "beta")});
    PrintCapture prints;
    // Runs from an empty file to one that lacks only its last byte; the full length is left out
    // because it would load.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        AddBundle("cut.bndl", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + length));
        EXPECT_EQ(Mgr().LoadBundle("cut.bndl"), nullptr) << length;
        EXPECT_EQ(Mgr().GetResourceCount(), 0u) << length;
    }
    // The loader thread's message: the caller here has the null.
    EXPECT_FALSE(prints.Contains("Unable to fully load resource bundle"));
    // Only whole members ever reached the type, and every one that was
    // attached was freed again.
    for (const std::string& tag : type->Tags("Load")) EXPECT_EQ(tag, "alpha");
    // The two counts match only if each attached member was also freed when its bundle was given
    // up.
    EXPECT_EQ(type->Count("Finalize"), type->Count("Free"));
    EXPECT_EQ(CResourceBundle::GetLiveCount(), 0u);
}

// A stream that cannot tell its length: only the window's failure shows
// that the member was cut.
TEST_F(ResourceBundle, AMemberCutShortInAStreamOfUnknownLengthIsNotLoaded) {
    const std::vector<BundleMemberSource> members = {Member("a.fak", "alpha"), Member("b.fak", "beta")};
    std::vector<std::uint8_t> bytes = WriteBundle(members);
    // Leaves "be" of "beta", so the tables and the first member are whole.
    bytes.resize(BundleMemberDataOffset(members, 1) + 2);
    // With false the stream does not tell its length, so the size checks cannot catch the cut
    // beforehand.
    ByteInStream stream(bytes, false);
    CResourceBundle* bundle = CResourceBundle::Create(&context);
    ASSERT_NE(bundle, nullptr);
    // Called directly, Load reports the failure but keeps what it had loaded; undoing that is left
    // to the caller.
    EXPECT_FALSE(bundle->Load(&stream));
    EXPECT_EQ(Stats(bundle), "1 of 2, 1 read, 5 bytes");
    EXPECT_TRUE(Mgr().IsLoaded("a.fak"));
    EXPECT_FALSE(Mgr().IsLoaded("b.fak"));
    // The type returned data for the cut member, which had to be thrown away again.
    EXPECT_EQ(type->Count("Discard"), 1);
    // The members' loads are dropped first, while the bundle still exists to list them.
    bundle->UnloadMembers();
    bundle->Release();
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
}

// The window tells two failures apart. A read past its end is the member's own fault and the
// source is not touched, so a bundle can skip that member and go on. A failing source means that
// the file itself is cut, so what follows cannot be read either.
TEST(WindowInStream, ReadsItsWindowAndFailsPastItOrWhenTheSourceFails) {
    ByteInStream source({1, 2, 3, 4, 5, 6});
    CWindowInStream window(source, 4);
    unsigned char out[4] = {9, 9, 9, 9};
    EXPECT_EQ(window.Read(out, 3), QV_OK);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(window.Read(out, 2), QV_ERROR);  // one byte left in the window
    EXPECT_EQ(out[0], 0);
    EXPECT_TRUE(window.ErrorStatus());
    EXPECT_EQ(window.Read(out, 1), QV_ERROR);  // the error sticks
    EXPECT_FALSE(window.SourceFailed());       // the source was never asked
    // The refused read consumed nothing, so the count stays at the 3 bytes of the first read. This
    // is what allows the rest of a member to be skipped by the right amount.
    EXPECT_EQ(window.Consumed(), 3u);
    EXPECT_EQ(window.GetLen(), 4u);
    EXPECT_FALSE(window.CanSeek());

    ByteInStream shortSource({1, 2});
    CWindowInStream overhanging(shortSource, 4);
    // 3 bytes fit the window of 4, but the source has only 2, so the failure comes from the
    // source.
    EXPECT_EQ(overhanging.Read(out, 3), QV_ERROR);
    EXPECT_TRUE(overhanging.ErrorStatus());
    EXPECT_TRUE(overhanging.SourceFailed());
}

// --- on the loader thread -------------------------------------------------

class ResourceBundleThreads : public BundleFixture {
protected:
    // With the loader thread, LoadBundle returns while members may still be unread, and they
    // become resources only when the main thread calls FinalizeLoads.
    void SetUp() override {
        BundleFixture::SetUp();
        ASSERT_TRUE(Mgr().Init(true));
    }
    bool WaitForBundle() {
        // After the loader is done, waits until at most one bundle is alive, which leaves room for
        // the one the test itself still holds.
        return WaitForLoader() && WaitUntil([] { return CResourceBundle::GetLiveCount() <= 1; });
    }
};

TEST_F(ResourceBundleThreads, MembersArriveWithTheNextFinalizeLoads) {
    AddBundle("level.bndl", WriteBundle({Member("a.fak", "alpha"), Member("b.fak", "beta")}));
    CResourceBundle* bundle = Mgr().LoadBundle("level.bndl");
    ASSERT_NE(bundle, nullptr);
    ASSERT_TRUE(WaitForBundle());
    // Both members have been read, but none is attached yet, so loaded and memory stay at 0.
    EXPECT_EQ(Stats(bundle), "0 of 2, 2 read, 0 bytes");
    EXPECT_FALSE(Mgr().IsLoaded("a.fak"));
    Mgr().FinalizeLoads();
    EXPECT_EQ(Stats(bundle), "2 of 2, 2 read, 9 bytes");
    for (const resource_test::Call& call : type->Calls()) {
        const bool onMain = call.thread == std::this_thread::get_id();
        // Load must run off the main thread, and each other call to the type must run on it.
        EXPECT_EQ(onMain, call.what != "Load") << call.what;
    }
    Mgr().UnloadBundle(bundle);
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
    EXPECT_EQ(CResourceBundle::GetLiveCount(), 0u);
}

TEST_F(ResourceBundleThreads, UnloadingRightAfterLoadingStopsTheReaderAtTheNextMember) {
    AddBundle("level.bndl", WriteBundle({Member("a.fak", "alpha"), Member("b.fak", "beta"), Member("c.fak", "c")}));
    // Closed before the bundle is queued, so the reader is certain to stop inside the first Load.
    type->gate.Close();
    CResourceBundle* bundle = Mgr().LoadBundle("level.bndl");
    ASSERT_NE(bundle, nullptr);
    // Without this wait the unload could come before the reader had started, and "alpha" might
    // never be loaded.
    ASSERT_TRUE(type->gate.WaitForArrivals(1));
    Mgr().UnloadBundle(bundle);
    type->gate.Open();
    // The reader still uses the bundle after the unload, so the object goes only once the reader
    // has let go of it too.
    ASSERT_TRUE(WaitUntil([] { return CResourceBundle::GetLiveCount() == 0; }));
    EXPECT_EQ(Mgr().GetPendingCount(), 0u);
    Mgr().FinalizeLoads();
    // "beta" and "c" are never read: the reader notices the unload after the member it was busy
    // with, whose data is then discarded and not finalised.
    EXPECT_EQ(type->Tags("Load"), (Tags{"alpha"}));
    EXPECT_EQ(type->Tags("Discard"), (Tags{"alpha"}));
    EXPECT_EQ(type->Count("Finalize"), 0);
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
}

TEST_F(ResourceBundleThreads, UnloadingWhileMembersWaitToBeFinalisedDiscardsThem) {
    AddBundle("level.bndl", WriteBundle({Member("a.fak", "alpha"), Member("b.fak", "beta")}));
    CResourceBundle* bundle = Mgr().LoadBundle("level.bndl");
    ASSERT_NE(bundle, nullptr);
    ASSERT_TRUE(WaitForBundle());
    Mgr().UnloadBundle(bundle);
    Mgr().FinalizeLoads();
    // Both were read and waiting, so their data has to be given back through Discard; Free is for
    // data that was finalised.
    EXPECT_EQ(type->Count("Discard"), 2);
    EXPECT_EQ(type->Count("Finalize"), 0);
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
    EXPECT_EQ(CResourceBundle::GetLiveCount(), 0u);
}

TEST_F(ResourceBundleThreads, ATruncatedBundleKeepsTheMembersBeforeTheCutAndSaysSo) {
    const std::vector<BundleMemberSource> members = {Member("a.fak", "alpha"), Member("b.fak", "beta")};
    std::vector<std::uint8_t> bytes = WriteBundle(members);
    // Takes the last byte of "beta", so only the final member is damaged.
    bytes.resize(bytes.size() - 1);
    AddBundle("cut.bndl", bytes);
    PrintCapture prints;
    CResourceBundle* bundle = Mgr().LoadBundle("cut.bndl");
    // The bundle is handed out before its members are read, so the cut cannot turn it into null;
    // the printed message and the statistics tell of it.
    ASSERT_NE(bundle, nullptr);
    ASSERT_TRUE(WaitForBundle());
    Mgr().FinalizeLoads();
    EXPECT_EQ(Stats(bundle), "1 of 2, 1 read, 5 bytes");
    EXPECT_TRUE(Mgr().IsLoaded("a.fak"));
    EXPECT_FALSE(Mgr().IsLoaded("b.fak"));
    EXPECT_TRUE(prints.Contains("Error: Unable to fully load resource bundle 'cut.bndl'"));
    Mgr().UnloadBundle(bundle);
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
}

TEST_F(ResourceBundleThreads, StatisticsReadWhileTheLoaderWorksOnlyGrow) {
    std::vector<BundleMemberSource> members;
    // Each text is its own number, so the members are 1 to 3 bytes long.
    for (int i = 0; i < 300; ++i) members.push_back(Member("m" + std::to_string(i) + ".fak", std::to_string(i)));
    AddBundle("big.bndl", WriteBundle(members));
    CResourceBundle* bundle = Mgr().LoadBundle("big.bndl");
    ASSERT_NE(bundle, nullptr);
    std::uint32_t lastProcessed = 0;
    std::uint32_t lastLoaded = 0;
    // Both conditions are needed: the pending count can be 0 for a moment while the loader is
    // still reading the next member, and all 300 may have been read while some still wait to be
    // finalised.
    while (Mgr().GetPendingCount() > 0 || bundle->GetStats().processed < 300) {
        Mgr().FinalizeLoads();
        const ResourceBundleStats stats = bundle->GetStats();
        // The loader may move on between two snapshots, so exact values cannot be expected, only
        // that neither number falls.
        ASSERT_GE(stats.processed, lastProcessed);
        ASSERT_GE(stats.loaded, lastLoaded);
        lastProcessed = stats.processed;
        lastLoaded = stats.loaded;
    }
    ASSERT_TRUE(WaitForBundle());
    // Picks up members that became ready after the last round of the loop.
    Mgr().FinalizeLoads();
    EXPECT_EQ(bundle->GetStats().loaded, 300u);
    Mgr().UnloadBundle(bundle);
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
}

TEST_F(ResourceBundleThreads, ShutdownWithABundleQueuedDropsItCleanly) {
    AddBundle("level.bndl", WriteBundle({Member("a.fak", "alpha")}));
    // Holding the loader keeps the bundle in the queue, so Term has to drop it unread.
    Mgr().PauseLoader(true);
    CResourceBundle* bundle = Mgr().LoadBundle("level.bndl");
    ASSERT_NE(bundle, nullptr);
    Mgr().Term();
    EXPECT_EQ(CResourceBundle::GetLiveCount(), 1u);  // the caller's reference
    // The caller's bundle stays valid across Term and is still given back through the manager.
    Mgr().UnloadBundle(bundle);
    EXPECT_EQ(CResourceBundle::GetLiveCount(), 0u);
    EXPECT_EQ(type->Count("Load"), 0);
}

}  // namespace
