// Damaged and truncated archives are refused with a reason, and members
// whose compressed data does not match their entry fail to read.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "files/archive/archive_format.h"
#include "files/archive/archive_tree.h"
#include "files_test_util.h"
#include "support/little_endian.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Where the tables of a packed archive lie.
struct Layout {
    // Reads the sizes from the header: the string table follows the header, then come the file
    // entries and the directory entries. Build it before a size field is damaged, since the
    // offsets are computed from the values found at that moment.
    explicit Layout(const Bytes& bytes)
        : stringSize(le_GetU32(bytes, 8)),
          dirCount(le_GetU32(bytes, 12)),
          fileCount(le_GetU32(bytes, 16)),
          fileTable(kArchiveHeaderSize + stringSize),
          dirTable(fileTable + std::size_t{fileCount} * kArchiveFileEntrySize) {}
    // A file entry has its name offset at 0, the data offset at 4, the size at 12 and the packed
    // size at 20, the last three 64 bits wide. A directory entry has 32-bit fields: name at 0,
    // child at 4, sibling at 8 and file count at 12. The cases below add these numbers.
    std::size_t File(std::uint32_t index) const { return fileTable + std::size_t{index} * kArchiveFileEntrySize; }
    std::size_t Dir(std::uint32_t index) const { return dirTable + std::size_t{index} * kArchiveDirEntrySize; }

    // The order of these fields matters: members are initialised as declared, and the table
    // offsets are computed from the sizes above them.
    std::uint32_t stringSize;
    std::uint32_t dirCount;
    std::uint32_t fileCount;
    std::size_t fileTable;
    std::size_t dirTable;
};

// Offset of a name in the string table.
std::size_t NameAt(const Bytes& bytes, const char* name) {
    const Layout layout(bytes);
    // Tries every byte as a start, so a name that is the tail of a longer one matches there as
    // well. Choose names for which the first hit is the right one.
    for (std::size_t at = kArchiveHeaderSize; at < layout.fileTable; ++at) {
        if (std::strcmp(reinterpret_cast<const char*>(bytes.data() + at), name) == 0) return at;
    }
    ADD_FAILURE() << name;
    return 0;
}

// Directory 0 is the root, 1 is "ab". File 0 is "top.bin" (compressed, in
// the root), file 1 is "ab\cd.txt" (stored).
Bytes Sample() {
    // The order given here is not the order in the tables: the root's file comes first there, so
    // "top.bin" is file 0 although it is added second.
    return files_test::BuildArchive({
        {"ab\\cd.txt", files_test::Bytes("hello"), false},
        {"top.bin", files_test::Pattern(4000, 5), true},
    });
}

// Mounts the bytes: refused for the expected reason, leaving the tree
// closed with no handle taken (or, for ArchiveError::None, mounted).
void ExpectRefused(const Bytes& bytes, ArchiveError expected) {
    TempFolder folder;
    const std::string path = folder.Disk("damaged.qvar");
    files_test::WriteDisk(path, bytes);
    CArchiveTree* archive = new CArchiveTree();
    // The return value and the stored error have to agree: None goes with success, and a refusal
    // gives the exact reason.
    EXPECT_EQ(archive->Open(path.c_str()), expected == ArchiveError::None);
    EXPECT_EQ(archive->GetLastError(), expected) << ArchiveErrorText(archive->GetLastError());
    // A refused archive must behave as if nothing had been opened, even for a member that was
    // intact in the file.
    if (expected != ArchiveError::None) {
        EXPECT_FALSE(archive->IsOpen());
        EXPECT_EQ(archive->OpenFile("top.bin"), nullptr);
        EXPECT_EQ(archive->GetHandlesInUse(), 0u);
    }
    // The tree is reference counted and is given back with Release(), not delete.
    archive->Release();
}

