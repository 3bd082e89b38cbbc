// The real video module, loaded from next to the test program, on videos
// the writer makes: the handle's fields, exact colours, changed-rectangle
// copies, stepping and going back, its clock, and what it refuses.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "render/video/bink_library.h"
#include "support/temp_folder.h"
#include "tools/video/video_writer.h"

namespace {

// Drives the video module through its function table, on files the video writer makes in memory,
// and compares the pixels it copies out with the writer's own rendering of the same frames. For
// each test the fixture loads the module, takes its functions and writes a fresh sample of 4
// frames, 32 by 16. A test then opens a handle, calls doFrame to decode, copies, and calls
// nextFrame to step on; frameNum counts from 1 while the description's frames count from 0. The
// module's clock can be set by hand, so timing is checked without waiting.
class VideoModule : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv(kQVVideoModuleEnvVar);
        ASSERT_TRUE(BinkLibrary::Instance().Load());
        bink_ = BinkLibrary::Instance().Functions();
        // The clock setter is not taken from the function table in bink_ but looked up by name in
        // the module file. It has to act on the same loaded module that bink_ calls, or the wait
        // test would move a clock nobody reads.
        testClock_ = reinterpret_cast<QVVideoTestSetClockFn>(
            os_GetProcAddress(os_LoadLibraryDiskPath(ModulePath().c_str()), kQVVideoTestSetClockName));
        ASSERT_NE(testClock_, nullptr);
        std::string error;
        ASSERT_TRUE(WriteVideoFile(MakeSampleVideo(false), sample_, error)) << error;
    }
    void TearDown() override {
        // TearDown also runs when an assertion stopped SetUp early, so the pointer may still be
        // null. The call comes before Unload because it points into the module's code.
        if (testClock_) testClock_(0, 0);
        BinkLibrary::Instance().Unload();
    }

    static std::string ModulePath() {
        char exe[4096];
        EXPECT_TRUE(os_GetExeDiskPath(exe, sizeof exe));
        std::string path = exe;
        // Keeps the folder with its slash: "/t/run" gives "/t/" plus the module name. Without any
        // slash, rfind returns npos, adding 1 wraps to 0, and the bare module name is left.
        return path.substr(0, path.rfind('/') + 1) + kQVVideoModuleName;
    }

    // The size is passed apart from the vector so that a test can claim a length of 0 over real
    // bytes.
    QVVideoHandle* OpenMemory(const std::vector<std::uint8_t>& bytes, std::size_t size) {
        const QVVideoMemory memory{bytes.data(), size};
        return bink_.open(&memory, kQVVideoOpenDefault | kQVVideoOpenFromMemory);
    }
    QVVideoHandle* OpenMemory(const std::vector<std::uint8_t>& bytes) { return OpenMemory(bytes, bytes.size()); }

    // The frame, copied whole into a buffer of its own size.
    std::vector<std::uint8_t> CopyWhole(QVVideoHandle* video) {
        // The first factor is a size_t, so the whole product is computed in that width. The rows
        // are packed without padding, 128 bytes each for the sample and 2048 in all, so the result
        // can be compared directly with RenderVideoFrame.
        std::vector<std::uint8_t> pixels(std::size_t{video->width} * video->height * 4);
        EXPECT_EQ(bink_.copyToBuffer(video, pixels.data(), static_cast<std::int32_t>(video->width * 4), video->height,
                                     0, 0, kQVVideoCopyAll | kQVVideoSurfaceBGRA),
                  0);
        return pixels;
    }

    BinkFunctions bink_;
    QVVideoTestSetClockFn testClock_ = nullptr;
    std::vector<std::uint8_t> sample_;
};

// Reads by byte offset instead of by member, so the test holds the handle's memory layout fixed
// and not merely its names. The memcpy avoids alignment and aliasing trouble.
std::uint32_t Field(const QVVideoHandle* video, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const std::uint8_t*>(video) + offset, sizeof value);
    return value;
}

