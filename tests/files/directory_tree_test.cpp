/*
 * Checks how a tree over a disk folder turns asset names into files, and which names it turns
 * away. All but the first test share a fixture that builds a small folder in a temporary place and
 * sets the tree's root to its "root" subfolder. Lookups go by name without regard to letter case,
 * while real paths and listed names come back in the disk's spelling. A caller releases the
 * streams it opens and frees the lists it is given.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "files/manager/directory_tree.h"
#include "files/manager/file_list.h"
#include "files_test_util.h"
#include "core/os/engine_path.h"

namespace {

TEST(DirectoryTree, RootGetsATrailingSeparator) {
    struct Case {
        const char* given;
        const char* stored;
    };
    // A separator of either kind at the end is enough, so "content/" is kept as it is. An empty
    // root gets none, since a lone "\\" would name the top of the disk, and null is stored as the
    // empty string.
    const Case cases[] = {
        {"content", "content\\"}, {"content\\", "content\\"}, {"content/", "content/"},
        {"a\\b", "a\\b\\"},       {"", ""},                    {nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given ? c.given : "(null)");
        CDirectoryTree* tree = new CDirectoryTree();
        ASSERT_TRUE(tree->SetRoot(c.given));
        EXPECT_STREQ(tree->GetRoot(), c.stored);
        tree->Release();
    }
}

class DirectoryTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Valid());
        folder.MakeFolder("root/Textures/Walls");
        folder.MakeFolder("root/Empty");
        folder.WriteFile("root/ReadMe.TXT", "top");
        folder.WriteFile("root/Textures/Stone.DDS", "stone");
        folder.WriteFile("root/Textures/Walls/brick.dds", "brick");
        // This file lies beside the root, not in it. A name such as "../outside.txt" therefore
        // leads to a real file, and its refusal can't be put down to the file being absent.
        folder.WriteFile("outside.txt", "secret");
        tree = new CDirectoryTree();
        ASSERT_TRUE(tree->SetRoot(folder.Disk("root").c_str()));
    }
    void TearDown() override { tree->Release(); }

    TempFolder folder;
    CDirectoryTree* tree = nullptr;
};

TEST_F(DirectoryTreeTest, NamesMatchWithoutRegardToCase) {
    struct Case {
        const char* name;
        const char* content;  // null: not found
    };
    const Case cases[] = {
        {"readme.txt", "top"},
        {"README.TXT", "top"},
        {"textures\\stone.dds", "stone"},
        {"TEXTURES/WALLS/BRICK.DDS", "brick"},
        {"Textures\\Walls\\brick.dds", "brick"},
        {"Textures\\missing.dds", nullptr},
        {"Textures", nullptr},  // a folder is not a file
        {"Empty", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IInStream* stream = tree->OpenFile(c.name);
        // FileExists has to give the same answer as OpenFile for each name, folders included.
        EXPECT_EQ(tree->FileExists(c.name), c.content != nullptr);
        if (!c.content) {
            EXPECT_EQ(stream, nullptr);
            continue;
        }
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(files_test::ReadText(stream), c.content);
        stream->Release();
    }
}

TEST_F(DirectoryTreeTest, NamesThatLeaveTheRootAreRefused) {
    for (const char* name : {"..\\outside.txt", "../outside.txt", "Textures\\..\\..\\outside.txt",
                             "/etc/passwd", "\\outside.txt", "C:\\outside.txt", ""}) {
        SCOPED_TRACE(name);
        // Opening, testing and resolving must all refuse the same names. The third relative name
        // goes down into Textures first, so looking only at the start of a name would not catch
        // it.
        EXPECT_EQ(tree->OpenFile(name), nullptr);
        EXPECT_FALSE(tree->FileExists(name));
        char buffer[512];
        EXPECT_FALSE(tree->GetRealPath(name, buffer, sizeof(buffer)));
    }
    FileListEntry* list = nullptr;
    // Listing outside the root is no error: the call succeeds and adds nothing, so the list stays
    // null.
    EXPECT_TRUE(tree->ListDirectory("..", &list));
    EXPECT_EQ(list, nullptr);
}

TEST_F(DirectoryTreeTest, OverLongNamesAreRefusedNotCut) {
    // A name that, cut to the limit, would name an existing file.
    const std::string root = tree->GetRoot();
    // The root's length includes its trailing separator. The name gets 10 characters from
    // "readme.txt" plus this many more, so root and name together are 10 over kMaxPathLength.
    const std::size_t room = CDirectoryTree::kMaxPathLength - root.size();
    std::string name = "readme.txt";
    name += std::string(room, 'x');
    EXPECT_EQ(tree->OpenFile(name.c_str()), nullptr);
}

TEST_F(DirectoryTreeTest, RealPathIsTheDiskSpelling) {
    char buffer[512];
    ASSERT_TRUE(tree->GetRealPath("textures\\walls\\BRICK.dds", buffer, sizeof(buffer)));
    EXPECT_EQ(std::string(buffer), folder.Disk("root/Textures/Walls/brick.dds"));
    EXPECT_FALSE(tree->GetRealPath("textures\\walls\\none.dds", buffer, sizeof(buffer)));
    // A failed lookup empties the buffer, so the path left by the successful call above can't be
    // mistaken for a result.
    EXPECT_EQ(buffer[0], '\0');
    // Eight bytes can't hold even the 10 characters of "readme.txt", let alone the root before it.
    // The call must fail rather than hand back a shortened path.
    char small[8];
    EXPECT_FALSE(tree->GetRealPath("readme.txt", small, sizeof(small)));
}

TEST_F(DirectoryTreeTest, ListsFoldersAndFiles) {
    struct Case {
        const char* directory;
        std::set<std::string> entries;  // "name|path|folder?"
    };
    // Each path starts with the directory as the caller spelled it and ends with the disk's
    // spelling of the entry: "textures" gives "textures\\Stone.DDS". A separator is put between
    // them only when the caller gave none. A missing directory lists nothing, yet the call still
    // succeeds.
    const Case cases[] = {
        {"", {".|.|1", "..|..|1", "ReadMe.TXT|ReadMe.TXT|0", "Textures|Textures|1", "Empty|Empty|1"}},
        {"textures",
         {".|textures\\.|1", "..|textures\\..|1", "Stone.DDS|textures\\Stone.DDS|0", "Walls|textures\\Walls|1"}},
        {"Textures\\", {".|Textures\\.|1", "..|Textures\\..|1", "Stone.DDS|Textures\\Stone.DDS|0",
                        "Walls|Textures\\Walls|1"}},
        {"missing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory);
        FileListEntry* list = nullptr;
        ASSERT_TRUE(tree->ListDirectory(c.directory, &list));
        // Collecting into a set keeps the check free of the order in which the disk returns its
        // entries.
        std::set<std::string> seen;
        for (const FileListEntry* entry = list; entry; entry = entry->next) {
            seen.insert(std::string(entry->name) + "|" + entry->path + "|" + (entry->isFolder ? "1" : "0"));
        }
        EXPECT_EQ(seen, c.entries);
        FileListFree(list);
    }
}

TEST_F(DirectoryTreeTest, ListingKeepsTheFirstTreesEntry) {
    FileListEntry* list = nullptr;
    // The entry already in the list differs from the disk's ReadMe.TXT in kind and path as well as
    // letter case, so the checks below can tell which of the two survived.
    ASSERT_TRUE(FileListAdd(&list, true, "readme.txt", "first\\readme.txt", nullptr, nullptr));
    ASSERT_TRUE(tree->ListDirectory("", &list));
    int count = 0;
    for (const FileListEntry* entry = list; entry; entry = entry->next) {
        if (plat_NamesEqualNoCase(entry->name, "readme.txt")) {
            ++count;
            EXPECT_TRUE(entry->isFolder);
            EXPECT_STREQ(entry->path, "first\\readme.txt");
        }
    }
    EXPECT_EQ(count, 1);
    FileListFree(list);
}

}  // namespace
