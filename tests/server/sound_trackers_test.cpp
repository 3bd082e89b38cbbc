// Sounds started on the server: trackers and one-shot records, the counts
// of clients playing them, how they end, and what each client is sent.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/errors/error_settings.h"
#include "files/file_tables/server_file_mgr.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "qv_sound_info.h"
#include "server/sounds/one_shot_sounds.h"
#include "server/sounds/play_sound.h"
#include "server/sounds/sound_tracker.h"
#include "support/print_capture.h"
#include "tests/server/clients/client_fixture.h"
#include "tests/server/support/sound_requests.h"
#include "tools/net/replication_records.h"

namespace {

// Any file the server has serves as the sound's.
constexpr const char* kSoundFile = "worlds\\box.World00p";

// Each test runs with a world already started and calls the sound functions directly: a request
// goes in through Play or sm_PlaySound, and the resulting tracker is read from the handle or from
// the front of the server's list. Time passes only where a test calls sm_UpdateSoundTrackers, and
// ended trackers go when it calls sm_FreeFinishedTrackers. To see what a client is sent, RowClient
// must first give its record a row in the replication table; Update then writes and decodes that
// row's message. The one-shot tests bypass the table and look at the packet bits themselves.
class SoundTrackersTest : public ServerClientsTest {
protected:
    void SetUp() override {
        ServerClientsTest::SetUp();
        RunWorld();
        table = server->GetReplicationTable();
    }
    PlaySoundInfo Info(std::uint32_t flags, CQVObject* parent = nullptr) const {
        return TestSoundRequest(kSoundFile, flags, parent);
    }
    CQVObject* MakeParent() {
        ObjectCreateInfo info;
        info.objectType = OBJTYPE_LIGHT;
        info.flags = 0x01;
        CGameObject* const game = server->CreateObject(crate, info);
        return game ? game->engineObject : nullptr;
    }
    // Returns null unless the flags hold 0x10, even when a tracker was made; such a tracker has to
    // be fetched from the server's list.
    CSoundTracker* Play(std::uint32_t flags, CQVObject* parent = nullptr) {
        PlaySoundInfo info = Info(flags, parent);
        CSoundTracker* handle = nullptr;
        EXPECT_EQ(sm_PlaySound(*server, &info, &handle), QV_OK);
        return handle;
    }
    // A client record of its own with a row in the table.
    CServerClient& RowClient(bool local = true) {
        // The id is the vector's size before the push, so the first client gets 0 and the second
        // 1. Each record is allocated on its own because the table and the tests keep its address
        // while the vector grows.
        clients.push_back(std::make_unique<CServerClient>(static_cast<std::uint16_t>(clients.size()), nullptr, local));
        CServerClient& client = *clients.back();
        client.replicationRow = table->AddClient(local ? 1 : 0, &client);
        return client;
    }
    reprec::UpdateMessage Update(CServerClient& client) {
        CPacketWriter writer;
        table->WriteClientUpdateAt(client.replicationRow, writer, 1 << 20, 1000);
        CPacketReader reader;
        reader.FromWriter(writer);
        // The view stays with the row between calls, so each message is decoded on top of the
        // earlier ones for that client. The row is used as an index as it is, so it must be below
        // 8.
        reprec::ClientView& view = views[client.replicationRow];
        view.local = client.IsLocal();
        reprec::UpdateMessage message;
        EXPECT_TRUE(reprec::DecodeUpdateLists(reader, view, message));
        return message;
    }
    UsedFile* SoundFile() const {
        UsedFile* file = nullptr;
        EXPECT_TRUE(sm_GetServerFileMgr()->AddUsedFile(kSoundFile, &file));
        return file;
    }

