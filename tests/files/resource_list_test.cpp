// Resource lists: the line rules, reading through the file manager, and
// loading and unloading as a set through the extension registry's handlers,
// in the order the data lies in the archives.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "files/manager/file_mgr.h"
#include "files/resources/extension_registry.h"
#include "files/resources/resource_list.h"
#include "files/streams/stream_line.h"
#include "files_test_util.h"
#include "support/byte_in_stream.h"

namespace {

using files_test::Bytes;

// Records every call; names in `refused` are not loaded.
class OrderHandler final : public IAssetHandler {
public:
    bool LoadAsset(const char* name) override {
        // The name is recorded before the refusal is looked up, so refused attempts show in the
        // list of loads too.
        loads.emplace_back(name);
        return refused.count(name) == 0;
    }
    // The answer is no even after a load, so a list that avoids loading twice must go by its own
    // record of each entry.
    bool IsAssetLoaded(const char*) override { return false; }
    void UnloadAsset(const char* name) override { unloads.emplace_back(name); }
    bool GetAssetMemory(const char*, std::uint32_t*) override { return false; }

    std::vector<std::string> loads;
    std::vector<std::string> unloads;
    std::set<std::string> refused;
};

TEST(ResourceListLine, KeepsTheBareName) {
    struct Case {
        const char* line;
        bool entry;
        const char* name;
    };
    // A semicolon ends the name, and blanks, tabs and a carriage return are trimmed at both ends
    // but kept inside. A line is a header when its first character after blanks is a bracket; a
    // bracket further on belongs to the name. Blank and comment-only lines still count as entries.
    const Case cases[] = {
        {"textures\\wall.dds", true, "textures\\wall.dds"},
        {"   textures\\wall.dds   ; the wall", true, "textures\\wall.dds"},
        {"\tsounds\\a b.wav\t\r", true, "sounds\\a b.wav"},
        {"a.dds;b.dds", true, "a.dds"},
        {"[Textures]", false, ""},
        {"   [Sounds] ; header", false, ""},
        {"", true, ""},
        {"    ", true, ""},
        {"; only a comment", true, ""},
        {"x.dds [not a header]", true, "x.dds [not a header]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A marker value, so an entry whose name was left unwritten would show. For headers the
        // name is not looked at.
        std::string name = "unchanged";
        EXPECT_EQ(ParseResourceListLine(c.line, &name), c.entry);
        if (c.entry) {
            EXPECT_EQ(name, c.name);
        }
    }
}

// Each line of a stream, and whether the stream ended, for a line length.
std::vector<std::string> ReadLines(const std::string& text, std::uint32_t length, bool knownLength = true) {
    ByteInStream stream(Bytes(text), knownLength);
    std::vector<std::string> lines;
    // The length counts characters without the terminator, hence one more in the buffer. The fill
    // holds no terminator, so the one found after the last read must have been written by
    // ReadStreamLine.
    std::vector<char> buffer(length + 1, 'x');
    while (ReadStreamLine(&stream, buffer.data(), length)) lines.emplace_back(buffer.data());
    EXPECT_STREQ(buffer.data(), "");
    return lines;
}

TEST(ReadStreamLine, SplitsAtLineFeedsAndCutsLongLines) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(ReadLines("", 8), Lines{});
    EXPECT_EQ(ReadLines("one\ntwo", 8), (Lines{"one", "two"}));
    // A line feed ends a line and does not open another: after the last one the stream is simply
    // over.
    EXPECT_EQ(ReadLines("one\n", 8), Lines{"one"});
    EXPECT_EQ(ReadLines("\n\nx\n", 8), (Lines{"", "", "x"}));
    // The rest of a long line is consumed: the next line is still a line.
    EXPECT_EQ(ReadLines("abcdefghij\nkl", 4), (Lines{"abcd", "kl"}));
    // Streams that cannot tell their length read the same.
    EXPECT_EQ(ReadLines("one\ntwo", 8, false), (Lines{"one", "two"}));
}

class ResourceListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Valid());
        // The registry outlives each test, while the handler is a member of the fixture. TearDown
        // has to take the entry out, or the next SetUp would find the name held by a handler that
        // is gone.
        ASSERT_TRUE(GetExtensionRegistry().Register("tst", &handler));
    }
    void TearDown() override {
        GetExtensionRegistry().Unregister("tst");
        GetFileMgr().Term();
    }
    void MountLists(const std::string& listText) {
        folder.MakeFolder("loose");
        folder.WriteFile("loose/list.txt", listText);
        // A plain file on disk that lies in no archive, for the load order test below.
        folder.WriteFile("loose/loose.tst", "loose");
        ASSERT_NE(GetFileMgr().AddTree(folder.Disk("loose").c_str()), nullptr);
    }

    TempFolder folder;
    OrderHandler handler;
};

