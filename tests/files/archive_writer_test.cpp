// The packing tool's writer produces exactly what the reader relies on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/strings.h"
#include "files/archive/archive_format.h"
#include "files/archive/archive_tree.h"
#include "files_test_util.h"
#include "tools/archive/archive_writer.h"

namespace {

using files_test::Bytes;

TEST(ArchiveWriter, RefusesPathsTheReaderCannotHold) {
    struct Case {
        const char* path;
        bool accepted;
    };
    // The drive check wants a letter and a colon at the very start. "C:a.txt" is refused even
    // without a separator, "1:a.txt" passes because a digit is no drive letter, and "dir\c:a.txt"
    // passes because its colon comes later. Empty, "." and ".." parts are refused wherever they
    // stand.
    const Case cases[] = {
        {"a.txt", true},         {"dir\\a.txt", true},  {"dir/sub/a.txt", true}, {"", false},
        {"\\a.txt", false},      {"dir\\", false},      {"dir\\\\a.txt", false}, {"..\\a.txt", false},
        {"dir\\.\\a.txt", false}, {"dir\\..", false},
        // Shaped like a drive, or a folder too long to look up: never reachable.
        {"c:\\a.txt", false},    {"C:a.txt", false},    {"dir\\c:a.txt", true}, {"1:a.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A new writer for each case, since a name that clashes with an earlier one would be
        // refused for that reason instead.
        CArchiveWriter writer;
        std::string error;
        EXPECT_EQ(writer.AddMember(c.path, Bytes("x"), false, &error), c.accepted) << error;
    }
}

TEST(ArchiveWriter, RefusesFoldersLongerThanALookupReaches) {
    // The limit is inclusive: a folder of exactly this length is accepted, and one more letter is
    // refused.
    const std::string longest(kArchiveMaxFolderLength, 'f');
    CArchiveWriter writer;
    std::string error;
    EXPECT_TRUE(writer.AddMember(longest + "\\a.txt", Bytes("x"), false, &error)) << error;
    EXPECT_FALSE(writer.AddMember(longest + "g\\a.txt", Bytes("x"), false, &error));
    EXPECT_NE(error.find("longer"), std::string::npos) << error;
    // Deep folders of short parts count by their whole path.
    std::string deep;
    while (deep.size() <= kArchiveMaxFolderLength + 1) deep += "abcdefgh\\";
    // The loop leaves at least kArchiveMaxFolderLength + 2 characters, the last a separator. The
    // folder itself is therefore at least one character too long, though each part has only eight.
    EXPECT_FALSE(writer.AddMember(deep + "a.txt", Bytes("x"), false, &error));
}

TEST(ArchiveWriter, NamesEqualButForLetterCaseAreOneName) {
    CArchiveWriter writer;
    std::string error;
    ASSERT_TRUE(writer.AddMember("Dir\\File.txt", Bytes("1"), false, &error));
    EXPECT_FALSE(writer.AddMember("dir\\FILE.TXT", Bytes("2"), false, &error));
    EXPECT_NE(error.find("already"), std::string::npos);
    // A folder of another spelling joins the first one.
    ASSERT_TRUE(writer.AddMember("DIR\\other.txt", Bytes("3"), false, &error));
    // A name cannot be a file and a folder at once.
    EXPECT_FALSE(writer.AddMember("dir\\file.txt\\inner", Bytes("4"), false, &error));
    EXPECT_FALSE(writer.AddMember("DIR", Bytes("5"), false, &error));
    // The three refused calls left nothing behind, and the writer can still build an archive from
    // the two accepted members.
    EXPECT_EQ(writer.GetMemberCount(), 2u);

    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(writer.Build(&bytes, &error)) << error;
    TempFolder folder;
    files_test::WriteDisk(folder.Disk("a.qvar"), bytes);
    CArchiveTree* archive = new CArchiveTree();
    ASSERT_TRUE(archive->Open(folder.Disk("a.qvar").c_str()));
    // The two records are the top level at index 0, whose empty name sorts first, and "Dir" at
    // index 1. It keeps the spelling of the first member added and holds the files of both
    // spellings.
    EXPECT_EQ(archive->GetDirCount(), 2u);
    EXPECT_STREQ(archive->GetDir(1)->name, "Dir");
    EXPECT_EQ(archive->GetDir(1)->fileCount, 2u);
    archive->Release();
}

TEST(ArchiveWriter, TablesAreSortedAndLinkedTheReadersWay) {
    // Names whose byte order and folded order differ: '_' (0x5F) lies
    // between the upper- and lower-case letters.
    const std::vector<files_test::Member> members = {
        {"b_dir\\z.txt", Bytes("1")}, {"B\\Y.txt", Bytes("2")},   {"a\\x.txt", Bytes("3")},
        {"B\\c\\d.txt", Bytes("4")},  {"B\\_u.txt", Bytes("5")},  {"B\\a.txt", Bytes("6")},
        {"Top.txt", Bytes("7")},      {"_top.txt", Bytes("8")},   {"b\\C\\E\\f.txt", Bytes("9")},
    };
    TempFolder folder;
    const std::string path = files_test::WriteArchive(folder, "s.qvar", members);
    CArchiveTree* archive = new CArchiveTree();
    ASSERT_TRUE(archive->Open(path.c_str()));
    // Walks the directory table and checks the order of folders, of files within a folder and of
    // linked children. Strictly less, not less or equal, also rules out two names that differ only
    // in letter case.
    for (std::uint32_t d = 0; d < archive->GetDirCount(); ++d) {
        const ArchiveDirRecord* dir = archive->GetDir(d);
        if (d > 0) {
            EXPECT_LT(SafeStrcmpNoCase(archive->GetDir(d - 1)->name, dir->name), 0) << dir->name;
        }
        for (std::uint32_t f = 1; f < dir->fileCount; ++f) {
            EXPECT_LT(SafeStrcmpNoCase(dir->files[f - 1].name, dir->files[f].name), 0) << dir->files[f].name;
        }
        // Children are this folder's direct subfolders, in order.
        std::string previous;
        for (const ArchiveDirRecord* child = dir->firstChild; child; child = child->nextSibling) {
            const std::string name = child->name;
            // The parent is what stands before the last backslash: "B" for "B\c", and the empty
            // name of the top level for "B". The comparison below is exact, so a subfolder must
            // carry its parent's kept spelling, even where a member was added as "b\C\E\f.txt".
            const std::string parent = name.rfind('\\') == std::string::npos ? "" : name.substr(0, name.rfind('\\'));
            EXPECT_EQ(parent, dir->name);
            // An empty previous marks the first child, which has nothing before it to compare
            // with.
            if (!previous.empty()) {
                EXPECT_LT(SafeStrcmpNoCase(previous.c_str(), name.c_str()), 0);
            }
            previous = name;
        }
    }
    // The order only matters if lookups agree with it, so every member is also opened by the path
    // it was added under.
    for (const files_test::Member& member : members) {
        SCOPED_TRACE(member.path);
        IInStream* stream = archive->OpenFile(member.path.c_str());
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(files_test::ReadAll(stream), member.data);
        stream->Release();
    }
    archive->Release();
}

TEST(ArchiveWriter, PacksAFolderTree) {
    TempFolder folder;
    folder.MakeFolder("src/Models/Sub");
    folder.WriteFile("src/Models/Sub/a.txt", std::string(5000, 'a'));
    folder.WriteFile("src/Models/b.wav", "wave");
    folder.WriteFile("src/readme", "read me");
    CArchiveWriter writer;
    ArchiveFolderOptions options;
    options.compress = true;
    // Files with these extensions are stored even though compress is set. The entry has no dot and
    // matches b.wav despite its capitals.
    options.storedExtensions = {"WAV"};
    std::string error;
    ASSERT_TRUE(ArchiveAddFolder(&writer, folder.Disk("src"), options, &error)) << error;
    std::uint8_t id[kArchiveIdSize];
    // 32 hex digits give the 16 bytes of the id. The last lines of this test show that a shorter
    // text and one with other letters are refused.
    ASSERT_TRUE(ArchiveParseId("00112233445566778899aabbccddeeff", id));
    writer.SetId(id);
    writer.SetFlags(true, true);
    std::vector<ArchiveMemberInfo> infos;
    ASSERT_TRUE(writer.WriteToFile(folder.Disk("out.qvar"), &error, &infos)) << error;
    ASSERT_EQ(infos.size(), 3u);
    for (const ArchiveMemberInfo& info : infos) {
        // Member paths start below the packed folder and use backslashes, so "src" does not appear
        // in them. The file without an extension is compressed like a.txt.
        EXPECT_EQ(info.compressed, info.path != "Models\\b.wav") << info.path;
    }

    CArchiveTree* archive = new CArchiveTree();
    ASSERT_TRUE(archive->Open(folder.Disk("out.qvar").c_str()));
    EXPECT_EQ(std::vector<std::uint8_t>(archive->GetHeaderId(), archive->GetHeaderId() + kArchiveIdSize),
              std::vector<std::uint8_t>(id, id + kArchiveIdSize));
    EXPECT_TRUE(archive->GetHeaderFlag1());
    EXPECT_TRUE(archive->GetHeaderFlag2());
    IInStream* stream = archive->OpenFile("models\\sub\\A.TXT");
    ASSERT_NE(stream, nullptr);
    // Seeking tells the two kinds apart from the reader's side: a compressed member cannot seek,
    // while the stored b.wav below can.
    EXPECT_FALSE(stream->CanSeek());
    EXPECT_EQ(files_test::ReadText(stream), std::string(5000, 'a'));
    stream->Release();
    stream = archive->OpenFile("Models\\b.wav");
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->CanSeek());
    stream->Release();
    archive->Release();

    EXPECT_FALSE(ArchiveAddFolder(&writer, folder.Disk("missing"), options, &error));
    EXPECT_FALSE(ArchiveParseId("0011", id));
    EXPECT_FALSE(ArchiveParseId("zz112233445566778899aabbccddeeff", id));
}

TEST(ArchiveWriter, TheSameContentPacksToTheSameArchive) {
    const std::vector<files_test::Member> members = {{"b.txt", Bytes("b")}, {"a\\c.txt", Bytes("c"), true}};
    // Adding the members in the opposite order must not change a single byte of the result.
    std::vector<files_test::Member> reversed(members.rbegin(), members.rend());
    const std::vector<std::uint8_t> first = files_test::BuildArchive(members);
    EXPECT_EQ(files_test::BuildArchive(reversed), first);
    std::vector<files_test::Member> changed = members;
    // The new data has the same length as the old, so names and sizes stay equal and the id in
    // bytes 32 to 47 has to change because of the data alone.
    changed[0].data = Bytes("B");
    const std::vector<std::uint8_t> other = files_test::BuildArchive(changed);
    // Another content, another id.
    EXPECT_NE(std::vector<std::uint8_t>(other.begin() + 32, other.begin() + 48),
              std::vector<std::uint8_t>(first.begin() + 32, first.begin() + 48));
}

}  // namespace
