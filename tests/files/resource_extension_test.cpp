// The extension registry, the asset handler that forwards to the resource
// manager, and IsFileExtension.
#include <gtest/gtest.h>

#include <string>

#include "files/resources/extension_registry.h"
#include "files/resources/resource_asset_handler.h"
#include "files/resources/resource_list.h"
#include "resource_test_types.h"

namespace {

using resource_test::ResourceFixture;

// Its answers are fixed and do nothing; the registry tests below use two instances only as
// distinct addresses to compare.
class NullHandler final : public IAssetHandler {
public:
    bool LoadAsset(const char*) override { return true; }
    bool IsAssetLoaded(const char*) override { return false; }
    void UnloadAsset(const char*) override {}
    bool GetAssetMemory(const char*, std::uint32_t*) override { return false; }
};

TEST(ExtensionRegistry, HandlersByExtensionLetterCaseIgnored) {
    CExtensionRegistry registry;
    NullHandler first;
    NullHandler second;
    // Registered in mixed case and looked up in capitals, so the match has to hold whichever side
    // carries the capitals.
    EXPECT_TRUE(registry.Register("Mat00", &first));
    EXPECT_TRUE(registry.Register("bik", &second));
    EXPECT_EQ(registry.Find("MAT00"), &first);
    EXPECT_EQ(registry.Find("Bik"), &second);
    EXPECT_EQ(registry.Find("dds"), nullptr);
    EXPECT_EQ(registry.Find(nullptr), nullptr);
    // A name already held is refused even for a different handler and in other letter case, so the
    // first registration stands. A null handler and a null name are refused as well.
    EXPECT_FALSE(registry.Register("mat00", &second));
    EXPECT_FALSE(registry.Register("dds", nullptr));
    EXPECT_FALSE(registry.Register(nullptr, &first));
    // Removal ignores letter case too. The second attempt finds nothing and says so, and the freed
    // name can then be taken by another handler.
    EXPECT_TRUE(registry.Unregister("MAT00"));
    EXPECT_FALSE(registry.Unregister("Mat00"));
    EXPECT_EQ(registry.Find("mat00"), nullptr);
    EXPECT_TRUE(registry.Register("mat00", &second));
}

TEST(ExtensionRegistry, NamesLongerThanFifteenCharactersAreRefused) {
    CExtensionRegistry registry;
    NullHandler handler;
    // Sixteen characters, one too many. The lookup of the first fifteen shows that the name was
    // refused outright and not cut short and stored.
    EXPECT_FALSE(registry.Register("abcdefghijklmnop", &handler));
    EXPECT_EQ(registry.Find("abcdefghijklmno"), nullptr);
    EXPECT_EQ(registry.Find("abcdefghijklmnop"), nullptr);
    // Fifteen fit, and are found and removed by the name they came with.
    EXPECT_TRUE(registry.Register("abcdefghijklmno", &handler));
    EXPECT_EQ(registry.Find("ABCDEFGHIJKLMNO"), &handler);
    // The duplicate check has to hold at the full fifteen characters as well, again without regard
    // to letter case.
    EXPECT_FALSE(registry.Register("ABCDEFGHIJKLMNO", &handler));
    EXPECT_TRUE(registry.Unregister("abcdefghijklmno"));
    EXPECT_EQ(registry.Find("abcdefghijklmno"), nullptr);
}

TEST(ExtensionRegistry, ListenersAreRemovedOneEntryAtATime) {
    CExtensionRegistry registry;
    // The test only compares these pointers, so two made-up addresses are enough to stand for two
    // listeners.
    auto* a = reinterpret_cast<CAssetCRC*>(0x1000);
    auto* b = reinterpret_cast<CAssetCRC*>(0x2000);
    registry.AddListener(a);
    registry.AddListener(b);
    registry.AddListener(a);
    registry.AddListener(nullptr);
    // Four calls leave three entries: null is not added, while a, added twice, is kept twice.
    ASSERT_EQ(registry.GetListeners().size(), 3u);
    // The earliest matching entry goes and the rest keep their order: {a, b, a} becomes {b, a}. A
    // second removal leaves {b}, and a third finds no a and returns false.
    EXPECT_TRUE(registry.RemoveListener(a));
    EXPECT_EQ(registry.GetListeners(), (std::vector<CAssetCRC*>{b, a}));
    EXPECT_TRUE(registry.RemoveListener(a));
    EXPECT_FALSE(registry.RemoveListener(a));
    EXPECT_EQ(registry.GetListeners(), (std::vector<CAssetCRC*>{b}));
}

// Code that registers a handler and code that looks one up each call this function, so both must
// reach the same object.
TEST(ExtensionRegistry, IsOneForTheProcess) { EXPECT_EQ(&GetExtensionRegistry(), &GetExtensionRegistry()); }

TEST(IsFileExtension, ComparesTheTextAfterTheLastDot) {
    struct Case {
        const char* path;
        const char* extension;
        bool expected;
    };
    // The extension has to match as a whole, so "dd" does not match "dds", and only the last dot
    // counts, so "a.dds.bak" is no dds file. Either slash ends the search: in "dir.dds\\file" the
    // dot belongs to the folder. Null on either side gives false.
    const Case cases[] = {
        {"tex\\wall.dds", "dds", true},      {"tex\\wall.DDS", "dds", true},   {"a.b.mesh00p", "Mesh00p", true},
        {"a.dds.bak", "dds", false},          {"dir.dds\\file", "dds", false},  {"dir.dds/file", "dds", false},
        {"noextension", "", false},           {"trailing.", "", true},          {"wall.dds", "dd", false},
        {nullptr, "dds", false},              {"wall.dds", nullptr, false},
    };
    for (const Case& c : cases) {
        // Streaming a null character pointer is undefined, so the message puts text in its place.
        EXPECT_EQ(IsFileExtension(c.path, c.extension), c.expected)
            << (c.path ? c.path : "(null)") << " / " << (c.extension ? c.extension : "(null)");
        // The manager's static function must agree with the free one on each row.
        EXPECT_EQ(CResourceMgr::IsFileExtension(c.path, c.extension), c.expected);
    }
}

class ResourceAssetHandlerTest : public ResourceFixture {};

TEST_F(ResourceAssetHandlerTest, ForwardsLoadsAndUnloadsToTheManager) {
    AddFile("a.fak", "12345");
    CResourceAssetHandler& handler = GetResourceAssetHandler();
    std::uint32_t bytes = 0;
    EXPECT_FALSE(handler.IsAssetLoaded("a.fak"));
    EXPECT_FALSE(handler.GetAssetMemory("a.fak", &bytes));
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);  // asking made nothing
    EXPECT_TRUE(handler.LoadAsset("a.fak"));
    // Loaded as "a.fak" and asked for in capitals: both names lead to one resource.
    EXPECT_TRUE(handler.IsAssetLoaded("A.FAK"));
    EXPECT_TRUE(handler.GetAssetMemory("a.fak", &bytes));
    // The five characters of "12345".
    EXPECT_EQ(bytes, 5u);
    // The one load is given back, so the type frees the data once and the resource itself goes as
    // well.
    handler.UnloadAsset("a.fak");
    EXPECT_FALSE(handler.IsAssetLoaded("a.fak"));
    EXPECT_EQ(type->Count("Free", "12345"), 1);
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
    // Unloading what is not loaded leaves nothing behind.
    handler.UnloadAsset("never.fak");
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
}

