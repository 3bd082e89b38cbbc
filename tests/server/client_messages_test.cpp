// The client-to-server messages on the server: what each one does, from
// whom it counts, and what their damaged and hostile forms leave (nothing
// beyond what the message may change).
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/console/console_state.h"
#include "files/manager/file_mgr.h"
#include "net/messages/message_factory.h"
#include "net/messages/message_ids.h"
#include "net/packets/packet_writer.h"
#include "net/replication/object_id_code.h"
#include "net/transfer/server_content_mgr.h"
#include "net/transfer/transfer_messages.h"
#include "qv_content_transfer.h"
#include "qv_message.h"
#include "server/clients/client_handlers.h"
#include "server/clients/sounds_done.h"
#include "support/print_capture.h"
#include "tests/server/clients/client_fixture.h"
#include "tests/server/support/join_messages.h"
#include "tools/archive/archive_writer.h"

namespace {

class ClientMessagesTest : public ServerClientsTest {
protected:
    // The variable of the server's store, or null.
    const char* ServerValue(const char* name) const {
        const ConsoleVar* const variable = con_FindVar(Console(), name);
        return variable ? variable->value : nullptr;
    }
};

// --- CTS_CONNECT_DATA ---------------------------------------------------------

// The data counts once, while the client waits for it: a copy sent later,
// even in the world, neither replaces it nor runs the game's admission again.
TEST_F(ClientMessagesTest, RepeatedConnectDataIsIgnored) {
    AcceptClients();
    RunWorld();
    FakeClient& fake = Join(true, {1, 2});
    CServerClient* const client = RecordOf(fake);
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(fake.Send(ConnectDataDesc({3, 4, 5})));
    ASSERT_EQ(harness.Frame(10), QV_OK);
    ASSERT_TRUE(fake.Send(EmptyMessageDesc(ClientMessageKind::WorldReady)));
    ASSERT_EQ(harness.Frame(10), QV_OK);
    ASSERT_EQ(client->state, kClientInWorld);
    ASSERT_TRUE(fake.Send(ConnectDataDesc({6})));
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_EQ(script.CountOf("OnAddClient"), 1u);
    ASSERT_EQ(client->GetClientDataSize(), 2u);
    EXPECT_EQ(client->GetClientData()[1], 2u);
    EXPECT_EQ(client->state, kClientInWorld);
}

// A body shorter than its length is not filled up with zeros: it is not
// taken, and a whole one after it is.
TEST_F(ClientMessagesTest, ConnectDataShorterThanItsLengthIsIgnored) {
    FakeClient& fake = Connect();
    CServerClient* const client = RecordOf(fake);
    ClientMessageDesc cut = ConnectDataDesc({1, 2, 3});
    cut.declaredLength = 4;
    ASSERT_TRUE(fake.Send(cut));
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_EQ(client->flags & kClientFlagDataReceived, 0u);
    EXPECT_EQ(script.CountOf("OnAddClient"), 0u);
    EXPECT_EQ(client->GetClientData(), nullptr);

    // No data at all is data too.
    ASSERT_TRUE(fake.Send(ConnectDataDesc({})));
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_NE(client->flags & kClientFlagDataReceived, 0u);
    EXPECT_EQ(script.CountOf("OnAddClient"), 1u);
    EXPECT_EQ(client->GetClientDataSize(), 0u);
    EXPECT_EQ(client->GetClientData(), nullptr);
}

// --- CTS_BANDWIDTH and CTS_SOUNDS_DONE ------------------------------------------

// The rate arrives in units of 8000 bit/s, up to 0xFFFF of them; only a
// change asks for the bandwidth to be shared again.
TEST_F(ClientMessagesTest, TheRequestedRateAndTheShareAfterIt) {
    FakeClient& fake = Connect(true);
    CServerClient* const client = RecordOf(fake);
    ASSERT_EQ(harness.Frame(10), QV_OK);
    ASSERT_FALSE(server->GetBandwidthRebalance());
    const struct {
        std::uint16_t units;
        std::uint32_t rate;
        bool shared;
    } steps[] = {{0xFFFF, 524280000u, true}, {0xFFFF, 524280000u, false}, {32, 256000u, true}, {0, 0u, true}};
    for (const auto& step : steps) {
        ASSERT_TRUE(fake.Send(BandwidthDesc(step.units)));
        ASSERT_EQ(harness.Frame(10), QV_OK);
        EXPECT_EQ(client->requestedBandwidth, step.rate) << step.units;
        // The share runs at the start of the next frame.
        EXPECT_EQ(server->GetBandwidthRebalance(), step.shared) << step.units;
    }
    // Asking 0xFFFF units, the client gets the whole target it shares with
    // nobody.
    ASSERT_TRUE(fake.Send(BandwidthDesc(0xFFFF)));
    ASSERT_EQ(harness.Frame(10), QV_OK);
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_EQ(client->bandwidth, 256000u);
}

struct SoundsCase {
    const char* name;
    ClientMessageDesc message;
    std::vector<std::uint16_t> ids;
};

// Only whole ids are read: what is left after the last one (1 to 15 bits)
// is no id. A bandwidth report of exactly 24 bits finished nothing.
TEST(ClientSoundsDone, OnlyWholeIdsAreRead) {
    ClientMessageDesc tail15 = SoundsDoneDesc({7});
    tail15.tailBits = 15;
    ClientMessageDesc tail1 = BandwidthDesc(32, {9});
    tail1.tailBits = 1;
    tail1.tailValue = 1;
    const SoundsCase cases[] = {
        {"a rate alone", BandwidthDesc(32), {}},
        {"a rate and two ids", BandwidthDesc(32, {0, 513}), {0, 513}},
        {"an id and 1 bit", tail1, {9}},
        {"an id and 15 bits", tail15, {7}},
        {"an empty list", SoundsDoneDesc({}), {}},
        {"three ids", SoundsDoneDesc({1, 2, 0xFFFF}), {1, 2, 0xFFFF}},
    };
    for (const SoundsCase& c : cases) {
        CPacketReader packet = ClientMessagePacket(c.message);
        if (c.message.kind == ClientMessageKind::Bandwidth && c.message.soundIds.empty() && !c.message.tailBits) {
            EXPECT_EQ(packet.GetLength(), 24u) << c.name;
        }
        packet.SetPosition(c.message.kind == ClientMessageKind::Bandwidth ? 24 : 8);
        std::vector<std::uint16_t> read;
        sm_ReadFinishedSounds(packet, [&](std::uint16_t id) { read.push_back(id); });
        EXPECT_EQ(read, c.ids) << c.name;
    }
}

// --- CTS_SERVER_COMMAND -----------------------------------------------------------

// A console line counts only from the local client. What it changes reaches
// every client, the sender too.
TEST_F(ClientMessagesTest, AServerCommandCountsOnlyFromTheLocalClient) {
    FakeClient& local = Connect();
    FakeClient& remote = Connect(true);
    ASSERT_TRUE(RecordOf(local)->IsLocal());
    ASSERT_FALSE(RecordOf(remote)->IsLocal());
    local.ClearReceived();
    remote.ClearReceived();

    ASSERT_TRUE(remote.Send(ServerCommandDesc("Gamma 5")));
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_EQ(ServerValue("Gamma"), nullptr);
    EXPECT_TRUE(local.ReceivedIds().empty());
    EXPECT_TRUE(remote.ReceivedIds().empty());

    ASSERT_TRUE(local.Send(ServerCommandDesc("Gamma 5")));
    ASSERT_EQ(harness.Frame(10), QV_OK);
    ASSERT_NE(ServerValue("Gamma"), nullptr);
    EXPECT_STREQ(ServerValue("Gamma"), "5");
    for (FakeClient* fake : {&local, &remote}) {
        ASSERT_EQ(fake->ReceivedIds(), (std::vector<std::uint8_t>{STC_CONSOLE_VAR}));
        ConsoleVarMessage variable;
        ASSERT_TRUE(ReadConsoleVar(fake->Received(STC_CONSOLE_VAR)[0], &variable));
        EXPECT_EQ(variable.name, "Gamma");
        EXPECT_EQ(variable.value, "5");
    }
}

// Long lines, and lines without their end, are read from the local client
// and left alone from a remote one.
TEST_F(ClientMessagesTest, LongAndUnendedCommandLines) {
    FakeClient& local = Connect();
    FakeClient& remote = Connect(true);
    const std::string value(70000, 'x');
    ASSERT_TRUE(remote.Send(ServerCommandDesc("Long " + value)));
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_EQ(ServerValue("Long"), nullptr);
    ASSERT_TRUE(local.Send(ServerCommandDesc("Long " + value)));
    ClientMessageDesc unended = ServerCommandDesc("Open 1");
    unended.unterminated = true;
    ASSERT_TRUE(local.Send(unended));
    ASSERT_EQ(harness.Frame(10), QV_OK);
    // The console keeps what its line reader takes of it.
    ASSERT_NE(ServerValue("Long"), nullptr);
    const std::string kept = ServerValue("Long");
    EXPECT_FALSE(kept.empty());
    EXPECT_TRUE(value.compare(0, kept.size(), kept) == 0);
    EXPECT_STREQ(ServerValue("Open"), "1");
}

// --- the game's messages and unknown packets --------------------------------------------

// A game message reaches the shell as a server message over the bits after
// the id, held only for the call.
TEST_F(ClientMessagesTest, AShellMessageReachesTheGameAndIsReleased) {
    FakeClient& fake = Connect();
    CServerClient* const client = RecordOf(fake);
    std::vector<std::uint32_t> read;
    script.On("OnMessage", [&](const TestServerCall& call, std::uintptr_t*) {
        EXPECT_EQ(call.client, client);
        EXPECT_EQ(call.message->Size(), 16u);
        read.push_back(call.message->ReadBits(16));
        EXPECT_EQ(call.message->GetRefCount(), 1u);
        return false;
    });
    const MessagePoolCounts before = msg_GetPoolCounts();
    ASSERT_TRUE(fake.Send(ShellMessageDesc({0x34, 0x12})));
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_EQ(read, (std::vector<std::uint32_t>{0x1234}));
    EXPECT_EQ(msg_GetPoolCounts().serverReaders, before.serverReaders);
}

// A packet from outside any connection goes to the hook, then to the shell,
// each as its own server message over the whole packet.
TEST_F(ClientMessagesTest, AnUnknownPacketGoesToTheHookThenTheShell) {
    static std::vector<std::string> order;
    order.clear();
    script.On("ProcessPacket", [](const TestServerCall& call, std::uintptr_t*) {
        EXPECT_EQ(call.words[0], 0x0100007Fu);
        EXPECT_EQ(call.words[1], 4242u);
        order.push_back("shell " + std::to_string(call.message->ReadBits(8)));
        return false;
    });
    ServerPacketHook hook;
    hook.onPacket = [](void*, IQVMessageReader* message, std::uint32_t address, std::uint32_t port) {
        EXPECT_EQ(address, 0x0100007Fu);
        EXPECT_EQ(port, 4242u);
        order.push_back("hook " + std::to_string(message->ReadBits(8)));
    };
    server->SetUnknownPacketHook(hook);
    CPacketWriter writer;
    writer.WriteBits(0xAB, 8);
    CPacketReader packet;
    packet.FromWriter(writer);
    packet.SetPosition(8);
    const std::uint8_t address[4] = {127, 0, 0, 1};
    const MessagePoolCounts before = msg_GetPoolCounts();
    server->UnknownPacket(packet, address, 4242);
    EXPECT_EQ(order, (std::vector<std::string>{"hook 171", "shell 171"}));
    EXPECT_EQ(msg_GetPoolCounts().serverReaders, before.serverReaders);
}

// Unknown ids, and any message of a connection whose record is gone, are
// ignored.
TEST_F(ClientMessagesTest, UnknownIdsAndConnectionsWithoutARecordAreIgnored) {
    FakeClient& fake = Connect();
    CPacketWriter unknown;
    unknown.WriteBits(200, 8);
    unknown.WriteBits(0xFFFFFFFF, 32);
    ASSERT_TRUE(fake.Send(unknown));
    ASSERT_EQ(harness.Frame(10), QV_OK);
    ASSERT_EQ(server->GetClients().count, 1u);

    server->RemoveClient(*RecordOf(fake));
    ASSERT_TRUE(fake.IsConnected());
    for (const ClientMessageDesc& message :
         {ConnectDataDesc({1}), BandwidthDesc(9, {1}), SoundsDoneDesc({1}), EmptyMessageDesc(ClientMessageKind::WorldReady),
          ServerCommandDesc("Delta 1"), ShellMessageDesc({1}), EmptyMessageDesc(ClientMessageKind::ContentTransfer),
          EmptyMessageDesc(ClientMessageKind::Disconnect)}) {
        ASSERT_TRUE(fake.Send(message));
    }
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_EQ(server->GetClients().count, 0u);
    EXPECT_EQ(script.CountOf("OnAddClient"), 0u);
    EXPECT_EQ(script.CountOf("OnMessage"), 0u);
    EXPECT_EQ(ServerValue("Delta"), nullptr);
    EXPECT_TRUE(fake.IsConnected());
}

// --- CTS_DISCONNECT -----------------------------------------------------------------

TEST_F(ClientMessagesTest, ADisconnectEndsTheConnection) {
    FakeClient& fake = Connect();
    ASSERT_TRUE(fake.Send(EmptyMessageDesc(ClientMessageKind::Disconnect)));
    cv::TransportDebug = 1;
    cv::LocalDebug = 1;
    PrintCapture prints;
    ASSERT_EQ(harness.Frame(10), QV_OK);
    cv::TransportDebug = 0;
    cv::LocalDebug = 0;
    EXPECT_TRUE(prints.Contains("CNetMgr::Disconnect called, (reason 5)."));
    EXPECT_EQ(server->GetClients().count, 0u);
    EXPECT_FALSE(fake.IsConnected());
    EXPECT_EQ(script.CountOf("OnRemoveClient"), 1u);
}

// --- CTS_CONTENT_TRANSFER -----------------------------------------------------------

// A request reaches content transfer, which serves only an archive the
// server uses; a client's transfer ends before its record goes.
TEST_F(ClientMessagesTest, AContentRequestStartsATransferThatEndsWithTheClient) {
    std::array<std::uint8_t, 16> id{};
    for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<std::uint8_t>(0xA0 + i);
    CArchiveWriter writer;
    std::string error;
    ASSERT_TRUE(writer.AddMember("data.bin", std::vector<std::uint8_t>(5000, 7), false, &error)) << error;
    writer.SetFlags(false, true);
    writer.SetId(id.data());
    const std::string path = harness.Folder().Disk("offered.qvar");
    ASSERT_TRUE(writer.WriteToFile(path, &error)) << error;
    ASSERT_NE(GetFileMgr().AddTree(path.c_str()), nullptr);
    ServerContentSettings settings = {};
    settings.timeoutMs = 60000;
    settings.transfersEnabled = 1;
    settings.perClientRate = 0xFFFFFFFF;
    settings.totalRate = 1000000;
    GetServerContentMgr().SetSources(settings);
    ASSERT_EQ(GetServerContentMgr().PrepareFiles(true), QV_OK);

    FakeClient& fake = Connect(true);
    CServerClient* const client = RecordOf(fake);
    fake.ClearReceived();
    std::array<std::uint8_t, 16> unused = id;
    unused[0] ^= 0xFF;
    ASSERT_TRUE(fake.Send(ContentRequestDesc(unused, 0)));
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_EQ(GetServerContentMgr().GetTransferCount(), 0u);
    ASSERT_EQ(fake.Received(STC_CONTENT_TRANSFER).size(), 1u);
    CPacketReader status = fake.Received(STC_CONTENT_TRANSFER)[0];
    status.SetPosition(8);
    std::uint8_t subType = 0;
    ASSERT_TRUE(ReadContentSubType(status, &subType));
    EXPECT_EQ(subType, kContentStatus);

    ASSERT_TRUE(fake.Send(ContentRequestDesc(id, 0)));
    ASSERT_EQ(harness.Frame(10), QV_OK);
    ASSERT_EQ(GetServerContentMgr().GetTransferCount(), 1u);
    EXPECT_NE(GetServerContentMgr().FindTransfer(client), nullptr);

    fake.Disconnect();
    ASSERT_EQ(harness.Frame(10), QV_OK);
    EXPECT_EQ(server->GetClients().count, 0u);
    EXPECT_EQ(GetServerContentMgr().GetTransferCount(), 0u);
}

// --- object references ------------------------------------------------------------------

// Server messages name objects by replication id: null as null, a live
// object as itself, and an id whose item is no object (a sound tracker's,
// or one removed since) as null.
TEST_F(ClientMessagesTest, ObjectReferencesThroughServerMessages) {
    RunWorld();
    CQVObject* const object = MakeCrate()->engineObject;
    CServerReplicationTable* const table = server->GetReplicationTable();
    const std::uint32_t objectId = table->AddItem(kReplicationObject, object);
    sm_GetServerData(*object)->replicationIndex = static_cast<std::int32_t>(objectId);
    int tracker = 0;
    const std::uint32_t trackerId = table->AddItem(kReplicationSound, &tracker);

    IQVMessageWriter* const writer = CreateServerMessageWriter();
    ASSERT_NE(writer, nullptr);
    writer->AddRef();
    writer->WriteObject(nullptr);
    writer->WriteObject(object);
    writer->WriteBits(1, 1);
    writer->Release();
    CPacketWriter raw;
    raw.WriteBits(0, 1);
    server->WriteObjectRef(raw, object);
    raw.WriteBits(1, 1);
    WriteReplicationId(raw, trackerId);
    CPacketReader packet;
    packet.FromWriter(raw);
    EXPECT_EQ(server->ReadObjectRef(packet), nullptr);
    EXPECT_EQ(server->ReadObjectRef(packet), object);
    EXPECT_EQ(server->ReadObjectRef(packet), nullptr);

    // Through a server message object, as the game reads one.
    packet.SetPosition(0);
    IQVMessageReader* const reader = CreateServerMessageReader(packet);
    ASSERT_NE(reader, nullptr);
    reader->AddRef();
    EXPECT_EQ(reader->ReadObject(), nullptr);
    EXPECT_EQ(reader->ReadObject(), object);
    EXPECT_EQ(reader->ReadObject(), nullptr);
    reader->Release();

    // Once its item goes, or while it is on its way out, it is not named.
    object->internalFlags |= kServerRemoved;
    CPacketWriter leaving;
    server->WriteObjectRef(leaving, object);
    EXPECT_EQ(leaving.GetBitCount(), 1u);
    object->internalFlags &= ~kServerRemoved;
    CPacketWriter before;
    server->WriteObjectRef(before, object);
    table->RemoveItem(objectId);
    CPacketReader stale;
    stale.FromWriter(before);
    EXPECT_EQ(server->ReadObjectRef(stale), nullptr);
}

// --- every message cut at every bit -------------------------------------------------------

struct CutCase {
    const char* name;
    ClientMessageDesc message;
};

// Each message, cut anywhere, is handled without harm, and does what it
// does only once enough of it is there: the connect data only whole, a
// rate from its bits read so far, a command line only once its text is in.
TEST_F(ClientMessagesTest, EveryMessageCutAtEveryBit) {
    const CutCase cases[] = {
        {"connect data", ConnectDataDesc({1, 2, 3})},
        {"bandwidth with sounds", BandwidthDesc(32, {5, 6})},
        {"sounds done", SoundsDoneDesc({5, 6})},
        {"world ready", EmptyMessageDesc(ClientMessageKind::WorldReady)},
        {"server command", ServerCommandDesc("Cut 1")},
        {"shell message", ShellMessageDesc({0xAB, 0xCD})},
        {"content request", ContentRequestDesc({}, 77)},
        {"content done", EmptyMessageDesc(ClientMessageKind::ContentTransfer)},
    };
    for (const CutCase& c : cases) {
        const CPacketReader whole = ClientMessagePacket(c.message);
        CPacketReader idOf = whole;
        const std::uint32_t fullId = idOf.ReadBits(8);
        for (std::uint32_t bits = 0; bits <= whole.GetLength(); ++bits) {
            SCOPED_TRACE(std::string(c.name) + " cut to " + std::to_string(bits) + " bits");
            auto* const client = new CServerClient(7, nullptr, true);
            server->GetClients().PushBack(client->link);
            con_SetVarString(Console(), "Cut", "0");
            const std::size_t added = script.CountOf("OnAddClient");
            const std::size_t messages = script.CountOf("OnMessage");
            const CPacketReader cut = CutPacket(whole, bits);
            EXPECT_EQ(sm_DispatchMessage(*server, client, cut), 0);
            const bool complete = bits == whole.GetLength();
            // Ids with no high bits are whole before their eighth bit.
            CPacketReader idReader = cut;
            const bool idRead = idReader.ReadBits(8) == fullId;
            switch (c.message.kind) {
                case ClientMessageKind::ConnectData:
                    EXPECT_EQ((client->flags & kClientFlagDataReceived) != 0, complete);
                    EXPECT_EQ(script.CountOf("OnAddClient") - added, complete ? 1u : 0u);
                    EXPECT_EQ(client->GetClientDataSize(), complete ? 3u : 0u);
                    break;
                case ClientMessageKind::Bandwidth:
                    // 32 units: its one set bit is the rate's sixth.
                    EXPECT_EQ(client->requestedBandwidth, bits >= 8 + 6 ? 256000u : 0u);
                    break;
                case ClientMessageKind::WorldReady:
                    EXPECT_EQ(client->worldReady, idRead ? 1u : 0u);
                    break;
                case ClientMessageKind::ServerCommand:
                    // The value counts once its character is in (its top
                    // bit is always 0), never before it starts.
                    if (bits >= 8 + 5 * 8) {
                        EXPECT_STREQ(ServerValue("Cut"), "1");
                    } else if (bits < 8 + 4 * 8) {
                        EXPECT_STREQ(ServerValue("Cut"), "0");
                    }
                    break;
                case ClientMessageKind::ShellMessage:
                    EXPECT_EQ(script.CountOf("OnMessage") - messages, idRead ? 1u : 0u);
                    break;
                default:
                    break;
            }
            server->RemoveClient(*client);
        }
    }
}

}  // namespace
