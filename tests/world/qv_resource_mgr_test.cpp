// "IQVResourceMgr.Default" as the game reaches it through the registry: its
// answers to null, out-of-range and stale arguments, the loader's slots,
// resource lists and bundles, and the asset groups of the sample world.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "files/manager/file_mgr.h"
#include "files/resources/resource_mgr.h"
#include "objects/models/model_db.h"
#include "objects/models/model_resource_handler.h"
#include "qv_resource_mgr.h"
#include "support/temp_folder.h"
#include "tests/world/support/world_file_support.h"
#include "world/bsp/world_model_object.h"

QV_HOLDER(IQVResourceMgr, g_pResources, kQVResourceMgrName, kQVResourceMgrVersion);

namespace {

constexpr const char* kSampleArchive = QV_TEST_BINARY_DIR "/bin/Drossvale.qvar";
constexpr const char* kSampleWorld = "worlds\\sample.World00p";
constexpr const char* kSampleModel = "models\\sample.Model00p";
// Put into outputs before a call so that a written zero can be told from an output left untouched.
constexpr std::uint32_t kUnset = 0xABABABAB;

// A resource type whose data is taken from the load context's allocator.
class AllocatingType final : public IResourceType {
public:
    // Counting does nothing because the one instance is a static that is never deleted. A count
    // reaching zero must not free it while the manager still has it registered.
    void AddRef() override {}
    void Release() override {}
    // The context is cast without a check, so an allocator must be set as the load context before
    // a resource of this type is loaded. An empty stream still asks for a block of length 0 but
    // skips the read, and a failed allocation is returned as null.
    void* Load(IInStream* stream, IResourceLoadContext* context) override {
        const auto length = static_cast<std::uint32_t>(stream->GetLen());
        void* const data = static_cast<IResourceAllocator*>(context)->Alloc(length);
        if (data && length) stream->Read(data, length);
        return data;
    }
    void* Finalize(void* loaded, IResourceLoadContext*, const char*) override { return loaded; }
    // Finalize hands back the very block that Load made, so data dropped before or after that step
    // is the same memory and goes the same way, back to the allocator it came from.
    void Discard(void* loaded, IResourceLoadContext* context) override { Free(loaded, context); }
    bool CanFreeNow(void*) override { return true; }
    void Free(void* data, IResourceLoadContext* context) override {
        static_cast<IResourceAllocator*>(context)->Free(data);
    }
    std::uint32_t GetMemory(void*) override { return 0; }
};

// A listener that ignores what it is told, since the tests compare only its address. With empty
// counting it can live on the stack, provided it is removed before it goes out of scope.
class Listener final : public IResourceListener {
public:
    void AddRef() override {}
    void Release() override {}
    void OnResourceTouched(const char*) override {}
};

class QVResourceMgrTest : public SharedWorldFixture {
protected:
    // The registrations come before any world is loaded, so that its objects and model assets find
    // their classes and handler. A failed ASSERT here skips the test body, but TearDown still runs
    // and has to cope with a half finished setup.
    void SetUp() override {
        SharedWorldFixture::SetUp();
        ASSERT_NE(g_pResources, nullptr);
        ASSERT_TRUE(folder.Valid());
        world_RegisterObjectClasses();
        ASSERT_TRUE(model_RegisterAssetHandler());
    }
    // The models, resources and mounted files belong to singletons that outlive the test, so they
    // are cleared here for the next one. The fixture's world goes first, because models still in
    // use by it would not count as unused. The file manager is shut down last, after those that
    // load through it.
    void TearDown() override {
        SharedWorldFixture::TearDown();
        model_UnregisterAssetHandler();
        CModelDB::Instance().FreeUnusedModels();
        GetResourceMgr().Term();
        GetFileMgr().Term();
    }

