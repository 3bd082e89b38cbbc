// The listener's reverb filter and the secondary reverb slots on the
// recording driver.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sound/manager/reverb_filter.h"
#include "sound/sound_settings.h"
#include "support/report_watch.h"
#include "support/sound_mgr_rig.h"

using namespace sound_test;

namespace {

// Drives the reverb filter through the sound manager and checks the outcome in the filter's stored
// parameters and in the calls the recording driver kept. Each test gets a new rig, but the filter
// from snd_GetReverbFilter lives outside it, so its parameters are cleared before and after each
// test. The filter tests first select it by name, since setting a parameter with nothing selected
// fails, and then set or commit. The secondary slots hold filters of their own and are reached by
// index.
class SoundFilter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(rig.Init(), QV_OK);
        snd_GetReverbFilter().Clear();
    }
    void TearDown() override {
        rig.Mgr().SetSoundFilter(kReverbFilterName);
        snd_GetReverbFilter().Clear();
        ReportWatch quiet(0);
        rig.Mgr().SetSoundFilter(nullptr);
    }
    IQVSoundFilter* Selected() {
        IQVSoundFilter* filter = nullptr;
        EXPECT_EQ(rig.Mgr().GetSelectedFilter(&filter), QV_OK);
        return filter;
    }
    const QVSoundReverbParams& Params() const { return snd_GetReverbFilter().GetParams(); }

    SoundMgrRig rig;
};