    CServerReplicationTable* table = nullptr;
    std::vector<std::unique_ptr<CServerClient>> clients;
    reprec::ClientView views[8];
};

// Any of 0x4, 0x8 and 0x10 leads to a tracker; the parent is passed in every case and does not do
// so by itself. Clients are counted for 0x20, or for 0x8 without 0x4: 0x8 | 0x2 = 0xA is counted,
// while 0x8 | 0x4 | 0x10 = 0x1C is not. Attaching also clears 0x800, so 0x808 is kept as 0x8.
TEST_F(SoundTrackersTest, TheFlagsDecideBetweenTrackerAndOneShot) {
    CQVObject* const parent = MakeParent();
    ASSERT_NE(parent, nullptr);
    struct Case {
        const char* name;
        std::uint32_t flags;
        bool tracker;
        bool counted;
        bool handle;
        std::uint32_t kept;
    } const cases[] = {
        {"plain", 0x2, false, false, false, 0x2},
        {"at the listener", 0x800, false, false, false, 0x800},
        {"loop", 0x4, true, false, false, 0x4},
        {"attached", 0x8 | 0x2, true, true, false, 0xA},
        {"attached drops the listener", 0x8 | 0x800, true, true, false, 0x8},
        {"handle", 0x10, true, false, true, 0x10},
        {"counted", 0x10 | 0x20, true, true, true, 0x30},
        {"attached loop is not counted", 0x8 | 0x4 | 0x10, true, false, true, 0x1C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Trackers of the earlier cases stay in the list, so each case looks at the difference in
        // the count.
        const std::uint32_t before = server->GetSounds().trackers.count;
        PlaySoundInfo info = Info(c.flags, parent);
        // The handle starts as a non-null address that is never followed, so the check below shows
        // that sm_PlaySound writes null when no handle was asked for.
        CSoundTracker* handle = reinterpret_cast<CSoundTracker*>(&info);
        ASSERT_EQ(sm_PlaySound(*server, &info, &handle), QV_OK);
        EXPECT_EQ(server->GetSounds().trackers.count - before, c.tracker ? 1u : 0u);
        EXPECT_EQ(handle != nullptr, c.handle);
        EXPECT_EQ(info.handle != 0, c.handle);
        if (!c.tracker) continue;
        const CSoundTracker& tracker = *server->GetSounds().trackers.First();
        EXPECT_EQ(tracker.counted != 0, c.counted);
        EXPECT_EQ(tracker.flags, c.kept);
        if (c.handle) {
            EXPECT_EQ(handle, &tracker);
        }
    }
}

// The first request has 0x8 but no parent, and the second has 0x20 without the 0x10 it needs. The
// third differs from an accepted request only in its file name. The closing count shows that a
// refusal leaves no tracker behind.
TEST_F(SoundTrackersTest, RequestsTheServerCannotKeepAreRefused) {
    PlaySoundInfo attached = Info(0x8);
    EXPECT_EQ(sm_PlaySound(*server, &attached, nullptr), QV_ERROR);
    PlaySoundInfo counted = Info(0x20);
    EXPECT_EQ(sm_PlaySound(*server, &counted, nullptr), QV_ERROR);
    PlaySoundInfo missing = Info(0x10);
    std::snprintf(missing.fileName, sizeof(missing.fileName), "sounds\\none.wav");
    EXPECT_EQ(sm_PlaySound(*server, &missing, nullptr), QV_MISSINGFILE);
    EXPECT_EQ(sm_PlaySound(*server, nullptr, nullptr), QV_INVALIDPARAMS);
    EXPECT_EQ(server->GetSounds().trackers.count, 0u);
}

TEST_F(SoundTrackersTest, EachClientCountsOnceAndOnlyWhenItWasSentTheTracker) {
    CServerClient& heard = RowClient();
    CSoundTracker* const tracker = Play(0x10 | 0x20);
    ASSERT_NE(tracker, nullptr);
    // Writing the addition into the client's update is what raises playingClients, here from 0 to
    // 1.
    const reprec::UpdateMessage message = Update(heard);
    ASSERT_EQ(message.additions.size(), 1u);
    EXPECT_EQ(message.additions[0].trackerCreation.soundId, tracker->GetId());
    EXPECT_EQ(tracker->playingClients, 1u);

    // A client that joined later was never sent it: its report is ignored.
    CServerClient& late = RowClient(false);
    // This client has a row, but no update was written for it yet. Were its report counted, the
    // count would fall from 1 to 0 and the tracker would be done while the first client still
    // plays it.
    sm_TrackerDoneForClient(*server, late, *tracker);
    EXPECT_EQ(tracker->playingClients, 1u);
    EXPECT_FALSE(tracker->IsDone());

    sm_TrackerDoneForClient(*server, heard, *tracker);
    // The repeated report must change nothing, as the count is already 0 after the first.
    sm_TrackerDoneForClient(*server, heard, *tracker);
    EXPECT_EQ(tracker->playingClients, 0u);
    EXPECT_TRUE(tracker->IsDone());
    // The late client still gets it; the one done with it hears no more.
    EXPECT_EQ(Update(late).additions.size(), 1u);
    EXPECT_EQ(tracker->playingClients, 1u);
}

TEST_F(SoundTrackersTest, AnAttachedSoundEndsWithItsParentUnlessTheGameHoldsIt) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "not held");
        CQVObject* const parent = MakeParent();
        ASSERT_NE(parent, nullptr);
        // Without the handle the flags are 0xE, with it 0x1E. Both are loops, so no client count
        // can end them and only the parent or a kill is left to do so.
        PlaySoundInfo info = Info(0x8 | 0x4 | 0x2 | (held ? 0x10u : 0u), parent);
        ASSERT_EQ(sm_PlaySound(*server, &info, nullptr), QV_OK);
        CSoundTracker& tracker = *server->GetSounds().trackers.First();
        parent->SetPos(QVVector(7.0f, 8.0f, 9.0f));
        sm_UpdateSoundTrackers(*server);
        EXPECT_EQ(tracker.position, QVVector(7.0f, 8.0f, 9.0f)) << "it follows";
        EXPECT_EQ(tracker.done, 0);
        ASSERT_EQ(server->RemoveObjectFromWorld(parent), QV_OK);
        // The parent's removal is noticed by this update. The tracker only gets its done mark here
        // and stays in the list, so the reference is good until sm_FreeFinishedTrackers runs.
        sm_UpdateSoundTrackers(*server);
        EXPECT_EQ(tracker.done, held ? 0 : 1);
        if (held) {
            ASSERT_EQ(sm_KillSound(*server, tracker), QV_OK);
        }
        sm_FreeFinishedTrackers(*server);
    }
    EXPECT_EQ(server->GetSounds().trackers.count, 0u);
}

