// Starting and ending the sound system on the recording driver.
#include <gtest/gtest.h>

#include "files/resources/resource_mgr.h"
#include "support/print_capture.h"
#include "support/sound_mgr_rig.h"

using namespace sound_test;

namespace {

// Starts and ends the sound manager on a scripted fake driver and compares what the manager
// reports with the calls the driver recorded. A test builds a SoundMgrRig, sets the driver's
// behaviour through Script() and then calls Init or InitSound, because the script has to be in
// place before the driver is asked. The rigs are local to a test or a loop round, so call counts
// start from zero with a new one. The VoiceCase table feeds one parameterised test; the others
// check failure codes, write-backs into the init info, a second start, the end and the provider
// list.
struct VoiceCase {
    const char* name;
    std::uint16_t maxVoices;
    std::int32_t providerVoices;
    std::uint32_t want3D;
    std::uint32_t want2D;
};

// GoogleTest finds this overload through the namespace of VoiceCase and prints the case name in
// failure messages; without it the parameter would appear as raw bytes.
void PrintTo(const VoiceCase& c, std::ostream* out) { *out << c.name; }

class SoundInitVoices : public ::testing::TestWithParam<VoiceCase> {};

TEST_P(SoundInitVoices, MakeTheVoicesTheProviderAndTheInfoAllow) {
    const VoiceCase& c = GetParam();
    SoundMgrRig rig;
    // The name has to match the one in the init info, since a provider that is not found leaves
    // the manager without 3D voices.
    rig.Script().providers = {{1, "Fake Provider", c.providerVoices, true}};
    QVSoundInitInfo info = SoundMgrRig::DefaultInit();
    info.maxVoices = c.maxVoices;
    ASSERT_EQ(rig.Init(info), QV_OK);
    EXPECT_EQ(rig.Mgr().Get3DVoiceCount(), c.want3D);
    EXPECT_EQ(rig.Mgr().Get2DVoiceCount(), c.want2D);
    EXPECT_EQ(rig.Mgr().GetFree3DVoiceCount(), c.want3D);
    EXPECT_EQ(rig.Mgr().GetFree2DVoiceCount(), c.want2D);
}

// The two counts may add up to more than maxVoices: 20 voices give 14 + 16 = 30. Two provider
// voices are held back in the first row, 16 - 2 = 14, but not when the provider has just 2. In the
// 300 row the limit is 255, so 255 - 2 = 253. The lambda turns the names into test names, which
// must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, SoundInitVoices,
    ::testing::Values(VoiceCase{"twenty_voices_provider_of_16", 20, 16, 14, 16},
                      VoiceCase{"provider_of_2_keeps_both", 20, 2, 2, 16},
                      VoiceCase{"four_voices_are_all_2D", 4, 16, 14, 4},
                      VoiceCase{"300_voices_count_as_255", 300, 300, 253, 2},
                      VoiceCase{"no_3D_voices", 10, 0, 0, 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SoundInit, FailuresOfTheDriverGiveTheirCodesAndLeaveTheSystemDown) {
    struct Case {
        const char* name;
        std::function<void(FakeSoundScript&)> fail;
        QVResult code;
    };
    const Case cases[] = {
        {"start-up", [](FakeSoundScript& s) { s.startupResult = 1; }, QV_UNABLETOINITSOUND},
        {"output", [](FakeSoundScript& s) { s.outputResult = 1; }, QV_UNABLETOINITSOUND},
        {"listener", [](FakeSoundScript& s) { s.listenerFails = true; }, QV_UNABLETOINITLISTENER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundMgrRig rig;
        c.fail(rig.Script());
        EXPECT_EQ(rig.Init(), c.code);
        EXPECT_FALSE(rig.Mgr().IsInitialised());
        EXPECT_FALSE(rig.Mgr().IsOutputOpen());
        // One Shutdown is expected in all three cases, even when the start-up itself was what
        // failed.
        EXPECT_EQ(rig.Fake().CountOf("Shutdown"), 1u);
        EXPECT_EQ(rig.Mgr().Get2DVoiceCount(), 0u);
        // Comparing the two counts covers a failure before any voice was made, 0 and 0, as well as
        // one after.
        EXPECT_EQ(rig.Fake().CountOf("Allocate2DVoice"), rig.Fake().CountOf("Release2DVoice"));
    }
}

TEST(SoundInit, AnUnknownProviderWritesTheDefaultNameBackAndRunsWithout3D) {
    SoundMgrRig rig;
    QVSoundInitInfo info = SoundMgrRig::DefaultInit("No Such Provider");
    // InitSound gets the address of info, because the name written back into it is part of the
    // result. An unknown provider is no error: the start succeeds with 16 2D voices and no
    // listener is opened.
    ASSERT_EQ(rig.Mgr().InitSound(&info), QV_OK);
    EXPECT_STREQ(info.providerName, "DirectSound Default");
    EXPECT_EQ(rig.Mgr().Get3DVoiceCount(), 0u);
    EXPECT_EQ(rig.Mgr().Get2DVoiceCount(), 16u);
    EXPECT_EQ(rig.Fake().CountOf("OpenListener"), 0u);
}

TEST(SoundInit, PrintsWhetherTheDriverHasEAX) {
    for (const bool eax : {true, false}) {
        SoundMgrRig rig;
        rig.Script().eax = eax;
        PrintCapture prints;
        ASSERT_EQ(rig.Init(), QV_OK);
        EXPECT_TRUE(prints.Contains(eax ? "SOUND ENGINE: EAX is supported.\n" : "SOUND ENGINE: EAX is NOT supported.\n"));
    }
}

TEST(SoundInit, NullInfoIsRefused) {
    SoundMgrRig rig;
    EXPECT_EQ(rig.Mgr().InitSound(nullptr), QV_INVALIDPARAMS);
}

TEST(SoundInit, TheMasterVolumeIsCappedAndWrittenBack) {
    SoundMgrRig rig;
    std::uint16_t volume = 0;
    EXPECT_EQ(rig.Mgr().GetVolume(&volume), QV_OK);
    EXPECT_EQ(volume, 100) << "before the output opens";
    EXPECT_EQ(rig.Mgr().SetVolume(50), QV_ERROR) << "before the output opens";
    QVSoundInitInfo info = SoundMgrRig::DefaultInit();
    info.masterVolume = 250;
    ASSERT_EQ(rig.Mgr().InitSound(&info), QV_OK);
    EXPECT_EQ(info.masterVolume, 100);
    EXPECT_EQ(rig.Mgr().SetVolume(40), QV_OK);
    EXPECT_EQ(rig.Mgr().GetVolume(&volume), QV_OK);
    EXPECT_EQ(volume, 40);
}

TEST(SoundInit, KeepingSoundsCarriesThemAcrossASecondInit) {
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "dropped");
        SoundMgrRig rig;
        ASSERT_EQ(rig.Init(), QV_OK);
        CSoundInstance* const sound = rig.PlayClient(SoundMgrRig::Info(PLAYSOUND_GETHANDLE));
        ASSERT_NE(sound, nullptr);
        // A voice is started here so that the second Init has one to take away.
        ASSERT_EQ(sound->Start2DVoice(), QV_OK);
        QVSoundInitInfo again = SoundMgrRig::DefaultInit();
        again.initFlags = keep ? std::uint32_t{kSoundInitKeepSounds} : 0u;
        ASSERT_EQ(rig.Init(again), QV_OK);
        EXPECT_EQ(rig.Mgr().GetPlayingCount(), keep ? 1u : 0u);
        if (keep) {
            // With the flag the same instance must survive at the same address, so a handle held
            // by a caller stays valid. It loses its voice, and it must still count as one player
            // of its buffer, not two.
            EXPECT_EQ(rig.Mgr().GetPlaying(0), sound);
            EXPECT_FALSE(sound->HasVoice()) << "voices of the old start are gone";
            ASSERT_NE(sound->GetBuffer(), nullptr);
            EXPECT_TRUE(sound->GetBuffer()->HasData()) << "the buffer read its file again";
            EXPECT_EQ(sound->GetBuffer()->Players().count, 1u);
            EXPECT_EQ(sound->Start2DVoice(), QV_OK);
        }
    }
}

TEST(SoundInit, TermReportsUnfreedHandlesAndGivesEverythingBack) {
    SoundMgrRig rig;
    ASSERT_EQ(rig.Init(), QV_OK);
    // The pool has grown its first block once a sound played.
    rig.Mgr().RemoveInstance(rig.PlayClient(SoundMgrRig::Info(0)));
    const std::uint32_t freeLocal = rig.Mgr().GetFreeInstanceCount(kSoundKindLocal);
    // Both sounds use the same file, so exactly one report shows that the one played without
    // PLAYSOUND_GETHANDLE is not listed.
    ASSERT_NE(rig.PlayClient(SoundMgrRig::Info(PLAYSOUND_GETHANDLE)), nullptr);
    ASSERT_NE(rig.PlayClient(SoundMgrRig::Info(0)), nullptr);
    DebugLevelScope debug(2);
    PrintCapture prints;
    rig.Mgr().TermSound(true);
    const auto lines = prints.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Unfreed sound handle tone.wav"), 1);
    EXPECT_EQ(rig.Mgr().GetPlayingCount(), 0u);
    EXPECT_EQ(rig.Mgr().GetFreeInstanceCount(kSoundKindLocal), freeLocal);
    EXPECT_FALSE(rig.Mgr().IsInitialised());
    EXPECT_EQ(rig.Fake().CountOf("Allocate2DVoice"), rig.Fake().CountOf("Release2DVoice"));
    EXPECT_EQ(rig.Fake().CountOf("Allocate3DVoice"), rig.Fake().CountOf("Release3DVoice"));
    EXPECT_EQ(rig.Fake().CountOf("EnableSecondaryReverb(0, false)"), 1u);
}

TEST(SoundInit, EveryStartRegistersWavWithoutLeavingASecondType) {
    SoundMgrRig rig;
    ASSERT_EQ(rig.Init(), QV_OK);
    ASSERT_EQ(rig.Init(), QV_OK);
    IResourceType* type = nullptr;
    ASSERT_TRUE(GetResourceMgr().FindTypeForName("a.wav", &type));
    // The resource manager and this look-up hold it: a refused second type
    // would leak under LeakSanitizer.
    type->Release();
    EXPECT_NE(rig.PlayClient(SoundMgrRig::Info(0)), nullptr);
}

}  // namespace

