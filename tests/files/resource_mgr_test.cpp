// The resource manager without the loader thread: names, the three counts,
// types by extension, prefetching, reloading and the listings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files_test_util.h"
#include "resource_test_types.h"

namespace {

using resource_test::FakeListener;
using resource_test::FakeType;
using resource_test::ResourceFixture;

// Exercises the manager entirely on the calling thread, so the outcome of a call can be checked as
// soon as it returns. The fixture registers a fake type for "fak", mounts a temporary folder and
// sets a load context; the type's recorded calls then show whether data was really loaded,
// finalized or freed. AddFile gives a file its own short name as text by default, and Count uses
// that text as the tag to pick out one file's calls. The recurring question is what keeps a
// resource or its data alive: references from Get or TouchResource, loads, and uses opened by
// GetData.
class ResourceMgrTest : public ResourceFixture {};

TEST_F(ResourceMgrTest, NamesThatDifferOnlyInCaseAreOneResource) {
    CResource* lower = Get("tex\\wall.fak");
    CResource* upper = Get("TEX\\Wall.FAK");
    EXPECT_EQ(lower, upper);
    // Both Gets returned the same object and each added a reference, hence 2.
    EXPECT_EQ(lower->GetRefCount(), 2u);
    // Has to be checked before the next Get, which adds a second resource.
    EXPECT_EQ(Mgr().GetResourceCount(), 1u);
    EXPECT_NE(Get("tex\\wall2.fak"), lower);
    lower->Release();
    upper->Release();
}

TEST_F(ResourceMgrTest, WithoutTheLoaderThreadTheDataIsAttachedOnReturn) {
    AddFile("a.fak");
    CResource* a = Get("a.fak");
    ASSERT_TRUE(Mgr().LoadResource(a));
    EXPECT_TRUE(a->HasData());
    EXPECT_FALSE(a->IsQueued());
    // DataText ends the use that its GetData opens, so reading the text here does not hold the
    // data later.
    EXPECT_EQ(DataText(a), "a");
    const std::vector<resource_test::Call> calls = type->Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].what, "Load");
    EXPECT_EQ(calls[1].what, "Finalize");
    a->Release();
}

// The load count goes 1, 2, 1, 0, and the data goes with the step to 0. References are separate:
// the one from Get keeps the resource itself listed with no load left.
TEST_F(ResourceMgrTest, EachLoadNeedsItsUnloadAndTheLastFreesTheData) {
    AddFile("a.fak");
    CResource* a = Get("a.fak");
    ASSERT_TRUE(Mgr().LoadResource(a));
    ASSERT_TRUE(Mgr().LoadResource(a));
    EXPECT_EQ(type->Count("Load"), 1);  // the second load shares the data
    EXPECT_TRUE(Mgr().UnloadResource(a));
    EXPECT_TRUE(a->HasData());
    // IsLoaded looks the resource up by name, and case does not matter there either.
    EXPECT_TRUE(Mgr().IsLoaded("A.FAK"));
    EXPECT_TRUE(Mgr().UnloadResource(a));
    EXPECT_FALSE(a->HasData());
    EXPECT_FALSE(Mgr().IsLoaded("a.fak"));
    EXPECT_EQ(type->Count("Free", "a"), 1);
    // Nothing to unload: the count does not wrap.
    EXPECT_FALSE(Mgr().UnloadResource(a));
    EXPECT_EQ(a->GetLoadCount(), 0u);
    EXPECT_EQ(Mgr().GetResourceCount(), 1u);
    a->Release();
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
}

