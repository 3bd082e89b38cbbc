/*
 * Checks writing through the engine's file classes by reading the results back from disk with a
 * separate helper. Opening without append empties an existing file, and opening with append starts
 * at its end; either way a missing file's folder must already exist. The last test covers the mode
 * values of the lower-level file class.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/os/win32_file.h"
#include "support/disk_bytes.h"
#include "support/temp_folder.h"

namespace {

using test_bytes::ReadDiskText;

class WriteFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.Valid()); }
    // Builds the backslash form of a path, while folder.Disk(name) gives the real one for
    // checking.
    std::string Engine(const char* name) const { return folder.Disk() + "\\" + name; }
    TempFolder folder;
};

TEST_F(WriteFileTest, CreateTruncatesAndAppendExtends) {
    folder.WriteFile("Log.txt", "old text");
    {
        CWin32WriteFile file;
        // The name differs in case from the file on disk, and that file must be reused rather than
        // a second one created beside it.
        ASSERT_TRUE(file.Open(Engine("log.TXT").c_str(), false));
        EXPECT_EQ(file.GetSize(), 0u);
        EXPECT_TRUE(file.Write("new", 3));
        EXPECT_EQ(file.Tell(), 3u);
        EXPECT_TRUE(file.IsEOF());
    }
    EXPECT_EQ(ReadDiskText(folder.Disk("Log.txt")), "new");
    {
        CWin32WriteFile file;
        ASSERT_TRUE(file.Open(Engine("LOG.txt").c_str(), true));
        EXPECT_EQ(file.Tell(), 3u);
        EXPECT_TRUE(file.Write(" more", 5));
        EXPECT_TRUE(file.Write(nullptr, 0));
        // A null source is accepted for zero bytes only; here nothing is written, so the size
        // stays 3 + 5 = 8.
        EXPECT_FALSE(file.Write(nullptr, 4));
        EXPECT_EQ(file.GetSize(), 8u);
        // Append sets just the starting position. After this seek the write replaces the first
        // byte instead of going to the end, as it would with O_APPEND.
        ASSERT_TRUE(file.Seek(0));
        EXPECT_TRUE(file.Write("N", 1));
        EXPECT_FALSE(file.IsEOF());
        EXPECT_TRUE(file.Close());
        EXPECT_TRUE(file.Close());
        EXPECT_FALSE(file.Write("x", 1));
    }
    EXPECT_EQ(ReadDiskText(folder.Disk("Log.txt")), "New more");
}

TEST_F(WriteFileTest, AppendCreatesAMissingFile) {
    CWin32WriteFile file;
    ASSERT_TRUE(file.Open(Engine("fresh.bin").c_str(), true));
    EXPECT_TRUE(file.Write("abc", 3));
    file.Close();
    EXPECT_EQ(ReadDiskText(folder.Disk("fresh.bin")), "abc");
}

TEST_F(WriteFileTest, RefusesWhatIsNotARegularFile) {
    folder.MakeFolder("sub");
    CWin32WriteFile file;
    for (bool append : {false, true}) {
        EXPECT_FALSE(file.Open(Engine("sub").c_str(), append));
        EXPECT_FALSE(file.Open(Engine("nofolder\\x.txt").c_str(), append));
        EXPECT_FALSE(file.Open("/dev/null", append));
        EXPECT_FALSE(file.IsOpen());
    }
}

TEST(Win32File, UnknownModesFail) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    folder.WriteFile("f", "x");
    CWin32File file;
    EXPECT_FALSE(file.Open(folder.Disk("f").c_str(), 3));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.Open(folder.Disk("f").c_str(), CWin32File::kModeRead));
    // Opening again closes the first handle.
    EXPECT_TRUE(file.Open(folder.Disk("f").c_str(), CWin32File::kModeWriteOpen));
    // The write-open mode keeps the existing contents.
    EXPECT_EQ(ReadDiskText(folder.Disk("f")), "x");
}

}  // namespace