namespace {

TEST(SoundProviders, AreListedForTheCallerAndFreedByIt) {
    SoundMgrRig rig;
    // The entry with id 0 is left out of the list. The last one does not open: it is listed when
    // the second argument of GetProviderList is false and dropped when it is true.
    rig.Script().providers = {{1, "First", 8, true}, {0, "Skipped", 8, true}, {3, "Shut", 8, false}};
    QVSoundProvider* list = nullptr;
    ASSERT_EQ(rig.Mgr().GetProviderList(&list, false, 5), QV_OK);
    EXPECT_EQ(rig.Fake().CountOf("Startup"), 1u) << "started for the list";
    EXPECT_EQ(rig.Fake().CountOf("Shutdown"), 1u) << "and shut down after it";
    EXPECT_EQ(rig.Fake().CountOf("BeginProviderEnumeration(5)"), 1u);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->name, "First");
    ASSERT_NE(list->next, nullptr);
    EXPECT_STREQ(list->next->name, "Shut");
    EXPECT_EQ(list->next->next, nullptr);
    // The list belongs to the caller, so it is released before the variable is reused for the
    // second request.
    EXPECT_EQ(rig.Mgr().ReleaseProviderList(list), QV_OK);
    ASSERT_EQ(rig.Mgr().GetProviderList(&list, true, 5), QV_OK);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->next, nullptr) << "only the providers that open";
    EXPECT_EQ(rig.Fake().CountOf("BeginProviderEnumeration"), 1u) << "the list is kept";
    rig.Mgr().ReleaseProviderList(list);
    EXPECT_EQ(rig.Mgr().GetProviderList(nullptr, false, 0), QV_INVALIDPARAMS);
}

}  // namespace
