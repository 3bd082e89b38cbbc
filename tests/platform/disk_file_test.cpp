/*
 * Checks the descriptor-level file calls against real files in a temp folder: what
 * plat_OpenRegularFile refuses, what its write modes do to existing content, and how
 * plat_ReadFully counts. Each test makes its own folder, and written files are read back through
 * plain system calls, so a fault in the read function cannot hide one in the write function.
 */
#include "core/os/disk_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/temp_folder.h"

namespace {

// Gives an empty text for a file that cannot be opened as well as for an empty one, so callers
// check the descriptor of the earlier open first.
std::string ReadAll(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::string text;
    char chunk[256];
    ssize_t got;
    while (fd >= 0 && (got = ::read(fd, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<std::size_t>(got));
    if (fd >= 0) ::close(fd);
    return text;
}

TEST(DiskFile, OnlyRegularFilesOpen) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    folder.MakeFolder("sub");
    // Nothing holds the other end of this pipe, so a plain blocking open of it would hang the
    // test.
    ASSERT_EQ(::mkfifo(folder.Disk("pipe").c_str(), 0600), 0);
    const PlatOpenMode modes[] = {PlatOpenMode::Read, PlatOpenMode::WriteCreate, PlatOpenMode::WriteOpen};
    for (const PlatOpenMode mode : modes) {
        // Cleared so that an EISDIR left by the previous mode cannot satisfy the check below.
        errno = 0;
        EXPECT_EQ(plat_OpenRegularFile(folder.Disk("sub"), mode), -1);
        EXPECT_EQ(errno, EISDIR);
        // A pipe neither blocks the open nor opens.
        EXPECT_EQ(plat_OpenRegularFile(folder.Disk("pipe"), mode), -1);
        EXPECT_EQ(plat_OpenRegularFile("/dev/null", mode), -1);
    }
    EXPECT_EQ(plat_OpenRegularFile(folder.Disk("missing"), PlatOpenMode::Read), -1);
    EXPECT_EQ(plat_OpenRegularFile(folder.Disk("nofolder/x"), PlatOpenMode::WriteCreate), -1);
}

TEST(DiskFile, WriteModesTruncateOrKeep) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    folder.WriteFile("f", "old content");

    int fd = plat_OpenRegularFile(folder.Disk("f"), PlatOpenMode::WriteOpen);
    ASSERT_GE(fd, 0);
    // Three bytes go over the start of eleven; the remaining eight, " content", must survive.
    EXPECT_TRUE(plat_WriteFully(fd, "OLD", 3));
    ::close(fd);
    EXPECT_EQ(ReadAll(folder.Disk("f")), "OLD content");

    fd = plat_OpenRegularFile(folder.Disk("f"), PlatOpenMode::WriteCreate);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(plat_WriteFully(fd, "new", 3));
    ::close(fd);
    EXPECT_EQ(ReadAll(folder.Disk("f")), "new");

    // WriteOpen keeps old content but also creates a file that is not there yet.
    fd = plat_OpenRegularFile(folder.Disk("g"), PlatOpenMode::WriteOpen);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(ReadAll(folder.Disk("g")), "");
}

TEST(DiskFile, ReadFullyStopsAtTheEnd) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    folder.WriteFile("f", "0123456789");
    const int fd = plat_OpenRegularFile(folder.Disk("f"), PlatOpenMode::Read);
    ASSERT_GE(fd, 0);
    char buffer[32] = {};
    EXPECT_EQ(plat_ReadFully(fd, buffer, 4), 4);
    // Ten bytes less the four already read leaves six: a short count means the end was reached,
    // and only the next call returns 0.
    EXPECT_EQ(plat_ReadFully(fd, buffer, sizeof buffer), 6);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(plat_ReadFully(fd, buffer, sizeof buffer), 0);
    ::close(fd);
    EXPECT_EQ(plat_ReadFully(-1, buffer, 1), -1);
}

}  // namespace
