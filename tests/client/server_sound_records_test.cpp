// The server's own sound records read back by the client's one reader: a
// one-shot record from the guaranteed update's list and a tracker's
// creation from the replication table's callbacks, field for field.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "client/objects/record_bits.h"
#include "client/objects/sound_record.h"
#include "client/objects/update_readers.h"
#include "files/file_tables/server_file_mgr.h"
#include "net/file_ids/file_id_table.h"
#include "net/messages/message_hooks.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "qv_sound_info.h"
#include "server/clients/server_client.h"
#include "server/sounds/one_shot_sounds.h"
#include "server/sounds/play_sound.h"
#include "server/sounds/sound_tracker.h"
#include "server/sounds/tracker_records.h"
#include "tests/server/clients/client_fixture.h"

namespace {

// Sends sounds from the server's writers to the client's cl_ReadSoundRecord within one process and
// compares both ends. Info builds the same sound for each case with other flags; one test writes
// it as a one-shot, the other plays it and writes the resulting tracker's creation through the
// replication callbacks. ExpectHeard then checks the fields against the flags that HeardFlags says
// the client ends up with. The two sides agree on packed positions only because the fixture gives
// the client the server's world hooks.
constexpr const char* kSoundFile = "worlds\\box.World00p";
constexpr const char* kAlternateFile = "GameServer.dll";
// The box world packs positions to whole units, and a compressed velocity
// keeps about three digits.
constexpr float kPackedTolerance = 1.0f;
// Both bounds are held against the length of the difference vector, not against each axis.
constexpr float kVelocityTolerance = 0.05f;

struct SoundCase {
    const char* name;
    std::uint32_t flags;
    bool parentIsOwn;  // with 0x800: the sound's object is the client's
};

// The cases switch the optional parts of a record on and off. The last two have the same flags and
// differ only in whose object the sound belongs to.
const SoundCase kCases[] = {
    {"3D", PLAYSOUND_3D, false},
    {"ambient with volume and pitch", PLAYSOUND_AMBIENT | PLAYSOUND_CTRL_VOL | PLAYSOUND_CTRL_PITCH, false},
    {"moving", PLAYSOUND_3D | PLAYSOUND_MOVING, false},
    {"alternate file", PLAYSOUND_3D | PLAYSOUND_USE_ALTERNATE, false},
    {"not positional", PLAYSOUND_CTRL_VOL, false},
    {"at this client's listener", PLAYSOUND_CLIENTLOCAL, true},
    {"at another client's listener", PLAYSOUND_CLIENTLOCAL, false},
};

class ServerSoundRecords : public ServerClientsTest {
protected:
    void SetUp() override {
        ServerClientsTest::SetUp();
        // The world has to run before its hooks are fetched below, since positions are packed by
        // them.
        RunWorld();
        // One process: the client unpacks with the world the server packs with.
        clientHooks_ = msg_GetWorldHooks(MessageFamily::Server);
        // The hooks are kept in a member so that the address given here stays valid until TearDown
        // withdraws it.
        msg_SetWorldHooks(MessageFamily::Client, &clientHooks_);
        table = server->GetReplicationTable();
        ASSERT_NE(table, nullptr);
        // The two objects stand far from each other and from the position in Info, so a position
        // taken from the wrong source misses by much more than the tolerance.
        own = MakeObject({10.0f, 20.0f, 30.0f});
        other = MakeObject({-40.0f, 5.0f, 60.0f});
        ASSERT_TRUE(own && other);
        client = std::make_unique<CServerClient>(std::uint16_t{0}, nullptr, false);
        // The tracker test passes this row to the addition callback to say which client is written
        // for.
        client->replicationRow = table->AddClient(0, client.get());
        // This makes own the client's listener, which is what separates the two listener cases.
        client->controlledObject = own;
        ASSERT_TRUE(sm_GetServerFileMgr()->AddUsedFile(kSoundFile, &soundFile));
        ASSERT_TRUE(sm_GetServerFileMgr()->AddUsedFile(kAlternateFile, &alternateFile));
    }
    void TearDown() override {
        // Withdrawn first, while the server's world still exists and before the member goes away.
        msg_SetWorldHooks(MessageFamily::Client, nullptr);
        ServerClientsTest::TearDown();
    }
    // Gives the engine's object, or null if the server made none; SetUp checks for that.
    CQVObject* MakeObject(const QVVector& at) {
        ObjectCreateInfo info;
        info.objectType = OBJTYPE_LIGHT;
        info.flags = 0x01;
        info.pos = at;
        CGameObject* const game = server->CreateObject(crate, info);
        return game ? game->engineObject : nullptr;
    }
    PlaySoundInfo Info(const SoundCase& c) const {
        // The optional fields are filled whatever the flags say, with values other than their
        // defaults, so one that got through without its flag would be noticed.
        PlaySoundInfo info;
        std::snprintf(info.fileName, sizeof(info.fileName), "%s", kSoundFile);
        std::snprintf(info.alternateFileName, sizeof(info.alternateFileName), "%s", kAlternateFile);
        info.flags = c.flags;
        info.parentObject = (c.flags & PLAYSOUND_CLIENTLOCAL) ? (c.parentIsOwn ? own : other) : nullptr;
        info.priority = 7;
        info.outerRadius = 300.0f;
        // 60 of 300 is exactly 51 of 255 steps.
        info.innerRadius = 60.0f;
        info.dopplerFactor = 0.5f;
        info.volume = 40;
        info.pitch = 1.25f;
        info.position = QVVector(12.0f, -3.0f, 7.0f);
        info.velocity = QVVector(1.5f, 0.0f, -2.25f);
        info.soundClass = 3;
        info.serverInfo = 0x5A5A1234;
        info.alternateDistance = 150.0f;
        return info;
    }
    // What the client must hear of the sound the server was given.
    void ExpectHeard(const PlaySoundInfo& sent, const PlaySoundInfo& heard, const QVVector& where,
                     std::uint32_t flags) const {
        EXPECT_EQ(heard.flags, flags);
        EXPECT_STREQ(heard.fileName, kSoundFile);
        EXPECT_EQ(heard.priority, sent.priority);
        const bool positional = (flags & (PLAYSOUND_AMBIENT | PLAYSOUND_3D)) != 0;
        EXPECT_EQ(heard.outerRadius, positional ? sent.outerRadius : 0.0f);
        // The ratio is sent in 255ths, so one step of the outer radius is allowed: 300 / 255,
        // about 1.18.
        EXPECT_NEAR(heard.innerRadius, positional ? sent.innerRadius : 0.0f, sent.outerRadius / 255.0f);
        EXPECT_EQ(heard.dopplerFactor, positional ? sent.dopplerFactor : 0.0f);
        // A field whose flag is missing must read as its default: 100 here, 1 for the pitch, 0 for
        // the radii and the velocity.
        EXPECT_EQ(heard.volume, (flags & PLAYSOUND_CTRL_VOL) ? sent.volume : 100);
        EXPECT_EQ(heard.pitch, (flags & PLAYSOUND_CTRL_PITCH) ? sent.pitch : 1.0f);
        EXPECT_LE((heard.position - where).Mag(), kPackedTolerance);
        const QVVector velocity = (flags & PLAYSOUND_MOVING) ? sent.velocity : QVVector{};
        EXPECT_LE((heard.velocity - velocity).Mag(), kVelocityTolerance);
        EXPECT_EQ(heard.soundClass, sent.soundClass);
        EXPECT_EQ(heard.serverInfo, sent.serverInfo);
        const bool alternate = (flags & PLAYSOUND_USE_ALTERNATE) != 0;
        EXPECT_EQ(heard.alternateDistance, alternate ? sent.alternateDistance : 0.0f);
        EXPECT_STREQ(heard.alternateFileName, alternate ? kAlternateFile : "");
    }
    // The flags the client ends up with: another client's listener sound
    // plays in 3D where its object is.
    static std::uint32_t HeardFlags(const SoundCase& c) {
        // 0x800 turns into 0x2, so the radii and the doppler factor, which a plain listener sound
        // lacks, are expected too.
        if ((c.flags & PLAYSOUND_CLIENTLOCAL) && !c.parentIsOwn) return (c.flags & ~PLAYSOUND_CLIENTLOCAL) | 0x2;
        return c.flags;
    }