TEST_F(SoundTrackersTest, ALoopEndsOnlyWhenKilledOrItsLoopIsEnded) {
    CServerClient& client = RowClient();
    for (const bool endLoop : {false, true}) {
        SCOPED_TRACE(endLoop ? "end of loop" : "kill");
        CSoundTracker* const tracker = Play(0x4 | 0x10);
        ASSERT_NE(tracker, nullptr);
        // The client has to be sent the tracker first, so that the later update has a removal to
        // tell it of.
        EXPECT_EQ(Update(client).additions.size(), 1u);
        for (int frame = 0; frame < 5; ++frame) sm_UpdateSoundTrackers(*server);
        EXPECT_EQ(tracker->done, 0);
        // This extra tracker is not killed. The update further down comes before the next pass
        // begins, so the next pass still expects exactly one addition from its own first update.
        EXPECT_EQ(sm_KillSoundLoop(*server, *Play(0x10)), QV_ERROR) << "not a loop";
        ASSERT_EQ(endLoop ? sm_KillSoundLoop(*server, *tracker) : sm_KillSound(*server, *tracker), QV_OK);
        sm_FreeFinishedTrackers(*server);
        const reprec::UpdateMessage message = Update(client);
        bool removed = false;
        for (const reprec::UpdateElement& e : message.removals) {
            if (e.kind == 1) {
                removed = true;
                // sm_KillSound gives a removal with letFinish false, and sm_KillSoundLoop one with
                // letFinish true.
                EXPECT_EQ(e.letFinish, endLoop);
            }
        }
        EXPECT_TRUE(removed);
    }
}