TEST_F(VideoModule, OpensFromDiskAndMemoryWithTheHandleFields) {
    TempFolder folder;
    const std::string path =
        folder.WriteFile("sample.bik", std::string_view(reinterpret_cast<const char*>(sample_.data()), sample_.size()));
    QVVideoHandle* const fromDisk = bink_.open(path.c_str(), kQVVideoOpenDefault);
    QVVideoHandle* const fromMemory = OpenMemory(sample_);
    for (QVVideoHandle* const video : {fromDisk, fromMemory}) {
        ASSERT_NE(video, nullptr);
        // In order: width, height, frame count and current frame, then the rate as 10 over 1,
        // which is the 100 ms a frame that the wait test relies on.
        EXPECT_EQ(Field(video, 0), 32u);
        EXPECT_EQ(Field(video, 4), 16u);
        EXPECT_EQ(Field(video, 8), 4u);
        EXPECT_EQ(Field(video, 12), 1u);
        EXPECT_EQ(Field(video, 676), 10u);
        EXPECT_EQ(Field(video, 680), 1u);
        bink_.close(video);
    }
    EXPECT_EQ(bink_.open((path + ".none").c_str(), kQVVideoOpenDefault), nullptr);
    EXPECT_EQ(bink_.open(folder.Disk().c_str(), kQVVideoOpenDefault), nullptr) << "a folder";
    // Opening a pipe for reading normally blocks until someone opens it for writing, so a module
    // that tried would hang this test instead of failing it.
    const std::string pipe = folder.Disk("pipe.bik");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(bink_.open(pipe.c_str(), kQVVideoOpenDefault), nullptr) << "a pipe, without waiting for a writer";
}

TEST_F(VideoModule, FramesDecodeToTheirExactColoursAndWrap) {
    const VideoDesc desc = MakeSampleVideo(false);
    QVVideoHandle* const video = OpenMemory(sample_);
    ASSERT_NE(video, nullptr);
    // The second pass needs nextFrame on frame 4 to lead back to frame 1, and the frames to decode
    // just as exactly after the wrap.
    for (std::uint32_t pass = 0; pass < 2; ++pass) {
        for (std::uint32_t frame = 0; frame < 4; ++frame) {
            ASSERT_EQ(video->frameNum, frame + 1);
            ASSERT_EQ(bink_.doFrame(video), 0) << frame;
            EXPECT_EQ(CopyWhole(video), RenderVideoFrame(desc, desc.frames[frame])) << "frame " << frame + 1;
            bink_.nextFrame(video);
        }
    }
    bink_.close(video);
}

TEST_F(VideoModule, GotoReturnsToTheFirstFrame) {
    const VideoDesc desc = MakeSampleVideo(false);
    QVVideoHandle* const video = OpenMemory(sample_);
    ASSERT_NE(video, nullptr);
    // Two steps leave frameNum at 3, so the goto below is a real move backwards.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(bink_.doFrame(video), 0);
        bink_.nextFrame(video);
    }
    bink_.gotoFrame(video, 1, kQVVideoGotoDefault);
    EXPECT_EQ(video->frameNum, 1u);
    ASSERT_EQ(bink_.doFrame(video), 0);
    EXPECT_EQ(CopyWhole(video), RenderVideoFrame(desc, desc.frames[0]));
    bink_.close(video);
}