TEST_F(ResourceListTest, ReadsEntriesAndSkipsHeaders) {
    // Longer than a list line may be, so the entry is cut to kResourceListLineChars and the rest
    // is dropped without spilling into a further entry.
    const std::string longLine(600, 'n');
    MountLists("[Global]\n  a.tst ; first\n\n;note\n" + longLine + "\nlast.tst");
    CResourceList list;
    ASSERT_TRUE(list.Read("list.txt"));
    const std::vector<CResourceList::Entry>& entries = list.GetEntries();
    // Six lines less the header: a.tst, the blank line, the comment, the long line and last.tst.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].name, "a.tst");
    EXPECT_EQ(entries[1].name, "");
    EXPECT_EQ(entries[2].name, "");
    EXPECT_EQ(entries[3].name, std::string(kResourceListLineChars, 'n'));
    EXPECT_EQ(entries[4].name, "last.tst");
    for (const CResourceList::Entry& entry : entries) EXPECT_FALSE(entry.loaded);
}

TEST_F(ResourceListTest, ListsThatCannotBeOpenedGiveNothing) {
    MountLists("a.tst\n");
    // The second path names a file that does exist on disk, but it steps out of the mounted tree.
    // The cast on the null gives the braced list a single element type, without which the loop
    // would not compile.
    for (const char* path : {"missing.txt", "..\\loose\\list.txt", "/etc/passwd", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(path ? path : "(null)");
        CResourceList list;
        EXPECT_FALSE(list.Read(path));
        EXPECT_TRUE(list.GetEntries().empty());
    }
}

TEST_F(ResourceListTest, LoadsOnceInArchiveOrderAndSkipsWhatHasNoHandler) {
    files_test::WriteArchive(folder, "data.qvar",
                             {{"a.tst", Bytes("a")}, {"b.tst", Bytes("b")}, {"c.tst", Bytes("c")}});
    ASSERT_NE(GetFileMgr().AddTree(folder.Disk("data.qvar").c_str()), nullptr);
    // The list names its files in another order than the archive holds them, so the two orders can
    // be told apart below. The blank line, the name without an extension and the .wav have no
    // registered handler and must not reach this one.
    MountLists("c.tst\nloose.tst\n\nnoextension\nsound.wav\na.tst\nb.tst\n");
    CResourceList list;
    ASSERT_TRUE(list.Read("list.txt"));

    list.LoadAll();
    // The archive front to back, then what lies in no archive.
    EXPECT_EQ(handler.loads, (std::vector<std::string>{"a.tst", "b.tst", "c.tst", "loose.tst"}));
    // The four entries are marked as loaded by now, so a second pass asks for nothing and the
    // count stays at four.
    list.LoadAll();
    EXPECT_EQ(handler.loads.size(), 4u);

    list.UnloadAll();
    // Unloading follows the order of the list, not that of the archive.
    EXPECT_EQ(handler.unloads, (std::vector<std::string>{"c.tst", "loose.tst", "a.tst", "b.tst"}));
}

TEST_F(ResourceListTest, UnloadsOnlyWhatLoadedAndRetriesWhatWasRefused) {
    MountLists("one.tst\ntwo.tst\nthree.tst\n");
    handler.refused = {"two.tst"};
    CResourceList list;
    ASSERT_TRUE(list.Read("list.txt"));
    list.LoadAll();
    list.UnloadAll();
    // two.tst was asked for but refused, so its entry was not marked and gets no unload. The first
    // pass also clears the marks, which leaves the second with nothing to do.
    EXPECT_EQ(handler.unloads, (std::vector<std::string>{"one.tst", "three.tst"}));
    list.UnloadAll();
    EXPECT_EQ(handler.unloads.size(), 2u);

    handler.refused.clear();
    handler.loads.clear();
    list.LoadAll();
    list.LoadAll();
    // After the unload no entry is marked, so the first pass asks for all three, two.tst included,
    // and the second for none.
    EXPECT_EQ(handler.loads.size(), 3u);
    // Reading the list again lets go of what the old entries held.
    handler.unloads.clear();
    ASSERT_TRUE(list.Read("list.txt"));
    EXPECT_EQ(handler.unloads.size(), 3u);
    // The entries just read have not been loaded, so there is nothing to give back and the count
    // stays at three.
    list.UnloadAll();
    EXPECT_EQ(handler.unloads.size(), 3u);
}

}  // namespace