TEST_F(SoundFilter, OnlyTheExactNameSelectsTheFilterAndAnyOtherDeselectsIt) {
    ASSERT_EQ(rig.Mgr().SetSoundFilter(kReverbFilterName), QV_OK);
    EXPECT_EQ(Selected(), &snd_GetReverbFilter());
    // Each name misses in its own way: letter case, a trailing space, empty, null. The cast gives
    // the four list items one type, without which the loop's list type could not be deduced.
    for (const char* name : {"reverb filter", "Reverb Filter ", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(name ? name : "null");
        // Selected anew on each pass; otherwise the null after the first wrong name would just be
        // left over from the pass before.
        ASSERT_EQ(rig.Mgr().SetSoundFilter(kReverbFilterName), QV_OK);
        ReportWatch watch(1);
        EXPECT_EQ(rig.Mgr().SetSoundFilter(name), QV_NOTFOUND);
        EXPECT_EQ(Selected(), nullptr);
        EXPECT_EQ(rig.Mgr().SetSoundFilterParam("Room", -100.0f), QV_NOTFOUND) << "nothing selected";
    }
}

TEST_F(SoundFilter, ParametersAreStoredByTheirKindAndMarkedInTheMask) {
    ASSERT_EQ(rig.Mgr().SetSoundFilter(kReverbFilterName), QV_OK);
    struct Case {
        const char* name;
        float value;
        std::uint32_t bit;
    };
    // Integer parameters drop the fraction toward zero, 12.7 to 12 and -1000.9 to -1000, while
    // DecayTime keeps its 1.49. The two values of size 1e20 lie beyond 32 bits, where a plain
    // conversion would be undefined in C++.
    const Case cases[] = {{"Environment", 12.7f, 0x1}, {"DecayTime", 1.49f, 0x10}, {"Room", -1000.9f, 0x2},
                          {"Direct", 1e20f, 0x2000},   {"RoomHF", -1e20f, 0x4}};
    for (const Case& c : cases) {
        const std::uint32_t before = Params().changeMask;
        EXPECT_EQ(rig.Mgr().SetSoundFilterParam(c.name, c.value), QV_OK) << c.name;
        // Bits add up and earlier ones stay: after the five cases the mask is 0x2017.
        EXPECT_EQ(Params().changeMask, before | c.bit) << c.name;
    }
    EXPECT_EQ(Params().environment, 12);
    EXPECT_FLOAT_EQ(Params().decayTime, 1.49f);
    EXPECT_EQ(Params().room, -1000);
    EXPECT_EQ(Params().direct, std::numeric_limits<std::int32_t>::max()) << "integers saturate";
    EXPECT_EQ(Params().roomHF, std::numeric_limits<std::int32_t>::min());
    const std::uint32_t mask = Params().changeMask;
    EXPECT_EQ(rig.Mgr().SetSoundFilterParam("decaytime", 3.0f), QV_OK) << "an unknown name is no error";
    EXPECT_EQ(Params().changeMask, mask);
}

TEST_F(SoundFilter, ValuesThatAreNoNumbersAndNullNamesAreRefused) {
    ASSERT_EQ(rig.Mgr().SetSoundFilter(kReverbFilterName), QV_OK);
    ASSERT_EQ(rig.Mgr().SetSoundFilterParam("Environment", 3.0f), QV_OK);
    ReportWatch watch(1);
    for (const float bad : {std::nanf(""), std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(rig.Mgr().SetSoundFilterParam("Environment", bad), QV_INVALIDPARAMS);
        EXPECT_EQ(rig.Mgr().SetSoundFilterParam("DecayTime", -bad), QV_INVALIDPARAMS);
    }
    EXPECT_EQ(rig.Mgr().SetSoundFilterParam(nullptr, 1.0f), QV_INVALIDPARAMS);
    // The game may also set them straight on the filter it got.
    Selected()->SetParam("Environment", std::nanf(""));
    // The 3 from the one accepted call is still there, and its bit is the only one set: a refused
    // value reaches neither the field nor the mask.
    EXPECT_EQ(Params().environment, 3);
    EXPECT_EQ(Params().changeMask, 0x1u);
}

TEST_F(SoundFilter, WithEAXReverbOffEveryOperationAnswers0AndChangesNothing) {
    ASSERT_EQ(rig.Mgr().SetSoundFilter(kReverbFilterName), QV_OK);
    SettingScope<std::int32_t> off(cv::SoundEnableEAXReverb, 0);
    // With deferring off a commit would reach the driver at once, so an empty call list afterwards
    // shows that the reverb switch stopped it.
    SettingScope<std::int32_t> now(cv::SoundFilterDeferChanges, 0);
    rig.Fake().ClearCalls();
    ReportWatch watch(1);
    EXPECT_EQ(rig.Mgr().SetSoundFilter("other"), QV_OK);
    EXPECT_EQ(rig.Mgr().SetSoundFilterParam("Room", -500.0f), QV_OK);
    EXPECT_EQ(rig.Mgr().SetSoundFilterParam(nullptr, -500.0f), QV_OK);
    EXPECT_EQ(rig.Mgr().SetMainFilterName("Main"), QV_OK);
    EXPECT_EQ(rig.Mgr().CommitSoundFilter(1), QV_OK);
    // The slot starts at 7 and the filter pointer below at a real object, so -1 and null can only
    // come from the calls writing their results.
    std::int32_t slot = 7;
    EXPECT_EQ(rig.Mgr().GetFilterSlot("Cave", &slot), QV_OK);
    EXPECT_EQ(slot, -1);
    IQVSoundFilter* filter = &snd_GetReverbFilter();
    EXPECT_EQ(rig.Mgr().GetSelectedFilter(&filter), QV_OK);
    EXPECT_EQ(filter, nullptr);
    EXPECT_EQ(watch.Breaks(), 0);
    EXPECT_TRUE(rig.Fake().Calls().empty()) << rig.Fake().Calls().front();
    EXPECT_EQ(Params().changeMask, 0u);
    EXPECT_EQ(rig.Mgr().GetSecondaryReverbSlot(0).inUse + rig.Mgr().GetSecondaryReverbSlot(1).inUse, 0);
    // Switched on again by hand within the scope, because GetSelectedFilter gives null while the
    // reverb is off and could not show that the earlier selection survived.
    cv::SoundEnableEAXReverb = 1;
    EXPECT_EQ(Selected(), &snd_GetReverbFilter()) << "still selected";
    EXPECT_EQ(rig.Mgr().GetFilterSlot("Main", &slot), QV_OK) << "the main name was not taken";
    EXPECT_GE(slot, 0);
}

TEST_F(SoundFilter, ACommitReachesTheListenerAndEvery3DVoiceAtOnceOrAtTheNextTick) {
    ASSERT_EQ(rig.Mgr().SetSoundFilter(kReverbFilterName), QV_OK);
    const std::uint32_t voices = rig.Mgr().Get3DVoiceCount();
    ASSERT_GT(voices, 0u);
    for (const bool defer : {false, true}) {
        SCOPED_TRACE(defer ? "deferred" : "at once");
        SettingScope<std::int32_t> setting(cv::SoundFilterDeferChanges, defer ? 1 : 0);
        rig.Script().time += 150;
        rig.Mgr().Update();  // a tick, and the tick stays set while nothing plays
        rig.Script().time += 150;
        rig.Mgr().Update();
        rig.Fake().ClearCalls();
        ASSERT_EQ(rig.Mgr().CommitSoundFilter(3), QV_OK);
        if (defer) {
            EXPECT_EQ(rig.Fake().CountOf("SetListenerFilter"), 0u);
            EXPECT_EQ(rig.Fake().CountOf("CommitListener"), 0u);
            rig.Mgr().Update();
        }
        // The 3 is the value handed to CommitSoundFilter. In the deferred pass these calls come
        // from the Update just above, in the direct pass from the commit itself.
        EXPECT_EQ(rig.Fake().CallsOf("SetListenerFilter"),
                  std::vector<std::string>{"SetListenerFilter(3, filter(1 0 params))"});
        EXPECT_EQ(rig.Fake().CountOf("Set3DVoiceFilter"), voices);
        ASSERT_EQ(rig.Fake().CountOf("CommitListener"), 1u);
        const std::vector<std::string>& calls = rig.Fake().Calls();
        EXPECT_EQ(calls.back().rfind("CommitListener", 0), 0u) << "the listener is committed last";
        rig.Fake().ClearCalls();
        rig.Mgr().Update();
        EXPECT_EQ(rig.Fake().CountOf("SetListenerFilter"), 0u) << "applied once";
    }
}

TEST_F(SoundFilter, SecondaryReverbSlotsAreSharedByNameAndAThirdNameGetsNone) {
    ASSERT_EQ(rig.Mgr().SetMainFilterName("Hall"), QV_OK);
    std::int32_t slot = 0;
    EXPECT_EQ(rig.Mgr().GetFilterSlot("Hall", &slot), QV_ERROR) << "the main filter needs no slot";
    EXPECT_EQ(slot, -1);
    std::int32_t cave = -1;
    std::int32_t pipe = -1;
    // The first name fills its whole length with no room for a terminator, and must be passed over
    // without stopping the second from being taken.
    rig.shell.filterParams = {{std::string(kSoundFilterNameChars, 'x'), 1.0f}, {"DecayTime", 2.5f}};
    ASSERT_EQ(rig.Mgr().GetFilterSlot("Cave", &cave), QV_OK);
    const QVSoundReverbParams& caveParams = rig.Mgr().GetSecondaryReverbSlot(static_cast<std::uint32_t>(cave)).filter.GetParams();
    EXPECT_FLOAT_EQ(caveParams.decayTime, 2.5f) << "the slot's filter has the game's parameters";
    EXPECT_EQ(caveParams.changeMask, 0x10u) << "a name without its terminator matches nothing";
    ASSERT_EQ(rig.Mgr().GetFilterSlot("Pipe", &pipe), QV_OK);
    EXPECT_NE(cave, pipe);
    EXPECT_EQ(rig.Mgr().GetFilterSlot("Cave", &slot), QV_OK);
    EXPECT_EQ(slot, cave) << "shared by name";
    EXPECT_EQ(rig.Mgr().GetSecondaryReverbSlot(static_cast<std::uint32_t>(cave)).useCount, 2);
    // Cave and Pipe hold both slots, so a third name fails, and the index goes back to -1 from the
    // Cave slot it still held.
    EXPECT_EQ(rig.Mgr().GetFilterSlot("Yard", &slot), QV_ERROR);
    EXPECT_EQ(slot, -1);
    // Once every user of a slot let go of it, another name may take it.
    EXPECT_EQ(rig.Mgr().ReleaseFilterSlot(pipe), QV_OK);
    EXPECT_EQ(rig.Mgr().ReleaseFilterSlot(pipe), QV_ERROR) << "no use left";
    EXPECT_EQ(rig.Mgr().ReleaseFilterSlot(2), QV_ERROR);
    EXPECT_EQ(rig.Mgr().GetFilterSlot("Yard", &slot), QV_OK);
    EXPECT_EQ(slot, pipe);
    // One driver call each for Cave, Pipe and the later Yard; the second request for Cave shares a
    // slot already set up and adds none.
    EXPECT_EQ(rig.Fake().CountOf("SetSecondaryReverbFilter"), 3u);
}

}  // namespace
