/*
 * Loads worlds written in memory into the one shared world and counts what happens to their assets
 * as one world replaces another. The fixture registers a counting handler for the tst extension,
 * so loads and unloads of such names end up in its maps, which the tests read back. The shared
 * world, the extension registry and the prefetch setting outlive a test, so TearDown puts them
 * back. A test that changes world calls Release first and then loads the next file.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/base/strings.h"
#include "files/assets/asset_crc.h"
#include "files/assets/asset_list.h"
#include "files/manager/file_mgr.h"
#include "files/resources/extension_registry.h"
#include "support/temp_folder.h"
#include "tests/world/support/world_file_support.h"
#include "tools/world/box_world.h"
#include "world/file/world_file_settings.h"

namespace {

// Counts each asset's loads; a name whose count went back to 0 was dropped.
class CountingHandler final : public IAssetHandler {
public:
    bool LoadAsset(const char* name) override {
        ++loads[name];
        ++held[name];
        return true;
    }
    bool IsAssetLoaded(const char* name) override { return held[name] > 0; }
    void UnloadAsset(const char* name) override {
        // held alone can't tell a kept asset from one unloaded and loaded again: load, unload,
        // load leaves held at 1 but dropped at 1.
        if (--held[name] == 0) ++dropped[name];
    }
    bool GetAssetMemory(const char*, std::uint32_t* bytes) override {
        *bytes = 1;
        return true;
    }

    std::map<std::string, int> loads;
    std::map<std::string, int> held;
    std::map<std::string, int> dropped;
};

class WorldStartListener final : public CAssetCRC {
public:
    // A std::string can't be built from a null pointer, so a null path is recorded as readable
    // text.
    void BeginWorld(const char* worldPath) override { worlds.emplace_back(worldPath ? worldPath : "(null)"); }
    void OnAsset(const char* assetPath, bool) override { assets.emplace_back(assetPath); }
    void Reset() override {}

    std::vector<std::string> worlds;
    std::vector<std::string> assets;
};

WorldDesc WorldWithAssets(std::vector<std::string> files) {
    WorldDesc desc = MakeBoxWorld(1);
    // The folder and file are joined by the loader: "old.tst" here reaches the handler as
    // "props\\old.tst", the key the tests look up.
    for (const std::string& file : files) desc.assets.assets.push_back({"props", file});
    return desc;
}

class WorldFileAssetsTest : public SharedWorldFixture {
protected:
    void SetUp() override {
        SharedWorldFixture::SetUp();
        ASSERT_TRUE(GetExtensionRegistry().Register("tst", &handler));
    }
    void TearDown() override {
        // The base goes first, while the handler is still registered, so unloads it may cause
        // still find it. The registry must then let go of both objects, which are members of this
        // fixture and die with it.
        SharedWorldFixture::TearDown();
        GetExtensionRegistry().RemoveListener(&listener);
        GetExtensionRegistry().Unregister("tst");
        cv::PrefetchAssets = 1;
    }

    CountingHandler handler;
    WorldStartListener listener;
};

TEST_F(WorldFileAssetsTest, AssetsBothWorldsUseStayLoadedAcrossTheChange) {
    ASSERT_TRUE(LoadWorld(WriteWorldFile(WorldWithAssets({"old.tst", "shared.tst"}))));
    EXPECT_EQ(handler.held["props\\old.tst"], 1);
    EXPECT_EQ(handler.held["props\\shared.tst"], 1);
    // Release ends the world but leaves its assets loaded; the next load compares its own list
    // with them.
    world_GetSharedBSP().Release();

    ASSERT_TRUE(LoadWorld(WriteWorldFile(WorldWithAssets({"shared.tst", "new.tst"}))));
    EXPECT_EQ(handler.held["props\\shared.tst"], 1);
    EXPECT_EQ(handler.dropped["props\\shared.tst"], 0) << "unloaded and loaded again";
    EXPECT_EQ(handler.held["props\\old.tst"], 0);
    EXPECT_EQ(handler.held["props\\new.tst"], 1);
    const CWorldAssetData* const assets = world_GetSharedBSP().GetAssetData();
    ASSERT_NE(assets, nullptr);
    EXPECT_EQ(assets->GetAssetCount(), 2u);
    EXPECT_EQ(assets->GetAssetStats().loaded, 2u);

    world_GetSharedBSP().UnloadWorldAssets();
    EXPECT_EQ(world_GetSharedBSP().GetAssetData(), nullptr);
    EXPECT_EQ(handler.held["props\\shared.tst"], 0);
    EXPECT_EQ(handler.held["props\\new.tst"], 0);
}

TEST_F(WorldFileAssetsTest, ALoadFailingBeforeOrInTheAssetSectionKeepsThePreviousAssets) {
    ASSERT_TRUE(LoadWorld(WriteWorldFile(WorldWithAssets({"kept.tst"}))));
    world_GetSharedBSP().Release();
    WorldFileLayout layout;
    const std::vector<std::uint8_t> next = WriteWorldFile(WorldWithAssets({"other.tst"}), &layout);
    // The cuts fall inside the world models, the shapes and the asset list itself. In all three
    // the world is gone afterwards, yet the old asset data stays and nothing of the new list has
    // been loaded.
    for (const std::size_t cut : {layout.models + 10, layout.shapes + 8, layout.assets + 20}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(LoadWorld(std::vector<std::uint8_t>(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(cut))));
        EXPECT_FALSE(world_GetSharedBSP().IsLoaded());
        ASSERT_NE(world_GetSharedBSP().GetAssetData(), nullptr);
        EXPECT_EQ(handler.held["props\\kept.tst"], 1);
        EXPECT_EQ(handler.loads["props\\other.tst"], 0);
    }
}

TEST_F(WorldFileAssetsTest, PrefetchTellsTheChecksumListenersFirst) {
    GetExtensionRegistry().AddListener(&listener);
    ASSERT_TRUE(LoadWorld(WriteWorldFile(WorldWithAssets({"a.tst", "b.tst"})), "worlds\\first.World00p"));
    ASSERT_EQ(listener.worlds, std::vector<std::string>{"worlds\\first.World00p"});
    EXPECT_EQ(listener.assets.size(), 2u);
    world_GetSharedBSP().Release();

    // Without prefetching the new world only adopts what is loaded already.
    cv::PrefetchAssets = 0;
    ASSERT_TRUE(LoadWorld(WriteWorldFile(WorldWithAssets({"a.tst", "c.tst"})), "worlds\\second.World00p"));
    // Still 1, so the second load announced no world. Of its two assets, a.tst is kept because it
    // was loaded already, while c.tst is not loaded at all.
    EXPECT_EQ(listener.worlds.size(), 1u);
    EXPECT_EQ(handler.held["props\\a.tst"], 1);
    EXPECT_EQ(handler.held["props\\b.tst"], 0);
    EXPECT_EQ(handler.loads["props\\c.tst"], 0);
}

TEST_F(WorldFileAssetsTest, ALooseWorldNamesItsAssetListFile) {
    TempFolder folder;
    folder.MakeFolder("worlds");
    const std::vector<std::uint8_t> bytes = WriteWorldFile(WorldWithAssets({"a.tst"}));
    folder.WriteFile("worlds/loose.World00p", std::string(bytes.begin(), bytes.end()));
    ASSERT_NE(GetFileMgr().AddTree(folder.Disk().c_str()), nullptr);
    IInStream* const stream = GetFileMgr().OpenFile("worlds\\loose.World00p");
    ASSERT_NE(stream, nullptr);
    const bool loaded = world_GetSharedBSP().Load(*stream, tree, "worlds\\loose.World00p");
    // Released before the result is asserted, since a failing ASSERT leaves the test at once and
    // would leak the stream.
    stream->Release();
    ASSERT_TRUE(loaded);
    const std::string listFile = GetAssetList().GetFileName();
    // The list file is the world's path on disk with the extension World00p replaced by Asset00.
    EXPECT_EQ(listFile, folder.Disk("worlds/loose.Asset00"));
    world_GetSharedBSP().Release();

    // A world the trees do not hold as a disk file names none.
    ASSERT_TRUE(LoadWorld(bytes, "worlds\\nowhere.World00p"));
    EXPECT_STREQ(GetAssetList().GetFileName(), "");
    GetFileMgr().Term();
}

}  // namespace