    // An ASSERT inside a void helper leaves only the helper. After a failed mount the test carries
    // on and fails at the first thing it cannot find.
    void MountSampleArchive() { ASSERT_NE(GetFileMgr().AddTree(kSampleArchive), nullptr); }
    // A folder of loose files, mounted ahead of everything else.
    void MountFolder(const std::vector<std::pair<std::string, std::string>>& files) {
        // The files are written before the folder is mounted, so they are all there whenever the
        // mount looks at it.
        for (const auto& [name, text] : files) folder.WriteFile(name, text);
        ASSERT_NE(GetFileMgr().AddTree(folder.Disk().c_str()), nullptr);
    }
    // Returns a bool, not an ASSERT, so the caller can stop its own test body. The stream is
    // released whether the load worked or not, and only after the load has finished reading.
    bool LoadSampleWorld() {
        IInStream* const stream = GetFileMgr().OpenFile(kSampleWorld);
        if (!stream) return false;
        const bool loaded = world_GetSharedBSP().Load(*stream, tree, kSampleWorld);
        stream->Release();
        return loaded;
    }
    // The returned pointer is borrowed: it stays good only as long as the manager holds the
    // allocator as its load context. Setting another context, or null, may end its life. Null is
    // returned if none could be made.
    IResourceAllocator* SetNewAllocator() {
        IResourceAllocator* allocator = nullptr;
        EXPECT_EQ(g_pResources->CreateAllocator(&allocator), QV_OK);
        if (!allocator) return nullptr;
        EXPECT_EQ(g_pResources->SetLoadContext(allocator), QV_OK);
        allocator->Release();  // the manager keeps its own reference
        return allocator;
    }

