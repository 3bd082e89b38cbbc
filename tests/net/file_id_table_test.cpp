// The file-id table: ids by first use without regard to case, the client's
// slots, the STC_FILE_IDS messages to remote connections only, the limits,
// and the client's parsing of the message.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/strings.h"
#include "net/file_ids/file_id_table.h"
#include "net/file_ids/file_ids_message.h"
#include "netmgr_test_support.h"
#include "tools/net/file_ids_writer.h"
#include "tools/transfer/transfer_message_writer.h"

namespace {

using Entries = std::vector<std::pair<std::uint16_t, std::string>>;

// The entries of a sent STC_FILE_IDS; fails the test on anything else.
Entries SentEntries(const CPacketReader& sent) {
    // Works on a copy, so the captured packet keeps its read position and can be examined again.
    // The message id is read here because ReadFileIdsMessage starts right after it.
    CPacketReader reader(sent);
    EXPECT_EQ(reader.ReadBits(8), STC_FILE_IDS);
    FileIdsMessage message;
    EXPECT_TRUE(ReadFileIdsMessage(reader, &message));
    // Bits left over after the last entry would mean that the writer and the reader disagree about
    // the format.
    EXPECT_TRUE(reader.IsAtEnd());
    return message.entries;
}

// A server net manager with a local and two remote connections.
class FileIdServer : public ::testing::Test {
protected:
    void SetUp() override {
        mgr.Init();
        mgr.SetNetHandler(&handler);
        // The manager takes ownership of the driver. The raw pointer is kept to make connections
        // and to look at what was sent, and stays valid only as long as the manager keeps the
        // driver.
        driver = static_cast<ScriptedDriver*>(mgr.InstallDriver(QVOwned<CNetDriver>(new ScriptedDriver)));
        local = driver->MakeConn(true);
        remote = driver->MakeConn();
        ASSERT_TRUE(mgr.NewConnectionNotify(local));
        ASSERT_TRUE(mgr.NewConnectionNotify(remote));
        // The table is attached after both connections have been announced to the manager, so
        // names added by a test go out to a known set of connections.
        table.SetServerNetMgr(&mgr);
    }

