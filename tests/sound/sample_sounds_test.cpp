// The sample game's sounds, made by qvwav at build time, load from its
// content archive as "wav" resources with their loop region and pitch
// variation.
#include <gtest/gtest.h>

#include "sound/buffers/sound_buffer.h"
#include "support/sound_mgr_rig.h"

using namespace sound_test;

namespace {

TEST(SampleSounds, LoadFromTheContentArchiveWithTheirLoopAndPitchVariation) {
    SoundMgrRig rig;
    ASSERT_EQ(rig.Init(), QV_OK);
    ASSERT_NE(GetFileMgr().AddTree(QV_TEST_SAMPLE_ARCHIVE), nullptr);
    rig.TrackFile("sounds/ambient.wav");
    rig.TrackFile("sounds/pickup.wav");
    CSoundInstance* const ambient = rig.PlayClient(SoundMgrRig::Info(PLAYSOUND_LOOP, "sounds/ambient.wav"));
    ASSERT_NE(ambient, nullptr);
    const CSoundBuffer* const hum = ambient->GetBuffer();
    EXPECT_EQ(hum->GetDuration(), 2000u);
    EXPECT_TRUE(hum->HasLoopRegion());
    EXPECT_EQ(hum->GetLoopStart(), 500u);
    EXPECT_EQ(hum->GetLoopEnd(), 1500u);
    CSoundInstance* const pickup = rig.PlayClient(SoundMgrRig::Info(0, "sounds/pickup.wav"));
    ASSERT_NE(pickup, nullptr);
    EXPECT_FLOAT_EQ(pickup->GetBuffer()->GetPitchVariation(), 0.15f);
    EXPECT_FALSE(pickup->GetBuffer()->HasLoopRegion());
    EXPECT_EQ(pickup->GetBuffer()->GetDuration(), 250u);
}

}  // namespace
