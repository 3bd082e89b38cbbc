// A local server through the harness, the way the client session runs one:
// made, its module loaded, listening on "local", its frames run on the
// virtual clock, fake clients connected through paired local drivers, and
// ended through Term with nothing left.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "core/errors/error_report.h"
#include "core/os/os_time.h"
#include "net/manager/local_driver.h"
#include "net/packets/packet_writer.h"
#include "server/classes/class_mgr.h"
#include "server/manager/server_mgr.h"
#include "server/objects/game_objects.h"
#include "support/game_call_record.h"
#include "support/print_capture.h"
#include "tests/server/support/scripted_server.h"
#include "tests/server/support/server_harness.h"

namespace {

// Joins the given number of copies end to end; a count of zero or below gives an empty string.
// With 3 it spells out the two lines that each of three frames adds to the record.
std::string Repeat(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

TEST(ServerHarness, RunsALocalServerOnTheVirtualClockAndMeetsAClient) {
    ServerHarness harness;
    GameCallRecords records;
    PrintCapture prints;
    // The module has to be in place before the server starts. ASSERT ends the test on failure,
    // since the lines below dereference the server.
    ASSERT_TRUE(harness.MountModule(test_modules::kRecording));
    ASSERT_EQ(harness.StartLocal(), QV_OK);
    ASSERT_EQ(g_pServerMgr, harness.Server());
    EXPECT_TRUE(prints.Contains("Listening on driver: local"));
    EXPECT_EQ(std::memcmp(harness.Server()->GetNetMgr().GetAppGuid(), kHarnessAppGuid, 16), 0);
    // An exact match, so the asset CRC flag must be absent; the next test asks for it by passing
    // true to CreateServer.
    EXPECT_EQ(harness.Server()->GetServerFlags(), kServerSharedServices);
    EXPECT_FALSE(harness.Server()->IsWorldRunning());

    FakeClient& client = harness.AddClient();
    // The clock starts at 0 and each frame moves it by its argument, so three frames of 50 leave
    // it at 150.
    for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(harness.Frame(50), QV_OK);
    // The setup lines come once, ahead of the frames. The record is compared whole, so an extra,
    // missing or reordered call fails the test.
    EXPECT_EQ(records.Server(),
              "ObjectDLLSetup 17 set\nOnServerInitialized\n" + Repeat("PreUpdate\nPostUpdate\n", 3));
    EXPECT_EQ(harness.Server()->GetLastUpdateMs(), 150u);

    // Told of the connection through the paired drivers.
    EXPECT_EQ(harness.Server()->GetNetMgr().GetConnectionCount(), 1u);
    EXPECT_TRUE(client.IsConnected());

    // Wall-clock time changes nothing: only a frame moves the clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // A clock that followed the 30 ms sleep would read about 180 here.
    EXPECT_EQ(os_GetTimeMS(), 150u);

    // The client reference is still used after this call, so the harness must keep its fake
    // clients alive beyond the end of the server.
    harness.Stop();
    EXPECT_EQ(g_pServerMgr, nullptr);
    EXPECT_FALSE(client.IsConnected());
    // The lines read above are not returned a second time, and shutting down leaves no new line to
    // read.
    EXPECT_EQ(records.Server(), "(no record)");
    EXPECT_TRUE(FolderEntries(harness.CopyFolder()).empty());
}

TEST(ServerHarness, ASecondServerWhileOneRunsGivesOneAndLeavesTheFirst) {
    ServerHarness harness;
    ASSERT_EQ(harness.CreateServer(true), QV_OK);
    // Kept so that the refused second creation can be shown to leave the same object in place,
    // both in the harness and in the global.
    CServerMgr* const first = harness.Server();
    EXPECT_EQ(first->GetServerFlags(), kServerSharedServices | kServerTrackAssetCRCs);
    EXPECT_EQ(harness.CreateServer(), QV_ERROR);
    EXPECT_EQ(harness.Server(), first);
    EXPECT_EQ(g_pServerMgr, first);
}

// A module whose definitions kept their slots would leave the third server
// with no classes at all.
TEST(ServerHarness, ThreeLocalServersInOneProcessEachBuildTheirWholeBank) {
    for (const bool loose : {false, true}) {
        SCOPED_TRACE(loose ? "loose module" : "archived module");
        // One harness serves the three starts of a module form, so the second and third servers
        // run on whatever Stop left behind. A new harness is made only for the other form.
        ServerHarness harness;
        ASSERT_TRUE(loose ? harness.MountLooseModule(test_modules::kRecording)
                          : harness.MountModule(test_modules::kRecording));
        for (int start = 0; start < 3; ++start) {
            SCOPED_TRACE(start);
            ASSERT_EQ(harness.StartLocal(), QV_OK);
            CClassMgr& classes = harness.Server()->GetClassMgr();
            EXPECT_EQ(classes.GetBankCount(), 17u);
            // Slot 0 on each start shows that the slot was given back by the previous Stop; a slot
            // still held would push the next server to another one.
            EXPECT_EQ(classes.GetSlot(), 0u);
            EXPECT_NE(classes.FindClass("MainWorld"), nullptr);
            ASSERT_EQ(harness.Frame(10), QV_OK);
            harness.Stop();
            EXPECT_EQ(g_pServerMgr, nullptr);
        }
    }
}

TEST(ServerHarness, ListeningOnAnUnknownDriverStoresTheError) {
    ServerHarness harness;
    PrintCapture prints;
    ASSERT_EQ(harness.CreateServer(), QV_OK);
    // Listen reports failure by returning false, while the code and the driver name stay in the
    // server for the two error getters below.
    EXPECT_FALSE(harness.Server()->Listen("carrier pigeon", "Drossvale Session"));
    EXPECT_EQ(harness.Server()->GetLastError(), QV_ERRORINITTINGNETDRIVER);
    EXPECT_EQ(harness.ErrorText(), u"Unable to start the network driver carrier pigeon.");
    EXPECT_FALSE(prints.Contains("Listening on driver"));
    // The failed start must leave no half-added driver behind.
    EXPECT_EQ(harness.Server()->GetNetMgr().GetDriverCount(), 0u);
    EXPECT_EQ(harness.Server()->FindLocalDriver(), nullptr);
}

TEST(ServerHarness, TheErrorStringIsCopiedWithinTheCallersCount) {
    ServerHarness harness;
    ASSERT_EQ(harness.CreateServer(), QV_OK);
    harness.Server()->SetError(QV_ERRORINITTINGNETDRIVER, {"x"});
    char16_t buffer[6];
    // The filler makes a write past the count visible. A count of 5 leaves room for four
    // characters and the terminator, so the text is cut to "Unab" and the sixth element keeps its
    // '#'.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    harness.Server()->GetErrorString(buffer, 5);
    EXPECT_EQ(std::u16string(buffer), u"Unab");
    EXPECT_EQ(buffer[5], u'#');
    // A null buffer and a count of 0 are both accepted and write nothing, so the earlier text
    // survives.
    harness.Server()->GetErrorString(nullptr, 5);
    harness.Server()->GetErrorString(buffer, 0);
    EXPECT_EQ(std::u16string(buffer), u"Unab");
    // A new server starts without an error.
    harness.Stop();
    ASSERT_EQ(harness.CreateServer(), QV_OK);
    EXPECT_EQ(harness.Server()->GetLastError(), QV_OK);
    EXPECT_EQ(harness.ErrorText(), u"");
}

TEST(ServerHarness, TakingADriverMovesItIntoTheServer) {
    ServerHarness harness;
    ASSERT_EQ(harness.CreateServer(true), QV_OK);
    // Declared after the harness, so it is destroyed first; the driver must have left its list by
    // then because the server goes on using it.
    CNetMgr client;
    client.Init();
    CNetDriver* const driver = client.AddDriver("local");
    ASSERT_NE(driver, nullptr);
    // The same driver object changes managers: the client's count drops to 0 and the driver's own
    // back pointer names the server's manager.
    EXPECT_TRUE(harness.Server()->TakeDriver(driver));
    EXPECT_EQ(client.GetDriverCount(), 0u);
    EXPECT_EQ(driver->GetNetMgr(), &harness.Server()->GetNetMgr());
    EXPECT_EQ(harness.Server()->GetTakenDriver(), driver);
    EXPECT_EQ(harness.Server()->FindLocalDriver(), driver);
    // Taking it again, or nothing, changes nothing.
    EXPECT_TRUE(harness.Server()->TakeDriver(driver));
    EXPECT_TRUE(harness.Server()->TakeDriver(nullptr));
    EXPECT_EQ(harness.Server()->GetNetMgr().GetDriverCount(), 1u);
}

// Builds a 40-bit packet, the id in 8 bits and then the serial in 32. Readers must take the fields
// in that order and with those widths.
CPacketReader Packet(std::uint8_t id, std::uint32_t serial) {
    CPacketWriter writer;
    writer.WriteBits(id, 8);
    writer.WriteBits(serial, 32);
    CPacketReader packet;
    packet.FromWriter(writer);
    return packet;
}

// Each fake client has a driver of the server's of its own, and keeps what
// it receives by message id, in order.
TEST(ServerHarness, FakeClientsKeepTheirPacketsByIdInOrder) {
    ServerHarness harness;
    ASSERT_TRUE(harness.MountModule(test_modules::kRecording));
    ASSERT_EQ(harness.StartLocal(), QV_OK);
    FakeClient& first = harness.AddClient();
    FakeClient& second = harness.AddClient();
    ASSERT_EQ(harness.Frame(10), QV_OK);
    CNetMgr& net = harness.Server()->GetNetMgr();
    ASSERT_EQ(net.GetConnectionCount(), 2u);
    ASSERT_TRUE(first.IsConnected() && second.IsConnected());
    // What the server sends on its own as the clients join.
    first.ClearReceived();
    second.ClearReceived();

    // The peer of the client's driver is the server's end of the pair, and its connection is the
    // one to send on to reach this client alone. The cast relies on both ends being local drivers.
    CNetConn* const toFirst = static_cast<CLocalDriver*>(first.Driver()->GetPeer())->GetConnection();
    // The serials tell the two packets of id 4 apart, so a swapped order shows up as 3 before 1.
    for (const auto& [id, serial] : {std::pair{4, 1}, {12, 2}, {4, 3}}) {
        ASSERT_TRUE(net.Send(Packet(static_cast<std::uint8_t>(id), serial), toFirst, 1));
    }
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_EQ(first.ReceivedIds(), (std::vector<std::uint8_t>{4, 12, 4}));
    ASSERT_EQ(first.Received(4).size(), 2u);
    for (const std::uint32_t serial : {1u, 3u}) {
        // Reading is done on a copy of the stored packet. Serial 1 was sent first and sits at
        // index 0, serial 3 at index 1.
        CPacketReader packet = first.Received(4)[serial == 1 ? 0 : 1];
        EXPECT_EQ(packet.ReadBits(8), 4u);
        EXPECT_EQ(packet.ReadBits(32), serial);
    }
    EXPECT_EQ(first.Received(12).size(), 1u);
    EXPECT_TRUE(first.Received(99).empty());
    EXPECT_TRUE(second.ReceivedIds().empty());
    // Raw packets go the other way too.
    EXPECT_TRUE(second.Send(Packet(6, 7)));
}

// The script runs inside the engine's calls, and may call the engine back.
TEST(ServerHarness, TheScriptDecidesWhatTheGameDoesInAFrame) {
    ServerHarness harness;
    ScriptedServer script;
    GameCallRecords records;
    ASSERT_TRUE(harness.MountModule(test_modules::kRecording));
    ASSERT_EQ(harness.StartLocal(), QV_OK);
    CGameObject* made = nullptr;
    // The callback writes to a local by reference, so that local must outlive the frame that runs
    // it.
    script.On("PreUpdate", [&](const TestServerCall&, std::uintptr_t*) {
        made = sm_AllocGameObject(g_pServerMgr->GetClassMgr().FindClass("Crate"));
        return false;
    });
    ASSERT_EQ(harness.Frame(20), QV_OK);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(script.ObjectsOf("construct"), std::vector<void*>{made});
    // The construct line falls between PreUpdate and PostUpdate, which proves that the allocation
    // ran inside the callback.
    EXPECT_EQ(records.Server(), "ObjectDLLSetup 17 set\nOnServerInitialized\nPreUpdate\nCrate.construct\nPostUpdate\n");
    // The test allocated this object itself, so it also frees it, with the same class and while
    // the server that holds the class is still running.
    sm_FreeGameObject(harness.Server()->GetClassMgr().FindClass("Crate"), made);
}

}  // namespace
