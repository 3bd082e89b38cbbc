// Server sounds through the client manager, on the recording sound driver:
// the game hears of each once, tracker sounds take their server id, and the
// guaranteed update's one-shot list starts each whole record.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "client/client_settings.h"
#include "client/commands/client_commands.h"
#include "client/manager/client_sound_glue.h"
#include "client/session/client_shell.h"
#include "client/session/server_updates.h"
#include "fake_driver/recording_sound_sys.h"
#include "files/resources/resource_mgr.h"
#include "sound/driver/sound_sys_factory.h"
#include "sound/instances/sound_instance.h"
#include "sound/sound_mgr.h"
#include "net/manager/local_driver.h"
#include "net/manager/net_settings.h"
#include "net/file_ids/file_id_table.h"
#include "net/messages/message_ids.h"
#include "tests/client/support/accepting_handler.h"
#include "tests/client/support/client_fixture.h"
#include "tests/client/support/fake_sound.h"
#include "tests/server/support/fake_client.h"
#include "tests/support/print_capture.h"
#include "tools/net/client_messages_writer.h"
#include "tools/net/server_messages_writer.h"
#include "tools/wave/wave_writer.h"

namespace {

// Plays a short generated tone through the client manager and checks what the sound manager, the
// object id table and the game script see of it. Setup writes the tone into the content folder,
// then brings up the client and the recording driver; teardown takes them down in the opposite
// order. Sounds enter by three routes: the manager's PlaySound, cl_StartTrackerSound and the
// update message read by cl_OnUpdate. Nothing advances by itself: a test moves the driver's clock
// and calls Update for each frame it needs.
class ClientSound : public ClientFixture {
protected:
    void SetUp() override {
        SetUpClient("TestClient.dll", false, false);
        // 4410 samples at 44100 per second give a tenth of a second, short enough for a sound that
        // doesn't loop to finish within a few simulated frames.
        const auto tone = wave_Write(wave_Pcm16(std::vector<std::int16_t>(4410, 100), 1, 44100));
        // The temporary stream closes at the end of this statement, so the whole tone is on disk
        // before anything tries to load it.
        std::ofstream(folder_.Disk("content/tone.wav"), std::ios::binary)
            .write(reinterpret_cast<const char*>(tone.data()), static_cast<std::streamsize>(tone.size()));
        ASSERT_EQ(Init(), QV_OK);
        GetResourceMgr().Init(false);
        ASSERT_EQ(sound_.Start(), QV_OK);
    }
    void TearDown() override {
        // The setting is global and outlives the fixture, so a test that turned sound off must not
        // leave it off for the next one.
        cv::SoundEnable = 1;
        ClientFixture::TearDown();
        sound_.Stop("tone.wav");
    }

    // Sets only what the tests here share. A test that needs the sound to have a server id fills
    // in handle itself.
    static PlaySoundInfo Info(std::uint32_t flags) {
        PlaySoundInfo info;
        info.flags = flags;
        info.outerRadius = 100.0f;
        info.pitch = 1.0f;
        return info;
    }

    FakeSound sound_;
};

// Id 40 is the key in both the sound manager and the id table, and the two must agree on the same
// instance. FindObject gives null for that id because its entry holds a sound, not an object.
// Removing the instance has to empty the entry too, or the table would keep a pointer to a sound
// that is gone.
TEST_F(ClientSound, AServerSoundIsToldToTheGameOnceAndEntersTheIdTableAsASound) {
    PlaySoundInfo info = Info(PLAYSOUND_3D | PLAYSOUND_LOOP);
    info.handle = 40;
    ASSERT_EQ(manager_->PlaySound(&info, "tone.wav", nullptr, 0.0f), QV_OK);
    EXPECT_EQ(script_.CountOf("OnPlaySound"), 1u);
    CSoundInstance* const sound = GetSoundMgr()->FindInstance(40, false);
    ASSERT_NE(sound, nullptr);
    const ObjectIdEntry* const entry = manager_->GetObjectIDEntry(40);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind, kObjectIdSound);
    EXPECT_EQ(entry->item, sound);
    EXPECT_EQ(manager_->FindObject(40), nullptr);
    ASSERT_EQ(GetSoundMgr()->RemoveInstance(sound), QV_OK);
    EXPECT_EQ(manager_->GetObjectIDEntry(40)->kind, kObjectIdEmpty);
}

TEST_F(ClientSound, AOneShotIsAClientSoundWithoutAnId) {
    PlaySoundInfo info = Info(PLAYSOUND_CLIENT);
    ASSERT_EQ(manager_->PlaySound(&info, "tone.wav", nullptr, 0.0f), QV_OK);
    ASSERT_EQ(GetSoundMgr()->GetPlayingCount(), 1u);
    EXPECT_TRUE(GetSoundMgr()->GetPlaying(0)->IsClientSound());
    EXPECT_EQ(manager_->GetObjectIDCount(), 0u);
}