    RecordingHandler handler;
    CNetMgr mgr;
    ScriptedDriver* driver = nullptr;
    FakeConn* local = nullptr;
    FakeConn* remote = nullptr;
    CFileIDTable table;
};

TEST_F(FileIdServer, NewNamesGetDenseIdsAndReachOnlyRemoteConnections) {
    EXPECT_EQ(table.FindOrAdd("Worlds\\Start.dat"), 0u);
    // The same name in other letter case finds entry 0 and sends nothing, so three calls produce
    // two messages.
    EXPECT_EQ(table.FindOrAdd("worlds\\START.DAT"), 0u);
    EXPECT_EQ(table.FindOrAdd("Models\\Crate.Model00p"), 1u);
    ASSERT_EQ(driver->sent.size(), 2u);
    for (const auto& sent : driver->sent) {
        EXPECT_EQ(sent.connection, remote);
        // Bit 0 asks for guaranteed delivery. An id is announced once, when its name is new, so a
        // lost message would leave the client without that name.
        EXPECT_EQ(sent.flags & 1u, 1u);
    }
    EXPECT_EQ(SentEntries(driver->sent[0].packet), (Entries{{0, "Worlds\\Start.dat"}}));
    EXPECT_EQ(SentEntries(driver->sent[1].packet), (Entries{{1, "Models\\Crate.Model00p"}}));
    // The spelling of the first use is kept, although later lookups ignore case.
    EXPECT_STREQ(table.GetName(0), "Worlds\\Start.dat");
}

TEST_F(FileIdServer, ALateRemoteClientGetsTheWholeTableInOneMessage) {
    table.FindOrAdd("a.dat");
    table.FindOrAdd("b.dat");
    // Drops the two messages that announced the names one by one to the existing remote
    // connection, so that what remains is the work of SendTable.
    driver->sent.clear();
    FakeConn* const late = driver->MakeConn();
    EXPECT_TRUE(table.SendTable(late));
    // The local connection is refused, and the count of one message below shows that nothing was
    // sent to it.
    EXPECT_FALSE(table.SendTable(local));
    ASSERT_EQ(driver->sent.size(), 1u);
    EXPECT_EQ(driver->sent[0].connection, late);
    EXPECT_EQ(SentEntries(driver->sent[0].packet), (Entries{{0, "a.dat"}, {1, "b.dat"}}));
}

TEST_F(FileIdServer, WithoutAServerNothingIsSent) {
    table.SetServerNetMgr(nullptr);
    // Numbering does not depend on a net manager: the name still gets its id, and just the sending
    // falls away.
    EXPECT_EQ(table.FindOrAdd("a.dat"), 0u);
    EXPECT_FALSE(table.SendTable(remote));
    EXPECT_TRUE(driver->sent.empty());
}

// Id 40 needs 41 slots, which rounds up to the next multiple of 32, giving 64. Slots in between
// without a name answer null. Id 63 is the last one that fits, so setting it does not grow the
// table.
TEST(FileIdTable, SetEntryGrowsInStepsOf32AndTakesIdsAsU16) {
    CFileIDTable table;
    EXPECT_TRUE(table.SetEntry("forty.dat", 40));
    EXPECT_EQ(table.GetSlotCount(), 64u);
    EXPECT_EQ(table.GetName(3), nullptr);
    EXPECT_STREQ(table.GetName(40), "forty.dat");
    // GetName cuts the id to 16 bits: 0x10000 + 40 becomes 40 and finds the same entry.
    EXPECT_STREQ(table.GetName(0x10000 + 40), "forty.dat");
    EXPECT_EQ(table.GetName(64), nullptr);
    EXPECT_TRUE(table.SetEntry("low.dat", 63));
    EXPECT_EQ(table.GetSlotCount(), 64u);
}

TEST(FileIdTable, SetEntryRefusesBadNamesAndTheNoneId) {
    CFileIDTable table;
    const std::string longest(kFileIdNameMax, 'n');
    const std::string tooLong(kFileIdNameMax + 1, 'n');
    EXPECT_FALSE(table.SetEntry(nullptr, 1));
    EXPECT_FALSE(table.SetEntry(tooLong.c_str(), 1));
    EXPECT_FALSE(table.SetEntry("x", kFileIdNone));
    // Unlike GetName, SetEntry does not cut the id down: 0x10001 would turn into 1 and overwrite
    // an unrelated slot, so it is refused.
    EXPECT_FALSE(table.SetEntry("x", 0x10001));
    // A refused call leaves the table as it was and does not even allocate slots.
    EXPECT_EQ(table.GetSlotCount(), 0u);
    EXPECT_TRUE(table.SetEntry(longest.c_str(), 1));
    EXPECT_EQ(table.GetName(1), longest);
    EXPECT_EQ(table.FindOrAdd(tooLong.c_str()), kFileIdNone);
    EXPECT_EQ(table.FindOrAdd(nullptr), kFileIdNone);
}

// Replacing an entry has to take the old name out of the hash lookup too. Otherwise 100 names
// would pile up for id 5, and "name98" would still be found with an id that now belongs to
// "name99".
TEST(FileIdTable, AnIdSetAgainReplacesItsEntry) {
    CFileIDTable table;
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(table.SetEntry(("name" + std::to_string(i)).c_str(), 5));
    EXPECT_EQ(table.GetEntryCount(), 1u);
    EXPECT_STREQ(table.GetName(5), "name99");
    EXPECT_EQ(table.FindEntry(StrHashNoCase("name98"), "name98"), nullptr);
    EXPECT_NE(table.FindEntry(StrHashNoCase("NAME99"), "NAME99"), nullptr);
}

// Ids count up from 0, and 0xFFFF is kept for "none", so the table has to stop before an id
// reaches that value. Once it is full, a new name gets kFileIdNone, while a name already present
// is still found.
TEST(FileIdTable, NoNameIsNumberedPastTheU16Range) {
    CFileIDTable table;
    for (std::uint32_t i = 0; i < kFileIdCapacity; ++i) {
        ASSERT_EQ(table.FindOrAdd(std::to_string(i).c_str()), i);
    }
    EXPECT_EQ(table.FindOrAdd("one too many"), kFileIdNone);
    EXPECT_EQ(table.FindOrAdd("65534"), 65534u);
    EXPECT_EQ(table.GetEntryCount(), kFileIdCapacity);
    // Clear drops the slots and restarts the numbering at 0.
    table.Clear();
    EXPECT_EQ(table.GetSlotCount(), 0u);
    EXPECT_EQ(table.GetName(0), nullptr);
    EXPECT_EQ(table.FindOrAdd("fresh"), 0u);
}

TEST(FileIdTable, TheProcessHasOneTable) { EXPECT_EQ(&GetFileIDTable(), &GetFileIDTable()); }

TEST(FileIdsMessage, AMessageIsAppliedWholeOrNotAtAll) {
    // The content may carry a count of its own after the entries. The writer then announces that
    // count in place of the real one: {{0, "a"}}, 2 promises two entries but holds one.
    struct Case {
        const char* name;
        FileIdsContent content;
        bool valid;
    };
    const Case cases[] = {
        {"two entries", {{{0, "a"}, {7, "Models\\b.Model00p"}}}, true},
        {"empty", {{}}, true},
        {"empty name", {{{3, ""}}}, true},
        {"count beyond the entries", {{{0, "a"}}, 2}, false},
        {"huge count", {{{0, "a"}}, 65535}, false},
        {"the none id", {{{0, "a"}, {0xFFFF, "b"}}}, false},
        {"name past 1024", {{{0, "a"}, {1, std::string(kFileIdNameMax + 1, 'x')}}}, false},
        {"name of 1024", {{{1, std::string(kFileIdNameMax, 'x')}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPacketWriter writer;
        // With false the message id is left out, so the reader can start on the content directly.
        WriteFileIdsContent(writer, c.content, false);
        CPacketReader reader;
        reader.FromWriter(writer);
        FileIdsMessage message;
        CFileIDTable table;
        // Id 0 is taken beforehand, so a valid message that names id 0 also has to replace an
        // existing entry.
        table.SetEntry("old", 0);
        const bool ok = ReadFileIdsMessage(reader, &message);
        EXPECT_EQ(ok, c.valid);
        // Parsing and applying are separate steps. A message is applied after it has been read in
        // full, so a bad second entry cannot leave the first one in the table.
        if (!ok) continue;
        EXPECT_EQ(message.entries, c.content.entries);
        EXPECT_TRUE(ApplyFileIdsMessage(table, message));
        // An empty name is still an entry: id 3 then gives an empty string, not the null of an
        // unused slot.
        for (const auto& [id, name] : c.content.entries) EXPECT_EQ(table.GetName(id), name);
    }
}

// Tries every length from 0 bytes to one short of the full message. Cuts fall inside the count,
// the ids and the names, and right between entries, where the announced count is what shows that
// something is missing. The full message is read at the end to prove that the bytes themselves
// were good.
TEST(FileIdsMessage, AMessageCutAtAnyByteIsRefused) {
    FileIdsContent content;
    content.entries = {{0, "Worlds\\Start.dat"}, {1, "b"}, {300, ""}, {2, "Sounds\\Door.wav"}};
    CPacketWriter writer;
    WriteFileIdsContent(writer, content, false);
    const std::vector<std::uint8_t> bytes = PacketBytes(writer);
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        CPacketReader reader = ReaderFromBytes(bytes.data(), size);
        FileIdsMessage message;
        EXPECT_FALSE(ReadFileIdsMessage(reader, &message)) << size;
    }
    CPacketReader whole = ReaderFromBytes(bytes.data(), bytes.size());
    FileIdsMessage message;
    EXPECT_TRUE(ReadFileIdsMessage(whole, &message));
    EXPECT_EQ(message.entries, content.entries);
}

}  // namespace
