// A remote client over UDP on 127.0.0.1 against a real server of this
// process: the join says the world is ready once, the game's messages
// arrive as exactly their bits, and content transfer's list reaches the
// client's content manager, whose answer reaches the server's.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/console/client_console.h"
#include "core/console/console_state.h"
#include "files/manager/file_mgr.h"
#include "net/messages/message_factory.h"
#include "net/messages/message_ids.h"
#include "net/packets/packet_writer.h"
#include "net/transfer/client_content_mgr.h"
#include "qv_content_transfer.h"
#include "qv_message.h"
#include "server/clients/client_handlers.h"
#include "server/console/server_console_state.h"
#include "server/interface/server_interface.h"
#include "server/manager/server_services.h"
#include "tests/client/support/hosted_server_session.h"
#include "tools/archive/archive_writer.h"

namespace {

// Shared by the whole process, so SetUp zeroes it; otherwise a join in an earlier test would still
// be counted in the next one.
int g_worldReadyCount = 0;

// Counts first and then hands the message on to sm_HandleWorldReady, returning its result
// unchanged, so the server handles the join as it would without the counter.
std::int32_t CountWorldReady(CServerMgr& server, CPacketReader& message, CServerClient* client) {
    ++g_worldReadyCount;
    return sm_HandleWorldReady(server, message, client);
}

// 19 bits: not a whole number of bytes, so padding would show.
IQVMessageReader* GameMessage() {
    CPacketWriter writer;
    writer.WriteBits(0x1234, 16);
    writer.WriteBits(5, 3);
    CPacketReader packet;
    packet.FromWriter(writer);
    IQVMessageReader* const reader = CreateServerMessageReader(packet);
    // The reference taken here belongs to the caller, who must call Release once the last send is
    // done. A null reader is passed back as it is, so callers check for it.
    if (reader) reader->AddRef();
    return reader;
}

// Keeps one entry per call, in arrival order, so a test can tell a missing event from a repeated
// one. Progress and per-file events are ignored.
struct ServerContentEvents final : IServerContentTransferNotify {
    void OnProgress(CServerClient*, const char*, std::uint32_t, std::uint32_t, float) override {}
    void OnFileSent(CServerClient*, const char*, std::uint32_t, float) override {}
    void OnListSent(CServerClient* client) override { listSent.push_back(client); }
    void OnClientDone(CServerClient* client) override { done.push_back(client); }
    void OnStatus(CServerClient*, std::uint32_t code) override { statuses.push_back(code); }
    std::vector<CServerClient*> listSent;
    std::vector<CServerClient*> done;
    std::vector<std::uint32_t> statuses;
};

// The client's side of the same exchange. Each OnStarting call adds its count to the list, so one
// start with nothing to fetch reads as {0}, while no start at all leaves the list empty.
struct ClientContentEvents final : IClientContentTransferNotify {
    void OnProgress(const char*, std::uint32_t, std::uint32_t, float) override {}
    void OnFileReceived(const char*, std::uint32_t, float) override {}
    void OnStarting(std::uint64_t, std::uint32_t count) override { starting.push_back(count); }
    void OnAllDone() override { ++allDone; }
    void OnStatus(std::uint32_t code, const char16_t*) override { statuses.push_back(code); }
    std::vector<std::uint32_t> starting;
    int allDone = 0;
    std::vector<std::uint32_t> statuses;
};

class UdpServerMessages : public HostedServerSession {
protected:
    // The base comes first because server_ is used right after it. The handler is replaced before
    // any test joins, so the first world-ready message is already counted.
    void SetUp() override {
        HostedServerSession::SetUp();
        g_worldReadyCount = 0;
        server_->SetMessageHandler(CTS_WORLD_READY, CountWorldReady);
    }
    // The event recorders are locals of a test body and are gone by the time this runs, even when
    // an ASSERT ended the test early. Both managers must therefore drop their pointers before the
    // base shuts the session down.
    void TearDown() override {
        if (IQVServerContentTransfer* const transfer = sm_GetServerContentTransfer()) transfer->SetNotify(nullptr, 0);
        GetClientContentMgr().SetNotify(nullptr, 0);
        HostedServerSession::TearDown();
    }
    // Runs a fixed number of frames, stopping with false at the first Step that fails. The tests
    // use it after a wait, to give a surplus message time to show up.
    bool Frames(int count) {
        for (int i = 0; i < count; ++i) {
            if (!Step()) return false;
        }
        return true;
    }
};

// However many frames the client runs in the world, it said so once.
TEST_F(UdpServerMessages, TheJoinSaysTheWorldIsReadyExactlyOnce) {
    ASSERT_TRUE(JoinOverUdp());
    ASSERT_TRUE(Frames(40));
    EXPECT_EQ(g_worldReadyCount, 1);
    EXPECT_EQ(Player()->state, kClientInWorld);
}

// What the join sends lands where it belongs; the sky's transform follows
// the updates, and leaving the world unloads the client's.
TEST_F(UdpServerMessages, TheJoinTheSkyAndTheUnloadArrive) {
    // Set before the join, since the server makes this call while the client is being added. The
    // variable set here is the one looked up on the client below.
    game_.On("OnAddClient", [](const TestServerCall& call, std::uintptr_t*) {
        con_SetVarString(sm_GetServerConsole()->GetConsoleState(), "HostRules", "last crate standing");
        EXPECT_EQ(sm_FinishClientConnect(call.client), QV_OK);
        return false;
    });
    ASSERT_TRUE(JoinOverUdp());
    CServerClient* const player = Player();
    EXPECT_EQ(Session()->GetClientId(), player->id);
    ASSERT_NE(player->controlledObject, nullptr);
    // Sent as the player enters the world, so it may still be on its way.
    EXPECT_TRUE(RunUntil([&] { return Session()->GetOwnObjectId() == player->controlledObject->objectId; }))
        << Session()->GetOwnObjectId();
    // The server's variable must be found in the manager's copy of the server console and must not
    // leak into the client's own console.
    ConsoleVar* const copied = con_FindVar(&manager_->GetServerConsole(), "HostRules");
    ASSERT_NE(copied, nullptr);
    EXPECT_STREQ(copied->value, "last crate standing");
    EXPECT_EQ(con_FindVar(con_GetClientConsole(), "HostRules"), nullptr);

    QVRigidTransform sky;
    sky.pos = QVVector(12.5f, -3.0f, 800.25f);
    sky.rot = quat_FromEuler(0.25f, 1.0f, 0.0f);
    ASSERT_EQ(sm_GetServerInterface().SetSkyTransform(&sky), QV_OK);
    const SkyTransform& seen = manager_->GetSkyTransform();
    // Only the position is waited for. The rotation is compared straight afterwards without
    // another wait, so both have to arrive in the same update.
    EXPECT_TRUE(RunUntil([&] { return seen.pos == sky.pos; }));
    EXPECT_EQ(seen.rotation, sky.rot);

    server_->ClientExitWorld(*player);
    EXPECT_TRUE(RunUntil([&] { return !Session()->IsWorldLoaded(); }));
    EXPECT_EQ(Session()->GetOwnObjectId(), 0xFFFF);
}

// The game's own messages, to one client and to all, reach the client's
// game as readers of exactly the bits the server's game wrote.
TEST_F(UdpServerMessages, TheGamesMessagesArriveAsExactlyTheirBits) {
    ASSERT_TRUE(JoinOverUdp());
    struct Seen {
        std::uint32_t size;
        std::uint32_t first;
        std::uint32_t tail;
    };
    std::vector<Seen> shell;
    std::vector<Seen> sfx;
    // The returned handler holds a reference to the vector, which must outlive every frame that
    // can call it. Reading advances the message, so the 16 bits and then the 3 are taken in the
    // order GameMessage wrote them.
    const auto keep = [](std::vector<Seen>& into) {
        return [&into](const TestClientCall& call, std::uintptr_t*) {
            const std::uint32_t size = call.message->Size();
            const std::uint32_t first = call.message->ReadBits(16);
            into.push_back({size, first, call.message->ReadBits(3)});
            return false;
        };
    };
    script_.On("OnMessage", keep(shell));
    script_.On("OnSFXMessage", keep(sfx));

    IQVServer& api = sm_GetServerInterface();
    IQVMessageReader* const message = GameMessage();
    ASSERT_NE(message, nullptr);
    // The same reader serves all three sends. One names the player and the next passes null for
    // everybody, so the single client gets two OnMessage calls and one OnSFXMessage.
    ASSERT_EQ(api.SendToClient(message, Player(), 1), QV_OK);
    ASSERT_EQ(api.SendToClient(message, nullptr, 1), QV_OK);
    ASSERT_EQ(api.SendSFXMessage(message, 1), QV_OK);
    message->Release();

    // Waits for at least two, then runs five more frames, so that a duplicate would break the
    // exact counts checked next.
    ASSERT_TRUE(RunUntil([&] { return shell.size() >= 2 && !sfx.empty(); }));
    ASSERT_TRUE(Frames(5));
    ASSERT_EQ(shell.size(), 2u);
    ASSERT_EQ(sfx.size(), 1u);
    shell.push_back(sfx[0]);
    for (const Seen& seen : shell) {
        // 16 + 3 = 19; a message padded to whole bytes would report 24.
        EXPECT_EQ(seen.size, 19u);
        EXPECT_EQ(seen.first, 0x1234u);
        EXPECT_EQ(seen.tail, 5u);
    }
}

// The server's archive list reaches the client's content manager; it has
// every archive already and says so, which reaches the server's.
TEST_F(UdpServerMessages, TheContentListReachesTheClientAndItsAnswerTheServer) {
    CArchiveWriter writer;
    std::string error;
    ASSERT_TRUE(writer.AddMember("data.bin", std::vector<std::uint8_t>(3000, 7), false, &error)) << error;
    writer.SetFlags(false, true);
    std::uint8_t id[16];
    for (std::uint8_t i = 0; i < 16; ++i) id[i] = static_cast<std::uint8_t>(0x50 + i);
    writer.SetId(id);
    const std::string path = folder_.Disk("offered.qvar");
    ASSERT_TRUE(writer.WriteToFile(path, &error)) << error;
    // The archive has to be in the file manager before PrepareFiles runs, so that it can be part
    // of the list sent to the client.
    ASSERT_NE(GetFileMgr().AddTree(path.c_str()), nullptr);

    ASSERT_TRUE(JoinOverUdp());
    IQVServerContentTransfer* const transfer = sm_GetServerContentTransfer();
    ASSERT_NE(transfer, nullptr);
    ASSERT_EQ(transfer->PrepareFiles(false), QV_OK);
    ServerContentEvents serverEvents;
    ClientContentEvents clientEvents;
    ASSERT_EQ(transfer->SetNotify(&serverEvents, 0xFFFFFFFFu), QV_OK);
    GetClientContentMgr().SetNotify(&clientEvents, 0xFFFFFFFFu);

    ASSERT_EQ(transfer->SendFileList(Player()), QV_OK);
    // The server's done event is the last step of the round trip: the list went out, the client
    // handled it and its answer came back. The five frames after it would bring in any repeated
    // event.
    ASSERT_TRUE(RunUntil([&] { return !serverEvents.done.empty(); }));
    ASSERT_TRUE(Frames(5));

    // Searches instead of comparing the whole list, as other archives may be offered too. The
    // record carries the bare name, not the disk path given to AddTree.
    bool listed = false;
    for (const ArchiveRecord& record : GetClientContentMgr().GetOffered()) {
        listed = listed || std::string(record.path) == "offered.qvar";
    }
    EXPECT_TRUE(listed);
    // The braces make a list of one element with the value 0: OnStarting came exactly once, with a
    // count of zero.
    EXPECT_EQ(clientEvents.starting, std::vector<std::uint32_t>{0u}) << "nothing to download";
    EXPECT_EQ(clientEvents.allDone, 1);
    EXPECT_TRUE(clientEvents.statuses.empty());
    EXPECT_EQ(serverEvents.listSent, std::vector<CServerClient*>{Player()});
    EXPECT_EQ(serverEvents.done, std::vector<CServerClient*>{Player()});
    EXPECT_TRUE(serverEvents.statuses.empty());
}

}  // namespace