// Starting on an id already in use removes the old sound first, so id 9 never has two playing. The
// removal happens even when the new sound can't start: after the missing file, nothing plays and
// the entry is empty.
TEST_F(ClientSound, ATrackerSoundReplacesWhatItsIdHeld) {
    PlaySoundInfo first = Info(PLAYSOUND_AMBIENT | PLAYSOUND_LOOP);
    void* const a = cl_StartTrackerSound(9, first, "tone.wav", nullptr);
    ASSERT_NE(a, nullptr);
    PlaySoundInfo second = Info(PLAYSOUND_AMBIENT | PLAYSOUND_LOOP);
    void* const b = cl_StartTrackerSound(9, second, "tone.wav", nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetSoundMgr()->GetPlayingCount(), 1u) << "the old sound went";
    EXPECT_EQ(manager_->GetObjectIDEntry(9)->item, b);
    PlaySoundInfo missing = Info(PLAYSOUND_AMBIENT);
    EXPECT_EQ(cl_StartTrackerSound(9, missing, "missing.wav", nullptr), nullptr);
    EXPECT_EQ(GetSoundMgr()->GetPlayingCount(), 0u);
    EXPECT_EQ(manager_->GetObjectIDEntry(9)->kind, kObjectIdEmpty);
}

// The guaranteed update's one-shot list, 1 record 1 record 0, starts each
// whole record as a client sound; a message that ends before the list, or
// inside a record, starts nothing more.
TEST_F(ClientSound, TheUpdatesOneShotListStartsEachWholeRecord) {
    constexpr std::uint16_t kToneId = 77;
    // The update names its sound by file id, so 77 must map to the tone before any message is
    // handled.
    ASSERT_TRUE(GetFileIDTable().SetEntry("tone.wav", kToneId));
    reprec::SoundRecord ambient;
    ambient.fileId = kToneId;
    ambient.flags = PLAYSOUND_AMBIENT | 0x40;
    ambient.volume = 60;
    ambient.position.precision = reprec::Precision::Packed;
    reprec::SoundRecord placed = ambient;
    // At the listener, so without a position of its own.
    placed.flags = PLAYSOUND_3D | PLAYSOUND_CLIENTLOCAL | 0x40;
    placed.volume = 90;
    placed.outerRadius = 300;

    const CPacketReader both = ServerMessagePacket(UpdateDesc({ambient, placed}));
    // Up to the end of the first record: without its closing bit.
    const std::uint32_t firstEnds = ServerMessagePacket(UpdateDesc({ambient})).GetLength() - 1;
    struct Case {
        const char* name;
        CPacketReader message;
        std::vector<std::uint32_t> volumes;
    };
    // The cut at firstEnds + 1 + 12 keeps the first record, the 1 bit announcing another and 12
    // bits of that record, so only volume 60 is heard. Dropping just the last bit loses the
    // closing 0 but nothing of either record, so both 60 and 90 start.
    const Case cases[] = {
        {"two records", both, {60, 90}},
        {"no list", ServerMessagePacket(UpdateDesc({})), {}},
        {"the second cut", CutPacket(both, firstEnds + 1 + 12), {60}},
        {"without the closing bit", CutPacket(both, both.GetLength() - 1), {60, 90}},
    };
    CClientShell session(manager_->GetNetMgr(), 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading moves the packet's position, so each case is read through a copy.
        CPacketReader message = c.message;
        // The message id must be consumed first, as cl_OnUpdate starts reading after it.
        ASSERT_EQ(message.ReadBits(8), STC_UPDATE);
        EXPECT_EQ(cl_OnUpdate(session, message), QV_OK);
        std::vector<std::uint32_t> volumes;
        // Taking the first sound until none is left gives the volumes in starting order, and
        // leaves silence so that one case can't add to the next.
        while (GetSoundMgr()->GetPlayingCount() > 0) {
            CSoundInstance* const sound = GetSoundMgr()->GetPlaying(0);
            EXPECT_TRUE(sound->IsClientSound());
            volumes.push_back(sound->GetVolume());
            ASSERT_EQ(GetSoundMgr()->RemoveInstance(sound), QV_OK);
        }
        EXPECT_EQ(volumes, c.volumes);
    }
    GetFileIDTable().Clear();
}