TEST_F(ResourceAssetHandlerTest, AFailedLoadStillCountsAsRequested) {
    CResourceAssetHandler& handler = GetResourceAssetHandler();
    // No such file was added, yet the request is accepted and counted. The caller therefore owes
    // an unload, which further down brings the resource count back to zero.
    EXPECT_TRUE(handler.LoadAsset("missing.fak"));
    EXPECT_TRUE(handler.IsAssetLoaded("missing.fak"));
    // A marker value: a size query that fails must leave the caller's variable alone.
    std::uint32_t bytes = 7;
    EXPECT_FALSE(handler.GetAssetMemory("missing.fak", &bytes));
    EXPECT_EQ(bytes, 7u);
    handler.UnloadAsset("missing.fak");
    EXPECT_FALSE(handler.IsAssetLoaded("missing.fak"));
    EXPECT_EQ(Mgr().GetResourceCount(), 0u);
    EXPECT_FALSE(handler.LoadAsset(nullptr));
}

// A resource whose load count is full takes no further load: a list naming
// it once more must not be told it did, or its unload drops another
// holder's load.
TEST_F(ResourceAssetHandlerTest, NoLoadIsReportedWhenTheCountIsFull) {
    AddFile("a.fak", "12345");
    CResourceAssetHandler& handler = GetResourceAssetHandler();
    // The list finds its handler through the process-wide registry, so the entry is made here and
    // taken out again at the end of the test.
    ASSERT_TRUE(GetExtensionRegistry().Register("fak", &handler));
    ASSERT_TRUE(handler.LoadAsset("a.fak"));  // another holder's load

    std::string text;
    // One line for each load the count can hold. With the load already taken above, that is one
    // too many, so the last line must be turned away.
    for (std::uint32_t i = 0; i < CResource::kMaxLoadCount; ++i) text += "a.fak\n";
    AddFile("list.txt", text);
    CResourceList list;
    ASSERT_TRUE(list.Read("list.txt"));
    list.LoadAll();
    CResource* const resource = Get("a.fak");
    EXPECT_EQ(resource->GetLoadCount(), CResource::kMaxLoadCount);
    EXPECT_FALSE(list.GetEntries().back().loaded);
    EXPECT_FALSE(handler.LoadAsset("a.fak"));

    // Only entries marked as loaded are unloaded, which is kMaxLoadCount - 1 of them. That leaves
    // a count of one, the other holder's, and the asset stays loaded until that holder lets go.
    list.UnloadAll();
    EXPECT_TRUE(handler.IsAssetLoaded("a.fak"));
    handler.UnloadAsset("a.fak");
    EXPECT_FALSE(handler.IsAssetLoaded("a.fak"));
    GetExtensionRegistry().Unregister("fak");
}

}  // namespace
