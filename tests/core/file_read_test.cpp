/*
 * Checks a buffered file reader against a file of known contents. Reads are served from a
 * 4096-byte buffer first, and the remainder comes from either a refill or a direct read. The tests
 * tell these apart by comparing the system's file pointer with the reader's own Tell, which leaves
 * out bytes that are buffered but not yet consumed. Further tests cover failed reads, seeking,
 * file times, sizes beyond 32 bits and the kinds of path that must not open.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/os/win32_file.h"
#include "support/temp_folder.h"

namespace {

// A file whose every byte tells its position, so misplaced data shows.
std::string Pattern(std::size_t size) {
    std::string data(size, '\0');
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte
    // 256 is 1792 + 1, which leaves 1 in the low eight bits. Bytes one buffer apart differ as
    // well, as byte 4096 is 16.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return data;
}

class ReadFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Valid());
        data = Pattern(20000);
        folder.WriteFile("Data.bin", data);
        // The backslash and the different letter case must still lead to Data.bin on disk.
        ASSERT_TRUE(file.Open((folder.Disk() + "\\data.BIN").c_str()));
    }
    // Where the system's file pointer stands: what was really read from disk.
    off_t SystemPosition() const { return ::lseek(file.GetFile().GetHandle(), 0, SEEK_CUR); }
    // Leaves exactly `held` unread bytes in the buffer after `consumed` bytes.
    void HoldInBuffer(std::uint32_t held) {
        std::vector<char> sink(4096);
        ASSERT_TRUE(file.Read(sink.data(), 1));  // one refill of 4096 bytes
        // With held = 100 this reads 3995 bytes, so 3996 are consumed and 100 remain. It works
        // from a newly opened file, with held at most 4095.
        ASSERT_TRUE(file.Read(sink.data(), 4095 - held));
        ASSERT_EQ(file.GetBufferedCount(), held);
        ASSERT_EQ(file.Tell(), 4096u - held);
    }
    std::string Expected(std::size_t from, std::size_t length) const { return data.substr(from, length); }

    TempFolder folder;
    std::string data;
    CWin32ReadFile file;
};

TEST_F(ReadFileTest, LargeReadTakesTheBufferThenReadsDirectly) {
    HoldInBuffer(100);
    std::string out(3000, '\0');
    // The missing 2900 bytes are fewer than a refill would fetch, yet they bypass the buffer: the
    // system pointer ends at 6996 and not at 8192.
    ASSERT_TRUE(file.Read(out.data(), 3000));
    EXPECT_EQ(out, Expected(3996, 3000));
    // 100 bytes from the buffer, 2900 straight from the file, nothing buffered.
    EXPECT_EQ(SystemPosition(), 4096 + 2900);
    EXPECT_EQ(file.GetBufferedCount(), 0u);
    EXPECT_EQ(file.Tell(), 6996u);
}

TEST_F(ReadFileTest, SmallReadTakesTheBufferThenRefillsOnce) {
    HoldInBuffer(100);
    std::string out(300, '\0');
    // 100 bytes come from the buffer and 200 from the new refill, which leaves 3896. Tell is then
    // 8192 - 3896 = 4296.
    ASSERT_TRUE(file.Read(out.data(), 300));
    EXPECT_EQ(out, Expected(3996, 300));
    EXPECT_EQ(SystemPosition(), 4096 + 4096);
    EXPECT_EQ(file.GetBufferedCount(), 4096u - 200u);
    EXPECT_EQ(file.Tell(), 4296u);
}

TEST_F(ReadFileTest, ReadsServedFromTheBufferAlone) {
    std::string out(10, '\0');
    ASSERT_TRUE(file.Read(out.data(), 10));
    EXPECT_EQ(SystemPosition(), 4096);
    ASSERT_TRUE(file.Read(out.data(), 10));
    EXPECT_EQ(out, Expected(10, 10));
    EXPECT_EQ(SystemPosition(), 4096);
    // Using the buffer up exactly empties it.
    std::string rest(4076, '\0');
    ASSERT_TRUE(file.Read(rest.data(), 4076));
    EXPECT_EQ(file.GetBufferedCount(), 0u);
    EXPECT_EQ(rest, Expected(20, 4076));
    // A read of no bytes succeeds even with a null destination.
    EXPECT_TRUE(file.Read(nullptr, 0));
}

TEST_F(ReadFileTest, ShortReadsZeroFillTheWholeDestination) {
    // Through the buffer: 50 bytes are left where 100 are wanted.
    ASSERT_TRUE(file.Seek(data.size() - 50));
    // The 'x' filling shows whether the whole destination was overwritten. A read that cannot be
    // met in full hands over no partial data, not even the 50 bytes that exist.
    std::string out(100, 'x');
    EXPECT_FALSE(file.Read(out.data(), 100));
    EXPECT_EQ(out, std::string(100, '\0'));

    // Directly: 1000 bytes are left where 3000 are wanted.
    ASSERT_TRUE(file.Seek(data.size() - 1000));
    out.assign(3000, 'x');
    EXPECT_FALSE(file.Read(out.data(), 3000));
    EXPECT_EQ(out, std::string(3000, '\0'));

    // With bytes held in the buffer, those are zeroed too.
    ASSERT_TRUE(file.Seek(data.size() - 10));
    std::string first(4, '\0');
    // Six bytes stay in the buffer after this read. They are too few for the 20 wanted next and
    // must not show up in the zeroed result.
    ASSERT_TRUE(file.Read(first.data(), 4));
    out.assign(20, 'x');
    EXPECT_FALSE(file.Read(out.data(), 20));
    EXPECT_EQ(out, std::string(20, '\0'));

    file.Close();
    out.assign(8, 'x');
    EXPECT_FALSE(file.Read(out.data(), 8));
    EXPECT_EQ(out, std::string(8, '\0'));
}

TEST_F(ReadFileTest, SeekTellAndEnd) {
    std::string out(5, '\0');
    ASSERT_TRUE(file.Seek(1234));
    EXPECT_EQ(file.Tell(), 1234u);
    ASSERT_TRUE(file.Read(out.data(), 5));
    EXPECT_EQ(out, Expected(1234, 5));
    EXPECT_EQ(file.Tell(), 1239u);
    EXPECT_FALSE(file.IsEOF());
    ASSERT_TRUE(file.SeekToEnd());
    // The end is judged by position, so no failed read has to come first, unlike feof in C.
    EXPECT_TRUE(file.IsEOF());
    EXPECT_EQ(file.Tell(), data.size());
    EXPECT_EQ(file.GetSize(), data.size());
    // Past the end is allowed; the next read fails.
    ASSERT_TRUE(file.Seek(data.size() + 10));
    EXPECT_FALSE(file.Read(out.data(), 1));
}

TEST_F(ReadFileTest, FileTimeIsAFileTimeCount) {
    // The first entry is the access time and the second the modification time. They differ by 500
    // ns, which is 5 steps, so returning the wrong one would show.
    const timespec times[2] = {{978307200, 0}, {978307200, 500}};  // 2001-01-01 UTC
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.Disk("Data.bin").c_str(), times, 0), 0);
    // 100 ns steps since 1601.
    EXPECT_EQ(file.GetFileTime(), (978307200ull + 11644473600ull) * 10000000ull + 5u);
}

TEST(ReadFile, OnlyExistingRegularFilesOpen) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    folder.MakeFolder("sub");
    // A plain blocking open of a pipe without a writer would hang, so this case also shows that
    // Open does not wait.
    ASSERT_EQ(::mkfifo(folder.Disk("pipe").c_str(), 0600), 0);
    CWin32ReadFile file;
    for (const char* name : {"\\sub", "\\pipe", "\\missing", "\\nofolder\\x"}) {
        EXPECT_FALSE(file.Open((folder.Disk() + name).c_str())) << name;
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_FALSE(file.Open("/dev/null"));
    EXPECT_FALSE(file.Open(nullptr));
    EXPECT_FALSE(file.Open(""));
    // Nothing was ever opened, so there is no position to report, yet Close still succeeds.
    EXPECT_EQ(file.Tell(), kFileInvalidPosition);
    EXPECT_TRUE(file.Close());
}

TEST(ReadFile, UnreadableFileFailsToOpen) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    folder.WriteFile("secret", "x");
    ASSERT_EQ(::chmod(folder.Disk("secret").c_str(), 0), 0);
    CWin32ReadFile file;
    EXPECT_FALSE(file.Open(folder.Disk("secret").c_str()));
}

TEST(ReadFile, LargeFilesReportTheirFullSize) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    folder.WriteFile("big", "");
    // The size does not fit in 32 bits: cut to that width it would read as 2147483649. The seek
    // target of 5 << 30 likewise would become 1073741824.
    std::filesystem::resize_file(folder.Disk("big"), (6ull << 30) + 1);
    CWin32ReadFile file;
    ASSERT_TRUE(file.Open(folder.Disk("big").c_str()));
    EXPECT_EQ(file.GetSize(), (6ull << 30) + 1);
    std::uint64_t size = 0;
    EXPECT_TRUE(file.GetFile().GetFileSize64(&size));
    EXPECT_EQ(size, (6ull << 30) + 1);
    ASSERT_TRUE(file.Seek(5ull << 30));
    EXPECT_EQ(file.Tell(), 5ull << 30);
}

}  // namespace