// Follows the three holds as they end one by one: the reference first, then the load, then the two
// uses. The data is freed when the last use ends, because the load count is already 0 by then.
TEST_F(ResourceMgrTest, DataInUseOutlivesItsLastUnload) {
    AddFile("a.fak");
    CResource* a = Get("a.fak");
    ASSERT_TRUE(Mgr().LoadResource(a));
    // Two successful GetData calls open two uses, so two UnloadIfUnused calls are needed below.
    ASSERT_NE(a->GetData(), nullptr);
    ASSERT_NE(a->GetData(), nullptr);
    a->Release();  // the loads keep it
    EXPECT_EQ(Mgr().GetResourceCount(), 1u);
    EXPECT_TRUE(Mgr().UnloadResource(a));
    EXPECT_TRUE(a->HasData());
    a->UnloadIfUnused();
    EXPECT_EQ(type->Count("Free"), 0);
    // Ends the second use, which frees the data and removes the resource. The pointer must not be
    // used after this call.
    a->UnloadIfUnused();
    EXPECT_EQ(type->Count("Free", "a"), 1);
    // Nothing held it any more: it is gone.
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
}

TEST_F(ResourceMgrTest, UnusedUseEndsChangeNothing) {
    AddFile("a.fak");
    CResource* a = Get("a.fak");
    a->UnloadIfUnused();  // no data
    ASSERT_TRUE(Mgr().LoadResource(a));
    a->UnloadIfUnused();  // data, but no use to end
    EXPECT_TRUE(a->HasData());
    EXPECT_EQ(type->Count("Free"), 0);
    a->Release();
}

// The first GetData starts the load but still returns null; a later call gets the data. That null
// result opens no use, otherwise the data would outlive DropPrefetch as it outlives an unload in
// DataInUseOutlivesItsLastUnload.
TEST_F(ResourceMgrTest, LoadOnDemandPrefetchesAtTheFirstGetData) {
    AddFile("a.fak");
    Mgr().SetLoadOnDemand(true);
    CResource* a = Get("a.fak");
    EXPECT_EQ(a->GetData(), nullptr);
    EXPECT_TRUE(a->IsAutoPrefetched());
    EXPECT_EQ(a->GetLoadCount(), 1u);
    EXPECT_EQ(DataText(a), "a");
    EXPECT_EQ(a->GetLoadCount(), 1u);
    // The prefetch owns the single load, so dropping it takes the count from 1 to 0 and frees the
    // data.
    Mgr().DropPrefetch(a);
    EXPECT_FALSE(a->HasData());
    EXPECT_EQ(a->GetLoadCount(), 0u);
    a->Release();
}

TEST_F(ResourceMgrTest, WithoutLoadOnDemandGetDataLoadsNothing) {
    AddFile("a.fak");
    CResource* a = Get("a.fak");
    EXPECT_EQ(a->GetData(), nullptr);
    EXPECT_EQ(a->GetLoadCount(), 0u);
    EXPECT_EQ(type->Count("Load"), 0);
    a->Release();
}

TEST_F(ResourceMgrTest, TypesAreFoundByTheTextAfterTheLastDot) {
    FakeType* other = FakeType::Make();
    ASSERT_TRUE(Mgr().RegisterType("Mesh00p", other));
    struct Case {
        const char* path;
        IResourceType* expected;
    };
    // In "x.y.fak" the last dot decides. In "a.fak\b" and "a.fak/b" the dot belongs to a folder,
    // so the name has no extension. "a.fakx" shows that the whole extension must match, not just
    // its beginning.
    const Case cases[] = {
        {"a\\b.fak", type},       {"a\\b.FAK", type},       {"x.y.fak", type},       {"m.mesh00P", other},
        {"a.fak\\b", nullptr},    {"a.fak/b", nullptr},     {"noextension", nullptr}, {"trailingdot.", nullptr},
        {"a.fakx", nullptr},      {"", nullptr},
    };
    for (const Case& c : cases) {
        // Must start as null or as a counted reference, because FindTypeForName releases what the
        // pointer held before.
        IResourceType* found = nullptr;
        EXPECT_EQ(Mgr().FindTypeForName(c.path, &found), c.expected != nullptr) << c.path;
        EXPECT_EQ(found, c.expected) << c.path;
        if (found) found->Release();
    }
    // The reference the caller held is replaced, found or not.
    IResourceType* held = nullptr;
    ASSERT_TRUE(Mgr().FindTypeForName("a.fak", &held));
    // Includes the reference in held, so the failed lookup leaves one fewer.
    const int before = type->GetRefCount();
    EXPECT_FALSE(Mgr().FindTypeForName("none", &held));
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(type->GetRefCount(), before - 1);
    other->Release();
}

