/*
 * Packs a small archive into a temporary folder and reads it back through CArchiveTree, checking
 * lookups, seeking, inflating, handle use, reference counts, listings and extraction. The fixture
 * builds and opens the archive before a test body runs and gives up its own reference afterwards;
 * the test releases the streams and frees the lists it asked for. Streams hold references on the
 * archive, so the two may be released in either order. The standalone tests at the end build their
 * own archives for cases the shared one does not cover.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "files/archive/archive_streams.h"
#include "files/archive/archive_tree.h"
#include "files/manager/file_list.h"
#include "files_test_util.h"

namespace {

using files_test::Bytes;
using files_test::Member;
using files_test::Pattern;

// Tests reach into members by position (1 is Player.dat, 2 is weapon.dat, 4 is step.wav), so new
// entries belong at the end of the list.
class ArchiveTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Valid());
        // The list mixes stored and compressed members, both separators and an empty compressed
        // one. "Models" and "models" become one folder, listed under the spelling that came first.
        members = {
            {"readme.txt", Bytes("top level"), false},
            {"Models\\Player.dat", Pattern(3000, 1), false},
            {"models\\weapon.dat", Pattern(20000, 2), true},
            {"Models\\Sub\\deep.txt", Bytes("deep inside"), true},
            {"sounds/step.wav", Pattern(100, 3), false},
            {"empty.bin", {}, true},
        };
        // The last two arguments come back as header flags 1 and 2. They differ so that a swap of
        // the two would show in EveryMemberReadsBackAsPacked.
        path = files_test::WriteArchive(folder, "game.qvar", members, false, true);
        archive = new CArchiveTree();
        // A fatal failure here skips the test body, but gtest still runs TearDown.
        ASSERT_TRUE(archive->Open(path.c_str())) << ArchiveErrorText(archive->GetLastError());
    }
    void TearDown() override {
        // The pointer is null when SetUp stopped before creating the archive, or when a test gave
        // up the reference itself.
        if (archive) archive->Release();
    }

    // Opens a member, reads it to the end and releases the stream. ASSERT macros need a void
    // function, so a failed open is recorded with EXPECT and yields empty data. For empty.bin that
    // recorded failure is what tells a missing member from an empty one.
    std::vector<std::uint8_t> ReadMember(const char* name) {
        IInStream* stream = archive->OpenFile(name);
        EXPECT_NE(stream, nullptr) << name;
        if (!stream) return {};
        std::vector<std::uint8_t> data = files_test::ReadAll(stream);
        stream->Release();
        return data;
    }

    TempFolder folder;
    std::vector<Member> members;
    std::string path;
    CArchiveTree* archive = nullptr;
};

TEST_F(ArchiveTreeTest, EveryMemberReadsBackAsPacked) {
    for (const Member& member : members) {
        SCOPED_TRACE(member.path);
        EXPECT_EQ(ReadMember(member.path.c_str()), member.data);
    }
    EXPECT_TRUE(archive->GetHeaderFlag2());
    EXPECT_FALSE(archive->GetHeaderFlag1());
    EXPECT_STREQ(archive->GetPath(), path.c_str());
}

TEST_F(ArchiveTreeTest, LookupsIgnoreLetterCaseAndTakeEitherSeparator) {
    struct Case {
        const char* path;
        bool found;
    };
    // The misses cover folders asked for as files, the empty path, a leading separator and a path
    // that goes on past a file. ListDirectory gives top-level files paths such as "\readme.txt",
    // so these cannot be passed back to a lookup as they stand.
    const Case cases[] = {
        {"README.TXT", true},         {"readme.txt", true},       {"mOdElS\\pLaYeR.dAt", true},
        {"models/sub/DEEP.txt", true}, {"Models\\Sub\\deep.txt", true}, {"models", false},
        {"Models\\Sub", false},        {"missing.txt", false},      {"Models\\missing.dat", false},
        {"", false},                   {"\\readme.txt", false},     {"sounds\\step.wav\\x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(archive->FileExists(c.path), c.found);
    }
}

// With 3000 bytes in the member, 0 to 3000 are valid positions. 3000 is the end, where reading
// zero bytes still succeeds, and 3001 is refused.
TEST_F(ArchiveTreeTest, StoredMemberWindowKeepsToItsBounds) {
    IInStream* stream = archive->OpenFile("Models\\Player.dat");
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->CanSeek());
    EXPECT_EQ(stream->GetLen(), 3000u);
    EXPECT_NE(stream->GetFileTime(), 0u);
    ASSERT_EQ(stream->SeekTo(stream->GetLen()), QV_OK);
    // Starts nonzero so that the check for 0 below proves the failed read cleared the buffer.
    std::uint8_t byte = 0x55;
    EXPECT_EQ(stream->Read(&byte, 0), QV_OK);
    EXPECT_EQ(stream->Read(&byte, 1), QV_ERROR);
    EXPECT_EQ(byte, 0);
    // After one failed read every later read fails, even where the data would suffice.
    ASSERT_EQ(stream->SeekTo(0), QV_OK);
    EXPECT_EQ(stream->Read(&byte, 1), QV_ERROR);
    stream->Release();

    // The failed read spoils the first stream for good, so the last byte needs a new one.
    stream = archive->OpenFile("Models\\Player.dat");
    ASSERT_EQ(stream->SeekTo(2999), QV_OK);
    ASSERT_EQ(stream->Read(&byte, 1), QV_OK);
    EXPECT_EQ(byte, members[1].data[2999]);
    EXPECT_EQ(stream->SeekTo(3001), QV_ERROR);
    EXPECT_TRUE(stream->ErrorStatus());
    stream->Release();
}

TEST_F(ArchiveTreeTest, CompressedMemberCannotSeek) {
    IInStream* stream = archive->OpenFile("models\\WEAPON.dat");
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(stream->CanSeek());
    EXPECT_EQ(stream->GetLen(), 20000u);
    std::vector<std::uint8_t> data(20000);
    // In pieces, so input and output run out at different times.
    for (std::uint32_t at = 0; at < 20000; at += 999) {
        // 20 steps of 999 bytes reach 19980, and the last one asks for the 20 that remain. Without
        // the minimum it would ask for 999 and fail.
        const std::uint32_t step = std::min<std::uint32_t>(999, 20000 - at);
        ASSERT_EQ(stream->Read(data.data() + at, step), QV_OK) << at;
    }
    EXPECT_EQ(data, members[2].data);
    // The position counts unpacked bytes, as the length does.
    EXPECT_EQ(stream->GetPos(), 20000u);
    std::uint8_t byte = 1;
    EXPECT_EQ(stream->Read(&byte, 1), QV_ERROR);
    EXPECT_EQ(byte, 0);
    stream->Release();

    // A new stream stands at 0 already, yet even a seek to 0 is refused and leaves the stream in
    // error.
    stream = archive->OpenFile("models\\weapon.dat");
    EXPECT_EQ(stream->SeekTo(0), QV_ERROR);
    EXPECT_TRUE(stream->ErrorStatus());
    stream->Release();
}

// The spare count is static and may carry over from earlier tests. Opening three streams at once
// first uses up the spares, so the counts below hold whatever was left before: three releases keep
// two streams, and the next open takes one of them.
TEST_F(ArchiveTreeTest, AtMostTwoInflatingStreamsWaitAsSpares) {
    IInStream* streams[3];
    for (IInStream*& stream : streams) {
        stream = archive->OpenFile("Models\\Sub\\deep.txt");
        ASSERT_NE(stream, nullptr);
    }
    for (IInStream* stream : streams) stream->Release();
    EXPECT_EQ(CZlibInStream::GetSpareCount(), 2u);
    // A spare comes back clean.
    IInStream* again = archive->OpenFile("Models\\Sub\\deep.txt");
    EXPECT_EQ(CZlibInStream::GetSpareCount(), 1u);
    EXPECT_EQ(files_test::ReadText(again), "deep inside");
    again->Release();
}

// The archive counts at most three handles in use. A further stream still opens and reads, but on
// a handle outside that count.
TEST_F(ArchiveTreeTest, AFourthStreamTakesAPrivateHandle) {
    IInStream* streams[4];
    for (int i = 0; i < 3; ++i) {
        streams[i] = archive->OpenFile("readme.txt");
        ASSERT_NE(streams[i], nullptr);
    }
    EXPECT_EQ(archive->GetHandlesInUse(), 3u);
    streams[3] = archive->OpenFile("Models\\Player.dat");
    ASSERT_NE(streams[3], nullptr);
    EXPECT_EQ(archive->GetHandlesInUse(), 3u);
    EXPECT_EQ(files_test::ReadAll(streams[3]), members[1].data);
    // Each stream reads from its own handle's place.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(files_test::ReadText(streams[i]), "top level");
    // Releasing a stream from the middle frees its handle for the next open, so the count goes
    // from 3 to 2 and back to 3.
    streams[1]->Release();
    EXPECT_EQ(archive->GetHandlesInUse(), 2u);
    IInStream* next = archive->OpenFile("sounds\\step.wav");
    EXPECT_EQ(archive->GetHandlesInUse(), 3u);
    EXPECT_EQ(files_test::ReadAll(next), members[4].data);
    next->Release();
    // Stream 1 is already gone. Releasing next leaves 2 in use, streams 0 and 2 bring that to 0,
    // and stream 3 was never counted.
    for (int i : {0, 2, 3}) streams[i]->Release();
    EXPECT_EQ(archive->GetHandlesInUse(), 0u);
}

TEST_F(ArchiveTreeTest, AnArchiveOutlivesItsStreams) {
    IInStream* stored = archive->OpenFile("Models\\Player.dat");
    IInStream* packed = archive->OpenFile("models\\weapon.dat");
    ASSERT_NE(stored, nullptr);
    ASSERT_NE(packed, nullptr);
    // One reference belongs to the fixture and one to each open stream.
    EXPECT_EQ(archive->GetRefCount(), 3u);
    archive->Release();  // the maker's reference goes; the streams still hold it
    // Cleared so that TearDown does not release the same reference twice.
    archive = nullptr;
    EXPECT_EQ(files_test::ReadAll(stored), members[1].data);
    EXPECT_EQ(files_test::ReadAll(packed), members[2].data);
    stored->Release();
    packed->Release();
}

// Term empties the archive object at once, so lookups fail, while the open stream keeps its
// handle. The fixture's reference stays, which lets the same object be opened again.
TEST_F(ArchiveTreeTest, TermWhileStreamsAreOpenLeavesThemReading) {
    IInStream* stream = archive->OpenFile("Models\\Player.dat");
    ASSERT_NE(stream, nullptr);
    archive->Term();
    EXPECT_FALSE(archive->IsOpen());
    EXPECT_FALSE(archive->FileExists("readme.txt"));
    EXPECT_EQ(files_test::ReadAll(stream), members[1].data);
    stream->Release();  // closes the handle the archive let go of
    ASSERT_TRUE(archive->Open(path.c_str()));
    EXPECT_EQ(ReadMember("readme.txt"), Bytes("top level"));
}

TEST_F(ArchiveTreeTest, GetFileOffsetPointsAtTheStoredBytes) {
    std::uint64_t offset = 0;
    // The offset counts from the start of the archive file. The member is stored, so its bytes lie
    // there unchanged and can be compared with the file directly.
    ASSERT_TRUE(archive->GetFileOffset("Models\\Player.dat", &offset));
    const std::vector<std::uint8_t> whole = files_test::ReadDisk(path);
    // Stops the test before iterators could be formed past the end of the file.
    ASSERT_LE(offset + 3000, whole.size());
    EXPECT_EQ(std::vector<std::uint8_t>(whole.begin() + static_cast<long>(offset),
                                        whole.begin() + static_cast<long>(offset) + 3000),
              members[1].data);
    EXPECT_FALSE(archive->GetFileOffset("nothing", &offset));
}

// Each call makes a file of its own, so a second extraction does not overwrite the first. The
// files belong to the caller, which is why the test unlinks them.
TEST_F(ArchiveTreeTest, ExtractToTempCopiesIntoAFreshFile) {
    char buffer[512];
    ASSERT_TRUE(archive->ExtractToTemp("models\\weapon.dat", buffer, sizeof(buffer)));
    EXPECT_NE(std::strstr(buffer, "/mod"), nullptr) << buffer;
    EXPECT_EQ(files_test::ReadDisk(buffer), members[2].data);
    char second[512];
    ASSERT_TRUE(archive->ExtractToTemp("models\\weapon.dat", second, sizeof(second)));
    EXPECT_STRNE(buffer, second);
    ::unlink(buffer);
    ::unlink(second);
    EXPECT_FALSE(archive->ExtractToTemp("missing", buffer, sizeof(buffer)));
    // The buffer still held the first path, so an empty string shows that failure clears it.
    EXPECT_EQ(buffer[0], '\0');
    // A buffer too small for the path leaves no file behind.
    char tiny[4];
    EXPECT_FALSE(archive->ExtractToTemp("readme.txt", tiny, sizeof(tiny)));
}

TEST_F(ArchiveTreeTest, ListsFilesAndSubfolders) {
    struct Case {
        const char* directory;
        std::set<std::string> entries;  // "name|path|folder?"
    };
    // A file's path is the directory as the caller spelled it, a backslash and the name, which
    // gives "\readme.txt" for the top level and "models\Player.dat" for "models". A folder's path
    // is the one kept in the archive, hence "Models\Sub" in the same listing.
    const Case cases[] = {
        {"", {"readme.txt|\\readme.txt|0", "empty.bin|\\empty.bin|0", "Models|Models|1", "sounds|sounds|1"}},
        {"models", {"Player.dat|models\\Player.dat|0", "weapon.dat|models\\weapon.dat|0", "Sub|Models\\Sub|1"}},
        {"Models\\Sub", {"deep.txt|Models\\Sub\\deep.txt|0"}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directory);
        FileListEntry* list = nullptr;
        // An unknown directory is no error: the call succeeds and the list stays empty.
        ASSERT_TRUE(archive->ListDirectory(c.directory, &list));
        std::set<std::string> seen;
        for (const FileListEntry* entry = list; entry; entry = entry->next) {
            seen.insert(std::string(entry->name) + "|" + entry->path + "|" + (entry->isFolder ? "1" : "0"));
        }
        EXPECT_EQ(seen, c.entries);
        FileListFree(list);
    }
}

// ListDirectory adds to the list it is given, so several sources can be merged. A file whose name
// is already there is skipped whatever its letter case, and the earlier entry wins.
TEST_F(ArchiveTreeTest, ListingSkipsFilesAlreadyListed) {
    FileListEntry* list = nullptr;
    ASSERT_TRUE(FileListAdd(&list, false, "README.TXT", "earlier", nullptr, nullptr));
    ASSERT_TRUE(archive->ListDirectory("", &list));
    int readme = 0;
    int models = 0;
    for (const FileListEntry* entry = list; entry; entry = entry->next) {
        // Both spellings count, so a second readme would make the total 2.
        if (std::string(entry->name) == "README.TXT" || std::string(entry->name) == "readme.txt") ++readme;
        if (std::string(entry->name) == "Models") ++models;
    }
    EXPECT_EQ(readme, 1);
    EXPECT_EQ(models, 1);
    // A second archive adds its folders again but none of the files.
    ASSERT_TRUE(archive->ListDirectory("", &list));
    int total = 0;
    models = 0;
    for (const FileListEntry* entry = list; entry; entry = entry->next) {
        ++total;
        if (std::string(entry->name) == "Models") ++models;
    }
    EXPECT_EQ(models, 2);
    EXPECT_EQ(total, 2 + 2 + 2);  // two files, the folders twice
    FileListFree(list);
}

TEST(ArchiveTree, PackedSizeLargerThanTheDataOffsetReadsCorrectly) {
    TempFolder folder;
    // Incompressible data packs larger than it is and lies at a small offset.
    const std::vector<std::uint8_t> data = Pattern(300, 9);
    const std::string path = files_test::WriteArchive(folder, "a.qvar", {{"x.bin", data, true}});
    CArchiveTree* archive = new CArchiveTree();
    ASSERT_TRUE(archive->Open(path.c_str()));
    IInStream* stream = archive->OpenFile("x.bin");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(files_test::ReadAll(stream), data);
    stream->Release();
    archive->Release();
}

TEST(ArchiveTree, AnEmptyArchiveHoldsNothing) {
    TempFolder folder;
    const std::string path = files_test::WriteArchive(folder, "empty.qvar", {});
    CArchiveTree* archive = new CArchiveTree();
    ASSERT_TRUE(archive->Open(path.c_str()));
    // The top level is itself a directory record, present even without members.
    EXPECT_EQ(archive->GetDirCount(), 1u);
    EXPECT_EQ(archive->OpenFile("x"), nullptr);
    FileListEntry* list = nullptr;
    EXPECT_TRUE(archive->ListDirectory("", &list));
    EXPECT_EQ(list, nullptr);
    archive->Release();
}

}  // namespace