TEST(ArchiveDamage, DamagedTablesAreRefused) {
    // The damage edits a packed archive in place, so a row changes a few bytes and leaves the rest
    // valid.
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        ArchiveError expected;
    };
    // The large values aim at sums that wrap. 0x10000000 directories of 16 bytes make 2^32, which
    // is 0 in 32 bits and would look like an empty table. A packed size of 2^64 - 9 wraps once the
    // data offset is added and would seem to end inside the file. With the count of directory 1
    // set to 0, the directories account for one file while the header says two.
    const Case cases[] = {
        {"empty file", [](Bytes& b) { b.clear(); }, ArchiveError::TruncatedHeader},
        {"truncated header", [](Bytes& b) { b.resize(20); }, ArchiveError::TruncatedHeader},
        {"wrong magic", [](Bytes& b) { b[0] = 'X'; }, ArchiveError::BadMagic},
        {"version 2", [](Bytes& b) { le_PutU32(b, 4, 2); }, ArchiveError::BadVersion},
        {"version 4", [](Bytes& b) { le_PutU32(b, 4, 4); }, ArchiveError::BadVersion},
        {"tables cut short", [](Bytes& b) { b.resize(Layout(b).dirTable + 5); }, ArchiveError::TablesBeyondFile},
        {"string table beyond the file", [](Bytes& b) { le_PutU32(b, 8, 0xFFFFFFF0u); }, ArchiveError::TablesBeyondFile},
        {"file count that overflows 32 bits", [](Bytes& b) { le_PutU32(b, 16, 0xFFFFFFFFu); },
         ArchiveError::TablesBeyondFile},
        {"directory count whose table size wraps to 0", [](Bytes& b) { le_PutU32(b, 12, 0x10000000u); },
         ArchiveError::TablesBeyondFile},
        {"string table without a terminator",
         [](Bytes& b) { b[Layout(b).fileTable - 1] = 'x'; }, ArchiveError::BadStringTable},
        {"file name offset outside the table",
         [](Bytes& b) { le_PutU32(b, Layout(b).File(0), Layout(b).stringSize); }, ArchiveError::BadStringTable},
        {"directory name offset outside the table",
         [](Bytes& b) { le_PutU32(b, Layout(b).Dir(1), 0xFFFFFFFFu); }, ArchiveError::BadStringTable},
        {"empty file name", [](Bytes& b) { le_PutU32(b, Layout(b).File(1), 0); }, ArchiveError::BadName},
        {"file name with a separator", [](Bytes& b) { b[NameAt(b, "cd.txt") + 1] = '\\'; }, ArchiveError::BadName},
        {"file name '..'",
         [](Bytes& b) {
             const std::size_t at = NameAt(b, "cd.txt");
             // Writes the two dots and a terminator over "cd.", which leaves "txt" behind as
             // unused bytes; the string table keeps its length and the other offsets stay right.
             std::memcpy(b.data() + at, "..\0", 3);
         },
         ArchiveError::BadName},
        {"directory level '..'",
         [](Bytes& b) {
             const std::size_t at = NameAt(b, "ab");
             // "ab" is as long as "..", so its own terminator still ends the name.
             b[at] = '.';
             b[at + 1] = '.';
         },
         ArchiveError::BadName},
        {"child index outside the table", [](Bytes& b) { le_PutU32(b, Layout(b).Dir(0) + 4, 2); },
         ArchiveError::BadDirectoryLink},
        {"negative sibling index", [](Bytes& b) { le_PutU32(b, Layout(b).Dir(1) + 8, 0xFFFFFFFEu); },
         ArchiveError::BadDirectoryLink},
        {"directory that is its own child", [](Bytes& b) { le_PutU32(b, Layout(b).Dir(1) + 4, 1); },
         ArchiveError::BadDirectoryLink},
        {"loop back to the root", [](Bytes& b) { le_PutU32(b, Layout(b).Dir(1) + 8, 0); },
         ArchiveError::BadDirectoryLink},
        {"file counts short of the file count", [](Bytes& b) { le_PutU32(b, Layout(b).Dir(1) + 12, 0); },
         ArchiveError::BadFileCount},
        {"file count that overflows the table", [](Bytes& b) { le_PutU32(b, Layout(b).Dir(0) + 12, 0xFFFFFFFFu); },
         ArchiveError::BadFileCount},
        {"data offset beyond the file",
         [](Bytes& b) { le_PutU64(b, Layout(b).File(1) + 4, b.size()); }, ArchiveError::DataBeyondFile},
        {"data offset that wraps",
         [](Bytes& b) { le_PutU64(b, Layout(b).File(1) + 4, ~std::uint64_t{0}); }, ArchiveError::DataBeyondFile},
        {"stored size beyond the file",
         [](Bytes& b) { le_PutU64(b, Layout(b).File(1) + 12, b.size()); }, ArchiveError::DataBeyondFile},
        {"packed size beyond the file",
         [](Bytes& b) { le_PutU64(b, Layout(b).File(0) + 20, ~std::uint64_t{0} - 8); }, ArchiveError::DataBeyondFile},
        {"member data cut off", [](Bytes& b) { b.resize(b.size() - 1); }, ArchiveError::DataBeyondFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from a fresh archive, so damage does not add up and the reported reason
        // belongs to this row.
        Bytes bytes = Sample();
        c.damage(bytes);
        ExpectRefused(bytes, c.expected);
    }
}