TEST_F(ResourceMgrTest, AnEmptyExtensionNamesTheTypeOfNamesWithoutOne) {
    FakeType* plain = FakeType::Make();
    ASSERT_TRUE(Mgr().RegisterType("", plain));
    IResourceType* found = nullptr;
    // The dot in "dir.x" is part of the folder, so the extension is empty and matches the type
    // registered under "".
    EXPECT_TRUE(Mgr().FindTypeForName("dir.x\\noextension", &found));
    EXPECT_EQ(found, plain);
    found->Release();
    plain->Release();
}

TEST_F(ResourceMgrTest, RegisterTypeRefusesNullTakenAndOverlongExtensions) {
    FakeType* second = FakeType::Make();
    EXPECT_FALSE(Mgr().RegisterType("FAK", second));  // "fak" is taken
    EXPECT_FALSE(Mgr().RegisterType("dds", nullptr));
    EXPECT_FALSE(Mgr().RegisterType(nullptr, second));
    EXPECT_EQ(second->GetRefCount(), 1);  // no reference kept on refusal
    // A name longer than 15 characters could never be found whole.
    EXPECT_FALSE(Mgr().RegisterType("abcdefghijklmnoX", second));
    EXPECT_EQ(second->GetRefCount(), 1);
    IResourceType* found = nullptr;
    // Looks up the first fifteen characters of the refused name, which shows that it was not
    // stored cut short.
    EXPECT_FALSE(Mgr().FindTypeForName("a.abcdefghijklmno", &found));
    // Fifteen fit, and the type is found under them.
    EXPECT_TRUE(Mgr().RegisterType("abcdefghijklmno", second));
    // One reference is the test's and one is the manager's.
    EXPECT_EQ(second->GetRefCount(), 2);
    EXPECT_TRUE(Mgr().FindTypeForName("a.ABCDEFGHIJKLMNO", &found));
    EXPECT_EQ(found, second);
    found->Release();
    second->Release();
}

TEST_F(ResourceMgrTest, ANameWithoutAType) {
    AddFile("noext");
    AddFile("a.unknown");
    for (const char* name : {"noext", "a.unknown"}) {
        CResource* resource = Get(name);
        EXPECT_FALSE(Mgr().LoadResource(resource)) << name;
        EXPECT_FALSE(resource->HasData());
        // A failed load can still count, and a counted load would keep the resource after Release.
        // Unloading first lets the total reach 0 at the end.
        Mgr().UnloadResource(resource);
        resource->Release();
    }
    EXPECT_EQ(type->Count("Load"), 0);
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
}

TEST_F(ResourceMgrTest, WithoutALoadContextNothingLoadsButTheLoadCounts) {
    AddFile("a.fak");
    Mgr().SetLoadContext(nullptr);
    CResource* a = Get("a.fak");
    EXPECT_FALSE(Mgr().LoadResource(a));
    EXPECT_EQ(a->GetLoadCount(), 1u);
    // IsLoaded answers from the load count, not from the data, so it is true here while HasData is
    // false.
    EXPECT_TRUE(Mgr().IsLoaded("a.fak"));
    EXPECT_FALSE(a->HasData());
    EXPECT_EQ(type->Count("Load"), 0);
    EXPECT_FALSE(Mgr().ReloadResource(a));
    // A later load with a context tries again.
    Mgr().SetLoadContext(&context);
    EXPECT_TRUE(Mgr().LoadResource(a));
    // The failed load still counts, so the successful one makes 2.
    EXPECT_EQ(a->GetLoadCount(), 2u);
    EXPECT_EQ(DataText(a), "a");
    a->Release();
}

