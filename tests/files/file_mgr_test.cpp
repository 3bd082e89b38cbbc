/*
 * Checks the file manager end to end: tests write archives and folders into a temporary folder,
 * mount them as trees, and ask for assets by path. The tree mounted last is searched first, and
 * nearly each expected result below follows from that order. The manager and the ShowFileAccess
 * setting are shared by the whole process, so the fixture unmounts everything and resets the
 * setting after each test. Streams, listings and extracted copies are given back by the test that
 * asked for them.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "files/manager/file_settings.h"
#include "files/manager/file_mgr.h"
#include "files_test_util.h"

namespace {

using files_test::Bytes;

// Reads an asset through the manager; "" when it cannot be opened.
std::string ReadAsset(const char* path, CFileTree* start = nullptr) {
    // A null start searches from the first tree; otherwise the search begins at the given one.
    // Since failure reads as "", an empty asset would look the same as a missing one, so the tests
    // use assets with content.
    IInStream* stream = GetFileMgr().OpenFile(path, start);
    if (!stream) return "";
    std::string text = files_test::ReadText(stream);
    stream->Release();
    return text;
}

class FileMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Valid());
        cv::ShowFileAccess = 0;
    }
    void TearDown() override {
        // Without this the next test would find the trees of this one still mounted and searched.
        GetFileMgr().Term();
        cv::ShowFileAccess = 0;
    }

    std::string Archive(const std::string& name, const std::vector<files_test::Member>& members) {
        return files_test::WriteArchive(folder, name, members);
    }
    CFileTree* Mount(const std::string& path) {
        CFileTree* tree = GetFileMgr().AddTree(path.c_str());
        // Not a fatal check: the test goes on with a null tree, so a caller that dereferences the
        // result has to check it itself.
        EXPECT_NE(tree, nullptr) << path;
        return tree;
    }

    TempFolder folder;
};

TEST_F(FileMgrTest, TheFirstTreeThatHoldsANameWins) {
    const std::string a = Archive("a.qvar", {{"x.txt", Bytes("A:x")}, {"y.txt", Bytes("A:y"), true}});
    const std::string b = Archive("b.qvar", {{"Y.TXT", Bytes("B:y")}, {"z.txt", Bytes("B:z"), true}});
    folder.MakeFolder("loose");
    folder.WriteFile("loose/z.txt", "F:z");
    folder.WriteFile("loose/w.txt", "F:w");
    Mount(a);
    // Search order is now loose, b, a: the reverse of the mounting.
    CFileTree* treeB = Mount(b);
    CFileTree* loose = Mount(folder.Disk("loose"));
    EXPECT_EQ(GetFileMgr().GetTreeCount(), 3u);
    EXPECT_EQ(GetFileMgr().GetArchiveCount(), 3u);  // the last archive is third in search order

    // Traced in the order loose, b, a: "y.txt" is not in loose, so b's "Y.TXT" answers before a's.
    // "z.txt" is in both loose and b, and loose wins. "x.txt" is reached only in a, and "v.txt" is
    // nowhere.
    const std::map<std::string, std::string> expected = {
        {"x.txt", "A:x"}, {"y.txt", "B:y"}, {"z.txt", "F:z"}, {"w.txt", "F:w"}, {"v.txt", ""}};
    for (const auto& [path, content] : expected) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ReadAsset(path.c_str()), content);
        EXPECT_EQ(GetFileMgr().FindTree(path.c_str()) != nullptr, !content.empty());
    }
    EXPECT_EQ(GetFileMgr().FindTree("z.txt"), loose);
    // Starting at a tree skips those before it; a tree not mounted gives nothing.
    EXPECT_EQ(ReadAsset("z.txt", treeB), "B:z");
    EXPECT_EQ(ReadAsset("w.txt", treeB), "");
    // Just an address that no mounted tree has. The manager may only compare it with its trees,
    // since following it would read an int as a tree.
    int notMounted = 0;
    EXPECT_EQ(GetFileMgr().OpenFile("x.txt", reinterpret_cast<CFileTree*>(&notMounted)), nullptr);
}

TEST_F(FileMgrTest, ShadowingFollowsTheMountOrder) {
    const std::string a = Archive("a.qvar", {{"data\\item.txt", Bytes("from A")}});
    const std::string b = Archive("b.qvar", {{"data\\item.txt", Bytes("from B")}});
    folder.MakeFolder("loose/data");
    folder.WriteFile("loose/data/item.txt", "from folder");
    char path[512];

    Mount(a);
    CFileTree* treeB = Mount(b);
    EXPECT_EQ(ReadAsset("data\\item.txt"), "from B");
    // Taking away the tree in front uncovers the same name in the one behind it.
    ASSERT_TRUE(GetFileMgr().RemoveTree(treeB));
    EXPECT_EQ(ReadAsset("data\\item.txt"), "from A");
    // The pointer may be stale by now, so a second removal has to be answered by comparing it with
    // the mounted trees, without touching what it points to.
    EXPECT_FALSE(GetFileMgr().RemoveTree(treeB));
    // Term drops the mounts but leaves the manager usable, so the next order is tried from an
    // empty search list.
    GetFileMgr().Term();

    // A folder mounted after an archive shadows it.
    Mount(a);
    Mount(folder.Disk("loose"));
    EXPECT_EQ(ReadAsset("data\\item.txt"), "from folder");
    EXPECT_TRUE(GetFileMgr().GetRealPath("data\\item.txt", path, sizeof(path)));
    EXPECT_EQ(std::string(path), folder.Disk("loose/data/item.txt"));
    GetFileMgr().Term();

    // Mounted before it, the folder is shadowed, and its file is no loose asset.
    Mount(folder.Disk("loose"));
    Mount(a);
    EXPECT_EQ(ReadAsset("data\\item.txt"), "from A");
    // The lookup stops at the archive, which holds the name first but has no disk file for it.
    // Going on to the folder would return a path whose content differs from what OpenFile reads.
    EXPECT_FALSE(GetFileMgr().GetRealPath("data\\item.txt", path, sizeof(path)));
    EXPECT_EQ(path[0], '\0');
}

TEST_F(FileMgrTest, OneLeadingSeparatorMakesNoDifference) {
    Mount(Archive("a.qvar", {{"dir\\in.txt", Bytes("archived")}}));
    folder.WriteFile("loose.txt", "loose");
    Mount(folder.Disk());
    // The names differ in leading separator, kind of separator and letter case, yet all must reach
    // the one member stored as "dir\\in.txt".
    for (const char* path : {"dir\\in.txt", "\\dir\\in.txt", "/dir/in.txt", "DIR/IN.TXT"}) {
        EXPECT_EQ(ReadAsset(path), "archived") << path;
    }
    for (const char* path : {"loose.txt", "\\loose.txt", "/loose.txt"}) EXPECT_EQ(ReadAsset(path), "loose") << path;
}

TEST_F(FileMgrTest, PathsThatLeaveTheirTreeAreRefused) {
    folder.MakeFolder("root");
    folder.WriteFile("secret.txt", "secret");
    Mount(folder.Disk("root"));
    // Only one leading separator is forgiven: "\\..\\secret.txt" is still checked for leaving the
    // root after it is dropped, and a second separator, as in "\\\\secret.txt", is refused.
    for (const char* path : {"..\\secret.txt", "\\..\\secret.txt", "root\\..\\..\\secret.txt", "\\\\secret.txt",
                             "C:\\secret.txt"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(GetFileMgr().OpenFile(path), nullptr);
        EXPECT_EQ(GetFileMgr().FindTree(path), nullptr);
        char buffer[512];
        // Starts as true so that the check below proves a refused call sets it to false, rather
        // than leaving it alone.
        bool copied = true;
        EXPECT_FALSE(GetFileMgr().ExtractFile(path, buffer, sizeof(buffer), &copied));
        EXPECT_FALSE(copied);
    }
    EXPECT_EQ(GetFileMgr().ListDirectory(".."), nullptr);
}

TEST_F(FileMgrTest, ListDirectoryMergesTreesWithoutDuplicates) {
    Mount(Archive("a.qvar", {{"maps\\one.map", Bytes("1")}, {"maps\\two.map", Bytes("2")}}));
    folder.MakeFolder("loose/Maps");
    folder.WriteFile("loose/Maps/TWO.map", "2b");
    folder.WriteFile("loose/Maps/three.map", "3");
    Mount(folder.Disk("loose"));
    // Trailing and doubled separators, a leading one and letter case make no difference to which
    // directory is listed.
    for (const char* directory : {"maps", "maps\\", "\\maps//", "MAPS"}) {
        SCOPED_TRACE(directory);
        FileListEntry* list = GetFileMgr().ListDirectory(directory);
        std::map<std::string, int> files;
        for (const FileListEntry* entry = list; entry; entry = entry->next) {
            // Folder entries such as "." and ".." are left out. Counting per exact spelling shows
            // both kinds of mistake: a repeated name would count 2, and a second spelling such as
            // "two.map" would add a key.
            if (!entry->isFolder) ++files[entry->name];
        }
        // The folder is searched first: its spelling of "two.map" wins.
        EXPECT_EQ(files, (std::map<std::string, int>{{"one.map", 1}, {"TWO.map", 1}, {"three.map", 1}}));
        GetFileMgr().FreeFileList(list);
    }
    // One character more than the limit, which is refused with a null list instead of being cut to
    // some shorter directory.
    std::string over(kListDirectoryMaxLength + 1, 'd');
    EXPECT_EQ(GetFileMgr().ListDirectory(over.c_str()), nullptr);
}

TEST_F(FileMgrTest, ATreeRemovedWhileStreamsReadStaysAlive) {
    std::vector<std::uint8_t> big = files_test::Pattern(100000);
    CFileTree* tree = Mount(Archive("a.qvar", {{"stored.bin", big}, {"packed.bin", big, true}}));
    IInStream* stored = GetFileMgr().OpenFile("stored.bin");
    IInStream* packed = GetFileMgr().OpenFile("packed.bin");
    ASSERT_NE(stored, nullptr);
    ASSERT_NE(packed, nullptr);
    std::vector<std::uint8_t> head(10);
    // Reading 10 bytes first leaves this stream in the middle of its data when the tree is
    // removed, while the packed one has not been read at all.
    ASSERT_EQ(stored->Read(head.data(), 10), QV_OK);
    ASSERT_TRUE(GetFileMgr().RemoveTree(tree));
    // Removal takes effect at once for new opens, even though the archive is still in use by the
    // two streams.
    EXPECT_EQ(GetFileMgr().OpenFile("stored.bin"), nullptr);
    // The streams still read: the archive goes with the last of them.
    std::vector<std::uint8_t> rest = files_test::ReadAll(stored);
    // The first 10 bytes go back in front of the remaining 99990, so the comparison also shows
    // that the read position survived the removal.
    rest.insert(rest.begin(), head.begin(), head.end());
    EXPECT_EQ(rest, big);
    EXPECT_EQ(files_test::ReadAll(packed), big);
    stored->Release();
    packed->Release();
}

TEST_F(FileMgrTest, ExtractFileGivesADiskFile) {
    Mount(Archive("a.qvar", {{"bin\\module.dll", Bytes("module bytes"), true}}));
    folder.MakeFolder("loose");
    folder.WriteFile("loose/notes.txt", "notes");
    Mount(folder.Disk("loose"));
    char path[512];
    bool copied = true;
    // A loose file is already on disk, so its own path is returned and copied is false. The caller
    // must not delete such a path, as it is the asset itself.
    ASSERT_TRUE(GetFileMgr().ExtractFile("notes.txt", path, sizeof(path), &copied));
    EXPECT_FALSE(copied);
    EXPECT_EQ(std::string(path), folder.Disk("loose/notes.txt"));

    // An archive member has no file of its own, so its unpacked content is written to one. Here
    // copied is true, and the caller removes the file with DeleteFile when done.
    ASSERT_TRUE(GetFileMgr().ExtractFile("bin\\module.dll", path, sizeof(path), &copied));
    EXPECT_TRUE(copied);
    EXPECT_EQ(files_test::ReadDisk(path), Bytes("module bytes"));
    EXPECT_TRUE(GetFileMgr().DeleteFile(path));
    // A nonzero result from access with F_OK means the copy is gone from the disk.
    EXPECT_NE(::access(path, F_OK), 0);

    // copied was left true by the call before, so this also shows that a failure resets it.
    EXPECT_FALSE(GetFileMgr().ExtractFile("none.dll", path, sizeof(path), &copied));
    EXPECT_FALSE(copied);
}

// A downloaded tree may supply assets but never a module, even when it
// comes first; the one the game mounted itself still does.
TEST_F(FileMgrTest, DownloadedTreesAreNeverExtracted) {
    Mount(Archive("own.qvar", {{"GameServer.dll", Bytes("own module"), true}}));
    const std::string remote = Archive("remote.qvar", {{"GameServer.dll", Bytes("remote module"), true},
                                                       {"remote.txt", Bytes("remote asset"), false}});
    // Mounted last, this tree comes first in the search, so an extraction that ignored where trees
    // come from would pick its module.
    CFileTree* const tree = GetFileMgr().AddDownloadedTree(remote.c_str());
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->IsDownloaded());
    EXPECT_EQ(ReadAsset("remote.txt"), "remote asset");
    char path[512];
    bool copied = false;
    // The search passes over the downloaded tree and goes on to the game's own archive, instead of
    // failing at the first match.
    ASSERT_TRUE(GetFileMgr().ExtractFile("GameServer.dll", path, sizeof(path), &copied));
    EXPECT_EQ(files_test::ReadDisk(path), Bytes("own module"));
    GetFileMgr().DeleteFile(path);
    // No other tree holds this name, so the result is a failure. The asset could still be read as
    // a stream above; only the way to a disk file is closed.
    EXPECT_FALSE(GetFileMgr().ExtractFile("remote.txt", path, sizeof(path), &copied));
}

TEST_F(FileMgrTest, LocateFileAndArchiveOffsets) {
    const std::string a = Archive("a.qvar", {{"in.bin", Bytes("archived")}});
    CFileTree* archive = Mount(a);
    folder.MakeFolder("loose");
    folder.WriteFile("loose/out.bin", "loose");
    Mount(folder.Disk("loose"));
    char path[512];
    // A value other than 0, so that the 0 expected for a loose file must have been written by the
    // call.
    std::uint64_t offset = 99;
    ASSERT_TRUE(GetFileMgr().LocateFile("out.bin", path, sizeof(path), &offset));
    EXPECT_EQ(std::string(path), folder.Disk("loose/out.bin"));
    EXPECT_EQ(offset, 0u);
    // For an archive member the path is that of the archive itself, and the offset says where in
    // it the member's data begins.
    ASSERT_TRUE(GetFileMgr().LocateFile("in.bin", path, sizeof(path), &offset));
    EXPECT_EQ(std::string(path), a);
    const std::vector<std::uint8_t> whole = files_test::ReadDisk(a);
    // The content "archived" is 8 bytes long, so 8 bytes read from the raw archive at the offset
    // must spell it exactly.
    EXPECT_EQ(std::string(whole.begin() + static_cast<long>(offset), whole.begin() + static_cast<long>(offset) + 8),
              "archived");
    CArchiveTree* found = nullptr;
    std::uint64_t archiveOffset = 0;
    ASSERT_TRUE(GetFileMgr().GetArchiveOffset("in.bin", &found, &archiveOffset));
    // Both ways of asking must agree on the archive and on the offset within it.
    EXPECT_EQ(found, archive);
    EXPECT_EQ(archiveOffset, offset);
    EXPECT_FALSE(GetFileMgr().LocateFile("none", path, sizeof(path), &offset));
    // The folder comes after the last archive in search order, so it is not looked at.
    EXPECT_FALSE(GetFileMgr().GetArchiveOffset("out.bin", &found, &archiveOffset));
}

TEST_F(FileMgrTest, ArchiveOffsetStopsAtAFolderInFront) {
    folder.MakeFolder("loose");
    folder.WriteFile("loose/in.bin", "loose");
    Mount(Archive("a.qvar", {{"in.bin", Bytes("archived")}}));
    // The search order becomes b, loose, a. Archive b lacks "in.bin" and loose has it, so the
    // search ends at a plain file, which has no archive offset. Reporting a's member would give
    // data that OpenFile does not read for that name.
    Mount(folder.Disk("loose"));
    Mount(Archive("b.qvar", {{"other.bin", Bytes("b")}}));
    CArchiveTree* found = nullptr;
    std::uint64_t offset = 0;
    EXPECT_FALSE(GetFileMgr().GetArchiveOffset("in.bin", &found, &offset));
    // The failed call leaves no archive behind, so a caller can't go on with one that is shadowed.
    EXPECT_EQ(found, nullptr);
}

TEST_F(FileMgrTest, MountsAreRecordedInSearchOrder) {
    // The last two arguments come back as flag1 and flag2 in the enumeration: a has the first set,
    // b the second.
    const std::string a = files_test::WriteArchive(folder, "a.qvar", {{"a", Bytes("a")}}, true, false);
    const std::string b = files_test::WriteArchive(folder, "b.qvar", {{"b", Bytes("b")}}, false, true);
    Mount(a);
    Mount(folder.Disk());
    Mount(b);
    Mount(b);  // the same path twice mounts twice
    struct Seen {
        std::string path;
        bool flag1;
        bool flag2;
    };
    std::vector<Seen> seen;
    // The callback is a plain function pointer and can't capture anything, so the vector travels
    // through the user pointer and is cast back inside.
    GetFileMgr().EnumArchives(
        [](const char* path, const std::uint8_t*, bool flag1, bool flag2, void* user) {
            static_cast<std::vector<Seen>*>(user)->push_back({path, flag1, flag2});
        },
        &seen);
    // Only archives are enumerated, in search order: b, b, a. The folder between them is skipped,
    // which puts a at index 2 here.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].path, b);
    EXPECT_TRUE(seen[0].flag2);
    EXPECT_EQ(seen[2].path, a);
    EXPECT_TRUE(seen[2].flag1);
    EXPECT_FALSE(seen[2].flag2);

    std::vector<TreeInfo> info;
    GetFileMgr().GetTreeInfo(&info);
    // This listing includes folders: b, b, the folder, a. The folder is at index 2 with an empty
    // archive path, and a moves to index 3.
    ASSERT_EQ(info.size(), 4u);
    EXPECT_EQ(info[2].type, kFileTreeDirectory);
    EXPECT_EQ(info[2].archivePath[0], '\0');
    EXPECT_EQ(info[3].type, kFileTreeArchive);
    EXPECT_EQ(std::string(info[3].archivePath), a);
    // Not the number of archives, which is three, but the position of the last one in the search
    // order. The folder in front of a counts too.
    EXPECT_EQ(GetFileMgr().GetArchiveCount(), 4u);
}

TEST_F(FileMgrTest, AddTreeSaysWhyItFailed) {
    std::vector<std::uint8_t> damaged = files_test::BuildArchive({{"x", Bytes("x")}});
    // The byte is changed in an otherwise good archive, so the version is the one thing that can
    // make the mount fail.
    damaged[4] = 2;  // version 2
    files_test::WriteDisk(folder.Disk("old.qvar"), damaged);
    const char* why = nullptr;
    EXPECT_EQ(GetFileMgr().AddTree(folder.Disk("old.qvar").c_str(), &why), nullptr);
    EXPECT_STREQ(why, ArchiveErrorText(ArchiveError::BadVersion));
    EXPECT_EQ(GetFileMgr().AddTree(folder.Disk("missing").c_str(), &why), nullptr);
    EXPECT_STREQ(why, "not found");
    // The reason is optional: the call also works without a place to put it, here with a null
    // path.
    EXPECT_EQ(GetFileMgr().AddTree(nullptr), nullptr);
    EXPECT_EQ(GetFileMgr().GetTreeCount(), 0u);
}

// A path is resolved once (separators, letter case, a folder's trailing
// separator) and the tree is mounted from what was found there; an archive
// is then known by its disk path.
TEST_F(FileMgrTest, AddTreeMountsWhatItResolved) {
    folder.MakeFolder("Content");
    const std::string archive = Archive("Content/Game.qvar", {{"who.txt", Bytes("archive")}});
    // The folder and the archive inside it both hold "who.txt", with different content, so reading
    // it tells which of the two was mounted.
    folder.WriteFile("Content/who.txt", "folder");
    struct Case {
        std::string path;
        FileTreeType type;
        const char* who;
    };
    const std::string root = folder.Disk();
    const Case cases[] = {
        {root + "/content/game.QVAR", kFileTreeArchive, "archive"},
        {root + "\\CONTENT\\Game.qvar", kFileTreeArchive, "archive"},
        {root + "/content", kFileTreeDirectory, "folder"},
        {root + "\\Content\\", kFileTreeDirectory, "folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CFileTree* const tree = Mount(c.path);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->GetType(), c.type);
        EXPECT_EQ(ReadAsset("who.txt"), c.who);
        if (c.type == kFileTreeArchive) {
            std::vector<TreeInfo> info;
            GetFileMgr().GetTreeInfo(&info);
            // The disk spelling is recorded, not the caller's: "/content/game.QVAR" is listed as
            // ".../Content/Game.qvar". Index 0 is right because this is the only tree mounted.
            EXPECT_EQ(std::string(info[0].archivePath), archive);
        }
        // Each case must leave the manager empty, or an earlier tree could answer for the next
        // one.
        EXPECT_TRUE(GetFileMgr().RemoveTree(tree));
    }
}

TEST_F(FileMgrTest, FileAccessIsTracedOnlyWhenAsked) {
    Mount(Archive("a.qvar", {{"x.txt", Bytes("x")}}));
    PrintCapture capture;
    EXPECT_EQ(ReadAsset("x.txt"), "x");
    // With the setting at 0 even a successful read prints nothing.
    EXPECT_TRUE(capture.Prints().empty());
    cv::ShowFileAccess = 1;
    EXPECT_EQ(ReadAsset("\\x.txt"), "x");
    EXPECT_EQ(ReadAsset("missing.txt"), "");
    // Two reads were asked for but only one line appears: a failed open is not traced.
    ASSERT_EQ(capture.Prints().size(), 1u);
    // The name is printed without its leading separator, so the trace shows the same text
    // whichever way the caller wrote it.
    EXPECT_EQ(capture.Prints()[0], "File Access: Read Asset: x.txt");
    char path[512];
    bool copied = false;
    ASSERT_TRUE(GetFileMgr().ExtractFile("x.txt", path, sizeof(path), &copied));
    GetFileMgr().DeleteFile(path);
    // Extraction has its own wording, so it can be told from a read in the trace.
    EXPECT_TRUE(capture.Contains("File Access: Extracted Asset: x.txt"));
}

TEST(EngineFilePath, PrefixesByKind) {
    char buffer[64];
    // The first argument chooses the folder put before the name: 0 gives "engine\\" and 2 gives
    // "shaders\\internal\\".
    MakeEngineFilePath(0, "default.Model00p", buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "engine\\default.Model00p");
    MakeEngineFilePath(2, "sky.fx", buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "shaders\\internal\\sky.fx");
    // Ten bytes leave room for nine characters and the terminator. Unlike GetRealPath, this
    // function cuts a path that is too long and still ends it properly, so a caller must bring a
    // buffer large enough for prefix and name.
    char small[10];
    MakeEngineFilePath(0, "default.Model00p", small, sizeof(small));
    EXPECT_EQ(std::strlen(small), 9u);
}

}  // namespace