// Pauses are counted, so the manager must act only when the setting changes. The count goes 0, 1,
// still 1 after a second frame with sound off, then 0; pausing on each frame would leave the sound
// stuck after a single resume.
TEST_F(ClientSound, TheFramePausesAndResumesEverySoundWithSoundEnable) {
    PlaySoundInfo info = Info(PLAYSOUND_CLIENT);
    ASSERT_EQ(manager_->PlaySound(&info, "tone.wav", nullptr, 0.0f), QV_OK);
    const CSoundInstance* const sound = GetSoundMgr()->GetPlaying(0);
    cv::SoundEnable = 0;
    manager_->Update();
    EXPECT_FALSE(GetSoundMgr()->IsEnabled());
    EXPECT_EQ(sound->GetPauseCount(), 1u);
    manager_->Update();
    EXPECT_EQ(sound->GetPauseCount(), 1u) << "paused once";
    cv::SoundEnable = 1;
    manager_->Update();
    EXPECT_TRUE(GetSoundMgr()->IsEnabled());
    EXPECT_EQ(sound->GetPauseCount(), 0u);
}

TEST_F(ClientSound, SoundShowPlayingNamesListsThePlayingSounds) {
    PlaySoundInfo info = Info(PLAYSOUND_CLIENT);
    ASSERT_EQ(manager_->PlaySound(&info, "tone.wav", nullptr, 0.0f), QV_OK);
    ASSERT_NE(GetClientCommandHooks().showPlayingSounds, nullptr);
    // The capture must exist before the hook runs to catch its output. No frame has been updated
    // since the sound started, and the expected line says it has no voice.
    PrintCapture prints;
    GetClientCommandHooks().showPlayingSounds();
    EXPECT_TRUE(prints.Contains("Playing Sound: tone.wav -- no voice"));
}

TEST_F(ClientSound, TheFramesUpdateReportsAFinishedServerSoundInTheNextBandwidthMessage) {
    LocalLink link;
    ASSERT_NE(link.Connection(), nullptr);
    CNetMgr& net = link.net;
    AcceptingHandler& handler = link.handler;
    FakeClient& server = *link.server;
    manager_->SendClientRate(net, handler.connection);  // the rate goes out once
    // Taking the first rate message now means a second one can only come from the finished sound.
    server.Pump();
    ASSERT_EQ(server.Received(CTS_BANDWIDTH).size(), 1u);

    PlaySoundInfo info = Info(PLAYSOUND_ATTACHED);
    info.handle = 21;
    ASSERT_EQ(manager_->PlaySound(&info, "tone.wav", nullptr, 0.0f), QV_OK);
    std::vector<std::uint16_t> finished;
    // The driver's clock is moved by hand, 150 a frame, so the result doesn't depend on real time.
    // The loop stops at the frame that reports the sound finished, since a later update could
    // replace the list; four frames bound the wait.
    for (int frame = 0; frame < 4 && finished.empty(); ++frame) {
        sound_.Driver().script.time += 150;
        ASSERT_EQ(manager_->Update(), QV_OK);
        EXPECT_EQ(GetSoundMgr()->GetVoicesPlaying(), 1u) << "counted by the frame's sound update";
        finished = GetSoundMgr()->GetFinishedServerSounds();
    }
    ASSERT_EQ(finished, std::vector<std::uint16_t>{21});
    manager_->SendClientRate(net, handler.connection);
    server.Pump();
    ASSERT_EQ(server.Received(CTS_BANDWIDTH).size(), 2u);
    // The message is 40 bits here: 8 for the id, 16 for the bandwidth and 16 for the finished
    // sound's handle, 21. The end check proves that no other handle follows.
    CPacketReader message;
    message.CopyFrom(server.Received(CTS_BANDWIDTH)[1]);
    EXPECT_EQ(message.ReadBits(8), std::uint32_t{CTS_BANDWIDTH});
    EXPECT_EQ(message.ReadBits(16), cl_BandwidthUnits(cv::BandwidthTargetClient));
    EXPECT_EQ(message.ReadBits(16), 21u);
    EXPECT_TRUE(message.IsAtEnd());
    // One more frame finishes no sound and the rate is unchanged, so the count of messages stays
    // at 2: a finished sound is reported once.
    sound_.Driver().script.time += 150;
    ASSERT_EQ(manager_->Update(), QV_OK);
    manager_->SendClientRate(net, handler.connection);
    server.Pump();
    EXPECT_EQ(server.Received(CTS_BANDWIDTH).size(), 2u) << "nothing new to say";
}

// Ends the client while a server sound is still playing, so the shutdown itself has to release it.
// The sound manager can still be asked afterwards, and answers that it is not initialised and
// plays nothing.
TEST_F(ClientSound, TheClientsTermEndsTheSoundSystem) {
    PlaySoundInfo info = Info(PLAYSOUND_3D);
    info.handle = 3;
    ASSERT_EQ(manager_->PlaySound(&info, "tone.wav", nullptr, 0.0f), QV_OK);
    Term();
    EXPECT_FALSE(GetSoundMgr()->IsInitialised());
    EXPECT_EQ(GetSoundMgr()->GetPlayingCount(), 0u);
}

}  // namespace
