// The local server's used files: one record per path (letter case and the
// kind of slash ignored), and only for files that exist.
#include <gtest/gtest.h>

#include "files/file_tables/server_file_mgr.h"
#include "files/manager/file_mgr.h"
#include "files_test_util.h"

// Nothing here assigns this pointer: it is filled by registration under the name and version
// given, which the first test checks. The other tests use the fixture's own object instead.
QV_HOLDER(IServerFileMgr, g_pServerFiles, kServerFileMgrName, kServerFileMgrVersion);

namespace {

class ServerFileMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Valid());
        folder.MakeFolder("content/A");
        folder.WriteFile("content/A/b.x", "world");
        // The tree's root is the content folder itself, so "A\\b.x" names content/A/b.x on disk.
        ASSERT_NE(GetFileMgr().AddTree(folder.Disk("content").c_str()), nullptr);
    }
    void TearDown() override {
        files.Term();
        // The file manager is shared by the whole process, so a tree left in it would still be
        // there for the next test.
        GetFileMgr().Term();
    }

    TempFolder folder;
    IServerFileMgr files;
};

TEST_F(ServerFileMgrTest, IsRegisteredUnderItsName) {
    ASSERT_NE(g_pServerFiles, nullptr);
    EXPECT_STREQ(g_pServerFiles->GetClassName(), "IServerFileMgr");
}

TEST_F(ServerFileMgrTest, AnEqualPathFindsTheFirstRecord) {
    files.Init();
    UsedFile* first = nullptr;
    ASSERT_TRUE(files.AddUsedFile("A\\b.x", &first));
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "A\\b.x");
    // The record stands alone in its chain, as no other has been added.
    EXPECT_EQ(first->link, nullptr);

    UsedFile* second = nullptr;
    ASSERT_TRUE(files.AddUsedFile("a/B.x", &second));
    EXPECT_EQ(second, first);
    // A caller that doesn't want the record may pass null and still learns whether the file
    // exists.
    EXPECT_TRUE(files.AddUsedFile("A\\B.X", nullptr));
    EXPECT_EQ(files.GetUsedFileCount(), 1u);
}

TEST_F(ServerFileMgrTest, RefusesWhatDoesNotExistAndAddsNothing) {
    files.Init();
    // The third path leads out of the root and back to a file that exists, and is refused all the
    // same.
    for (const char* path : {"missing.x", "A\\missing.x", "..\\content\\A\\b.x", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(path ? path : "(null)");
        // A non-null start value shows that a refusal sets the result to null rather than leaving
        // it alone.
        UsedFile* record = reinterpret_cast<UsedFile*>(1);
        EXPECT_FALSE(files.AddUsedFile(path, &record));
        EXPECT_EQ(record, nullptr);
    }
    EXPECT_EQ(files.GetUsedFileCount(), 0u);
}

TEST_F(ServerFileMgrTest, WithoutATableNothingIsAdded) {
    UsedFile* record = nullptr;
    EXPECT_FALSE(files.AddUsedFile("A\\b.x", &record));
    files.Init();
    ASSERT_TRUE(files.AddUsedFile("A\\b.x", &record));
    files.Term();
    EXPECT_EQ(files.GetUsedFileCount(), 0u);
    EXPECT_EQ(files.GetTable(), nullptr);
    EXPECT_FALSE(files.AddUsedFile("A\\b.x", &record));
    EXPECT_EQ(record, nullptr);
    // A new table starts empty.
    files.Init();
    // Spelled differently from the path added before Term, so the name below can only come from a
    // new record.
    ASSERT_TRUE(files.AddUsedFile("a/b.x", &record));
    EXPECT_STREQ(record->GetName(), "a/b.x");
}

}  // namespace