    CServerReplicationTable* table = nullptr;
    std::unique_ptr<CServerClient> client;
    CQVObject* own = nullptr;
    CQVObject* other = nullptr;
    UsedFile* soundFile = nullptr;
    UsedFile* alternateFile = nullptr;

private:
    MessageWorldHooks clientHooks_;
};

TEST_F(ServerSoundRecords, AOneShotRecordReadsBackAsTheServersSound) {
    for (const SoundCase& c : kCases) {
        SCOPED_TRACE(c.name);
        OneShotSound record;
        record.soundFile = soundFile;
        // The one-shot names its files by these pointers, so the alternate is left null here,
        // where the tracker test empties the name in the info.
        record.alternateFile = (c.flags & PLAYSOUND_USE_ALTERNATE) ? alternateFile : nullptr;
        record.info = Info(c);
        CPacketWriter writer;
        ASSERT_TRUE(sm_WriteSoundRecord(*server, *client, record, writer));
        CPacketReader reader;
        reader.FromWriter(writer);
        RecordBits bits(reader);
        // In the update's list a set bit goes before each record. It has to be taken first, or the
        // fields would be read one bit off.
        ASSERT_TRUE(bits.Flag());
        SoundRecordRead how;
        how.listenerPosition = own->pos;
        PlaySoundInfo heard;
        ASSERT_TRUE(cl_ReadSoundRecord(bits, how, &heard));
        EXPECT_EQ(reader.GetBitsLeft(), 0u);
        const bool atListener = (c.flags & PLAYSOUND_CLIENTLOCAL) && c.parentIsOwn;
        const bool positional = (HeardFlags(c) & (PLAYSOUND_AMBIENT | PLAYSOUND_3D)) != 0;
        // The client's own listener sound plays at (10, 20, 30), a positional one at the (12, -3,
        // 7) of the info, and the rest at the origin. Another client's listener sound counts as
        // positional and keeps the info's position, not its object's.
        const QVVector where = atListener ? own->pos : positional ? record.info.position : QVVector{};
        ExpectHeard(record.info, heard, where, HeardFlags(c) | PLAYSOUND_CLIENT);
    }
}

// A tracker's creation is the same fields without the client's flag, its
// position after them: the parent's for someone else's listener sound.
TEST_F(ServerSoundRecords, ATrackerCreationReadsBackAsTheServersSound) {
    for (const SoundCase& c : kCases) {
        SCOPED_TRACE(c.name);
        PlaySoundInfo info = Info(c);
        // The loop flag goes in for every case and is expected back in the heard flags.
        info.flags |= PLAYSOUND_LOOP;
        if (!(c.flags & PLAYSOUND_USE_ALTERNATE)) info.alternateFileName[0] = '\0';
        CSoundTracker* tracker = nullptr;
        ASSERT_EQ(sm_PlaySound(*server, &info, &tracker), QV_OK);
        // The loop removes no trackers, so the first in the list has to be the one just made.
        tracker = server->GetSounds().trackers.First();
        ASSERT_NE(tracker, nullptr);
        // The index is cast to unsigned for the callback, where a negative one would become a huge
        // entry number.
        ASSERT_GE(tracker->replicationIndex, 0);
        const ReplicationKindCallbacks callbacks = sm_TrackerCallbacks(*server);
        CPacketWriter writer;
        callbacks.writeAddition(callbacks.context, client->replicationRow,
                                static_cast<std::uint32_t>(tracker->replicationIndex), writer);
        CPacketReader reader;
        reader.FromWriter(writer);
        // Copied before anything is read, so the tracker reader at the end starts from the first
        // bit too.
        CPacketReader again(reader);
        RecordBits bits(reader);
        // A creation starts with the tracker's 16-bit id where the one-shot has its single bit.
        EXPECT_EQ(bits.Take(16), tracker->GetId());
        PlaySoundInfo heard;
        SoundRecordRead how;
        // With this off the reader does not add PLAYSOUND_CLIENT, so the flags expected below lack
        // it.
        how.oneShot = false;
        how.listenerPosition = own->pos;
        ASSERT_TRUE(cl_ReadSoundRecord(bits, how, &heard));
        const bool atListener = (c.flags & PLAYSOUND_CLIENTLOCAL) && c.parentIsOwn;
        // Unlike a one-shot, another client's listener sound plays at its object, and a sound that
        // is not positional still carries the info's position.
        const QVVector where = atListener ? own->pos : (c.flags & PLAYSOUND_CLIENTLOCAL) ? other->pos : info.position;
        EXPECT_EQ(bits.Flag(), !atListener);
        // The position follows the fields and replaces what the reader put there. For the client's
        // own listener none is sent, and the listener's position stays.
        if (!atListener) heard.position = bits.PackedWorldPos();
        // Checked after the last read, so it covers the flag and the position as well as the
        // fields.
        ASSERT_TRUE(bits.Ok());
        EXPECT_EQ(reader.GetBitsLeft(), 0u);
        ExpectHeard(info, heard, where, HeardFlags(c) | PLAYSOUND_LOOP);

        // The client's tracker reader takes exactly the same bits.
        bool ok = false;
        // The first argument is null, so what counts here is that the reader reports success and
        // ends on the same last bit.
        cl_AddSoundFromMsg(nullptr, again, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(again.GetBitsLeft(), 0u);
    }
}

}  // namespace
