/*
 * Checks the path and file functions that take engine-style paths, with '\' between the parts and
 * letter case ignored. OsPathTest gives each test its own temp folder: Engine spells a place in it
 * the way the engine would, and folder.Disk gives the disk path to compare with. DataFolderTest
 * adds saving and restoring of QV_DATA_DIR. Output buffers and sizes are filled with junk before
 * many calls, so that a failing call can be seen to reset them.
 */
#include "core/os/os_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_folder.h"

namespace {

// Asks the system directly and not through the os_ functions, so the answer does not depend on the
// code under test and the exact spelling of a name on disk is checked.
bool IsFolderOnDisk(const std::string& disk) {
    struct stat st;
    return ::stat(disk.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class OsPathTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without its
    // folder.
    void SetUp() override { ASSERT_TRUE(folder.Valid()); }
    // The temp folder as the engine would write it: '\' between the parts.
    std::string Engine(const std::string& relative = "") const {
        // For a folder at /tmp/x, Engine("a\\b") gives \tmp\x\a\b. The relative part is appended
        // as it is, so a caller writes it with '\' already.
        std::string path = folder.Disk();
        for (char& c : path) c = (c == '/') ? '\\' : c;
        return relative.empty() ? path : path + "\\" + relative;
    }

    TempFolder folder;
};

TEST(OsNormalizePath, RemovesDotPartsAndClimbs) {
    // A ".." removes the part before it and is dropped when nothing is left to climb: in
    // a\b\..\..\..\c the first removes b, the second a, the third nothing, and c remains. Names
    // such as "a." and "..." are ordinary parts, and a ".." at the very end of the path stays as
    // it is.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\\b\\..\\c", "a\\c"},      {".\\a", "a"},      {"..\\a", "a"},
        {"a\\.\\b\\.\\c", "a\\b\\c"}, {"a\\..\\b", "b"},  {"a\\b\\..\\..\\..\\c", "c"},
        {"\\a\\..\\b", "\\b"},        {"\\..\\b", "\\b"},  // the root climbs nowhere
        {"a/b/../c", "a\\c"},         {"a.\\b", "a.\\b"}, {"...\\a", "...\\a"},
        {"a\\b\\..", "a\\b\\.."},     {"", ""},
    };
    for (const auto& c : cases) {
        char buffer[64];
        // The path is changed in place, so the literal is copied into a writable buffer first.
        std::snprintf(buffer, sizeof buffer, "%s", c.in);
        os_NormalizePath(buffer);
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
    os_NormalizePath(nullptr);
}

TEST_F(OsPathTest, PathExistsIgnoresOneTrailingSeparator) {
    folder.MakeFolder("Dir");
    folder.WriteFile("Dir/file.txt", "x");
    EXPECT_TRUE(os_PathExists(Engine("dir\\").c_str()));
    EXPECT_TRUE(os_PathExists(Engine("DIR").c_str()));
    EXPECT_TRUE(os_PathExists(Engine("dir\\FILE.TXT").c_str()));
    EXPECT_FALSE(os_PathExists(Engine("dir\\missing").c_str()));
    EXPECT_FALSE(os_PathExists(Engine("missing\\file.txt").c_str()));
    EXPECT_FALSE(os_PathExists(""));
    EXPECT_FALSE(os_PathExists(nullptr));
    // Over-long: refused, never cut down to a path that exists.
    const std::string longPath = Engine("dir\\") + std::string(kOsMaxPath * 20, 'x');
    EXPECT_FALSE(os_PathExists(longPath.c_str()));
    // Linux file systems commonly limit one name to 255 bytes, so this path fails for its last
    // part and not for its whole length.
    const std::string longName = Engine(std::string(300, 'd'));
    EXPECT_FALSE(os_PathExists(longName.c_str()));
}

TEST_F(OsPathTest, CreateDirectoryTreeMakesEveryLevel) {
    const std::string tree = Engine("one\\two\\three");
    // The temp folder is absolute, so the tree starts at the root and creation has to walk down
    // through folders that already exist.
    ASSERT_EQ(tree[0], '\\');
    EXPECT_TRUE(os_CreateDirectoryTree(tree.c_str()));
    EXPECT_TRUE(IsFolderOnDisk(folder.Disk("one")));
    EXPECT_TRUE(IsFolderOnDisk(folder.Disk("one/two/three")));
    // Existing levels are found ignoring case; a trailing separator is fine.
    EXPECT_TRUE(os_CreateDirectoryTree(Engine("ONE\\Two\\four\\").c_str()));
    EXPECT_TRUE(IsFolderOnDisk(folder.Disk("one/two/four")));
    // A tree that is already complete counts as success, unlike os_CreateDirectory, which refuses
    // an existing folder.
    EXPECT_TRUE(os_CreateDirectoryTree(tree.c_str()));
}

TEST_F(OsPathTest, CreateDirectoryTreeRefusesAndChangesNothing) {
    folder.WriteFile("file", "x");
    EXPECT_FALSE(os_CreateDirectoryTree("C:"));
    // The bad part comes last, so the whole path has to be checked before the first folder is
    // made; otherwise "new" would be left behind.
    EXPECT_FALSE(os_CreateDirectoryTree(Engine("new\\C:").c_str()));
    EXPECT_FALSE(IsFolderOnDisk(folder.Disk("new")));
    // A file where a folder should be.
    EXPECT_FALSE(os_CreateDirectoryTree(Engine("file").c_str()));
    EXPECT_FALSE(os_CreateDirectoryTree(Engine("file\\sub").c_str()));
    // A part too long for the system: nothing before it is made either.
    const std::string tooLong = Engine("made\\") + std::string(300, 'n');
    EXPECT_FALSE(os_CreateDirectoryTree(tooLong.c_str()));
    EXPECT_FALSE(IsFolderOnDisk(folder.Disk("made")));
    EXPECT_FALSE(os_CreateDirectoryTree(""));
    EXPECT_FALSE(os_CreateDirectoryTree(nullptr));
}

TEST(OsSplitPath, GivesFolderNameAndExtension) {
    // The split falls after the last separator or drive colon and before the last dot of the name,
    // so x.tar.gz gives "x.tar" and ".gz", while the dot in dir.d\file belongs to the folder. Each
    // part keeps its own separator or dot, so the three parts joined give the path again.
    const struct {
        const char* path;
        const char* folder;
        const char* name;
        const char* extension;
    } cases[] = {
        {"a\\b\\c.txt", "a\\b\\", "c", ".txt"}, {"C:\\game\\x.tar.gz", "C:\\game\\", "x.tar", ".gz"},
        {"C:name.dat", "C:", "name", ".dat"},   {"a/b/noext", "a/b/", "noext", ""},
        {"dir.d\\file", "dir.d\\", "file", ""}, {"\\root.cfg", "\\", "root", ".cfg"},
        {"folder\\", "folder\\", "", ""},       {"", "", "", ""},
    };
    for (const auto& c : cases) {
        char folderPart[32], name[32], extension[32];
        ASSERT_TRUE(os_SplitPath(c.path, folderPart, sizeof folderPart, name, sizeof name, extension,
                                 sizeof extension))
            << c.path;
        EXPECT_STREQ(folderPart, c.folder) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(extension, c.extension) << c.path;
    }
    char name[32];
    // An output that is not wanted is passed as null with size 0 and does not make the call fail.
    EXPECT_TRUE(os_SplitPath("a\\b.c", nullptr, 0, name, sizeof name, nullptr, 0));
    EXPECT_STREQ(name, "b");
}

TEST(OsSplitPath, APartThatDoesNotFitEmptiesEveryOutput) {
    // The folder part "long\" needs six bytes with its end mark and gets four. The other two would
    // fit, but are emptied as well, so a caller never sees half a result.
    char folderPart[4], name[32], extension[32];
    EXPECT_FALSE(os_SplitPath("long\\name.ext", folderPart, sizeof folderPart, name, sizeof name, extension,
                              sizeof extension));
    EXPECT_STREQ(folderPart, "");
    EXPECT_STREQ(name, "");
    EXPECT_STREQ(extension, "");
}

// The environment belongs to the whole process, so the old value is kept and put back after each
// test.
class DataFolderTest : public OsPathTest {
protected:
    void SetUp() override {
        OsPathTest::SetUp();
        const char* old = std::getenv("QV_DATA_DIR");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
    }
    void TearDown() override {
        if (hadOld_) {
            ::setenv("QV_DATA_DIR", old_.c_str(), 1);
        } else {
            ::unsetenv("QV_DATA_DIR");
        }
    }

private:
    // Kept apart from the text, because a variable set to nothing is not the same as one that is
    // not set.
    bool hadOld_ = false;
    std::string old_;
};

TEST_F(DataFolderTest, ComesInEngineFormAndIsCreated) {
    ::setenv("QV_DATA_DIR", folder.Disk("user/data").c_str(), 1);
    char out[kOsMaxPath * 4];
    ASSERT_TRUE(os_GetUserDataFolder(out, sizeof out));
    // The result ends in a separator, so a file name can be appended directly.
    EXPECT_EQ(std::string(out), Engine("user\\data\\"));
    EXPECT_TRUE(IsFolderOnDisk(folder.Disk("user/data")));
}

TEST_F(DataFolderTest, FailureEmptiesTheOutputAndCreatesNothing) {
    ::setenv("QV_DATA_DIR", folder.Disk("user/data").c_str(), 1);
    char small[8] = "garbage";
    EXPECT_FALSE(os_GetUserDataFolder(small, sizeof small));
    EXPECT_STREQ(small, "");
    // The parent is checked too: a result that does not fit must be noticed before any level is
    // created.
    EXPECT_FALSE(IsFolderOnDisk(folder.Disk("user")));

    // A disk name with a '\' cannot be written as an engine path.
    ::setenv("QV_DATA_DIR", folder.Disk("odd\\name").c_str(), 1);
    char out[kOsMaxPath * 4] = "garbage";
    EXPECT_FALSE(os_GetUserDataFolder(out, sizeof out));
    EXPECT_STREQ(out, "");

    // A file in the way.
    folder.WriteFile("file", "x");
    ::setenv("QV_DATA_DIR", folder.Disk("file").c_str(), 1);
    // The call before emptied the buffer, so it needs junk again for the next check to mean
    // anything.
    std::snprintf(out, sizeof out, "garbage");
    EXPECT_FALSE(os_GetUserDataFolder(out, sizeof out));
    EXPECT_STREQ(out, "");
}

TEST_F(OsPathTest, FileQueries) {
    folder.MakeFolder("Sub");
    folder.WriteFile("Sub/Five.bin", "12345");
    folder.WriteFile("empty", "");
    // A value no file here has, so a 0 after a failed call must have been written by that call.
    std::uint64_t size = 99;
    EXPECT_TRUE(os_FileExists(Engine("sub\\five.BIN").c_str()));
    // Existence covers folders too, while the size query below refuses them.
    EXPECT_TRUE(os_FileExists(Engine("sub").c_str()));
    EXPECT_FALSE(os_FileExists(Engine("sub\\six.bin").c_str()));
    EXPECT_FALSE(os_FileExists(""));
    EXPECT_TRUE(os_GetFileSize(Engine("SUB\\five.bin").c_str(), &size));
    EXPECT_EQ(size, 5u);
    EXPECT_TRUE(os_GetFileSize(Engine("empty").c_str(), &size));
    EXPECT_EQ(size, 0u);
    size = 99;
    EXPECT_FALSE(os_GetFileSize(Engine("sub").c_str(), &size));  // a folder is not a file
    EXPECT_EQ(size, 0u);
    size = 99;
    EXPECT_FALSE(os_GetFileSize(Engine("missing").c_str(), &size));
    EXPECT_EQ(size, 0u);
}

TEST_F(OsPathTest, FileSizeUsesAll64Bits) {
    folder.WriteFile("big", "");
    std::filesystem::resize_file(folder.Disk("big"), 5ull << 30);  // sparse
    std::uint64_t size = 0;
    EXPECT_TRUE(os_GetFileSize(Engine("big").c_str(), &size));
    // 5 << 30 is 5368709120, which needs 33 bits; a size cut to 32 bits would come out as
    // 1073741824.
    EXPECT_EQ(size, 5ull << 30);
}

TEST_F(OsPathTest, DeleteAndCreate) {
    folder.WriteFile("gone.txt", "x");
    folder.MakeFolder("keep");
    EXPECT_TRUE(os_DeleteFile(Engine("GONE.txt").c_str()));
    EXPECT_FALSE(os_FileExists(Engine("gone.txt").c_str()));
    EXPECT_FALSE(os_DeleteFile(Engine("gone.txt").c_str()));
    EXPECT_FALSE(os_DeleteFile(Engine("keep").c_str()));
    EXPECT_TRUE(IsFolderOnDisk(folder.Disk("keep")));

    EXPECT_TRUE(os_CreateDirectory(Engine("made").c_str()));
    EXPECT_TRUE(IsFolderOnDisk(folder.Disk("made")));
    // On a disk that tells case apart, "MADE" could be created beside "made", and then a lookup
    // that ignores case would have two matches.
    EXPECT_FALSE(os_CreateDirectory(Engine("MADE").c_str()));
    EXPECT_FALSE(os_CreateDirectory(Engine("no\\parent").c_str()));
}

TEST_F(OsPathTest, CurrentFolderInEngineForm) {
    char before[kOsMaxPath * 4];
    // The current folder is shared by the whole process, so it is kept here and set back at the
    // end.
    ASSERT_TRUE(os_GetCurrentDir(before, sizeof before));
    folder.MakeFolder("Work");
    ASSERT_TRUE(os_SetCurrentDir(Engine("work").c_str()));
    char now[kOsMaxPath * 4];
    ASSERT_TRUE(os_GetCurrentDir(now, sizeof now));
    // The current path has its symbolic links resolved, so the temp path is resolved before the
    // two are compared.
    EXPECT_EQ(std::filesystem::canonical(folder.Disk("Work")), std::filesystem::current_path());
    // The folder was entered as "work", but the name comes back as the disk spells it.
    EXPECT_NE(std::string(now).find("\\Work"), std::string::npos);
    EXPECT_EQ(std::string(now).find('/'), std::string::npos);
    char small[2] = "x";
    EXPECT_FALSE(os_GetCurrentDir(small, sizeof small));
    EXPECT_STREQ(small, "");
    EXPECT_FALSE(os_SetCurrentDir(Engine("missing").c_str()));
    ASSERT_TRUE(os_SetCurrentDir(before));
}

}  // namespace