TEST_F(ResourceMgrTest, FailedLoadsLeaveTheCountAndTryAgainLater) {
    AddFile("missing.fak");
    std::filesystem::remove(folder.Disk("missing.fak"));
    AddFile("bad.fak", std::string(resource_test::kFailLoad));
    AddFile("unfinished.fak", std::string(resource_test::kFailFinalize));
    PrintCapture log;
    // The three files fail at different stages: opening the file, Load returning null, and
    // Finalize returning null.
    for (const char* name : {"missing.fak", "bad.fak", "unfinished.fak"}) {
        CResource* resource = Get(name);
        EXPECT_FALSE(Mgr().LoadResource(resource)) << name;
        EXPECT_EQ(resource->GetLoadCount(), 1u) << name;
        EXPECT_FALSE(resource->HasData()) << name;
        resource->Release();
    }
    EXPECT_TRUE(log.Contains("Error: Unable to open resource file 'missing.fak'"));
    // Failed Load and Finalize are silent on this path.
    EXPECT_EQ(log.Lines().size(), 1u);
    // Discard has nothing to do here: a failed Load made no data, and the fake's Finalize deletes
    // its input itself before returning null.
    EXPECT_EQ(type->Count("Discard"), 0);
    AddFile("missing.fak", "found");
    CResource* again = Get("missing.fak");
    EXPECT_TRUE(Mgr().LoadResource(again));
    EXPECT_EQ(DataText(again), "found");
    again->Release();
}

TEST_F(ResourceMgrTest, ReloadFreesTheDataAndLoadsItAgain) {
    AddFile("a.fak");
    CResource* a = Get("a.fak");
    ASSERT_TRUE(Mgr().LoadResource(a));
    AddFile("a.fak", "a2");
    EXPECT_TRUE(Mgr().ReloadResource(a));
    EXPECT_EQ(type->Count("Free", "a"), 1);
    EXPECT_EQ(a->GetLoadCount(), 1u);
    EXPECT_EQ(DataText(a), "a2");
    // Data in use is neither freed nor replaced.
    ASSERT_NE(a->GetData(), nullptr);
    // The open use from GetData blocks the reload, although the load count is still 1.
    EXPECT_FALSE(Mgr().ReloadResource(a));
    EXPECT_EQ(type->Count("Free"), 1);
    // Ends the use without freeing, since a load remains; the unload that follows does the
    // freeing.
    a->UnloadIfUnused();
    // Without loads a reload frees nothing and loads nothing.
    Mgr().UnloadResource(a);
    const int loads = type->Count("Load");
    EXPECT_TRUE(Mgr().ReloadResource(a));
    EXPECT_EQ(type->Count("Load"), loads);
    a->Release();
}

TEST_F(ResourceMgrTest, ReloadByExtensionReloadsExactlyThatExtension) {
    FakeType* other = FakeType::Make();
    ASSERT_TRUE(Mgr().RegisterType("oth", other));
    const std::vector<std::string> names = {"x.fak", "sub\\y.FAK", "z.oth", "w.fak"};
    std::vector<CResource*> held;
    for (const std::string& name : names) {
        AddFile(name);
        held.push_back(Get(name));
        ASSERT_TRUE(Mgr().LoadResource(held.back())) << name;
    }
    Mgr().UnloadResource(held[3]);  // w.fak has no load left
    // The extension is matched without regard to case, so x.fak and sub\y.FAK both reload. Their
    // Load counts go from 1 to 2, while w.fak, with no load, stays at 1.
    Mgr().ReloadByExtension("FAK");
    EXPECT_EQ(type->Count("Free", "x"), 1);
    EXPECT_EQ(type->Count("Free", "y"), 1);
    EXPECT_EQ(type->Count("Free", "w"), 1);  // by its unload, not by the reload
    EXPECT_EQ(type->Count("Load", "x"), 2);
    EXPECT_EQ(type->Count("Load", "y"), 2);
    EXPECT_EQ(type->Count("Load", "w"), 1);
    EXPECT_EQ(other->Count("Free"), 0);
    EXPECT_EQ(other->Count("Load"), 1);
    EXPECT_TRUE(held[0]->HasData());
    EXPECT_TRUE(held[1]->HasData());
    for (CResource* resource : held) resource->Release();
    other->Release();
}

