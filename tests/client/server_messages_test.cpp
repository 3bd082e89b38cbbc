// The server's messages on the client: the handler table and its dispatch,
// each message's handler against what the writers produce, and every
// message cut at every bit.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <thread>

#include "client/client_settings.h"
#include "client/objects/record_bits.h"
#include "client/objects/sound_record.h"
#include "core/console/console_state.h"
#include "net/file_ids/file_id_table.h"
#include "net/manager/net_conn.h"
#include "net/messages/message_factory.h"
#include "net/messages/message_ids.h"
#include "qv_message.h"
#include "tools/net/replication_records.h"
#include "objects/base/object_types.h"
#include "net/replication/replication_kinds.h"
#include "net/replication/object_id_code.h"
#include "core/base/wide_text.h"
#include "tests/client/support/remote_session.h"
#include "tools/net/client_messages_writer.h"
#include "tools/net/server_messages_writer.h"

namespace {

// Hands server messages to a connected client session and checks the state they leave behind. Most
// tests fill a ServerMessageDesc, let the writer turn it into a packet and call Handle, which
// looks the id up in the session's own table and returns the handler's code, with no frame or
// queue in between. The tests of the dispatch and of a session's end send through host_ over the
// connection instead, so the session's own loop picks the packets up. The SoundRecord tests need
// no session: they run written sound fields straight through cl_ReadSoundRecord.
class ServerMessages : public RemoteSession {
protected:
    // The base must be set up before a host can be started. A fatal failure here makes gtest skip
    // the test body, so the tests use toClient_ and Session() without checking them again.
    void SetUp() override {
        RemoteSession::SetUp();
        toClient_ = StartAndAccept(HostAndRequest(Remote::kConnect));
        ASSERT_NE(toClient_, nullptr);
        ASSERT_NE(Session(), nullptr);
    }
    // The packet through the session's table, as the dispatch hands it.
    QVResult Handle(const CPacketReader& packet) {
        // Reading moves the reader's position, so the work is done on a copy and the caller's
        // packet stays at its start.
        CPacketReader message = packet;
        // Taking the id leaves the copy at the first bit of the body, which is where a handler
        // starts reading.
        const auto id = static_cast<std::uint8_t>(message.ReadBits(kMessageIdBits));
        const ServerMessageHandler handler = Session()->GetMessageHandler(id);
        // An id without a handler also gives QV_OK, so a test that wants proof of handling has to
        // look at the state as well as the result.
        return handler ? handler(*Session(), message) : QV_OK;
    }
    QVResult Handle(const ServerMessageDesc& message) { return Handle(ServerMessagePacket(message)); }