TEST_F(SoundTrackersTest, AOneShotSoundReachesOnlyClientsWithinTwiceItsRadius) {
    OneShotSound record;
    record.soundFile = SoundFile();
    record.info = Info(0x2);
    record.info.position = QVVector(0.0f, 0.0f, 0.0f);
    CServerClient client;
    // For an outer radius of 100 the client stands at 250, beyond the limit of 200, and then at
    // 150, within it. A refused record must write no bits at all, or the reader would lose its
    // place.
    for (const float radii : {2.5f, 1.5f}) {
        client.viewPosition = QVVector(radii * record.info.outerRadius, 0.0f, 0.0f);
        CPacketWriter writer;
        EXPECT_EQ(sm_WriteSoundRecord(*server, client, record, writer), radii < 2.0f);
        EXPECT_EQ(writer.GetBitCount() != 0, radii < 2.0f);
    }
    // The client is still in range from the last pass, so the missing file is the only reason for
    // the refusal.
    record.soundFile = nullptr;
    CPacketWriter writer;
    EXPECT_FALSE(sm_WriteSoundRecord(*server, client, record, writer));
}

TEST_F(SoundTrackersTest, AOneShotSoundNobodyInTheWorldHearsIsNotKept) {
    AcceptClients();
    FakeClient& loadingFake = Connect(true);
    CServerClient* const loading = RecordOf(loadingFake);
    ASSERT_NE(loading, nullptr);
    ASSERT_NE(loading->state, kClientInWorld);
    // With no client in the world there is nobody to link the record to, so null comes back and
    // callers must check for it.
    EXPECT_EQ(sm_QueueSoundRecord(*server), nullptr);
    EXPECT_FALSE(loading->soundQueue.IsLinked());

    PlaySoundInfo info = Info(0x2);
    EXPECT_EQ(sm_PlaySound(*server, &info, nullptr), QV_OK) << "a sound nobody hears is no error";

    FakeClient& playingFake = Join();
    CServerClient* const playing = RecordOf(playingFake);
    ASSERT_TRUE(playing && playing->state == kClientInWorld);
    OneShotSound* const record = sm_QueueSoundRecord(*server);
    ASSERT_NE(record, nullptr);
    // Two clients are connected, but only the one in the world gets a link. The record is queued
    // empty and must be filled in before the queue is written.
    EXPECT_EQ(record->links.count, 1u);
    record->soundFile = SoundFile();
    record->info = Info(0x1);
    CPacketWriter writer;
    // Writing takes the record off the client's queue. That was its only link, so the record is
    // not used after this call.
    EXPECT_TRUE(sm_WriteQueuedSounds(*server, *playing, writer));
    EXPECT_FALSE(playing->soundQueue.IsLinked());
    CPacketReader reader;
    reader.FromWriter(writer);
    // A 1 bit comes before a record, and a 0 bit ends the list.
    ASSERT_EQ(reader.ReadBits(1), 1u);
    reprec::SoundRecord sound;
    ASSERT_TRUE(reprec::DecodeOneShotSound(reader, sound));
    EXPECT_EQ(sound.flags, 0x1u);
    EXPECT_EQ(sound.outerRadius, 100u);
    EXPECT_EQ(sound.innerRatio, 25u);
    EXPECT_EQ(reader.ReadBits(1), 0u);
}

// Both sounds use the same file and neither is ended by the test, but only the first has 0x10. One
// printed line therefore means that the attached loop, which the game holds no handle to, is not
// named.
TEST_F(SoundTrackersTest, TheEndOfTheWorldNamesTheSoundsTheGameStillHeld) {
    Play(0x10);
    Play(0x4 | 0x8, MakeParent());
    const std::int32_t level = cv::DebugLevel;
    cv::DebugLevel = 3;
    // The debug level is shared by the whole program, so it is put back right after the world
    // ends.
    PrintCapture prints;
    server->EndWorld(false);
    cv::DebugLevel = level;
    EXPECT_EQ(prints.Count(std::string("Unfreed sound file (server) ") + kSoundFile), 1u);
    EXPECT_EQ(server->GetSounds().trackers.count, 0u);
}

}  // namespace