TEST_F(ResourceMgrTest, TheListenerHearsOfTouchedResourcesWithoutLoads) {
    AddFile("a.fak");
    FakeListener listener;
    Mgr().SetListener(&listener);
    CResource* a = Mgr().TouchResource("a.fak");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetRefCount(), 1u);
    ASSERT_TRUE(Mgr().LoadResource(a));
    Mgr().TouchResource("A.fak")->Release();  // loaded: not told again
    EXPECT_EQ(listener.names, (std::vector<std::string>{"a.fak"}));
    // The listener is a local whose AddRef and Release do nothing, so the manager must let go of
    // it before it leaves scope.
    Mgr().SetListener(nullptr);
    a->Release();
}

TEST_F(ResourceMgrTest, AutoPrefetchLoadsATouchedResourceOnce) {
    AddFile("a.fak");
    Mgr().SetAutoPrefetch(true);
    CResource* a = Mgr().TouchResource("a.fak");
    EXPECT_TRUE(a->IsAutoPrefetched());
    EXPECT_EQ(a->GetLoadCount(), 1u);
    EXPECT_TRUE(a->HasData());
    // The resource already carries the prefetch mark, so a second touch adds no load.
    Mgr().TouchResource("a.fak")->Release();
    EXPECT_EQ(a->GetLoadCount(), 1u);
    // Still held while AutoPrefetch is on: the prefetch stays.
    Mgr().DropPrefetch(a);
    EXPECT_TRUE(a->IsAutoPrefetched());
    Mgr().SetAutoPrefetch(false);
    // With AutoPrefetch off, being held no longer protects the prefetch: its load is taken back
    // and the data freed.
    Mgr().DropAllPrefetches();
    EXPECT_FALSE(a->IsAutoPrefetched());
    EXPECT_EQ(a->GetLoadCount(), 0u);
    EXPECT_EQ(type->Count("Free", "a"), 1);
    a->Release();
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
}

TEST_F(ResourceMgrTest, DropAllPrefetchesWithAutoPrefetchKeepsOnlyHeldResources) {
    AddFile("held.fak");
    AddFile("loose.fak");
    Mgr().SetAutoPrefetch(true);
    CResource* held = Mgr().TouchResource("held.fak");
    // After this Release, the prefetch's load alone keeps loose.fak, so dropping that load removes
    // the resource altogether.
    Mgr().TouchResource("loose.fak")->Release();
    EXPECT_TRUE(Mgr().IsLoaded("loose.fak"));
    Mgr().DropAllPrefetches();
    EXPECT_TRUE(held->IsAutoPrefetched());
    EXPECT_TRUE(held->HasData());
    EXPECT_FALSE(Mgr().IsLoaded("loose.fak"));
    EXPECT_EQ(Mgr().GetResourceCount(), 1u);
    held->Release();
}

// Unlike a failed LoadResource, which leaves its load counted, a failed prefetch returns the count
// to 0, so one Release is enough to remove the resource.
TEST_F(ResourceMgrTest, AFailedPrefetchTakesItsMarkAndLoadBack) {
    Mgr().SetAutoPrefetch(true);
    CResource* missing = Mgr().TouchResource("missing.fak");
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->IsAutoPrefetched());
    EXPECT_EQ(missing->GetLoadCount(), 0u);
    missing->Release();
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
}

TEST_F(ResourceMgrTest, DataItsTypeCannotFreeYetWaitsForFinalizeLoads) {
    AddFile("a.fak");
    CResource* a = Get("a.fak");
    ASSERT_TRUE(Mgr().LoadResource(a));
    type->canFree = false;
    // The unload succeeds and detaches the data at once; only the Free waits until CanFreeNow
    // agrees.
    EXPECT_TRUE(Mgr().UnloadResource(a));
    EXPECT_FALSE(a->HasData());
    Mgr().FinalizeLoads();
    EXPECT_EQ(type->Count("Free"), 0);
    type->canFree = true;
    Mgr().FinalizeLoads();
    EXPECT_EQ(type->Count("Free", "a"), 1);
    // Another pass must find nothing waiting, since a second Free would delete the same data
    // twice.
    Mgr().FinalizeLoads();
    EXPECT_EQ(type->Count("Free", "a"), 1);
    a->Release();
}

