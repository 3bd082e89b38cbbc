/*
 * Checks how archives and folders are mounted from a list file and from the command line, using
 * real files in a temporary folder. A test writes its lists, calls Load() with the words of a
 * command line, and then asks the file manager what it holds: Order() gives the search order,
 * Who() the tree that wins for a name they share. The manager outlives a single load, so tests
 * that need a fresh start between two loads call Term(), as TearDown() does. Lists and archives
 * are named by relative paths, so SetUp() makes the temporary folder the current one.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/strings.h"
#include "files/archive/archive_config.h"
#include "files/manager/file_mgr.h"
#include "files_test_util.h"

namespace {

using files_test::Bytes;

// A command line of fixed words.
class FakeArgs final : public ICommandLineArgs {
public:
    // Owns its words, so the pointers from GetArg() last as long as this object.
    explicit FakeArgs(std::vector<std::string> words) : words_(std::move(words)) {}
    const char* GetClassName() const override { return "FakeArgs"; }
    bool Init(std::int32_t, const char* const*) override { return true; }
    std::int32_t GetArgCount() const override { return static_cast<std::int32_t>(words_.size()); }
    const char* GetArg(std::int32_t index) const override {
        return index >= 0 && index < GetArgCount() ? words_[static_cast<std::size_t>(index)].c_str() : nullptr;
    }
    // Option lookups find nothing, so the loader has to walk the words by index to see "-arch" or
    // "-archcfg".
    const char* FindOption(const char*) const override { return nullptr; }
    const char* FindArgValue(const char*) const override { return nullptr; }

private:
    std::vector<std::string> words_;
};

// Works in a temporary folder that holds archives a, b, c and d, each with
// "who.txt" naming its archive, and a folder "loose" with its own "who.txt".
class ArchiveList : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Valid());
        char cwd[4096];
        ASSERT_NE(::getcwd(cwd, sizeof(cwd)), nullptr);
        // Kept so that TearDown() can go back; the current folder belongs to the whole process and
        // would carry over into the next test.
        previous = cwd;
        ASSERT_EQ(::chdir(folder.Disk().c_str()), 0);
        for (const char* name : {"a", "b", "c", "d"}) {
            // "who.txt" is in every archive and shows which one is searched first; the ".only"
            // member differs for each.
            files_test::WriteArchive(folder, std::string(name) + ".qvar",
                                     {{"who.txt", Bytes(name)}, {std::string(name) + ".only", Bytes(name)}});
        }
        folder.MakeFolder("loose");
        folder.WriteFile("loose/who.txt", "loose");
    }
    void TearDown() override {
        // Unmounts everything, so that no tree of this folder is left for the next test.
        GetFileMgr().Term();
        ASSERT_EQ(::chdir(previous.c_str()), 0);
    }

    void WriteList(const std::string& name, const std::string& text) { folder.WriteFile(name, text); }
    bool Load(std::vector<std::string> words) {
        // Puts a program name in front, as on a real command line, so Load({}) still passes one
        // word.
        words.insert(words.begin(), "drossvale");
        const FakeArgs args(std::move(words));
        return LoadArchiveConfig(&args);
    }
    // The archive names in search order ("folder" for a folder).
    std::vector<std::string> Order() {
        std::vector<TreeInfo> info;
        GetFileMgr().GetTreeInfo(&info);
        std::vector<std::string> names;
        for (const TreeInfo& tree : info) names.push_back(tree.type == kFileTreeArchive ? tree.archivePath : "folder");
        return names;
    }
    // An empty string means that no mounted tree has the file.
    std::string Who() {
        IInStream* stream = GetFileMgr().OpenFile("who.txt");
        if (!stream) return "";
        std::string text = files_test::ReadText(stream);
        stream->Release();
        return text;
    }

    TempFolder folder;
    std::string previous;
};

// Lines are mounted from top to bottom and each new tree goes to the front. The "\r" on the second
// line must not become part of the name.
TEST_F(ArchiveList, TheLastLineIsSearchedFirst) {
    WriteList("default.archcfg", "a.qvar\nb.qvar\r\nc.qvar\n");
    EXPECT_TRUE(Load({}));
    EXPECT_EQ(Order(), (std::vector<std::string>{"c.qvar", "b.qvar", "a.qvar"}));
    EXPECT_EQ(Who(), "c");
}

TEST_F(ArchiveList, CommandLineArchivesComeBeforeTheList) {
    WriteList("default.archcfg", "a.qvar\nloose\n");
    // The command line is mounted after the list and therefore searched before it. The option
    // matches in any letter case, and the words between the two options are passed over.
    EXPECT_TRUE(Load({"-arch", "b.qvar", "+Something", "1", "-ARCH", "c.qvar"}));
    EXPECT_EQ(Order(), (std::vector<std::string>{"c.qvar", "b.qvar", "folder", "a.qvar"}));
    EXPECT_EQ(Who(), "c");
}

TEST_F(ArchiveList, CommentsAndSpacesAreDropped) {
    // Blanks vanish inside a line too, so " l o o s e " names the folder "loose"; a semicolon
    // still starts a comment after a leading blank.
    WriteList("default.archcfg", "; a comment naming b.qvar\n   a.qvar   \n\n ;c.qvar\n l o o s e \n");
    EXPECT_TRUE(Load({}));
    EXPECT_EQ(Order(), (std::vector<std::string>{"folder", "a.qvar"}));
    EXPECT_EQ(Who(), "loose");
}

// Without a list and without "-arch" nothing is mounted, which the start-up call turns into its
// own error code.
TEST_F(ArchiveList, NothingToMountFails) {
    EXPECT_FALSE(Load({}));
    EXPECT_EQ(GetFileMgr().GetTreeCount(), 0u);
    EXPECT_EQ(MountGameResources(nullptr), QV_CANTLOADGAMERESOURCES);
}

TEST_F(ArchiveList, OnlyMountedTreesCount) {
    PrintCapture capture;
    files_test::WriteDisk(folder.Disk("broken.qvar"), Bytes("QVAR but not an archive"));
    WriteList("default.archcfg", "missing.qvar\nbroken.qvar\n");
    // Each tree that fails is reported and skipped; the load as a whole fails because none is
    // left.
    EXPECT_FALSE(Load({"-arch", "also-missing"}));
    EXPECT_EQ(GetFileMgr().GetTreeCount(), 0u);
    EXPECT_TRUE(capture.Contains("Unable to mount 'missing.qvar': not found."));
    EXPECT_TRUE(capture.Contains("Unable to mount 'broken.qvar'"));
    EXPECT_TRUE(capture.Contains("Unable to mount 'also-missing': not found."));
    // One good line among bad ones is enough.
    WriteList("default.archcfg", "missing.qvar\nd.qvar\n");
    EXPECT_TRUE(Load({}));
    EXPECT_TRUE(capture.Contains("Mounted archive 'd.qvar'."));
}

// Unlike a tree that cannot be mounted, a line of 1024 characters stops the load on the spot.
TEST_F(ArchiveList, AnOverLongLineFailsTheWholeList) {
    WriteList("default.archcfg", "a.qvar\n" + std::string(1024, 'x') + "\nb.qvar\n");
    EXPECT_FALSE(Load({"-arch", "c.qvar"}));
    // The lines before it stay mounted; the command line's are not mounted.
    EXPECT_EQ(Order(), (std::vector<std::string>{"a.qvar"}));
}

TEST_F(ArchiveList, ArchcfgNamesTheListAndTheLastOneCounts) {
    WriteList("default.archcfg", "a.qvar\n");
    WriteList("first.cfg", "b.qvar\n");
    WriteList("second.cfg", "c.qvar\n");
    EXPECT_TRUE(Load({"-archcfg", "first.cfg", "-ArchCfg", "second.cfg"}));
    // The second "-archcfg" replaces the first, and a named list replaces the default one: neither
    // a.qvar nor b.qvar appears.
    EXPECT_EQ(Order(), (std::vector<std::string>{"c.qvar"}));
    GetFileMgr().Term();
    // A missing named list is no error when "-arch" mounts something.
    EXPECT_TRUE(Load({"-archcfg", "none.cfg", "-arch", "d.qvar"}));
    EXPECT_EQ(Order(), (std::vector<std::string>{"d.qvar"}));
}

// An option without a value behind it has no effect, so the default list is read as usual.
TEST_F(ArchiveList, ArchcfgAsTheLastArgumentIsIgnored) {
    WriteList("default.archcfg", "a.qvar\n");
    EXPECT_TRUE(Load({"-archcfg"}));
    EXPECT_EQ(Order(), (std::vector<std::string>{"a.qvar"}));
    GetFileMgr().Term();
    EXPECT_TRUE(Load({"-arch", "b.qvar", "-arch"}));
    EXPECT_EQ(Order(), (std::vector<std::string>{"b.qvar", "a.qvar"}));
}

TEST_F(ArchiveList, AnUnreadableListFails) {
    // A folder under the list's name exists but cannot be read as a file. That is an error, unlike
    // a missing list, and it keeps the "-arch" archive from being mounted.
    folder.MakeFolder("default.archcfg");
    EXPECT_FALSE(Load({"-arch", "a.qvar"}));
    EXPECT_EQ(GetFileMgr().GetTreeCount(), 0u);
    // One character over the limit for a list name.
    const std::string longName(kMaxArchiveConfigName + 1, 'n');
    EXPECT_FALSE(Load({"-archcfg", longName, "-arch", "a.qvar"}));
}

TEST_F(ArchiveList, StartUpMountsFromTheCommandLineItIsGiven) {
    WriteList("default.archcfg", "a.qvar\n");
    // Goes to the start-up call without Load(), so the program name is given here.
    const FakeArgs args({"drossvale", "-arch", "loose"});
    PrintCapture capture;
    EXPECT_EQ(MountGameResources(&args), QV_OK);
    EXPECT_EQ(Order(), (std::vector<std::string>{"folder", "a.qvar"}));
    EXPECT_TRUE(capture.Contains("Mounted archive 'a.qvar'."));
    EXPECT_TRUE(capture.Contains("Mounted folder 'loose'."));
    EXPECT_EQ(Who(), "loose");
}

}  // namespace
