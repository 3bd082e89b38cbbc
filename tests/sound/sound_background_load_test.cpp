// Sound files loaded by the resource loader thread: the thread parses and
// reads each file into the driver's memory, and the buffer is made and
// linked on the main thread when the load is finalised (run under
// ThreadSanitizer too).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "files/resources/resource_mgr.h"
#include "sound/buffers/sound_buffer.h"
#include "support/sound_mgr_rig.h"

using namespace sound_test;

namespace {

// The first play request for a file merely queues it and returns null. Once the loader has read
// all files and FinalizeLoads has run here, a second request finds the finished buffer.
TEST(SoundBackgroundLoadThreads, FilesQueuedOnTheLoaderBecomeBuffersWhenFinalised) {
    SoundMgrRig rig;
    rig.RestartResources(true);
    ASSERT_EQ(rig.Init(), QV_OK);
    constexpr int kFiles = 50;
    // Init may list buffers of its own, so the count below is taken relative to this one.
    const std::uint32_t listed = rig.Mgr().Buffers().count;
    for (int i = 0; i < kFiles; ++i) {
        // Each file is one sample longer than the one before, 882 bytes for the first and 980 for
        // the last, so a buffer linked to the wrong name shows in the size check.
        rig.WriteFile("bg" + std::to_string(i) + ".wav", PcmFile(std::vector<std::int16_t>(441 + i, 5)));
    }
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "bg" + std::to_string(i) + ".wav";
        EXPECT_EQ(rig.PlayClient(SoundMgrRig::Info(0, name.c_str())), nullptr) << "queued, not read yet";
    }
    // The limit turns a stuck loader into failed checks below instead of a test that hangs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (GetResourceMgr().GetPendingCount() > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Reading is finished at this point, but the buffers are not linked until this call, made on
    // the test's own thread.
    GetResourceMgr().FinalizeLoads();
    EXPECT_EQ(rig.Mgr().Buffers().count, listed + kFiles);
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "bg" + std::to_string(i) + ".wav";
        CSoundInstance* const sound = rig.PlayClient(SoundMgrRig::Info(0, name.c_str()));
        ASSERT_NE(sound, nullptr) << name;
        EXPECT_EQ(sound->GetBuffer()->GetSampleBytes(), static_cast<std::uint32_t>(2 * (441 + i)));
    }
    rig.Mgr().TermSound(true);
    rig.RestartResources(false);
}

// Ends the sound system while loads are still queued, then lets the loader run dry. The buffer
// list and the free count must both come back to their values from before the requests.
TEST(SoundBackgroundLoadThreads, LoadsThatOutliveTheSoundSystemLeaveNothing) {
    SoundMgrRig rig;
    rig.RestartResources(true);
    ASSERT_EQ(rig.Init(), QV_OK);
    constexpr int kFiles = 30;
    const std::uint32_t listed = rig.Mgr().Buffers().count;
    for (int i = 0; i < kFiles; ++i) {
        rig.WriteFile("late" + std::to_string(i) + ".wav", PcmFile(std::vector<std::int16_t>(2205 + i, 5)));
    }
    // Taken before the first request, so a buffer that a late load kept would show as a lower
    // count.
    const std::uint32_t freeBuffers = rig.Mgr().GetFreeBufferCount();
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "late" + std::to_string(i) + ".wav";
        EXPECT_EQ(rig.PlayClient(SoundMgrRig::Info(0, name.c_str())), nullptr);
    }
    // Some loads are read already, some are being read, some wait.
    rig.Mgr().TermSound(true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (GetResourceMgr().GetPendingCount() > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Gives the loads that finished after the shutdown their turn; with no sound system running
    // they must not become buffers.
    GetResourceMgr().FinalizeLoads();
    EXPECT_EQ(rig.Mgr().Buffers().count, listed);
    EXPECT_EQ(rig.Mgr().GetFreeBufferCount(), freeBuffers);
    rig.RestartResources(false);
}

}  // namespace