    TempFolder folder;
};

TEST_F(QVResourceMgrTest, IsRegisteredUnderItsName) {
    EXPECT_STREQ(g_pResources->GetClassName(), "CQVResourceMgr");
}

// Every slot that takes a handle, an index or an output, given null, an
// index past the end or a handle that is no longer (or never was) live.
TEST_F(QVResourceMgrTest, RefusesNullOutOfRangeAndStaleArguments) {
    MountSampleArchive();
    ASSERT_TRUE(LoadSampleWorld());
    QVAssetGroup* const room = g_pResources->FindGroup("Room");
    ASSERT_NE(room, nullptr);
    // Inside the room's group but not at its start.
    QVAssetGroup* const inside = reinterpret_cast<QVAssetGroup*>(reinterpret_cast<char*>(room) + 1);
    // Its address stands in for handles the manager never gave out. It is zero so that the last
    // check of the test can tell whether anything was written through one of them.
    std::uint32_t notAGroup = 0;
    QVAssetGroup* const foreign = reinterpret_cast<QVAssetGroup*>(&notAGroup);

    SetNewAllocator();
    // The length of 16 is needed because the text contains zero bytes. Built from the pointer
    // alone, the string would end after the first 5 bytes.
    MountFolder({{"list.txt", "x.none\n"}, {"empty.bndl", std::string("BNDL\1\0\0\0\0\0\0\0\0\0\0\0", 16)}});
    QVResourceList* const deadList = g_pResources->CreateResourceList("list.txt");
    ASSERT_NE(deadList, nullptr);
    // Destroying the list at once leaves a pointer that was a valid handle a moment ago. The
    // manager has to recognise it by its value, because the memory behind it may already be gone.
    // The bundle below is made stale in the same way.
    ASSERT_EQ(g_pResources->DestroyResourceList(deadList), QV_OK);
    QVResourceBundle* const deadBundle = g_pResources->LoadBundle("empty.bndl");
    ASSERT_NE(deadBundle, nullptr);
    ASSERT_EQ(g_pResources->UnloadBundle(deadBundle), QV_OK);
    QVResourceList* const foreignList = reinterpret_cast<QVResourceList*>(&notAGroup);
    QVResourceBundle* const foreignBundle = reinterpret_cast<QVResourceBundle*>(&notAGroup);

    std::uint32_t a = kUnset, b = kUnset, c = kUnset, d = kUnset;
    QVAssetGroup* first = foreign;
    QVAssetGroup* second = foreign;
    char name[16] = "unchanged";
    const QVVector point{0.0f, 100.0f, 0.0f};
    auto asList = [](QVAssetGroup* group) { return reinterpret_cast<QVAssetList*>(group); };
    Listener stranger;

    // The call is stored as a function so that the loop can reset the outputs right before running
    // it. The number that opens each description is the slot under test.
    struct Case {
        const char* what;
        std::function<QVResult()> call;
        QVResult expected;
    };
    // Slots that return a pointer are wrapped: null becomes QV_OK and anything else QV_ERROR, so
    // QV_OK in those rows means that nothing was found. The sample world has a single group, which
    // makes index 1 the first one past the end. The lambdas capture by reference and see the
    // values the loop has just reset.
    const Case cases[] = {
        {"3 null output", [&] { return g_pResources->CreateAllocator(nullptr); }, QV_INVALIDPARAMS},
        {"4 reserved", [&] { return g_pResources->Reserved4("x", 1, 2, &a, &b); }, QV_ERROR},
        {"4 reserved, null outputs", [&] { return g_pResources->Reserved4(nullptr, 0, 0, nullptr, nullptr); }, QV_ERROR},
        {"5 null output", [&] { return g_pResources->GetGroupCount(nullptr); }, QV_INVALIDPARAMS},
        {"6 unknown name", [&] { return g_pResources->FindGroup("Hall") ? QV_ERROR : QV_OK; }, QV_OK},
        {"7 past the end", [&] { return g_pResources->GetGroup(1) ? QV_ERROR : QV_OK; }, QV_OK},
        {"7 huge index", [&] { return g_pResources->GetGroup(0xFFFFFFFF) ? QV_ERROR : QV_OK; }, QV_OK},
        {"8 null point", [&] { return g_pResources->GetGroupsAtPoint(nullptr, &first, &second); }, QV_INVALIDPARAMS},
        {"8 null output", [&] { return g_pResources->GetGroupsAtPoint(&point, &first, nullptr); }, QV_INVALIDPARAMS},
        {"9 null output", [&] { return g_pResources->GetHeaderFlag(nullptr); }, QV_INVALIDPARAMS},
        {"10 null output", [&] { return g_pResources->GetHeaderValueB(nullptr); }, QV_INVALIDPARAMS},
        {"11 null output", [&] { return g_pResources->GetHeaderValueA(nullptr); }, QV_INVALIDPARAMS},
        {"13 null group", [&] { return g_pResources->GetGroupValue(nullptr, &a); }, QV_INVALIDPARAMS},
        {"13 foreign group", [&] { return g_pResources->GetGroupValue(foreign, &a); }, QV_INVALIDPARAMS},
        {"13 inside a group", [&] { return g_pResources->GetGroupValue(inside, &a); }, QV_INVALIDPARAMS},
        {"13 null output", [&] { return g_pResources->GetGroupValue(room, nullptr); }, QV_INVALIDPARAMS},
        {"15 null group", [&] { return g_pResources->GetGroupName(nullptr, name, sizeof(name)); }, QV_INVALIDPARAMS},
        {"15 foreign group", [&] { return g_pResources->GetGroupName(foreign, name, sizeof(name)); }, QV_INVALIDPARAMS},
        {"15 null buffer", [&] { return g_pResources->GetGroupName(room, nullptr, 16); }, QV_INVALIDPARAMS},
        {"15 no room", [&] { return g_pResources->GetGroupName(room, name, 0); }, QV_INVALIDPARAMS},
        {"15 inside a group", [&] { return g_pResources->GetGroupName(inside, name, sizeof(name)); },
         QV_INVALIDPARAMS},
        {"16 reserved", [&] { return g_pResources->Reserved16(nullptr); }, QV_OK},
        {"17 null list", [&] { return g_pResources->LoadAssetList(nullptr); }, QV_INVALIDPARAMS},
        {"17 foreign list", [&] { return g_pResources->LoadAssetList(asList(foreign)); }, QV_INVALIDPARAMS},
        {"17 inside a group", [&] { return g_pResources->LoadAssetList(asList(inside)); }, QV_INVALIDPARAMS},
        {"18 null list", [&] { return g_pResources->UnloadAssetList(nullptr); }, QV_INVALIDPARAMS},
        {"18 foreign list", [&] { return g_pResources->UnloadAssetList(asList(foreign)); }, QV_INVALIDPARAMS},
        {"18 inside a group", [&] { return g_pResources->UnloadAssetList(asList(inside)); }, QV_INVALIDPARAMS},
        {"19 null list", [&] { return g_pResources->GetAssetListStats(nullptr, &a, &b, &c, &d); }, QV_INVALIDPARAMS},
        {"19 foreign list", [&] { return g_pResources->GetAssetListStats(asList(foreign), &a, &b, &c, &d); },
         QV_INVALIDPARAMS},
        {"19 null output", [&] { return g_pResources->GetAssetListStats(asList(room), &a, nullptr, &c, &d); },
         QV_INVALIDPARAMS},
        {"19 inside a group", [&] { return g_pResources->GetAssetListStats(asList(inside), &a, &b, &c, &d); },
         QV_INVALIDPARAMS},
        {"24 null output", [&] { return g_pResources->GetDefaultGroups(nullptr, &second); }, QV_INVALIDPARAMS},
        {"25 null output", [&] { return g_pResources->GetPendingCount(nullptr); }, QV_INVALIDPARAMS},
        {"26 null path", [&] { return g_pResources->CreateResourceList(nullptr) ? QV_ERROR : QV_OK; }, QV_OK},
        {"26 missing file", [&] { return g_pResources->CreateResourceList("none.txt") ? QV_ERROR : QV_OK; }, QV_OK},
        {"26 climbing path", [&] { return g_pResources->CreateResourceList("..\\list.txt") ? QV_ERROR : QV_OK; },
         QV_OK},
        {"27 null list", [&] { return g_pResources->LoadResourceList(nullptr); }, QV_INVALIDPARAMS},
        {"27 destroyed list", [&] { return g_pResources->LoadResourceList(deadList); }, QV_INVALIDPARAMS},
        {"27 foreign list", [&] { return g_pResources->LoadResourceList(foreignList); }, QV_INVALIDPARAMS},
        {"28 null list", [&] { return g_pResources->UnloadResourceList(nullptr); }, QV_INVALIDPARAMS},
        {"28 destroyed list", [&] { return g_pResources->UnloadResourceList(deadList); }, QV_INVALIDPARAMS},
        {"28 foreign list", [&] { return g_pResources->UnloadResourceList(foreignList); }, QV_INVALIDPARAMS},
        {"29 null list", [&] { return g_pResources->DestroyResourceList(nullptr); }, QV_INVALIDPARAMS},
        {"29 destroyed list", [&] { return g_pResources->DestroyResourceList(deadList); }, QV_INVALIDPARAMS},
        {"29 foreign list", [&] { return g_pResources->DestroyResourceList(foreignList); }, QV_INVALIDPARAMS},
        {"30 null path", [&] { return g_pResources->LoadBundle(nullptr) ? QV_ERROR : QV_OK; }, QV_OK},
        {"30 missing file", [&] { return g_pResources->LoadBundle("none.bndl") ? QV_ERROR : QV_OK; }, QV_OK},
        {"31 null bundle", [&] { return g_pResources->UnloadBundle(nullptr); }, QV_INVALIDPARAMS},
        {"31 unloaded bundle", [&] { return g_pResources->UnloadBundle(deadBundle); }, QV_INVALIDPARAMS},
        {"31 foreign bundle", [&] { return g_pResources->UnloadBundle(foreignBundle); }, QV_INVALIDPARAMS},
        {"32 null bundle", [&] { return g_pResources->GetBundleStats(nullptr, &a, &b, &c, &d); }, QV_INVALIDPARAMS},
        {"32 unloaded bundle", [&] { return g_pResources->GetBundleStats(deadBundle, &a, &b, &c, &d); },
         QV_INVALIDPARAMS},
        {"32 foreign bundle", [&] { return g_pResources->GetBundleStats(foreignBundle, &a, &b, &c, &d); },
         QV_INVALIDPARAMS},
        {"34 not the listener", [&] { return g_pResources->RemoveListener(&stranger); }, QV_ERROR},
        {"33 null listener", [&] { return g_pResources->SetListener(nullptr); }, QV_INVALIDPARAMS},
        {"34 null listener", [&] { return g_pResources->RemoveListener(nullptr); }, QV_INVALIDPARAMS},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Without this reset, a zero or null left by an earlier row could pass for the answer of
        // the current one.
        a = b = c = d = kUnset;
        first = second = foreign;
        std::strcpy(name, "unchanged");
        EXPECT_EQ(test.call(), test.expected);
        // Outputs that were given read as nothing found.
        for (const std::uint32_t value : {a, b, c, d}) EXPECT_TRUE(value == 0 || value == kUnset);
        // Both outcomes are allowed because many rows do not pass these outputs at all. What is
        // ruled out is a third value, a result written by a call that was refused.
        EXPECT_TRUE(first == nullptr || first == foreign);
        EXPECT_TRUE(second == nullptr || second == foreign);
        EXPECT_TRUE(std::strcmp(name, "") == 0 || std::strcmp(name, "unchanged") == 0);
    }
    // Nothing changed: the room's assets are as the world load left them.
    ASSERT_EQ(g_pResources->GetAssetListStats(asList(room), &a, &b, &c, &d), QV_OK);
    // The room still has its one asset and none of it is loaded. The refused load and unload calls
    // therefore did not act on the real group, even when given an address just inside it.
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(c, 1u);
    // Still zero, so no call wrote through the foreign handles.
    EXPECT_EQ(notAGroup, 0u);
}

// Having no world is not an error: the queries return QV_OK with zero or null. The outputs start
// out as non-zero values and non-null pointers, so the checks fail if a slot returns QV_OK without
// writing them. Only a list handle is refused, because without a world no such handle can be
// valid.
TEST_F(QVResourceMgrTest, WorldSlotsWithoutAWorldAnswerZeroAndNull) {
    std::uint32_t value = kUnset;
    std::uint8_t flag = 0xAB;
    QVAssetGroup* first = reinterpret_cast<QVAssetGroup*>(&value);
    QVAssetGroup* second = first;
    const QVVector point{};
    EXPECT_EQ(g_pResources->GetGroupCount(&value), QV_OK);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(g_pResources->FindGroup("Room"), nullptr);
    EXPECT_EQ(g_pResources->FindGroup(nullptr), nullptr);
    EXPECT_EQ(g_pResources->GetGroup(0), nullptr);
    EXPECT_EQ(g_pResources->GetGroupsAtPoint(&point, &first, &second), QV_OK);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(g_pResources->GetHeaderFlag(&flag), QV_OK);
    EXPECT_EQ(flag, 0u);
    value = kUnset;
    EXPECT_EQ(g_pResources->GetHeaderValueA(&value), QV_OK);
    EXPECT_EQ(value, 0u);
    value = kUnset;
    EXPECT_EQ(g_pResources->GetHeaderValueB(&value), QV_OK);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(g_pResources->GetWorldAssets(), nullptr);
    first = second = reinterpret_cast<QVAssetGroup*>(&value);
    EXPECT_EQ(g_pResources->GetDefaultGroups(&first, &second), QV_OK);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(g_pResources->LoadAssetList(reinterpret_cast<QVAssetList*>(&value)), QV_INVALIDPARAMS);
}

TEST_F(QVResourceMgrTest, LoaderSlots) {
    EXPECT_EQ(g_pResources->Init(false), QV_OK);
    // A second Init is reported as an error but leaves the manager initialised, as the next line
    // confirms.
    EXPECT_EQ(g_pResources->Init(false), QV_ERROR);
    EXPECT_TRUE(GetResourceMgr().IsInitialised());

    std::uint32_t pending = kUnset;
    EXPECT_EQ(g_pResources->GetPendingCount(&pending), QV_OK);
    EXPECT_EQ(pending, 0u);
    EXPECT_EQ(g_pResources->SetAutoPrefetch(true), QV_OK);
    EXPECT_TRUE(GetResourceMgr().GetAutoPrefetch());
    EXPECT_EQ(g_pResources->SetLoadOnDemand(true), QV_OK);
    EXPECT_TRUE(GetResourceMgr().GetLoadOnDemand());
    EXPECT_EQ(g_pResources->DropAllPrefetches(), QV_OK);
    // Both switches sit in the process-wide manager, so they are put back to keep this test from
    // changing how later ones load.
    g_pResources->SetAutoPrefetch(false);
    g_pResources->SetLoadOnDemand(false);

    Listener listener;
    Listener other;
    EXPECT_EQ(g_pResources->SetListener(&listener), QV_OK);
    EXPECT_EQ(GetResourceMgr().GetListener(), &listener);
    // Removal works only for the listener that is set. Another one gets an error and leaves it in
    // place, and after a successful removal the same call fails because nothing is set any more.
    EXPECT_EQ(g_pResources->RemoveListener(&other), QV_ERROR);
    EXPECT_EQ(GetResourceMgr().GetListener(), &listener);
    EXPECT_EQ(g_pResources->RemoveListener(&listener), QV_OK);
    EXPECT_EQ(GetResourceMgr().GetListener(), nullptr);
    EXPECT_EQ(g_pResources->RemoveListener(&listener), QV_ERROR);
}

// Resources load into memory the game's allocator hands out, and give it
// back when they go.
TEST_F(QVResourceMgrTest, TheAllocatorItMakesServesAsTheLoadContext) {
    // The manager keeps its types until the process ends.
    static AllocatingType* const type = new AllocatingType();
    // The extension ties the files below to this type: a.tst and b.tst are loaded by
    // AllocatingType, so each byte of their data passes through the allocator under test.
    ASSERT_TRUE(GetResourceMgr().RegisterType("tst", type));
    MountFolder({{"a.tst", std::string(100, 'a')}, {"b.tst", std::string(20, 'b')}});
    IResourceAllocator* const allocator = SetNewAllocator();
    ASSERT_NE(allocator, nullptr);
    EXPECT_EQ(GetResourceMgr().GetLoadContext(), allocator);

    // Getting a resource gives a reference to its entry and loading it is a separate call.
    // Unloading returns the data while the entry stays, which is why both still have to be
    // released at the end.
    CResource* const a = GetResourceMgr().GetResource("a.tst");
    CResource* const b = GetResourceMgr().GetResource("b.tst");
    ASSERT_TRUE(GetResourceMgr().LoadResource(a));
    ASSERT_TRUE(GetResourceMgr().LoadResource(b));
    // The two files hold 100 and 20 bytes, so the total is 120. Unloading the first leaves 20 and
    // the second 0, which shows that each block went back to the allocator it came from.
    EXPECT_EQ(allocator->GetTotal(), 120u);
    GetResourceMgr().UnloadResource(a);
    EXPECT_EQ(allocator->GetTotal(), 20u);
    GetResourceMgr().UnloadResource(b);
    EXPECT_EQ(allocator->GetTotal(), 0u);
    a->Release();
    b->Release();
    // Comes after both unloads, because Free takes the allocator from the load context and would
    // have nowhere to return the blocks. From here on the local pointer may no longer be used.
    EXPECT_EQ(g_pResources->SetLoadContext(nullptr), QV_OK);
    EXPECT_EQ(GetResourceMgr().GetLoadContext(), nullptr);
}

TEST_F(QVResourceMgrTest, AResourceListNamingTheSampleModelLoadsIt) {
    MountSampleArchive();
    SetNewAllocator();
    // The text holds a bracketed heading, a path and a remark after a semicolon. The model loads
    // only if the heading and the remark are both kept out of the path.
    MountFolder({{"models.txt", "[Models]\n" + std::string(kSampleModel) + " ; the character\n"}});
    QVResourceList* const list = g_pResources->CreateResourceList("models.txt");
    ASSERT_NE(list, nullptr);
    // Creating a list only reads the names. The model must not be there until the list is loaded.
    EXPECT_EQ(CModelDB::Instance().FindLoaded(kSampleModel), nullptr);

    EXPECT_EQ(g_pResources->LoadResourceList(list), QV_OK);
    EXPECT_TRUE(CModelResourceHandler::Instance().IsAssetLoaded(kSampleModel));
    // Loading a list twice succeeds but does not count: the single unload below has to undo both
    // calls, or the model would still be in use after it.
    EXPECT_EQ(g_pResources->LoadResourceList(list), QV_OK);
    EXPECT_EQ(g_pResources->UnloadResourceList(list), QV_OK);
    // This frees only models that nothing uses, so finding the model gone afterwards proves that
    // the list kept no hold on it.
    CModelDB::Instance().FreeUnusedModels();
    EXPECT_EQ(CModelDB::Instance().FindLoaded(kSampleModel), nullptr);

    // Destroying a loaded list lets go of what it loaded.
    EXPECT_EQ(g_pResources->LoadResourceList(list), QV_OK);
    EXPECT_EQ(g_pResources->DestroyResourceList(list), QV_OK);
    CModelDB::Instance().FreeUnusedModels();
    EXPECT_EQ(CModelDB::Instance().FindLoaded(kSampleModel), nullptr);
}

TEST_F(QVResourceMgrTest, BundleSlots) {
    std::uint32_t processed = kUnset, loaded = kUnset, count = kUnset, memory = kUnset;
    EXPECT_EQ(g_pResources->GetBundleStats(nullptr, &processed, &loaded, &count, &memory), QV_INVALIDPARAMS);
    // Even a refused call clears the outputs it was given. The sum is a fair test although it
    // wraps at 32 bits: with one, two, three or all four outputs still at kUnset it does not come
    // to zero.
    EXPECT_EQ(processed + loaded + count + memory, 0u);

    SetNewAllocator();
    MountFolder({{"empty.bndl", std::string("BNDL\1\0\0\0\0\0\0\0\0\0\0\0", 16)}});
    QVResourceBundle* const bundle = g_pResources->LoadBundle("empty.bndl");
    ASSERT_NE(bundle, nullptr);
    // Set again, because the call before left zeros that would hide a slot that writes nothing. An
    // empty bundle gives the same four zeros as a null one, and only the result code tells them
    // apart.
    processed = loaded = count = memory = kUnset;
    EXPECT_EQ(g_pResources->GetBundleStats(bundle, &processed, &loaded, &count, &memory), QV_OK);
    EXPECT_EQ(processed + loaded + count + memory, 0u);
    EXPECT_EQ(g_pResources->UnloadBundle(bundle), QV_OK);
    // The first unload ended the handle, so the second must be turned away without touching the
    // bundle.
    EXPECT_EQ(g_pResources->UnloadBundle(bundle), QV_INVALIDPARAMS);
}

TEST_F(QVResourceMgrTest, GroupsOfTheSampleWorldAndAHeldGroupAfterTheWorldWent) {
    MountSampleArchive();
    SetNewAllocator();
    ASSERT_TRUE(LoadSampleWorld());

    std::uint32_t count = 0;
    ASSERT_EQ(g_pResources->GetGroupCount(&count), QV_OK);
    EXPECT_EQ(count, 1u);
    // Lower case here, while the world stores the name as Room: lookup ignores case, and
    // GetGroupName below returns the stored spelling.
    QVAssetGroup* const room = g_pResources->FindGroup("room");
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(g_pResources->GetGroup(0), room);
    // A group and its asset list share one address, so the same pointer serves as either handle.
    // The stale argument test relies on this when it casts groups to lists.
    EXPECT_EQ(g_pResources->GetGroupAssetList(room), reinterpret_cast<QVAssetList*>(room));

    // The first output starts as null and the second as a real group, so a call that wrote nothing
    // would fail both checks. In the room only the first is filled, and at a height of 1000 the
    // point is outside and the first becomes null again.
    QVAssetGroup* primary = nullptr;
    QVAssetGroup* secondary = room;
    const QVVector inRoom{100.0f, 64.0f, -100.0f};
    ASSERT_EQ(g_pResources->GetGroupsAtPoint(&inRoom, &primary, &secondary), QV_OK);
    EXPECT_EQ(primary, room);
    EXPECT_EQ(secondary, nullptr);
    const QVVector above{0.0f, 1000.0f, 0.0f};
    ASSERT_EQ(g_pResources->GetGroupsAtPoint(&above, &primary, &secondary), QV_OK);
    EXPECT_EQ(primary, nullptr);

    std::uint32_t value = 0;
    ASSERT_EQ(g_pResources->GetGroupValue(room, &value), QV_OK);
    EXPECT_EQ(value, 1u);
    char name[8];
    ASSERT_EQ(g_pResources->GetGroupName(room, name, sizeof(name)), QV_OK);
    EXPECT_STREQ(name, "Room");
    // The size counts the terminator: 3 bytes leave room for two characters, so Room is cut to Ro
    // and still ends properly. A name that is too long is shortened and not reported as an error.
    ASSERT_EQ(g_pResources->GetGroupName(room, name, 3), QV_OK);
    EXPECT_STREQ(name, "Ro");

    // The group's own list: loaded on request, and slot 18 keeps its answer.
    QVAssetList* const list = g_pResources->GetGroupAssetList(room);
    std::uint32_t loaded = 0, withMemory = 0, assets = 0, bytes = 0;
    ASSERT_EQ(g_pResources->GetAssetListStats(list, &loaded, &withMemory, &assets, &bytes), QV_OK);
    EXPECT_EQ(assets, 1u);
    // Loading the world does not load the group's own list, which waits for LoadAssetList even
    // though its single asset is already known.
    EXPECT_EQ(loaded, 0u);
    EXPECT_EQ(g_pResources->LoadAssetList(list), QV_OK);
    ASSERT_EQ(g_pResources->GetAssetListStats(list, &loaded, &withMemory, &assets, &bytes), QV_OK);
    EXPECT_EQ(loaded, 1u);
    EXPECT_NE(CModelDB::Instance().FindLoaded("engine\\default.Model00p"), nullptr);
    // QV_ERROR is the answer even when the unload works, as the count falling from 1 to 0 shows. A
    // caller has to judge by the statistics, not by this result.
    EXPECT_EQ(g_pResources->UnloadAssetList(list), QV_ERROR);
    ASSERT_EQ(g_pResources->GetAssetListStats(list, &loaded, &withMemory, &assets, &bytes), QV_OK);
    EXPECT_EQ(loaded, 0u);

    // The whole world's list is the asset data itself.
    QVAssetList* const all = reinterpret_cast<QVAssetList*>(g_pResources->GetWorldAssets());
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(g_pResources->GetAssetListStats(all, &loaded, &withMemory, &assets, &bytes), QV_OK);
    EXPECT_EQ(assets, 1u);
    // This count is apart from the group's, which has just gone back to 0. The world's list was
    // loaded with the world and stays loaded until the world's assets are unloaded.
    EXPECT_EQ(loaded, 1u);

    // Two steps are taken before the handles are tried again: the world is released, then its
    // assets are unloaded. After both, room, list and all are stale pointers, kept only to be
    // refused.
    CWorldSharedBSP& world = world_GetSharedBSP();
    world.Release();
    world.UnloadWorldAssets();
    EXPECT_EQ(g_pResources->GetWorldAssets(), nullptr);
    value = kUnset;
    EXPECT_EQ(g_pResources->GetGroupValue(room, &value), QV_INVALIDPARAMS);
    // The refused call still writes its output, so kUnset turns into 0. In the same way the name,
    // which held Ro, becomes empty, and the asset count, which was 1, becomes 0. A caller that
    // ignores the result finds nothing left over from the old world.
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(g_pResources->GetGroupName(room, name, sizeof(name)), QV_INVALIDPARAMS);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(g_pResources->LoadAssetList(list), QV_INVALIDPARAMS);
    EXPECT_EQ(g_pResources->UnloadAssetList(all), QV_INVALIDPARAMS);
    EXPECT_EQ(g_pResources->GetAssetListStats(list, &loaded, &withMemory, &assets, &bytes), QV_INVALIDPARAMS);
    EXPECT_EQ(assets, 0u);
}

// A group the game loaded and never unloaded lets go of its assets with the
// world, as the world's whole list does.
TEST_F(QVResourceMgrTest, AGroupLoadedByTheGameGoesWithItsWorld) {
    MountSampleArchive();
    SetNewAllocator();
    ASSERT_TRUE(LoadSampleWorld());
    constexpr const char* kGroupModel = "engine\\default.Model00p";
    // The list handle is not kept and the list is never unloaded here. Only the end of the world
    // is left to drop the group's hold on its model.
    ASSERT_EQ(g_pResources->LoadAssetList(g_pResources->GetGroupAssetList(g_pResources->FindGroup("Room"))), QV_OK);
    ASSERT_NE(CModelDB::Instance().FindLoaded(kGroupModel), nullptr);

    CWorldSharedBSP& world = world_GetSharedBSP();
    world.Release();
    world.UnloadWorldAssets();
    // Must come after the assets are unloaded, since a model still held by the group would survive
    // this call and be found by the check below.
    CModelDB::Instance().FreeUnusedModels();
    EXPECT_EQ(CModelDB::Instance().FindLoaded(kGroupModel), nullptr);
}

}  // namespace