TEST_F(VideoModule, CopyWritesOnlyTheChangedRectangleUnlessAskedForAll) {
    const VideoDesc desc = MakeSampleVideo(false);
    QVVideoHandle* const video = OpenMemory(sample_);
    ASSERT_NE(video, nullptr);
    bink_.gotoFrame(video, 3, kQVVideoGotoDefault);
    ASSERT_EQ(bink_.doFrame(video), 0);
    // A destination wider than the frame, as a texture's rows are.
    constexpr std::int32_t kPitch = 64 * 4;
    std::vector<std::uint8_t> bits(kPitch * 16, 0x11);
    // Settles frame 3 in the destination, so that the next copy has only the step from frame 3 to
    // frame 4 to write. The buffer is then filled with 0x11 again to show which pixels that copy
    // touches.
    ASSERT_EQ(bink_.copyToBuffer(video, bits.data(), kPitch, 16, 0, 0, kQVVideoSurfaceBGRA), 0) << "a first copy is whole";
    std::fill(bits.begin(), bits.end(), 0x11);
    bink_.nextFrame(video);
    ASSERT_EQ(bink_.doFrame(video), 0);
    ASSERT_EQ(bink_.copyToBuffer(video, bits.data(), kPitch, 16, 0, 0, kQVVideoSurfaceBGRA), 0);
    // Frames 3 and 4 differ in the bar only: it moved from x 16-19 to 24-27.
    const std::vector<std::uint8_t> frame4 = RenderVideoFrame(desc, desc.frames[3]);
    for (std::uint32_t y = 0; y < 16; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            const std::uint8_t* const got = &bits[y * kPitch + x * 4];
            // The changed rectangle spans the bar's old and new places together, x 16 to 27, so
            // the unchanged gap from 20 to 23 is written too. Columns from 32 on lie outside the
            // frame and must keep the filler.
            if (x >= 16 && x < 28) {
                ASSERT_EQ(std::memcmp(got, &frame4[(y * 32 + x) * 4], 4), 0) << x << "," << y;
            } else {
                ASSERT_EQ(got[0], 0x11) << "outside the change at " << x << "," << y;
            }
        }
    }
    std::fill(bits.begin(), bits.end(), 0x11);
    // No frame was decoded since the last copy: the call still succeeds but has nothing to write.
    EXPECT_EQ(bink_.copyToBuffer(video, bits.data(), kPitch, 16, 0, 0, kQVVideoSurfaceBGRA), 0);
    EXPECT_EQ(bits[0], 0x11) << "nothing changed since the last copy";
    ASSERT_EQ(bink_.copyToBuffer(video, bits.data(), kPitch, 16, 0, 0, kQVVideoCopyAll | kQVVideoSurfaceBGRA), 0);
    EXPECT_EQ(std::memcmp(&bits[0], &frame4[0], 32 * 4), 0) << "the whole frame";
    bink_.close(video);
}

TEST_F(VideoModule, CopyRefusesADestinationTooSmallOrOfAnotherLayout) {
    QVVideoHandle* const video = OpenMemory(sample_);
    ASSERT_NE(video, nullptr);
    std::vector<std::uint8_t> bits(64 * 4 * 16, 0);
    // The frame needs 32 pixels, 128 bytes, in each row. A pitch of 31 * 4 is 124 bytes, too
    // short; at x 33 the frame would end at 65 of 64 pixels, while at x 32 it ends exactly at 64.
    const std::uint32_t whole = kQVVideoCopyAll | kQVVideoSurfaceBGRA;
    EXPECT_NE(bink_.copyToBuffer(video, bits.data(), 31 * 4, 16, 0, 0, whole), 0) << "rows too short";
    EXPECT_NE(bink_.copyToBuffer(video, bits.data(), 64 * 4, 15, 0, 0, whole), 0) << "too few rows";
    EXPECT_NE(bink_.copyToBuffer(video, bits.data(), 64 * 4, 16, 33, 0, whole), 0) << "placed past the rows";
    EXPECT_NE(bink_.copyToBuffer(video, bits.data(), 64 * 4, 16, 0, 0, kQVVideoCopyAll | 3), 0) << "another layout";
    EXPECT_NE(bink_.copyToBuffer(video, nullptr, 64 * 4, 16, 0, 0, whole), 0);
    EXPECT_EQ(bink_.copyToBuffer(video, bits.data(), 64 * 4, 16, 32, 0, whole), 0) << "exactly fits";
    bink_.close(video);
}

TEST_F(VideoModule, WaitFollowsTheRateOnTheModuleClock) {
    // Set before the open, so that the video starts at 1000 ms and frame 2 falls due at 1100.
    testClock_(1, 1000);
    QVVideoHandle* const video = OpenMemory(sample_);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(bink_.wait(video), 0) << "frame 1 is due at once";
    bink_.nextFrame(video);
    testClock_(1, 1099);
    EXPECT_NE(bink_.wait(video), 0) << "frame 2 is due after 100 ms";
    testClock_(1, 1100);
    EXPECT_EQ(bink_.wait(video), 0);
    // Paused time does not count.
    EXPECT_EQ(bink_.pause(video, 1), 1);
    testClock_(1, 5000);
    EXPECT_NE(bink_.wait(video), 0) << "paused";
    EXPECT_EQ(bink_.pause(video, 0), 0);
    bink_.nextFrame(video);
    // Unpaused, frame 3 would be due at 1000 + 2 * 100 = 1200. The pause lasted from 1100 to 5000,
    // which moves that by 3900 to 5100.
    testClock_(1, 5099);
    EXPECT_NE(bink_.wait(video), 0) << "frame 3 is due 3900 ms later than unpaused";
    testClock_(1, 5100);
    EXPECT_EQ(bink_.wait(video), 0);
    bink_.close(video);
}