// Directories 0 to 2 are the root, "ab" and "cd"; files 0 and 1 are the
// root's "one.txt" and "two.txt", then "ab\\x.bin" and "cd\\y.bin".
Bytes Siblings() {
    // Two files in one folder and two folders side by side: the least that can show duplicates and
    // wrong order at both levels.
    return files_test::BuildArchive({
        {"one.txt", files_test::Bytes("1"), false},
        {"two.txt", files_test::Bytes("2"), false},
        {"ab\\x.bin", files_test::Bytes("x"), false},
        {"cd\\y.bin", files_test::Bytes("y"), false},
    });
}

// Exchanges two 32-bit fields. Used on name offsets, it swaps the names of two entries while their
// other fields stay where they are.
void SwapU32(Bytes& bytes, std::size_t a, std::size_t b) {
    const std::uint32_t first = le_GetU32(bytes, a);
    le_PutU32(bytes, a, le_GetU32(bytes, b));
    le_PutU32(bytes, b, first);
}

// Tables whose names a lookup could never reach would list members that
// never open: they are refused like any other damage.
TEST(ArchiveDamage, TablesThatBreakTheLookupRulesAreRefused) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        ArchiveError expected;
    };
    // Names are compared without regard to case, so "ONE.TXT" written over "two.txt" collides with
    // "one.txt"; both have seven characters and the table keeps its shape. The drive rows put a
    // colon in second place, which turns "ab" into "a:" and "one.txt" into "o:e.txt".
    const Case cases[] = {
        {"two files of a folder with one name",
         [](Bytes& b) { le_PutU32(b, Layout(b).File(1), le_GetU32(b, Layout(b).File(0))); }, ArchiveError::DuplicateName},
        {"two files that differ only in letter case",
         [](Bytes& b) { std::memcpy(b.data() + NameAt(b, "two.txt"), "ONE.TXT", 7); }, ArchiveError::DuplicateName},
        {"a folder's files out of order", [](Bytes& b) { SwapU32(b, Layout(b).File(0), Layout(b).File(1)); },
         ArchiveError::UnsortedTable},
        {"two folders with one name",
         [](Bytes& b) { le_PutU32(b, Layout(b).Dir(2), le_GetU32(b, Layout(b).Dir(1))); }, ArchiveError::DuplicateName},
        {"folders out of order", [](Bytes& b) { SwapU32(b, Layout(b).Dir(1), Layout(b).Dir(2)); },
         ArchiveError::UnsortedTable},
        {"two folders equal but for letter case",
         [](Bytes& b) { std::memcpy(b.data() + NameAt(b, "cd"), "AB", 2); }, ArchiveError::DuplicateName},
        {"a folder shaped like a drive", [](Bytes& b) { b[NameAt(b, "ab") + 1] = ':'; },
         ArchiveError::UnreachableName},
        {"a root file shaped like a drive", [](Bytes& b) { b[NameAt(b, "one.txt") + 1] = ':'; },
         ArchiveError::UnreachableName},
    };
    // The undamaged archive has to mount first; otherwise the refusals below would prove nothing.
    ExpectRefused(Siblings(), ArchiveError::None);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = Siblings();
        c.damage(bytes);
        ExpectRefused(bytes, c.expected);
    }
}

