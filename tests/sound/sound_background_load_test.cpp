// Sound files loaded by the resource loader thread: the thread only marks
// the load, and the buffer is read and linked on the main thread when the
// load is finalised (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "files/resources/resource_mgr.h"
#include "sound/buffers/sound_buffer.h"
#include "support/sound_mgr_rig.h"

using namespace sound_test;

namespace {

TEST(SoundBackgroundLoadThreads, FilesQueuedOnTheLoaderBecomeBuffersWhenFinalised) {
    SoundMgrRig rig;
    rig.RestartResources(true);
    ASSERT_EQ(rig.Init(), QV_OK);
    constexpr int kFiles = 50;
    for (int i = 0; i < kFiles; ++i) {
        rig.WriteFile("bg" + std::to_string(i) + ".wav", PcmFile(std::vector<std::int16_t>(441 + i, 5)));
    }
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "bg" + std::to_string(i) + ".wav";
        EXPECT_EQ(rig.PlayClient(SoundMgrRig::Info(0, name.c_str())), nullptr) << "queued, not read yet";
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (GetResourceMgr().GetPendingCount() > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    GetResourceMgr().FinalizeLoads();
    EXPECT_EQ(rig.Mgr().Buffers().count, static_cast<std::uint32_t>(kFiles));
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "bg" + std::to_string(i) + ".wav";
        CSoundInstance* const sound = rig.PlayClient(SoundMgrRig::Info(0, name.c_str()));
        ASSERT_NE(sound, nullptr) << name;
        EXPECT_EQ(sound->GetBuffer()->GetSampleBytes(), static_cast<std::uint32_t>(2 * (441 + i)));
    }
    rig.Mgr().TermSound(true);
    rig.RestartResources(false);
}

}  // namespace
