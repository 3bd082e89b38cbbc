/*
 * Writes, reads, copies and deletes user files through the file manager, with the data folder
 * redirected into a temporary folder. The redirection is an environment variable set before each
 * test, and the tests compare what the manager reports with what lies on disk. They also hold user
 * files apart from the asset trees, keep paths inside the data folder, and check which operations
 * print a trace line.
 */
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "files/manager/file_settings.h"
#include "files/manager/file_mgr.h"
#include "files_test_util.h"
#include "core/os/data_folder.h"

namespace {

using files_test::Bytes;

class UserFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Valid());
        ::setenv(kPlatDataFolderOverride, folder.Disk("data").c_str(), 1);
        cv::ShowFileAccess = 0;
    }
    // The variable, the trace setting and the file manager belong to the whole process, so they
    // are put back here for the tests that follow.
    void TearDown() override {
        ::unsetenv(kPlatDataFolderOverride);
        cv::ShowFileAccess = 0;
        GetFileMgr().Term();
    }

    // The stream is released before returning, also when the write failed, so that a test can look
    // at the file right afterwards.
    bool Write(const char* path, const std::string& text) {
        IOutStream* out = GetFileMgr().CreateUserFile(path);
        if (!out) return false;
        const bool ok = out->Write(text.data(), static_cast<std::uint32_t>(text.size())) == QV_OK;
        out->Release();
        return ok;
    }
    std::string Read(const char* path) {
        IInStream* in = GetFileMgr().OpenUserFile(path);
        if (!in) return "<none>";
        std::string text = files_test::ReadText(in);
        in->Release();
        return text;
    }

    TempFolder folder;
};

TEST_F(UserFiles, WrittenAndReadBackInTheDataFolder) {
    ASSERT_TRUE(Write("a\\b\\c.sav", "saved game"));
    EXPECT_EQ(files_test::ReadDisk(folder.Disk("data/a/b/c.sav")), Bytes("saved game"));
    EXPECT_EQ(Read("a\\b\\c.sav"), "saved game");
    // One leading slash is dropped, and letter case and the kind of slash don't matter. Two
    // leading slashes are refused, as a later test shows.
    EXPECT_EQ(Read("\\A/B/C.SAV"), "saved game");
    // Writing again truncates.
    ASSERT_TRUE(Write("a\\b\\c.sav", "x"));
    EXPECT_EQ(Read("a\\b\\c.sav"), "x");
    EXPECT_EQ(Read("a\\b\\missing.sav"), "<none>");

    char path[512];
    ASSERT_TRUE(GetFileMgr().GetUserFilePath("settings.cfg", path, sizeof(path)));
    std::string expected = folder.Disk("data/settings.cfg");
    // The manager returns the path with backslashes, so the disk path is converted before the two
    // are compared.
    for (char& c : expected) c = c == '/' ? '\\' : c;
    EXPECT_EQ(std::string(path), expected);
    EXPECT_TRUE(GetFileMgr().DeleteUserFile("a\\b\\c.sav"));
    EXPECT_EQ(Read("a\\b\\c.sav"), "<none>");
    // A second delete finds no file and reports failure.
    EXPECT_FALSE(GetFileMgr().DeleteUserFile("a\\b\\c.sav"));
}

TEST_F(UserFiles, UserFilesAndAssetsAreSeparate) {
    ASSERT_TRUE(Write("only-user.txt", "user"));
    folder.WriteFile("asset.txt", "asset");
    // The tree covers the temporary folder, which has the data folder inside it. The user file
    // would therefore be data/only-user.txt to the tree, and its bare name finds nothing there.
    // The lookup of user files in turn doesn't fall back to the tree.
    ASSERT_NE(GetFileMgr().AddTree(folder.Disk().c_str()), nullptr);
    EXPECT_EQ(GetFileMgr().OpenFile("only-user.txt"), nullptr);
    EXPECT_EQ(Read("asset.txt"), "<none>");
}

TEST_F(UserFiles, CopiesWithinTheDataFolder) {
    ASSERT_TRUE(Write("profile.cfg", "settings"));
    EXPECT_TRUE(GetFileMgr().CopyUserFile("profile.cfg", "backup\\profile.cfg"));
    EXPECT_EQ(Read("backup\\profile.cfg"), "settings");
    EXPECT_FALSE(GetFileMgr().CopyUserFile("missing.cfg", "other.cfg"));
    // A failed copy must not leave an empty destination behind.
    EXPECT_EQ(Read("other.cfg"), "<none>");
    // Copying a file onto itself would truncate it first.
    EXPECT_FALSE(GetFileMgr().CopyUserFile("profile.cfg", "PROFILE.CFG"));
    EXPECT_EQ(Read("profile.cfg"), "settings");
}

TEST_F(UserFiles, PathsThatLeaveTheDataFolderAreRefused) {
    folder.WriteFile("outside.txt", "outside");
    // The file lies one level above the data folder. The second path goes down one folder and up
    // two, so it ends at that same file although it starts inside.
    for (const char* path : {"..\\outside.txt", "a\\..\\..\\outside.txt", "\\\\outside.txt", "/../outside.txt",
                             "C:\\outside.txt"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Read(path), "<none>");
        EXPECT_FALSE(Write(path, "overwritten"));
        EXPECT_FALSE(GetFileMgr().DeleteUserFile(path));
        EXPECT_FALSE(GetFileMgr().CopyUserFile("x", path));
        char buffer[512];
        EXPECT_FALSE(GetFileMgr().GetUserFilePath(path, buffer, sizeof(buffer)));
        // The buffer isn't initialised here, so the refusal itself must have written the empty
        // string.
        EXPECT_EQ(buffer[0], '\0');
    }
    // Checked on disk after the whole loop, since a write or delete that reached the file would
    // show here whatever the calls returned.
    EXPECT_EQ(files_test::ReadDisk(folder.Disk("outside.txt")), Bytes("outside"));
}

TEST_F(UserFiles, UserFileAccessIsTraced) {
    PrintCapture capture;
    cv::ShowFileAccess = 1;
    ASSERT_TRUE(Write("s.cfg", "x"));
    EXPECT_EQ(Read("s.cfg"), "x");
    EXPECT_EQ(Read("none.cfg"), "<none>");  // traced before opening
    EXPECT_TRUE(capture.Contains("File Access: Write User File: s.cfg"));
    EXPECT_TRUE(capture.Contains("File Access: Read User File: s.cfg"));
    EXPECT_TRUE(capture.Contains("File Access: Read User File: none.cfg"));
    capture.Clear();
    EXPECT_TRUE(GetFileMgr().CopyUserFile("s.cfg", "t.cfg"));
    // A copy both reads and writes user files, yet it prints nothing while tracing is on.
    EXPECT_TRUE(capture.Prints().empty());
}

}  // namespace
