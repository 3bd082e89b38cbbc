/*
 * Checks the checksums of game assets from the single file up to the total of a world. A file's
 * CRC runs over its content and then its base name, and a CRC file lists such values by path for
 * one mounted tree. CFileCRCTable merges the CRC files it loads, the server sums the listed
 * values, and the client computes its own from the files it has. Both totals start at BeginWorld
 * and grow with OnAsset. The table and the file manager are shared objects, so the fixture that
 * mounts trees empties them around each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/assets/asset_crc.h"
#include "files/manager/file_mgr.h"
#include "files/streams/streams.h"
#include "files_test_util.h"
#include "support/little_endian.h"
#include "tools/crc/crc_file_writer.h"

namespace {

using files_test::Bytes;

// Reads the bytes through the engine's memory stream, which keeps its
// ReadString bounded like every other stream.
struct MemStream {
    // Members are set up in declaration order, so data holds its copy before the stream is made
    // over data.data(); the order of the two declarations matters. The destructor body releases
    // the stream while the bytes still exist.
    explicit MemStream(const std::vector<std::uint8_t>& bytes)
        : data(bytes), stream(CreateMemInStream(data.data(), static_cast<std::uint32_t>(data.size()), false)) {}
    ~MemStream() { SafeReleaseStream(&stream); }
    std::vector<std::uint8_t> data;
    IInStream* stream;
};

std::uint32_t CRCOf(const std::string& content, const char* path) {
    MemStream mem(Bytes(content));
    return CRC32OfFile(*mem.stream, path);
}

TEST(AssetCRC, FileCRCContinuesOverTheUpperCaseBaseName) {
    struct Case {
        std::string content;
        const char* path;
        std::uint32_t expected;
    };
    // The name is what follows the last slash of either kind, cut at its last dot:
    // "dir.v2\sub/x.txt" gives "X", since the dot in the folder name does not count, and "a.b.c"
    // gives "A.B". An empty path gives 0 whatever the content is.
    const std::uint32_t abcX = CRC32Update(0, "abcX", 4);
    for (const Case& k : {Case{"abc", "x.txt", 0xC2EDB196u}, Case{"abc", "dir.v2\\sub/x.txt", abcX},
                          Case{"abc", "X", abcX}, Case{"", "a.b.c", CRC32Update(0, "A.B", 3)},
                          Case{"abc", "", 0u}}) {
        EXPECT_EQ(CRCOf(k.content, k.path), k.expected) << k.path;
    }
    // Ties the computed value to the literal, so a change in CRC32Update itself is noticed as
    // well.
    EXPECT_EQ(abcX, 0xC2EDB196u);
}

TEST(AssetCRC, TheCRCFileIsNamedByTheArchiveIdInGuidOrder) {
    std::uint8_t id[16];
    // The last byte is 0xAB so that the letter case of the hex digits shows in the name.
    for (int i = 0; i < 16; ++i) id[i] = static_cast<std::uint8_t>(i == 15 ? 0xAB : i);
    char path[64];
    BuildCRCFilePath(id, path, sizeof(path));
    // The first four bytes are written in reverse, then the next two pairs each in reverse, and
    // the last eight as they stand: 00 01 02 03 becomes 03020100, 04 05 becomes 0504 and 06 07
    // becomes 0706.
    EXPECT_STREQ(path, "CRC\\03020100050407060809" "0a0b0c0d0eab.crc");
}

class FileCRCTableTest : public ::testing::Test {
protected:
    // The stream and its bytes are gone when this returns, so later calls to Find work on what the
    // table itself keeps.
    bool Load(const std::vector<std::uint8_t>& bytes) {
        MemStream mem(bytes);
        return table.LoadStream(*mem.stream);
    }
    CFileCRCTable table;
};

TEST_F(FileCRCTableTest, ALaterFileOverridesAnEarlierOneAndNamesIgnoreCase) {
    ASSERT_TRUE(Load(BuildCRCFile({{"t\\a.tex", 1}, {"t\\b.tex", 2}})));
    ASSERT_TRUE(Load(BuildCRCFile({{"T\\A.TEX", 9}})));
    ASSERT_NE(table.Find("t\\A.tex"), nullptr);
    EXPECT_EQ(table.Find("t\\A.tex")->fileCRC, 9u);
    EXPECT_EQ(table.Find("t\\b.tex")->fileCRC, 2u);
    EXPECT_EQ(table.Find("t\\c.tex"), nullptr);
    EXPECT_EQ(table.Find(nullptr), nullptr);
    table.Clear();
    EXPECT_EQ(table.Find("t\\b.tex"), nullptr);
}

TEST_F(FileCRCTableTest, LongNamesAreCutTo260Characters) {
    const std::string name(300, 'n');
    ASSERT_TRUE(Load(BuildCRCFile({{name, 5}})));
    ASSERT_NE(table.Find(name.substr(0, 260).c_str()), nullptr);
    // Find does not shorten the name it is given: the stored key has 260 characters, so the full
    // 300 do not match it.
    EXPECT_EQ(table.Find(name.c_str()), nullptr);
}

TEST_F(FileCRCTableTest, DamagedFilesAddNothing) {
    const std::vector<std::uint8_t> good = BuildCRCFile({{"t\\a.tex", 1}, {"t\\b.tex", 2}});
    // Tries each proper prefix. Even where the first record is complete, t\a.tex must not be
    // found, so a load takes effect as a whole or not at all.
    for (std::size_t length = 0; length < good.size(); ++length) {
        EXPECT_FALSE(Load({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)})) << length;
        EXPECT_EQ(table.Find("t\\a.tex"), nullptr) << length;
    }
    // More records than announced, or names longer than their total.
    std::vector<std::uint8_t> extra = good;
    // The record count is at offset 0. The file has two records and now announces one.
    le_PutU32(extra, 0, 1);
    EXPECT_FALSE(Load(extra));
    std::vector<std::uint8_t> names = good;
    // Offset 4 holds the total length of the names; 3 is less than the first name alone.
    le_PutU32(names, 4, 3);
    EXPECT_FALSE(Load(names));
    EXPECT_EQ(table.Find("t\\a.tex"), nullptr);
    EXPECT_TRUE(Load(good));
}

// A loose folder with a CRC file, a loose folder without one and an archive
// that carries its own, mounted in that order.
class AssetCRCCheckers : public ::testing::Test {
protected:
    void SetUp() override {
        GetFileCRCTable().Clear();
        listed.MakeFolder("CRC");
        listed.MakeFolder("t");
        listed.MakeFolder("worlds");
        // The listed values are made up, so a sum shows whether a listed or a computed CRC went
        // into it. t\gone.tex is listed but not written to disk.
        const std::vector<std::uint8_t> crcFile =
            BuildCRCFile({{"t\\a.tex", 111}, {"worlds\\w.World00p", 222}, {"t\\gone.tex", 5}});
        listed.WriteFile("CRC/listed.crc", {reinterpret_cast<const char*>(crcFile.data()), crcFile.size()});
        listed.WriteFile("t/a.tex", "abc");
        listed.WriteFile("t/unlisted.tex", "def");
        listed.WriteFile("worlds/w.World00p", "world");
        unlisted.MakeFolder("u");
        unlisted.WriteFile("u/b.tex", "ghi");

        CArchiveWriter archive;
        std::uint8_t id[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        archive.SetId(id);
        char crcPath[64];
        // The CRC file is stored under the path derived from the archive's own id, so SetId and
        // the member name must use the same 16 bytes.
        BuildCRCFilePath(id, crcPath, sizeof(crcPath));
        std::string error;
        ASSERT_TRUE(archive.AddMember(crcPath, BuildCRCFile({{"m\\c.tex", 333}}), false, &error)) << error;
        ASSERT_TRUE(archive.AddMember("m/c.tex", Bytes("jkl"), false, &error)) << error;
        ASSERT_TRUE(archive.WriteToFile(packed.Disk("m.qvar"), &error)) << error;

        ASSERT_NE(GetFileMgr().AddTree(listed.Disk().c_str()), nullptr);
        ASSERT_NE(GetFileMgr().AddTree(unlisted.Disk().c_str()), nullptr);
        ASSERT_NE(GetFileMgr().AddTree(packed.Disk("m.qvar").c_str()), nullptr);
    }
    // Runs before the TempFolder members are destroyed, so the trees are let go of while their
    // folders still exist.
    void TearDown() override {
        GetFileMgr().Term();
        GetFileCRCTable().Clear();
    }

    TempFolder listed;
    TempFolder unlisted;
    TempFolder packed;
};

TEST_F(AssetCRCCheckers, TheServerAddsTheListedValuesOfCountedAssets) {
    CServerAssetCRC server;
    server.Init();
    EXPECT_TRUE(server.IsInitialized());
    server.BeginWorld("worlds\\w.World00p");
    EXPECT_EQ(server.GetTotal(), 222u);
    server.OnAsset("t\\a.tex", false);
    server.OnAsset("u\\b.tex", false);         // its folder has no CRC file
    server.OnAsset("t\\unlisted.tex", false);  // counted tree, no record
    server.OnAsset("m\\c.tex", true);
    server.OnAsset("t\\missing.tex", false);
    // Only a.tex and c.tex have both a counted tree and a record: 222 + 111 + 333 = 666. The flag
    // passed for c.tex does not keep its value out of the sum.
    EXPECT_EQ(server.GetTotal(), 222u + 111u + 333u);
    server.BeginWorld("u\\b.tex");
    // BeginWorld starts the sum anew, and this world lies in a folder without a CRC file, so
    // nothing of the 666 remains.
    EXPECT_EQ(server.GetTotal(), 0u);
}

TEST_F(AssetCRCCheckers, TheClientAddsWhatItHasAndReusesThePreviousWorldsValues) {
    CClientAssetCRC client;
    client.Init();
    client.BeginWorld("worlds\\w.World00p");
    const std::uint32_t world = CRCOf("world", "w.World00p");
    EXPECT_EQ(client.GetTotal(), world);
    client.OnAsset("t\\a.tex", false);
    client.OnAsset("u\\b.tex", false);
    client.OnAsset("t\\unlisted.tex", false);
    client.OnAsset("m\\c.tex", false);
    const std::uint32_t a = CRCOf("abc", "a.tex");
    // The content is read here, so a.tex adds its computed CRC and not the listed 111. The list
    // still decides what counts: b.tex and unlisted.tex add nothing.
    EXPECT_EQ(client.GetTotal(), world + a + CRCOf("jkl", "c.tex"));

    // The next world: an asset still loaded is not read again.
    client.Reset();
    // The file changes on disk while the client keeps the earlier CRC, so the total tells whether
    // the file was read again.
    listed.WriteFile("t/a.tex", "changed");
    client.BeginWorld("worlds\\w.World00p");
    client.OnAsset("t\\a.tex", true);
    EXPECT_EQ(client.GetTotal(), world + a);
    // One that was loaded anew is.
    client.Reset();
    client.BeginWorld("worlds\\w.World00p");
    client.OnAsset("t\\a.tex", false);
    EXPECT_EQ(client.GetTotal(), world + CRCOf("changed", "a.tex"));
    // A listed file that cannot be opened adds 0.
    client.OnAsset("t\\gone.tex", false);
    EXPECT_EQ(client.GetTotal(), world + CRCOf("changed", "a.tex"));
}

}  // namespace
