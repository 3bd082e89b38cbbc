// Server sounds through the client manager, on the recording sound driver:
// the game hears of each once, and tracker sounds take their server id.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "client/client_settings.h"
#include "client/commands/client_commands.h"
#include "client/manager/client_sound_glue.h"
#include "fake_driver/recording_sound_sys.h"
#include "files/resources/resource_mgr.h"
#include "sound/driver/sound_sys_factory.h"
#include "sound/instances/sound_instance.h"
#include "sound/sound_mgr.h"
#include "tests/client/support/client_fixture.h"
#include "tests/support/print_capture.h"
#include "tools/wave/wave_writer.h"

namespace {

class OneFakeFactory final : public ISoundSysFactory {
public:
    explicit OneFakeFactory(IQVSoundSys* driver) : driver_(driver) {}
    bool GetDriverList(char*, std::uint32_t) override { return false; }
    IQVSoundSys* MakeSoundSys(const char*) override { return driver_; }
    void ForgetDriver(IQVSoundSys*) override {}

private:
    IQVSoundSys* driver_;
};

struct NoContext final : IResourceLoadContext {
    void AddRef() override {}
    void Release() override {}
};

class ClientSound : public ClientFixture {
protected:
    void SetUp() override {
        SetUpClient("TestClient.dll", false, false);
        const auto tone = wave_Write(wave_Pcm16(std::vector<std::int16_t>(4410, 100), 1, 44100));
        std::ofstream(folder_.Disk("content/tone.wav"), std::ios::binary)
            .write(reinterpret_cast<const char*>(tone.data()), static_cast<std::streamsize>(tone.size()));
        ASSERT_EQ(Init(), QV_OK);
        GetResourceMgr().Init(false);
        GetResourceMgr().SetLoadContext(&context_);
        before_ = SetSoundSysFactory(&factory_);
        QVSoundInitInfo info;
        std::strcpy(info.providerName, "Fake Provider");
        info.maxVoices = 8;
        info.sampleRate = 44100;
        info.bitsPerSample = 16;
        info.masterVolume = 100;
        ASSERT_EQ(GetSoundMgr()->InitSound(&info), QV_OK);
    }
    void TearDown() override {
        cv::SoundEnable = 1;
        ClientFixture::TearDown();
        GetSoundMgr()->ForgetProviders();
        // The sound's resource lets go of its data while the load context lives.
        if (CResource* const resource = GetResourceMgr().FindResource("tone.wav")) {
            while (resource->GetLoadCount() > 0) GetResourceMgr().UnloadResource(resource);
            resource->Release();
        }
        SetSoundSysFactory(before_);
        driver_->Release();
    }

    static PlaySoundInfo Info(std::uint32_t flags) {
        PlaySoundInfo info;
        info.flags = flags;
        info.outerRadius = 100.0f;
        info.pitch = 1.0f;
        return info;
    }

    CRecordingSoundSys* driver_ = new CRecordingSoundSys();
    OneFakeFactory factory_{driver_};
    ISoundSysFactory* before_ = nullptr;
    NoContext context_;
};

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
    PrintCapture prints;
    GetClientCommandHooks().showPlayingSounds();
    EXPECT_TRUE(prints.Contains("Playing Sound: tone.wav -- no voice"));
}

TEST_F(ClientSound, TheClientsTermEndsTheSoundSystem) {
    PlaySoundInfo info = Info(PLAYSOUND_3D);
    info.handle = 3;
    ASSERT_EQ(manager_->PlaySound(&info, "tone.wav", nullptr, 0.0f), QV_OK);
    Term();
    EXPECT_FALSE(GetSoundMgr()->IsInitialised());
    EXPECT_EQ(GetSoundMgr()->GetPlayingCount(), 0u);
}

}  // namespace
