/*
 * Exercises disk-backed streams through real files in a temporary folder made afresh for each
 * test. Data goes out through CreateFileOutStream, the stream is released, and the result is read
 * back either through OpenFileInStream or as raw bytes from disk, so that writer and reader are
 * checked apart. Streams are released by hand, and an output stream is released before its file is
 * examined.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/streams/stream_copy.h"
#include "files/streams/streams.h"
#include "files_test_util.h"

namespace {

class FileStream : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its folder.
    void SetUp() override { ASSERT_TRUE(folder.Valid()); }
    TempFolder folder;
};

TEST_F(FileStream, WritesAndReadsBack) {
    const std::string path = folder.Disk("out.bin");
    IOutStream* out = CreateFileOutStream(path.c_str(), false);
    ASSERT_NE(out, nullptr);
    const std::vector<std::uint8_t> data = files_test::Pattern(5000);
    ASSERT_EQ(out->Write(data.data(), 5000), QV_OK);
    ASSERT_EQ(out->WriteString("tail"), QV_OK);
    // 5000 raw bytes, a 2-byte count and the 4 characters of "tail" make 5006.
    EXPECT_EQ(out->GetPos(), 5006u);
    EXPECT_FALSE(out->ErrorStatus());
    out->Release();

    IInStream* in = OpenFileInStream(path.c_str());
    ASSERT_NE(in, nullptr);
    EXPECT_TRUE(in->CanSeek());
    EXPECT_EQ(in->GetLen(), 5006u);
    std::vector<std::uint8_t> back(5000);
    ASSERT_EQ(in->Read(back.data(), 5000), QV_OK);
    EXPECT_EQ(back, data);
    char text[8];
    ASSERT_EQ(in->ReadString(text, sizeof(text)), QV_OK);
    EXPECT_STREQ(text, "tail");
    EXPECT_EQ(in->GetPos(), 5006u);
    in->Release();
}

TEST_F(FileStream, AppendExtendsAndCreateTruncates) {
    const std::string path = folder.Disk("log.txt");
    folder.WriteFile("log.txt", "abc");
    IOutStream* out = CreateFileOutStream(path.c_str(), true);
    ASSERT_NE(out, nullptr);
    // Appending starts the position at the existing length, 3 for "abc", not at 0.
    EXPECT_EQ(out->GetPos(), 3u);
    ASSERT_EQ(out->Write("def", 3), QV_OK);
    out->Release();
    EXPECT_EQ(files_test::ReadDisk(path), files_test::Bytes("abcdef"));

    out = CreateFileOutStream(path.c_str(), false);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->Write("x", 1), QV_OK);
    out->Release();
    EXPECT_EQ(files_test::ReadDisk(path), files_test::Bytes("x"));
}

TEST_F(FileStream, OnlyRegularFilesOpen) {
    folder.MakeFolder("sub");
    EXPECT_EQ(OpenFileInStream(folder.Disk("sub").c_str()), nullptr);
    EXPECT_EQ(OpenFileInStream(folder.Disk("missing").c_str()), nullptr);
    EXPECT_EQ(OpenFileInStream(nullptr), nullptr);
    // The output side refuses a folder as well, and it does not create the missing parent folders
    // of a new file.
    EXPECT_EQ(CreateFileOutStream(folder.Disk("sub").c_str(), false), nullptr);
    EXPECT_EQ(CreateFileOutStream(folder.Disk("no/such/folder/x").c_str(), false), nullptr);
}

TEST_F(FileStream, SeekPastTheEndFailsTheNextRead) {
    folder.WriteFile("f", "0123456789");
    IInStream* in = OpenFileInStream(folder.Disk("f").c_str());
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->SeekTo(4), QV_OK);
    char c = 0;
    ASSERT_EQ(in->Read(&c, 1), QV_OK);
    EXPECT_EQ(c, '4');
    // Seeking beyond the 10 bytes succeeds and leaves the error flag clear; the read that follows
    // fails, sets the flag and zeroes the caller's byte.
    EXPECT_EQ(in->SeekTo(20), QV_OK);
    EXPECT_FALSE(in->ErrorStatus());
    c = 'x';
    EXPECT_EQ(in->Read(&c, 1), QV_ERROR);
    EXPECT_EQ(c, 0);
    EXPECT_TRUE(in->ErrorStatus());
    EXPECT_EQ(in->SeekTo(0), QV_OK);
    EXPECT_EQ(in->Read(&c, 1), QV_ERROR);  // the flag stays
    in->Release();
}

TEST_F(FileStream, FileTimeCountsFrom1601) {
    folder.WriteFile("t", "x");
    const std::string path = folder.Disk("t");
    struct timespec times[2] = {{1000000000, 250000000}, {1000000000, 250000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    IInStream* in = OpenFileInStream(path.c_str());
    ASSERT_NE(in, nullptr);
    // The result is in units of 100 ns: 11644473600 is the number of seconds from 1601 to 1970,
    // and the 250000000 ns of the file time become 2500000 units.
    EXPECT_EQ(in->GetFileTime(), (1000000000ull + 11644473600ull) * 10000000ull + 2500000ull);
    in->Release();
}

TEST_F(FileStream, CopyStreamCopiesTheWholeLength) {
    struct Case {
        std::size_t size;
    };
    // The sizes cover nothing at all, a single byte, exactly 16 KiB, one byte more, and 50000,
    // which is three times 16 KiB plus 848 bytes.
    for (const Case c : {Case{0}, Case{1}, Case{16384}, Case{16385}, Case{50000}}) {
        SCOPED_TRACE(c.size);
        const std::vector<std::uint8_t> data = files_test::Pattern(c.size);
        IInStream* in = CreateMemInStream(data.data(), static_cast<std::uint32_t>(data.size()), false);
        IOutStream* out = CreateFileOutStream(folder.Disk("copy").c_str(), false);
        EXPECT_TRUE(CopyStream(in, out));
        in->Release();
        out->Release();
        EXPECT_EQ(files_test::ReadDisk(folder.Disk("copy")), data);
    }
    // A target that runs out of room fails the copy.
    const std::vector<std::uint8_t> data = files_test::Pattern(100);
    // Half the room that the 100 source bytes need, so the copy has to report the failed write.
    std::uint8_t small[50];
    IInStream* in = CreateMemInStream(data.data(), 100, false);
    IOutStream* out = CreateMemOutStream(small, sizeof(small));
    EXPECT_FALSE(CopyStream(in, out));
    in->Release();
    out->Release();
}

}  // namespace