TEST_F(VideoModule, NullAllocatorFailsTheOpen) {
    QVVideoSetMemoryFn const setMemory = bink_.setMemory;
    ASSERT_NE(setMemory, nullptr);
    setMemory([](std::size_t) -> void* { return nullptr; }, [](void*) {});
    EXPECT_EQ(OpenMemory(sample_), nullptr);
    // The engine's own pair goes back in before the second open, which shows that the failed one
    // left the module usable.
    setMemory(&bink_EngineAlloc, &bink_EngineFree);
    QVVideoHandle* const video = OpenMemory(sample_);
    EXPECT_NE(video, nullptr);
    bink_.close(video);
}

TEST_F(VideoModule, RefusesWhatItDoesNotPlay) {
    struct Refusal {
        const char* what;
        std::string codec, container;
    };
    const Refusal refusals[] = {
        {"a codec off the list", "ffvhuff", "matroska"},
        {"a container off the list", "ffv1", "nut"},
        {"a container off the list", "ffv1", "avi"},
        {"a container off the list", "ffv1", "mov"},
    };
    for (const Refusal& each : refusals) {
        VideoDesc desc = MakeSampleVideo(false);
        desc.codec = each.codec;
        desc.container = each.container;
        std::vector<std::uint8_t> bytes;
        std::string error;
        // The writer must succeed first: a null from the open then means that the module refused a
        // finished file, not that there was none.
        ASSERT_TRUE(WriteVideoFile(desc, bytes, error)) << error;
        EXPECT_EQ(OpenMemory(bytes), nullptr) << each.what << ": " << each.codec << " in " << each.container;
    }
    VideoDesc wide = MakeSampleVideo(false);
    wide.width = kQVVideoMaxSide + 1;
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(WriteVideoFile(wide, bytes, error)) << error;
    EXPECT_EQ(OpenMemory(bytes), nullptr) << "a side above the limit";
    const std::vector<std::uint8_t> text(400, 'x');
    EXPECT_EQ(OpenMemory(text), nullptr);
    EXPECT_EQ(OpenMemory(sample_, 0), nullptr);
}

// Every cut of the file is refused, or, where only the trailing index was
// cut, still plays every frame exactly; nothing reads past the cut.
TEST_F(VideoModule, CutAtEveryByteIsRefusedOrComplete) {
    const VideoDesc desc = MakeSampleVideo(false);
    std::size_t opened = 0;
    for (std::size_t size = 0; size < sample_.size(); ++size) {
        // A block of exactly the cut's size, so a read past it is caught.
        const std::vector<std::uint8_t> cut(sample_.begin(), sample_.begin() + static_cast<std::ptrdiff_t>(size));
        QVVideoHandle* const video = OpenMemory(cut);
        if (!video) continue;
        ++opened;
        EXPECT_EQ(video->frameCount, 4u) << "cut at " << size;
        // A wrong frameCount is only reported, not fatal, so the extra bound of 4 keeps the index
        // inside desc.frames.
        for (std::uint32_t frame = 0; frame < video->frameCount && frame < 4; ++frame) {
            ASSERT_EQ(bink_.doFrame(video), 0) << "cut at " << size;
            EXPECT_EQ(CopyWhole(video), RenderVideoFrame(desc, desc.frames[frame])) << "cut at " << size;
            bink_.nextFrame(video);
        }
        bink_.close(video);
    }
    EXPECT_LT(opened, sample_.size() / 4) << "most cuts are refused";
}

}  // namespace
