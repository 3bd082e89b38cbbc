// The server console's programs and the packet trace: "objectinfo"'s exact
// text, "ShowGameVars", and "packet.trc" entries with and without their
// delimiter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

#include "net/packets/packet_writer.h"
#include "qv_game_object.h"
#include "server/console/packet_trace.h"
#include "server/console/server_console_state.h"
#include "server/console/server_programs.h"
#include "server/manager/server_mgr.h"
#include "server/manager/server_services.h"
#include "server/server_settings.h"
#include "tests/server/support/scripted_server.h"
#include "tests/server/support/server_harness.h"
#include "tests/support/print_capture.h"

namespace {

const char* const kRule = "---------------------------------------------------------------------------------";

// Both members exist before SetUp starts the server. Being declared later, script is destroyed
// before harness.
class ServerConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("QV_DATA_DIR", harness.Folder().Disk("data").c_str(), 1);
        // A failed ASSERT here returns from SetUp, and gtest then skips the test body, so no test
        // runs with a null server.
        ASSERT_TRUE(harness.MountModule(test_modules::kRecording));
        ASSERT_EQ(harness.StartLocal(), QV_OK);
        server = harness.Server();
    }
    // The cv settings are globals shared by the whole test program. Without this reset, a test
    // that turns tracing on would leave it on for the next one.
    void TearDown() override {
        cv::STracePackets = 0;
        cv::DelimitPackets = 1;
        ::unsetenv("QV_DATA_DIR");
    }
    // Returns the engine's side of the new object, or null when creation fails, so callers check
    // the result.
    CQVObject* Make(const char* cls) {
        ObjectCreateInfo info;
        CGameObject* const game = server->CreateObject(server->GetClassMgr().FindClass(cls), info);
        return game ? game->engineObject : nullptr;
    }

    ServerHarness harness;
    ScriptedServer script;
    CServerMgr* server = nullptr;
};

TEST_F(ServerConsoleTest, ObjectInfoWithNoObjectsPrintsHeadersAndZeroTotals) {
    ASSERT_EQ(server->GetObjectList().count, 0u);
    PrintCapture prints;
    sm_ShowObjectInfo(0, nullptr);
    EXPECT_EQ(prints.Lines(), (std::vector<std::string>{
                                  "------------------------- Object Information ------------------------------------",
                                  "Class                (OBJECTS) Total Active    (BYTES) Per Class    Total",
                                  kRule,
                                  " ",
                                  "Totals               (OBJECTS) Total Active    (BYTES)  Total",
                                  "                                  0      0               0",
                                  kRule,
                              }));
}

TEST_F(ServerConsoleTest, ObjectInfoPadsShortNamesAndCutsLongOnes) {
    ASSERT_EQ(harness.LoadWorld(kHarnessWorld, kRunWorld), QV_OK);
    // The loaded world may bring objects of its own, so the totals are checked relative to this
    // count.
    const std::uint32_t before = server->GetObjectList().count;
    ASSERT_TRUE(Make("Crate") && Make("Crate") && Make("NameOf33Characters_______________"));
    const std::uint32_t crateSize = server->GetClassMgr().FindClass("Crate")->def->objectSize;
    PrintCapture prints;
    sm_ShowObjectInfo(0, nullptr);
    const std::vector<std::string> lines = prints.Lines();
    char crate[128];
    // Both crates count as active. With a size of 100 the row would end in "   100 |    200 ". The
    // whole line must match, so the world may hold no other Crate.
    std::snprintf(crate, sizeof(crate), "Crate                         |   2 |    2  |             %6u | %6u ", crateSize,
                  2 * crateSize);
    EXPECT_NE(std::find(lines.begin(), lines.end(), crate), lines.end());
    bool cut = false;
    // rfind with position 0 only tests the start of the line. The bar directly after the shortened
    // name shows that the rest was dropped.
    for (const std::string& line : lines) cut |= line.rfind("NameOf33Characters_____________| ", 0) == 0;
    EXPECT_TRUE(cut);
    char totals[64];
    std::snprintf(totals, sizeof(totals), "                                %3u", before + 3);
    // The last line is the closing rule, so the totals stand just before it. Only the object total
    // is compared, as the other columns depend on the world.
    EXPECT_EQ(lines[lines.size() - 2].rfind(totals, 0), 0u) << lines[lines.size() - 2];
}

TEST_F(ServerConsoleTest, ShowGameVarsListsTheStoreUnderItsHeader) {
    ConsoleState* const state = sm_GetServerConsole()->GetConsoleState();
    con_SetVarString(state, "ConsoleProbe", "seven");
    PrintCapture prints;
    sm_ShowGameVars(0, nullptr);
    const std::vector<std::string> lines = prints.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Game vars --------------------");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ConsoleProbe = seven"), lines.end());
    // The programs are in the store under their names.
    for (const char* name : {"ShowGameVars", "ShowUsedFiles", "objectinfo", "ExhaustMemory"}) {
        EXPECT_NE(con_FindProgram(state, name), nullptr) << name;
    }
}

TEST_F(ServerConsoleTest, PacketTraceWritesLengthWordsAndTheDelimiter) {
    cv::STracePackets = 1;
    // Writes 44 bits, so the second value straddles a word boundary: 20 of its bits fall in the
    // first word and 12 in the second.
    const auto packet = [](CPacketWriter& writer) {
        writer.WriteBits(0xABC, 12);
        writer.WriteBits(0x12345678, 32);
    };
    CPacketWriter first;
    packet(first);
    cv::DelimitPackets = 1;
    sm_TracePacket(first);
    CPacketWriter second;
    packet(second);
    cv::DelimitPackets = 0;
    sm_TracePacket(second);
    // Writing goes on after a trace.
    second.WriteBits(1, 1);
    // 44 bits plus the one just written: tracing must leave the writer's contents and position as
    // they were.
    EXPECT_EQ(second.GetBitCount(), 45u);
    // Closed before the file is read back, so that both entries are complete on disk.
    sm_CloseTraceFile();

    std::ifstream file(harness.Folder().Disk("data") + "/packet.trc", std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    // The shift drops the top 12 bits, leaving 0x45678000, and with 0xABC the word is 0x45678ABC.
    // The dropped bits become word1, 0x123.
    const std::uint32_t word0 = 0xABC | 0x12345678u << 12;
    const std::uint32_t word1 = 0x12345678u >> 20;
    // The entry opens with its length in bits, not bytes, as four bytes with the lowest first.
    std::vector<std::uint8_t> entry = {44, 0, 0, 0};
    for (std::uint32_t word : {word0, word1}) {
        // Lowest byte first: word0 gives BC 8A 67 45 and word1 gives 23 01 00 00. The last word is
        // written whole, its unused bits zero.
        for (int i = 0; i < 4; ++i) entry.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    }
    std::vector<std::uint8_t> expected = entry;
    // The delimiter is a two-byte length, 5, and then its text without a terminator. It follows
    // the first entry only.
    for (std::uint8_t b : std::initializer_list<std::uint8_t>{5, 0, '*', 'E', 'N', 'D', '*'}) expected.push_back(b);
    expected.insert(expected.end(), entry.begin(), entry.end());
    EXPECT_EQ(bytes, expected);
}

TEST_F(ServerConsoleTest, NoTraceIsWrittenWhileTracingIsOff) {
    CPacketWriter writer;
    writer.WriteBits(1, 8);
    sm_TracePacket(writer);
    sm_CloseTraceFile();
    // Even an empty file would open as good, so this shows that none was created.
    EXPECT_FALSE(std::ifstream(harness.Folder().Disk("data") + "/packet.trc").good());
}

}  // namespace
