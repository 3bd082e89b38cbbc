/*
 * Checks the file manager interface that is reached through g_pFileMgr, with its result codes in
 * place of pointers and flags where a call can fail. Archives are mounted through GetFileMgr and
 * then used through the interface, which shows that both work on the same state. That state
 * outlives a single test, so the fixture points the data folder at a temporary one beforehand and
 * shuts the manager down afterwards.
 */
#include <stdlib.h>

#include <gtest/gtest.h>

#include <string>

#include "files/manager/file_mgr.h"
#include "files_test_util.h"
#include "core/os/data_folder.h"
#include "qv_file_mgr.h"

// Nothing here assigns the holder; SetUp checks that it has been filled before a test uses it.
QV_HOLDER(IQVFileMgr, g_pFileMgr, kQVFileMgrName, kQVFileMgrVersion);

namespace {

using files_test::Bytes;

class QVFileMgr : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Valid());
        ASSERT_NE(g_pFileMgr, nullptr);
        ::setenv(kPlatDataFolderOverride, folder.Disk("data").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv(kPlatDataFolderOverride);
        // Drops the trees a test has mounted, whose archives lie in the temporary folder, so the
        // next test starts without them.
        GetFileMgr().Term();
    }
    TempFolder folder;
};

TEST_F(QVFileMgr, IsRegisteredUnderItsName) { EXPECT_STREQ(g_pFileMgr->GetClassName(), "CQVFileMgr"); }

TEST_F(QVFileMgr, ReservedSlotsAnswerFixedResults) {
    char buffer[8];
    EXPECT_EQ(g_pFileMgr->Reserved8("x", buffer, sizeof(buffer)), QV_ERROR);
    EXPECT_EQ(g_pFileMgr->Reserved10("x"), QV_OK);
    EXPECT_EQ(g_pFileMgr->Reserved11("x"), QV_OK);
    EXPECT_EQ(g_pFileMgr->Reserved13("x", "y"), QV_ERROR);
    EXPECT_EQ(g_pFileMgr->Reserved14("x", "y"), QV_ERROR);
    EXPECT_EQ(g_pFileMgr->GetUserFilePath("..\\refused", buffer, sizeof(buffer)), QV_OK);
}

TEST_F(QVFileMgr, ForwardsToTheFileManagerWithResultCodes) {
    files_test::WriteArchive(folder, "a.qvar", {{"in\\asset.txt", Bytes("asset"), true}});
    ASSERT_NE(GetFileMgr().AddTree(folder.Disk("a.qvar").c_str()), nullptr);

    IInStream* in = g_pFileMgr->OpenFile("in\\asset.txt");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(files_test::ReadText(in), "asset");
    in->Release();

    char path[512];
    bool copied = false;
    ASSERT_EQ(g_pFileMgr->ExtractFile("in\\asset.txt", path, sizeof(path), &copied), QV_OK);
    // True because this call had to write the member out to disk; path then names that copy.
    EXPECT_TRUE(copied);
    EXPECT_EQ(g_pFileMgr->DeleteFile(path), QV_OK);
    // The first call removed the copy, so a second one has nothing to delete and reports an error.
    EXPECT_EQ(g_pFileMgr->DeleteFile(path), QV_ERROR);
    EXPECT_EQ(g_pFileMgr->ExtractFile("none", path, sizeof(path), &copied), QV_ERROR);
    // The member lives only inside the archive, so there is no disk path to give.
    EXPECT_EQ(g_pFileMgr->GetRealPath("in\\asset.txt", path, sizeof(path)), QV_ERROR);

    FileListEntry* list = g_pFileMgr->ListDirectory("in");
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->name, "asset.txt");
    // The list belongs to the manager's allocation and goes back through its own call.
    g_pFileMgr->FreeFileList(list);

    IOutStream* out = g_pFileMgr->CreateUserFile("saves\\slot1.sav");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->WriteString("slot"), QV_OK);
    // Released before the copy is made, so that CopyUserFile works on the finished file.
    out->Release();
    EXPECT_EQ(g_pFileMgr->CopyUserFile("saves\\slot1.sav", "saves\\slot2.sav"), QV_OK);
    in = g_pFileMgr->OpenUserFile("saves\\slot2.sav");
    ASSERT_NE(in, nullptr);
    char text[16];
    ASSERT_EQ(in->ReadString(text, sizeof(text)), QV_OK);
    EXPECT_STREQ(text, "slot");
    in->Release();
    EXPECT_EQ(g_pFileMgr->DeleteUserFile("saves\\slot2.sav"), QV_OK);
    EXPECT_EQ(g_pFileMgr->DeleteUserFile("saves\\slot2.sav"), QV_ERROR);
    EXPECT_EQ(g_pFileMgr->GetUserFilePath("saves\\slot1.sav", path, sizeof(path)), QV_OK);
    EXPECT_NE(std::string(path).find("slot1.sav"), std::string::npos);
}

}  // namespace