TEST(ArchiveDamage, FoldersTooLongToLookUpAreRefused) {
    TempFolder folder;
    const std::string path = folder.Disk("long.qvar");
    // Both sides of the limit: a folder name of exactly the maximum length is found, one character
    // more is refused.
    for (const std::size_t length : {std::size_t{kArchiveMaxFolderLength}, std::size_t{kArchiveMaxFolderLength + 1}}) {
        SCOPED_TRACE(length);
        const std::string member = std::string(length, 'f') + "\\a.txt";
        CArchiveWriter writer;
        // The reader's check is under test, so the writer is told to let such a path through
        // before the member is added.
        writer.AllowUnreachablePaths();
        std::string error;
        ASSERT_TRUE(writer.AddMember(member, files_test::Bytes("a"), false, &error)) << error;
        Bytes bytes;
        ASSERT_TRUE(writer.Build(&bytes, &error)) << error;
        files_test::WriteDisk(path, bytes);
        CArchiveTree* archive = new CArchiveTree();
        const bool reachable = length <= kArchiveMaxFolderLength;
        EXPECT_EQ(archive->Open(path.c_str()), reachable);
        if (reachable) {
            EXPECT_TRUE(archive->FileExists(member.c_str()));
        } else {
            EXPECT_EQ(archive->GetLastError(), ArchiveError::UnreachableName);
        }
        archive->Release();
    }
}

TEST(ArchiveDamage, MissingFilesAndFoldersAreRefused) {
    TempFolder folder;
    // A folder that carries an archive's name exists on disk, yet it must fail like a missing
    // file.
    folder.MakeFolder("sub.qvar");
    CArchiveTree* archive = new CArchiveTree();
    EXPECT_FALSE(archive->Open(folder.Disk("missing.qvar").c_str()));
    EXPECT_EQ(archive->GetLastError(), ArchiveError::CannotOpen);
    EXPECT_FALSE(archive->Open(folder.Disk("sub.qvar").c_str()));
    EXPECT_EQ(archive->GetLastError(), ArchiveError::CannotOpen);
    EXPECT_FALSE(archive->Open(nullptr));
    archive->Release();
}

// Opens a good archive and then a damaged one on the same object: the failed Open() also gives up
// the archive that was mounted before, so the old members are gone and the path is empty.
TEST(ArchiveDamage, ARefusedArchiveLeavesTheTreeClosed) {
    TempFolder folder;
    const std::string good = folder.Disk("good.qvar");
    const std::string bad = folder.Disk("bad.qvar");
    files_test::WriteDisk(good, Sample());
    Bytes damaged = Sample();
    // The same damage as in the row about file counts that fall short.
    le_PutU32(damaged, Layout(damaged).Dir(1) + 12, 0);
    files_test::WriteDisk(bad, damaged);
    CArchiveTree* archive = new CArchiveTree();
    ASSERT_TRUE(archive->Open(good.c_str()));
    EXPECT_TRUE(archive->FileExists("ab\\cd.txt"));
    EXPECT_FALSE(archive->Open(bad.c_str()));
    EXPECT_FALSE(archive->FileExists("ab\\cd.txt"));
    EXPECT_STREQ(archive->GetPath(), "");
    archive->Release();
}

