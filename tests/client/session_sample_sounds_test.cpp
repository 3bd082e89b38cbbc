// The sample game's server module in a local game of the sample world: its
// ambient hum reaches the client as a sound tracker, which plays under its
// server id, registered in the client manager's object-id table as a sound,
// and is listed by "SoundShowPlayingNames".
#include <gtest/gtest.h>

#include <cstring>

#include "client/manager/client_mgr.h"
#include "client/commands/client_commands.h"
#include "objects/base/object_id_entry.h"
#include "sound/buffers/sound_buffer.h"
#include "sound/instances/sound_instance.h"
#include "sound/sound_mgr.h"
#include "tests/support/print_capture.h"
#include "tests/client/support/fake_sound.h"
#include "tests/client/support/session_fixture.h"

namespace {

constexpr const char* kHum = "sounds\\ambient.wav";
constexpr int kFrameLimit = 200;

class SampleSoundsSession : public SessionFixture {
protected:
    void SetUp() override {
        // The sample game's own server module, from its archive.
        SetUpSession(false, true);
        ASSERT_EQ(sound_.Start(), QV_OK);
    }
    void TearDown() override {
        SessionFixture::TearDown();
        sound_.Stop(kHum);
    }
    // The playing sound of that file, or null.
    static CSoundInstance* Playing(const char* file) {
        for (std::uint32_t i = 0; i < GetSoundMgr()->GetPlayingCount(); ++i) {
            CSoundInstance* const sound = GetSoundMgr()->GetPlaying(i);
            const CSoundBuffer* const buffer = sound->GetBuffer();
            if (buffer && buffer->GetFileName() && std::strcmp(buffer->GetFileName(), file) == 0) return sound;
        }
        return nullptr;
    }

    FakeSound sound_;
};

TEST_F(SampleSoundsSession, TheHumPlaysUnderItsServerIdAsASoundOfTheObjectIdTable) {
    ASSERT_EQ(Start(Request(STARTGAME_LOCAL, "worlds\\sample")), QV_OK);
    CSoundInstance* hum = nullptr;
    for (int frame = 0; frame < kFrameLimit && !(hum = Playing(kHum)); ++frame) ASSERT_EQ(Frame(), QV_OK);
    ASSERT_NE(hum, nullptr) << "the hum never reached the client";
    EXPECT_FALSE(hum->IsClientSound()) << "the server's sound";
    EXPECT_TRUE(hum->IsLooping());

    const std::uint32_t id = hum->GetServerId();
    ASSERT_NE(id, kNoServerSoundId);
    EXPECT_EQ(GetSoundMgr()->FindInstance(id, false), hum);
    const ObjectIdEntry* const entry = manager_->GetObjectIDEntry(static_cast<std::uint16_t>(id));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind, kObjectIdSound);
    EXPECT_EQ(entry->item, hum);
    EXPECT_EQ(manager_->FindObject(static_cast<std::uint16_t>(id)), nullptr) << "a sound is no object";

    ASSERT_NE(GetClientCommandHooks().showPlayingSounds, nullptr);
    PrintCapture prints;
    GetClientCommandHooks().showPlayingSounds();
    EXPECT_TRUE(prints.Contains("Playing Sound: sounds\\ambient.wav"));
}

}  // namespace
