// The batch-loading helpers: load order, the (disabled) asset list and
// loading progress.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "files/assets/asset_list.h"
#include "files/assets/load_order_list.h"
#include "files/assets/loading_progress.h"
#include "files/manager/file_mgr.h"
#include "files_test_util.h"

namespace {

// The holder is filled from the registry by name and version, so the last test reaches the same
// object that lp_ReportProgress reports to.
QV_HOLDER(IQVLoadingProgress, g_progress, kQVLoadingProgressName, kQVLoadingProgressVersion);

// Reads the sorted list back as the user indices given at AddEntry. An index travels with its
// entry, so one vector comparison shows where each entry ended up.
std::vector<std::uint32_t> Order(const CLoadOrderList& list) {
    std::vector<std::uint32_t> order;
    for (std::uint32_t i = 0; i < list.GetCount(); ++i) order.push_back(list.GetUserIndex(i));
    return order;
}

TEST(LoadOrder, EntriesSortByOffsetWithinAnArchiveAndLooseOnesLast) {
    // Only the addresses of the trees matter to the order.
    alignas(8) static char trees[2][8];
    // Both rows belong to one array, so trees[0] is sure to have the lower address. The pointers
    // are compared and not followed, as there is no real tree behind them.
    auto* const low = reinterpret_cast<CArchiveTree*>(trees[0]);
    auto* const high = reinterpret_cast<CArchiveTree*>(trees[1]);
    CLoadOrderList list;
    list.AddEntry({500, low, 0});
    list.AddEntry({0, nullptr, 1});
    list.AddEntry({100, low, 2});
    list.AddEntry({300, high, 3});
    list.AddEntry({5000, high, 4});
    list.AddEntry({50, low, 5});
    list.AddEntry({1, high, 6});
    list.Sort();
    // The tree with the higher address comes first, and offsets rise within a tree: 1, 300, 5000
    // in high, then 50, 100, 500 in low, then the entry without a tree.
    EXPECT_EQ(Order(list), (std::vector<std::uint32_t>{6, 3, 4, 5, 2, 0, 1}));
}

TEST(LoadOrder, ShadowedAndMissingPathsAreInNoArchive) {
    TempFolder folder;
    files_test::WriteArchive(folder, "a.qvar",
                             {{"t/a.tex", files_test::Pattern(100, 1)}, {"t/b.tex", files_test::Pattern(100, 2)}});
    folder.MakeFolder("loose/t");
    folder.WriteFile("loose/t/b.tex", "shadow");
    ASSERT_NE(GetFileMgr().AddTree(folder.Disk("a.qvar").c_str()), nullptr);
    // The folder is mounted after the archive and its t/b.tex wins the lookup, so b.tex counts as
    // a loose file although a.qvar holds one too.
    ASSERT_NE(GetFileMgr().AddTree(folder.Disk("loose").c_str()), nullptr);
    CLoadOrderList list;
    list.Reserve(3);
    list.AddFile("t\\b.tex", 0);
    list.AddFile("t\\missing.tex", 1);
    list.AddFile("t\\a.tex", 2);
    // A null name still takes a slot, which keeps slot numbers and user indices in step for the
    // checks below.
    list.AddFile(nullptr, 3);
    EXPECT_NE(list.GetEntry(2).tree, nullptr);
    for (std::uint32_t i : {0u, 1u, 3u}) {
        EXPECT_EQ(list.GetEntry(i).tree, nullptr) << i;
        EXPECT_EQ(list.GetEntry(i).dataOffset, 0u) << i;
    }
    list.Sort();
    EXPECT_EQ(list.GetUserIndex(0), 2u);
    GetFileMgr().Term();
}

TEST(AssetList, StaysDisabledAndOnlyKeepsItsFileName) {
    TempFolder folder;
    CAssetList& list = GetAssetList();
    EXPECT_FALSE(list.IsEnabled());
    EXPECT_STREQ(list.GetSection(), "Global");
    const std::string path = folder.Disk("w.Asset00");
    list.SetFile(path.c_str());
    EXPECT_EQ(std::string(list.GetFileName()), path);
    list.Close();
    EXPECT_STREQ(list.GetFileName(), "");
    // SetFile and Close have both run by now, and neither has created a file in the folder.
    EXPECT_TRUE(FolderEntries(folder.Disk()).empty());
    const std::string longPath(400, 'p');
    list.SetFile(longPath.c_str());
    EXPECT_EQ(std::string(list.GetFileName()), longPath.substr(0, kAssetListMaxFileName));
    list.SetFile(nullptr);
    EXPECT_STREQ(list.GetFileName(), "");
}

TEST(LoadingProgress, ReportsAreClampedAndNeedACallback) {
    ASSERT_NE(g_progress, nullptr);
    EXPECT_STREQ(g_progress->GetClassName(), "CQVResourceMgr");
    lp_ReportProgress(2, 0.5f);  // no callback: nothing happens
    std::vector<std::pair<std::uint32_t, float>> seen;
    g_progress->SetCallback(
        [](std::uint32_t stage, float fraction, void* user) {
            static_cast<std::vector<std::pair<std::uint32_t, float>>*>(user)->emplace_back(stage, fraction);
        },
        &seen);
    lp_ReportProgress(2, 1.5f);
    lp_ReportProgress(0, -0.2f);
    lp_ReportProgress(2, 0.25f);
    // The callback holds a pointer to the local vector, so it is taken out before seen goes away.
    // The 0.75 report after it must leave no trace.
    g_progress->SetCallback(nullptr, nullptr);
    lp_ReportProgress(2, 0.75f);
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, float>>{{2, 1.0f}, {0, 0.0f}, {2, 0.25f}}));
}

}  // namespace