// Reads a whole member; the read's result.
QVResult ReadWhole(CArchiveTree* archive, const char* name, Bytes* data) {
    IInStream* stream = archive->OpenFile(name);
    EXPECT_NE(stream, nullptr);
    // EXPECT_NE records the failure but lets the function run on, so the null stream has to be
    // caught here.
    if (!stream) return QV_ERROR;
    // The length comes from the entry, so a damaged size also sets the size of this buffer. The
    // 0xAA filling makes it visible whether a failed read cleared the data.
    data->assign(static_cast<std::size_t>(stream->GetLen()), 0xAA);
    const QVResult result = stream->Read(data->data(), static_cast<std::uint32_t>(data->size()));
    // The stream's error state has to match the result of the read.
    EXPECT_EQ(stream->ErrorStatus(), result != QV_OK);
    stream->Release();
    return result;
}

TEST(ArchiveDamage, CompressedMembersMustInflateToTheirSize) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    // These archives have sound tables, so they mount, and the mismatch shows when the member is
    // read. The true size is 4000, so 4001 asks for more than the data yields, and 3999 or 1 for
    // less.
    const Case cases[] = {
        {"size one larger: inflates short", [](Bytes& b) { le_PutU64(b, Layout(b).File(0) + 12, 4001); }},
        {"size one smaller: inflates further", [](Bytes& b) { le_PutU64(b, Layout(b).File(0) + 12, 3999); }},
        {"size 1", [](Bytes& b) { le_PutU64(b, Layout(b).File(0) + 12, 1); }},
        {"packed size without the checksum", [](Bytes& b) {
             // A zlib stream ends with a four-byte checksum; four bytes less leave the data
             // complete but the checksum missing.
             const std::size_t at = Layout(b).File(0) + 20;
             le_PutU64(b, at, le_GetU64(b, at) - 4);
         }},
        {"packed size of 2", [](Bytes& b) { le_PutU64(b, Layout(b).File(0) + 20, 2); }},
        {"checksum damaged", [](Bytes& b) {
             // Data offset plus packed size is the end of the member, so the byte before it is the
             // last one of the checksum.
             const std::size_t end = le_GetU64(b, Layout(b).File(0) + 4) + le_GetU64(b, Layout(b).File(0) + 20);
             b[end - 1] ^= 0x01;
         }},
        {"data damaged", [](Bytes& b) { b[le_GetU64(b, Layout(b).File(0) + 4) + 40] ^= 0xFF; }},
        {"not zlib at all", [](Bytes& b) { b[le_GetU64(b, Layout(b).File(0) + 4)] = 0x00; }},
    };
    TempFolder folder;
    const std::string path = folder.Disk("member.qvar");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = Sample();
        c.damage(bytes);
        files_test::WriteDisk(path, bytes);
        CArchiveTree* archive = new CArchiveTree();
        // Stops the test if the archive is refused, since the case would then not reach the read.
        ASSERT_TRUE(archive->Open(path.c_str())) << ArchiveErrorText(archive->GetLastError());
        Bytes data;
        EXPECT_EQ(ReadWhole(archive, "top.bin", &data), QV_ERROR);
        // A failed read clears the whole buffer, so neither the filling nor partly inflated data
        // is left for the caller.
        EXPECT_EQ(data, Bytes(data.size(), 0));
        archive->Release();
    }
    // Undamaged, the same member reads.
    files_test::WriteDisk(path, Sample());
    CArchiveTree* archive = new CArchiveTree();
    ASSERT_TRUE(archive->Open(path.c_str()));
    Bytes data;
    EXPECT_EQ(ReadWhole(archive, "top.bin", &data), QV_OK);
    EXPECT_EQ(data, files_test::Pattern(4000, 5));
    archive->Release();
}

}  // namespace