TEST_F(ResourceMgrTest, LoadContextReferencesBalance) {
    AddFile("a.fak");
    AddFile("b.fak");
    // Counts are compared with this starting value because the context is one object for the whole
    // process.
    const int before = context.refs.load();  // the manager's own reference included
    CResource* a = Get("a.fak");
    CResource* b = Get("b.fak");
    ASSERT_TRUE(Mgr().LoadResource(a));
    ASSERT_TRUE(Mgr().LoadResource(b));
    EXPECT_EQ(context.refs.load(), before + 2);  // one per job
    Mgr().UnloadResource(a);
    Mgr().UnloadResource(b);
    EXPECT_EQ(context.refs.load(), before);
    a->Release();
    b->Release();
    ASSERT_TRUE(Mgr().Init(false));
    Mgr().Term();  // releases the manager's reference
    EXPECT_EQ(context.refs.load(), before - 1);
    EXPECT_EQ(Mgr().GetLoadContext(), nullptr);
}

TEST_F(ResourceMgrTest, InitWithoutBackgroundIsOnceUntilTerm) {
    EXPECT_TRUE(Mgr().Init(false));
    EXPECT_FALSE(Mgr().Init(false));
    EXPECT_FALSE(Mgr().Init(true));
    EXPECT_FALSE(Mgr().IsBackgroundLoading());
    // CountLoaderThreads returns -1 when it cannot read the thread list, so 0 also shows that the
    // list was read.
    EXPECT_EQ(resource_test::CountLoaderThreads(), 0);
    Mgr().Term();
    EXPECT_TRUE(Mgr().Init(false));
}

TEST_F(ResourceMgrTest, ListResourcesPrintsOneLinePerResource) {
    AddFile("abc.fak", "hello");
    Mgr().SetAutoPrefetch(true);
    CResource* loaded = Mgr().TouchResource("abc.fak");
    // Switched off again so that just abc.fak carries the prefetch mark in the listing.
    Mgr().SetAutoPrefetch(false);
    CResource* bare = Get("bare.fak");
    bare->AddRef();
    PrintCapture log;
    Mgr().ListResources();
    std::vector<std::string> lines = log.Prints();
    // Sorted so that the test does not depend on the order in which resources are listed.
    std::sort(lines.begin(), lines.end());
    // The first column is the data's size, 5 for "hello" and 0 without data; L and A mark loaded
    // and prefetched, and the number before the name is the reference count.
    EXPECT_EQ(lines, (std::vector<std::string>{"       0       2 bare.fak", "       5 L A   1 abc.fak"}));
    loaded->Release();
    bare->Release();
    bare->Release();
}

TEST_F(ResourceMgrTest, ListResourcesToFileWritesACsvReport) {
    AddFile("abc.fak", "hello");
    CResource* loaded = Get("abc.fak");
    ASSERT_TRUE(Mgr().LoadResource(loaded));
    CResource* bare = Get("dir\\bare.fak");
    const std::string report = folder.Disk("report.csv");
    ASSERT_TRUE(Mgr().ListResourcesToFile(report.c_str()));
    const std::vector<std::uint8_t> bytes = files_test::ReadDisk(report);
    const std::string text(bytes.begin(), bytes.end());
    const std::string header = "Resource, Loaded, AutoPrefetched, RefCount, Memory\n";
    ASSERT_EQ(text.substr(0, header.size()), header);
    // Loaded by LoadResource rather than by a prefetch, hence Y followed by N.
    EXPECT_NE(text.find("abc.fak, Y, N, 1, 5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("dir\\bare.fak, N, N, 1, 0\n"), std::string::npos) << text;
    // The header and two rows make three line ends, so there are no further rows.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    // The report's folder must already exist; it is not created.
    EXPECT_FALSE(Mgr().ListResourcesToFile(folder.Disk("no/such/folder/report.csv").c_str()));
    EXPECT_FALSE(Mgr().ListResourcesToFile(nullptr));
    loaded->Release();
    bare->Release();
}

}  // namespace