    // The server's end of the connection, passed to host_->Send as the destination.
    CNetConn* toClient_ = nullptr;
};

// Checks both directions: a listed id must have a handler and an unlisted one must not, so 9 fails
// the test if it gains one. A new handler needs its id added here.
TEST_F(ServerMessages, TheTableHoldsTheThirteenIdsAndNothingElse) {
    const std::uint8_t handled[] = {4, 5, 6, 7, 8, 10, 12, 13, 15, 16, 17, 23, 24};
    for (std::uint32_t id = 0; id < kServerMessageIds; ++id) {
        const bool listed = std::find(std::begin(handled), std::end(handled), id) != std::end(handled);
        EXPECT_EQ(Session()->GetMessageHandler(static_cast<std::uint8_t>(id)) != nullptr, listed) << id;
    }
}

// An id without a handler is dropped and the next packet handled; a failing
// handler stops the dispatch with the packets after it still queued.
TEST_F(ServerMessages, AFailingHandlerStopsTheDispatchWithTheRestQueued) {
    // Static, because the handler lambda below captures nothing and still has to reach it. It
    // outlives the test, hence the clear before use.
    static std::vector<std::uint32_t> seen;
    seen.clear();
    Session()->SetMessageHandler(201, [](CClientShell&, CPacketReader& message) {
        seen.push_back(message.ReadBits(8));
        return QV_OK;
    });
    // Fails without reading its body; 5 is a code chosen to be recognised again in the result of
    // the dispatch.
    Session()->SetMessageHandler(202, [](CClientShell&, CPacketReader&) { return QVResult{5}; });
    const auto body = [](std::uint32_t value) { return [value](CPacketWriter& writer) { writer.WriteBits(value, 8); }; };
    // The order is the test: 200 has no handler, 201 records 2, 202 fails, and the last 201 with 4
    // must still be waiting.
    ASSERT_TRUE(host_->Send(toClient_, 200, body(1)));
    ASSERT_TRUE(host_->Send(toClient_, 201, body(2)));
    ASSERT_TRUE(host_->Send(toClient_, 202, body(3)));
    ASSERT_TRUE(host_->Send(toClient_, 201, body(4)));
    // Everything received, nothing dispatched yet.
    for (int i = 0; i < 100; ++i) {
        // Only the network is updated here. Session()->Update() would dispatch the packets as they
        // came in and leave nothing to look at in the queue.
        host_->Pump();
        Net().Update("Client: ", 0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(Session()->ProcessServerMessages(), QVResult{5});
    // The 2 shows that the dropped 200 did not end the loop, and the missing 4 that nothing ran
    // after the failure.
    EXPECT_EQ(seen, std::vector<std::uint32_t>{2});
    CPacketReader rest;
    CNetConn* from = nullptr;
    // The next packet out is the second 201, so the failing 202 was itself taken off the queue and
    // is not handled again.
    ASSERT_TRUE(Net().GetPacket(&rest, &from));
    EXPECT_EQ(rest.ReadBits(8), 201u);
    EXPECT_EQ(rest.ReadBits(8), 4u);
}

TEST_F(ServerMessages, AFailingHandlerEndsTheSessionWithItsCode) {
    ASSERT_TRUE(host_->Send(toClient_, STC_PROTOCOL_VERSION, [](CPacketWriter& writer) {
        // Version 6 is the one the protocol test sees refused with QV_INVALIDNETVERSION. The
        // packet goes through the real dispatch here, so the refusal has to take the session down.
        writer.WriteBits(6, 32);
        writer.WriteBits(0, 32);
    }));
    EXPECT_TRUE(PumpUntil([&] { return Session() == nullptr; }));
}

// One version message and what it must do: the result of the handler, and whether the connection's
// bandwidth follows the target that was sent.
struct ProtocolCase {
    const char* name;
    std::uint32_t version;
    bool serverLower;
    QVResult result;
    bool lowered;
};

// The bandwidth may go down to the server's target but not up to it, and a refused version leaves
// it alone even when the target is lower. The refused case stands last because the error text is
// read after the loop.
TEST_F(ServerMessages, TheProtocolVersionChecksAndLowersTheBandwidth) {
    const ProtocolCase cases[] = {
        {"7, lower target", 7, true, QV_OK, true},
        {"7, higher target", 7, false, QV_OK, false},
        {"6", 6, true, QV_INVALIDNETVERSION, false},
    };
    CNetConn* const connection = Session()->GetConnection();
    ASSERT_NE(connection, nullptr);
    for (const ProtocolCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, since the first one lowers it. The targets come from the value
        // read back, so 64000 would give 32000 for the lower and 128000 for the higher one.
        ASSERT_TRUE(connection->SetBandwidth(64000));
        const std::uint32_t before = connection->GetBandwidth();
        const std::uint32_t target = c.serverLower ? before / 2 : before * 2;
        EXPECT_EQ(Handle(ProtocolVersionDesc(c.version, target)), c.result);
        EXPECT_EQ(connection->GetBandwidth(), c.lowered ? target : before);
    }
    // The texts' arguments: the expected version, then the one received.
    const std::string text = WideToUtf8(std::u16string_view(manager_->GetErrorText()));
    // Both digits are looked for before their order is compared: a missing 6 would give npos, the
    // largest value, and pass the comparison by itself.
    EXPECT_NE(text.find('7'), std::string::npos) << text;
    EXPECT_NE(text.find('6'), std::string::npos) << text;
    EXPECT_LT(text.find('7'), text.find('6')) << text;
}

TEST_F(ServerMessages, TheTimeHeaderRaisesAndNeverLowers) {
    // Twenty updates a second give the interval of 1 / 20 = 0.05 expected below.
    cv::UpdateRate = 20;
    ServerMessageDesc update = UpdateDesc({});
    // Milliseconds on the wire, seconds in the session: the first value becomes the game time 5.0,
    // the second the last update time 7.0.
    update.time = {5000, 7000};
    ASSERT_EQ(Handle(update), QV_OK);
    EXPECT_DOUBLE_EQ(Session()->GetServerGameTime(), 5.0);
    EXPECT_DOUBLE_EQ(Session()->GetLastUpdateTime(), 7.0);
    EXPECT_FLOAT_EQ(Session()->GetUpdateInterval(), 0.05f);
    // Both times lie a second before those already held, and neither may fall.
    update.time = {4000, 6000};
    ASSERT_EQ(Handle(update), QV_OK);
    EXPECT_DOUBLE_EQ(Session()->GetServerGameTime(), 5.0);
    EXPECT_DOUBLE_EQ(Session()->GetLastUpdateTime(), 7.0);
    // A rate of 0 or less names no interval: the one there stays.
    for (const std::int32_t rate : {0, -3}) {
        // Dividing by these would give an infinite or a negative interval.
        cv::UpdateRate = rate;
        ASSERT_EQ(Handle(update), QV_OK);
        EXPECT_FLOAT_EQ(Session()->GetUpdateInterval(), 0.05f);
    }
    // The variable is shared by the whole process; the console value test expects to find it at
    // 10.
    cv::UpdateRate = 10;
}

TEST_F(ServerMessages, AnUpdateWithoutHeaderGoesStraightToTheLists) {
    ServerMessageDesc update = UpdateDesc({});
    update.hasTimeHeader = false;
    // This word stands at the front without a time header. The game time still being 0 afterwards
    // shows that no time was taken from the message.
    update.firstWord = 0x1234;
    EXPECT_EQ(Handle(update), QV_OK);
    EXPECT_DOUBLE_EQ(Session()->GetServerGameTime(), 0.0);
    // A creation the table refuses fails the lists, and the message.
    update.listBits = {false, true, false, false};
    CPacketWriter writer;
    WriteServerMessage(writer, update);
    EXPECT_EQ(Handle(ServerMessagePacket(update)), QVResult{1});
}

// A Model whose file id the table names is made; one whose id it does not
// name fails the whole update, and the session's frame ends it with the
// lists' code.
TEST_F(ServerMessages, AnUnknownModelFileEndsTheSession) {
    // The table is not part of the session, so it is emptied to make sure that 7 is known and 900
    // is not.
    GetFileIDTable().Clear();
    ASSERT_TRUE(GetFileIDTable().SetEntry("models\\sample.Model00p", 7));
    // Writes an update by hand: the first word, then four list bits, with the one addition
    // standing directly after the second bit, before the bits of the last two lists.
    const auto send = [&](std::uint32_t replicationId, std::uint16_t objectId, std::uint16_t fileId) {
        return host_->Send(toClient_, STC_UPDATE, [=](CPacketWriter& writer) {
            writer.WriteBits(0, 16);
            writer.WriteBits(0, 1);
            writer.WriteBits(1, 1);
            WriteReplicationId(writer, replicationId);
            writer.WriteBits(kReplicationObject, kReplicationKindBits);
            reprec::ObjectCreationRecord model;
            model.typeByte = model.type = OBJTYPE_MODEL;
            model.objectId = objectId;
            model.modelFiles.modelFile = fileId;
            model.change.bits = 0x0001;
            reprec::WriteObjectCreation(writer, false, model);
            writer.WriteBits(0, 1);
            writer.WriteBits(0, 1);
        });
    };
    // Shared by both runs below. The loop stops at the first code other than QV_OK and so keeps
    // that code instead of overwriting it with a later frame's.
    QVResult result = QV_OK;
    const auto runUntil = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && result == QV_OK && !done(); ++i) {
            host_->Pump();
            result = Session()->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    // The good record goes first: it proves that the layout written above is accepted, so the
    // later failure can be put down to the file id. The second send uses new replication and
    // object ids to avoid a clash with this one.
    ASSERT_TRUE(send(3, 30, 7));
    runUntil([&] { return manager_->FindObject(30) != nullptr; });
    EXPECT_EQ(result, QV_OK);
    EXPECT_NE(manager_->FindObject(30), nullptr);

    ASSERT_TRUE(send(4, 31, 900));
    // The condition is never met, so the loop ends by the failure, or after 2000 rounds with
    // result still QV_OK, which the next check rejects.
    runUntil([] { return false; });
    // Handle returned the lists' 1 bare; the session's frame adds ERROR_DISCONNECT to it.
    EXPECT_EQ(result, QVResult{1 | ERROR_DISCONNECT});
    EXPECT_EQ(manager_->FindObject(31), nullptr);
    GetFileIDTable().Clear();
}

TEST_F(ServerMessages, TheLastUpdateTimeIsTheLastHeadersOfAnUnguaranteedUpdate) {
    ServerMessageDesc message;
    message.id = STC_UNGUARANTEED_UPDATE;
    UnguaranteedItemDesc header;
    header.timeHeader = true;
    header.time = {1000, 9000};
    UnguaranteedItemDesc moved;
    moved.objectId = 3;
    moved.sections = 0x04 | 0x10;
    moved.position.precision = reprec::Precision::Packed;
    moved.dataBytes = {7};
    // Two headers with an object after each, so the reader must accept a header in the middle of
    // the items as well as at the start.
    message.items = {header, moved, header, moved};
    // The second header's update time is later, so 9.5 has to replace the 9.0 of the first.
    message.items[2].time = {1000, 9500};
    ASSERT_EQ(Handle(message), QV_OK);
    EXPECT_DOUBLE_EQ(Session()->GetLastUpdateTime(), 9.5);
    // Without a header the last update time goes to 0, lower or not.
    message.items = {moved};
    // This differs from the guaranteed update, whose last update time never falls: here 9.5 drops
    // to 0.
    ASSERT_EQ(Handle(message), QV_OK);
    EXPECT_DOUBLE_EQ(Session()->GetLastUpdateTime(), 0.0);
}

TEST_F(ServerMessages, TheGlobalStateIsTheSkyTransform) {
    // A reference, so the checks further down see what the handler wrote without fetching it
    // again.
    const SkyTransform& sky = manager_->GetSkyTransform();
    EXPECT_EQ(sky.pos.x, 0.0f);
    EXPECT_EQ(sky.pos.z, 0.0f);
    EXPECT_EQ(sky.rotation.w, 1.0f);
    EXPECT_EQ(sky.rotation.x, 0.0f);
    ServerMessageDesc message;
    message.id = STC_GLOBAL_STATE;
    // Position x, y, z, then rotation x, y, z, w. These values have exact float forms and the
    // rotation has length 1, so they can be compared for equality.
    message.sky = {1.5f, -2.0f, 3.0f, 0.5f, 0.5f, -0.5f, 0.5f};
    ASSERT_EQ(Handle(message), QV_OK);
    const float read[7] = {sky.pos.x,      sky.pos.y,      sky.pos.z,     sky.rotation.x,
                           sky.rotation.y, sky.rotation.z, sky.rotation.w};
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(read[i], message.sky[i]) << i;
    // One word short changes nothing.
    message.sky[0] = 9.0f;
    // The whole message is 8 + 7 * 32 = 232 bits and this keeps 231, so the last word lacks a bit.
    // That x stays 1.5 and does not become 9 shows that the values are stored only after the last
    // one has been read.
    EXPECT_EQ(Handle(CutPacket(ServerMessagePacket(message), 8 + 6 * 32 + 31)), QV_OK);
    EXPECT_EQ(sky.pos.x, 1.5f);
}

// The game's reader covers exactly the message's bits after the id, and
// goes back to its pool after the call.
TEST_F(ServerMessages, GameMessagesReachTheGameAsReadersOfExactlyTheirBits) {
    for (const std::uint8_t id : {STC_SHELL_MESSAGE, STC_SFX_MESSAGE}) {
        SCOPED_TRACE(static_cast<int>(id));
        std::uint32_t size = 0;
        std::uint32_t first = 0;
        int calls = 0;
        const auto take = [&](const TestClientCall& call, std::uintptr_t*) {
            ++calls;
            size = call.message->Size();
            // The bytes 0x34, 0x12 read as 0x1234, low byte first. The remaining 11 bits are left
            // unread, which must not keep the reader from returning to its pool.
            first = call.message->ReadBits(16);
            EXPECT_EQ(call.object, nullptr);
            return false;
        };
        script_.On("OnMessage", take);
        script_.On("OnSFXMessage", take);
        // Counted before the call and compared after it, so a reader still held would show as a
        // difference.
        const std::uint32_t readersBefore = msg_GetPoolCounts().clientReaders;
        ServerMessageDesc message;
        message.id = id;
        // Three bytes and three tail bits make 27 bits. A size rounded up to whole bytes would
        // give 32.
        message.bytes = {0x34, 0x12, 0x56};
        message.tailBits = 3;
        message.tailValue = 5;
        ASSERT_EQ(Handle(message), QV_OK);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(size, 27u);
        EXPECT_EQ(first, 0x1234u);
        EXPECT_EQ(msg_GetPoolCounts().clientReaders, readersBefore);
    }
}

TEST_F(ServerMessages, AConsoleValueLandsOnlyInTheServerCopy) {
    // The client has a variable of this name too, which makes it a good probe: the server's 55
    // must go to the copy while the client's own stays 10.
    ASSERT_EQ(Handle(ConsoleVarDesc("UpdateRate", "55")), QV_OK);
    ConsoleVar* const copied = con_FindVar(&manager_->GetServerConsole(), "UpdateRate");
    ASSERT_NE(copied, nullptr);
    EXPECT_STREQ(copied->value, "55");
    EXPECT_EQ(cv::UpdateRate, 10);
    // A value without its end is dropped whole.
    ServerMessageDesc cut = ConsoleVarDesc("Cut", "value");
    // Leaves the end off the value. The handler still returns QV_OK, so the session goes on
    // without the variable.
    cut.unterminated = true;
    ASSERT_EQ(Handle(cut), QV_OK);
    EXPECT_EQ(con_FindVar(&manager_->GetServerConsole(), "Cut"), nullptr);
}

TEST_F(ServerMessages, TheClientIdIsTakenOnceAndTheFileIdsStored) {
    ServerMessageDesc id;
    id.id = STC_CLIENT_ID;
    id.clientId = 7;
    id.local = 0;
    ASSERT_EQ(Handle(id), QV_OK);
    EXPECT_EQ(Session()->GetClientId(), 7);
    // The second message changes both the id and the local flag, and neither may get through.
    id.clientId = 8;
    id.local = 1;
    ASSERT_EQ(Handle(id), QV_OK);
    EXPECT_EQ(Session()->GetClientId(), 7);
    EXPECT_FALSE(Session()->IsLocal());

    ServerMessageDesc files;
    files.id = STC_FILE_IDS;
    files.files = {{3, "a.wav"}, {9, "b.wav"}};
    ASSERT_EQ(Handle(files), QV_OK);
    EXPECT_STREQ(GetFileIDTable().GetName(9), "b.wav");
    // A count beyond its entries stores none of them.
    files.files = {{4, "c.wav"}};
    // Two entries are announced and one is sent. The missing name for id 4 shows that the handler
    // reads the full list before it stores anything.
    files.declaredCount = 2;
    ASSERT_EQ(Handle(files), QV_OK);
    EXPECT_EQ(GetFileIDTable().GetName(4), nullptr);

    ServerMessageDesc own;
    own.id = STC_CLIENT_OBJECT;
    own.objectId = 12;
    ASSERT_EQ(Handle(own), QV_OK);
    EXPECT_EQ(Session()->GetOwnObjectId(), 12);
}

// Every message of the writer, cut at every bit, is handled without reading
// past its end; a cut version or cut lists end the session.
TEST_F(ServerMessages, EveryMessageCutAtEveryBitIsSafe) {
    for (const ServerMessageDesc& message : EveryServerMessage()) {
        if (message.id == STC_LOAD_WORLD || message.id == STC_UNLOAD_WORLD) continue;
        const CPacketReader whole = ServerMessagePacket(message);
        // Starts at the end of the id, since Handle needs a whole id to find the handler, and runs
        // up to and including the full length, so the uncut message is tried too.
        for (std::uint32_t bits = kMessageIdBits; bits <= whole.GetLength(); ++bits) {
            // The messages all go to one session and their effects pile up. Handle bypasses the
            // session's frame, so a failing code does not end the session between the cuts.
            const QVResult result = Handle(CutPacket(whole, bits));
            const QVResult ending = message.id == STC_PROTOCOL_VERSION ? QV_INVALIDNETVERSION : QVResult{1};
            const bool mayEnd = message.id == STC_PROTOCOL_VERSION || message.id == STC_UPDATE;
            const bool whole_ = bits == whole.GetLength();
            // A cut message may still give QV_OK; a failure is accepted only from the version
            // message and the guaranteed update, with their own code, and never for the uncut
            // message.
            EXPECT_TRUE(result == QV_OK || (mayEnd && !whole_ && result == ending)) << int(message.id) << " " << bits;
        }
    }
}

// The one-shot record: each field where the play-sound info keeps it.
TEST(SoundRecord, EveryFieldLandsInThePlayInfo) {
    GetFileIDTable().Clear();
    ASSERT_TRUE(GetFileIDTable().SetEntry("sounds\\bell.wav", 1));
    ASSERT_TRUE(GetFileIDTable().SetEntry("sounds\\far.wav", 2));
    reprec::SoundRecord sound;
    sound.fileId = 1;
    // The flags decide which optional fields the record carries, so the volume, the pitch and the
    // alternate file each need theirs here.
    sound.flags = PLAYSOUND_3D | PLAYSOUND_CTRL_VOL | PLAYSOUND_CTRL_PITCH | PLAYSOUND_USE_ALTERNATE | PLAYSOUND_LOOP;
    sound.priority = 9;
    sound.outerRadius = 510;
    // The inner radius travels as 255ths of the outer one: 510 * 51 / 255 = 102, the value
    // expected below.
    sound.innerRatio = 51;
    sound.dopplerFactor = 0.25f;
    sound.volume = 60;
    sound.pitch = 1.5f;
    sound.position.precision = reprec::Precision::Packed;
    sound.soundClass = 4;
    sound.serverInfo = 0xA5A5A5A5;
    sound.alternateDistance = 800.0f;
    sound.alternateFileId = 2;
    CPacketWriter writer;
    reprec::WriteSoundFields(writer, sound);
    CPacketReader reader;
    reader.FromWriter(writer);
    const std::uint32_t length = reader.GetLength();
    // A record short by even one bit must be refused, starting with the empty one. Each cut gets
    // its own reader, which leaves the full one unread for the check that follows.
    for (std::uint32_t bits = 0; bits < length; ++bits) {
        CPacketReader cut = CutPacket(reader, bits);
        RecordBits bounded(cut);
        PlaySoundInfo info;
        EXPECT_FALSE(cl_ReadSoundRecord(bounded, SoundRecordRead{}, &info)) << bits;
    }
    RecordBits bounded(reader);
    PlaySoundInfo info;
    ASSERT_TRUE(cl_ReadSoundRecord(bounded, SoundRecordRead{}, &info));
    EXPECT_EQ(reader.GetBitsLeft(), 0u);
    // Reading a one-shot adds PLAYSOUND_CLIENT to the flags that were sent.
    EXPECT_EQ(info.flags, sound.flags | PLAYSOUND_CLIENT);
    EXPECT_STREQ(info.fileName, "sounds\\bell.wav");
    EXPECT_STREQ(info.alternateFileName, "sounds\\far.wav");
    EXPECT_EQ(info.priority, 9);
    EXPECT_FLOAT_EQ(info.outerRadius, 510.0f);
    EXPECT_FLOAT_EQ(info.innerRadius, 102.0f);
    EXPECT_FLOAT_EQ(info.dopplerFactor, 0.25f);
    EXPECT_EQ(info.volume, 60);
    EXPECT_FLOAT_EQ(info.pitch, 1.5f);
    EXPECT_EQ(info.soundClass, 4);
    EXPECT_EQ(info.serverInfo, 0xA5A5A5A5u);
    EXPECT_FLOAT_EQ(info.alternateDistance, 800.0f);
    GetFileIDTable().Clear();
}

// At the listener the position is the own object's, or the origin.
TEST(SoundRecord, AListenerSoundPlaysWhereTheListenerIs) {
    reprec::SoundRecord sound;
    sound.fileId = 77;
    sound.flags = PLAYSOUND_3D | PLAYSOUND_CLIENTLOCAL;
    // The zero vector gives the origin; the second listener shows that the position really comes
    // from SoundRecordRead.
    for (const QVVector listener : {QVVector{}, QVVector{4.0f, 5.0f, 6.0f}}) {
        CPacketWriter writer;
        reprec::WriteSoundFields(writer, sound);
        CPacketReader reader;
        reader.FromWriter(writer);
        RecordBits bounded(reader);
        SoundRecordRead how;
        how.listenerPosition = listener;
        PlaySoundInfo info;
        ASSERT_TRUE(cl_ReadSoundRecord(bounded, how, &info));
        EXPECT_EQ(reader.GetBitsLeft(), 0u);
        EXPECT_EQ(info.position.x, listener.x);
        EXPECT_EQ(info.position.z, listener.z);
        // Neither control flag is set, so volume and pitch take their defaults of 100 and 1.
        EXPECT_EQ(info.volume, 100);
        EXPECT_EQ(info.pitch, 1.0f);
        // Unknown file ids give empty names.
        EXPECT_STREQ(info.fileName, "");
    }
}

// A value that is no number never reaches the sound system: each float
// field reads as what its absence would give.
TEST(SoundRecord, NonFiniteFloatsReadAsTheirDefaults) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float bad : {nan, inf, -inf}) {
        reprec::SoundRecord sound;
        // With these flags the record carries all three floats: the doppler factor for 3D, the
        // pitch and the alternate distance.
        sound.flags = PLAYSOUND_3D | PLAYSOUND_CTRL_PITCH | PLAYSOUND_USE_ALTERNATE;
        sound.dopplerFactor = bad;
        sound.pitch = bad;
        sound.alternateDistance = bad;
        sound.position.precision = reprec::Precision::Packed;
        CPacketWriter writer;
        reprec::WriteSoundFields(writer, sound);
        CPacketReader reader;
        reader.FromWriter(writer);
        RecordBits bits(reader);
        PlaySoundInfo info;
        ASSERT_TRUE(cl_ReadSoundRecord(bits, SoundRecordRead{}, &info)) << bad;
        // The bad values are replaced and not refused, and their bits are still consumed, so
        // whatever follows the record in a message stays aligned.
        EXPECT_EQ(reader.GetBitsLeft(), 0u);
        EXPECT_EQ(info.dopplerFactor, 0.0f) << bad;
        EXPECT_EQ(info.pitch, 1.0f) << bad;
        EXPECT_EQ(info.alternateDistance, 0.0f) << bad;
    }
}

}  // namespace
