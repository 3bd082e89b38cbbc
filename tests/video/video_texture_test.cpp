// Video textures on the fake library: opening, sizes, sharing, timing,
// pausing, copies and the lost device.
#include <gtest/gtest.h>

#include <algorithm>

#include "render/video/bink_library.h"
#include "support/print_capture.h"
#include "video/support/video_fixture.h"

namespace {

using VideoTextures = VideoTextureTest;

// Plays small text files through a fake video library that logs each call, and checks which
// library and device calls a CVideoTexture makes and in what order. Opening goes through the
// manager, which shares videos and draws on the file cache, then creates the texture, decodes
// frame 1 and steps on. After that Advance or the manager's Update decodes frames as time passes,
// and GetTexture copies pixels only while copies are pending. The tests often clear the fake's log
// after the set-up, so the expected lines cover only the calls that follow.
TEST_F(VideoTextures, DetailLevelFileIsTriedFirstThenTheName) {
    video_cv::VideoLOD = 1;
    content_.WriteFile("videos/intro_med.bik", FakeVideoLibrary::VideoText(32, 16, 4));
    WriteVideo("intro.bik", 64, 32);
    CVideoTexture* const med = Open("videos\\intro.bik");
    ASSERT_NE(med, nullptr);
    std::uint32_t width = 0, height = 0;
    med->GetVideoSize(&width, &height);
    EXPECT_EQ(width, 32u) << "the _med variant plays";
    // Without this the second Open, with the same name and flags, would share the video that is
    // already open, and the cache could still hold the variant's bytes after its file is removed.
    CVideoTextureMgr::Instance().Term();
    VideoFileCache::Instance().Clear();

    std::filesystem::remove(content_.Disk("videos/intro_med.bik"));
    CVideoTexture* const plain = Open("videos\\intro.bik");
    ASSERT_NE(plain, nullptr);
    plain->GetVideoSize(&width, &height);
    EXPECT_EQ(width, 64u) << "without a variant the name itself plays";
}

TEST_F(VideoTextures, LooseFileOpensTheVariantPathThenThePath) {
    video_cv::VideoLOD = 1;
    WriteVideo("intro.bik");
    ASSERT_NE(Open("videos\\intro.bik", kVideoLooseFile), nullptr);
    const std::vector<std::string> opens = fake_->Lines("Open");
    // Only the plain file was written, so the _med path is tried, fails, and the name itself
    // follows.
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0], "Open(" + content_.Disk("videos/intro_med.bik") + ", 0x100000)");
    EXPECT_EQ(opens[1], "Open(" + content_.Disk("videos/intro.bik") + ", 0x100000)");
    EXPECT_EQ(VideoFileCache::Instance().Count(), 0u) << "a loose file is not read into memory";
}

TEST_F(VideoTextures, MemoryOpenUsesTheCacheWithTheOpenFlags) {
    WriteVideo("intro.bik");
    ASSERT_NE(Open("videos\\intro.bik", kVideoPreload), nullptr);
    const std::string bytes = FakeVideoLibrary::VideoText(32, 16, 4);
    // An open without flags passes 0x4100000 for a file in memory, so kVideoPreload shows here as
    // the extra 0x80000.
    EXPECT_EQ(fake_->Lines("OpenMemory"),
              std::vector<std::string>{"OpenMemory(" + std::to_string(bytes.size()) + ", 0x4180000)"});
    EXPECT_EQ(fake_->LastMemory(), bytes);
    EXPECT_EQ(VideoFileCache::Instance().Count(), 1u);
}

TEST_F(VideoTextures, TextureSizesAndRefusedVideos) {
    struct SizeCase {
        std::uint32_t width, height, frames, rateNum, rateDen;
        bool opens;
        std::uint32_t textureWidth, textureHeight;
    };
    // Each side is rounded up to a power of two on its own: 640 by 480 needs 1024 by 512, and 2048
    // stays as it is. A side of 2049 is refused on either axis.
    const SizeCase cases[] = {
        {640, 480, 4, 10, 1, true, 1024, 512},
        {10, 10, 4, 10, 1, true, 16, 16},
        {2048, 16, 4, 10, 1, true, 2048, 16},
        {16, 2048, 4, 10, 1, true, 16, 2048},
        {2049, 16, 4, 10, 1, false, 0, 0},
        {16, 2049, 4, 10, 1, false, 0, 0},
        // Frame timing divides by these.
        {32, 16, 0, 10, 1, false, 0, 0},
        {32, 16, 4, 0, 1, false, 0, 0},
        {32, 16, 4, 10, 0, false, 0, 0},
    };
    for (const SizeCase& each : cases) {
        WriteVideo("size.bik", each.width, each.height, each.frames, each.rateNum, each.rateDen);
        fake_->ClearLog();
        CVideoTexture* const video = Open("videos\\size.bik");
        const std::string what = FakeVideoLibrary::VideoText(each.width, each.height, each.frames, each.rateNum, each.rateDen);
        ASSERT_EQ(video != nullptr, each.opens) << what;
        if (video) {
            EXPECT_EQ(video->GetTextureWidth(), each.textureWidth) << what;
            EXPECT_EQ(video->GetTextureHeight(), each.textureHeight) << what;
            // The next row writes another size under the same name, so nothing of this one may
            // stay open or cached, or that row would get the old video.
            video->Release();
        } else {
            // The size is known only once the library has opened the file, so a refusal must close
            // that handle and let go of the cached bytes.
            EXPECT_EQ(fake_->Count("Close"), 1u) << what;
            EXPECT_EQ(VideoFileCache::Instance().Count(), 0u) << what;
        }
        EXPECT_EQ(CVideoTextureMgr::Instance().Count(), 0u) << what;
    }
}

TEST_F(VideoTextures, SameNameAndFlagsShareOneVideo) {
    WriteVideo("intro.bik");
    CVideoTextureMgr& manager = CVideoTextureMgr::Instance();
    CVideoTexture* const first = Open("videos\\intro.bik", kVideoPlayOnce);
    CVideoTexture* const again = Open("VIDEOS\\Intro.BIK", kVideoPlayOnce);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(again, first);
    EXPECT_EQ(first->GetReferences(), 2u);
    // Flags are part of what makes a video shared: the same name with other flags gives a second
    // video with its own references, though both use the same cached bytes.
    CVideoTexture* const other = Open("videos\\intro.bik", 0);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_EQ(manager.Count(), 2u);
    EXPECT_EQ(VideoFileCache::Instance().Count(), 1u) << "both play from one cached file";

    CVideoTexture* const found = manager.Find("videos\\INTRO.bik");
    EXPECT_EQ(found, first) << "the first opened, whatever its flags";
    // Find hands out a reference like Open does, hence the three releases of the first video
    // below.
    EXPECT_EQ(first->GetReferences(), 3u);
    EXPECT_EQ(manager.Find("videos\\other.bik"), nullptr);

    for (int i = 0; i < 3; ++i) first->Release();
    EXPECT_EQ(manager.Count(), 1u);
    other->Release();
    EXPECT_EQ(manager.Count(), 0u);
    EXPECT_EQ(fake_->Count("Close"), 2u);
    EXPECT_EQ(VideoFileCache::Instance().Count(), 0u);
}

TEST_F(VideoTextures, MissingFileIsReported) {
    PrintCapture prints;
    EXPECT_EQ(Open("videos\\none.bik"), nullptr);
    // The message carries the name the caller asked for, not that of the detail-level variant
    // tried before it.
    EXPECT_EQ(prints.Lines(), std::vector<std::string>{"Error: Unable to open up video file 'videos\\none.bik'"});
    EXPECT_EQ(CVideoTextureMgr::Instance().Count(), 0u);
}

TEST_F(VideoTextures, NothingOpensWithoutTheLibrary) {
    WriteVideo("intro.bik");
    BinkLibrary::Instance().Unload();
    EXPECT_EQ(Open("videos\\intro.bik"), nullptr);
    EXPECT_TRUE(fake_->Log().empty());
}

TEST_F(VideoTextures, OpenDecodesTheFirstFrameAndStepsOn) {
    WriteVideo("intro.bik");
    CVideoTexture* const video = Open("videos\\intro.bik");
    ASSERT_NE(video, nullptr);
    // Stepping on right after the decode means that frameNum names the frame to decode next, 2,
    // while the pending copies still show frame 1.
    EXPECT_EQ(fake_->Log(), (std::vector<std::string>{"OpenMemory(22, 0x4100000)", "DoFrame(1)", "NextFrame(1)"}));
    EXPECT_EQ(video->GetHandle()->frameNum, 2u);
    EXPECT_GE(video->GetPendingCopies(), 2u);
}

TEST_F(VideoTextures, FirstDrawShowsTheFirstFrame) {
    WriteVideo("intro.bik", 32, 16, 4, 10, 1);
    // With kVideoPauseUndrawn the video opens paused and the first draw resumes it. That first
    // draw must still show frame 1, not decode frame 2 as a later return into use does.
    for (const std::uint32_t flags : {0u, kVideoPauseUndrawn}) {
        SCOPED_TRACE(flags);
        CVideoTexture* const video = Open("videos\\intro.bik", flags);
        ASSERT_NE(video, nullptr);
        fake_->ClearLog();
        video->UseForDrawing();
        EXPECT_EQ(fake_->Count("DoFrame"), 0u) << "frame 2 is not due for 100 ms";
        EXPECT_EQ(fake_->Count("CopyToBuffer"), 1u);
        // Once shown, coming back into use decodes the frame it stopped on.
        video->SetInUse(false);
        fake_->ClearLog();
        video->UseForDrawing();
        EXPECT_EQ(fake_->Lines("DoFrame"), std::vector<std::string>{"DoFrame(2)"});
        video->Release();
    }
}

TEST_F(VideoTextures, ElapsedTimeStepsFramesAtTheRate) {
    WriteVideo("intro.bik", 32, 16, 4, 10, 1);
    CVideoTexture* const video = Open("videos\\intro.bik");
    ASSERT_NE(video, nullptr);
    fake_->ClearLog();
    video->Advance(99);
    EXPECT_TRUE(fake_->Log().empty()) << "frame 1 shows for 100 ms";
    video->Advance(1);
    EXPECT_EQ(fake_->Log(), (std::vector<std::string>{"DoFrame(2)", "NextFrame(2)"}));
    fake_->ClearLog();
    // Time adds up across calls: 99 + 1 + 250 = 350 ms at 100 ms a frame is 3 whole frames, so the
    // fourth shows. The frames skipped on the way are decoded as well, in order.
    video->Advance(250);  // at 350 ms frame 4 shows
    EXPECT_EQ(fake_->Log(), (std::vector<std::string>{"DoFrame(3)", "NextFrame(3)", "DoFrame(4)", "NextFrame(4)"}));
    EXPECT_EQ(video->GetHandle()->frameNum, 1u) << "frame 1 of the second pass is next";
}

TEST_F(VideoTextures, FrameTimingDoesNotOverflowThirtyTwoBits) {
    // 30000/1001 frames per second over more than 1.4 million seconds: the
    // products need 64 bits.
    WriteVideo("long.bik", 32, 16, 1000, 30000, 1001);
    CVideoTexture* const video = Open("videos\\long.bik");
    ASSERT_NE(video, nullptr);
    const std::uint32_t elapsed = 4000000000u;
    video->Advance(elapsed);
    // 30000 * 4000000000 is 120000000000000, far above 32 bits; divided by 1001000 it gives
    // 119880119 whole frames. That puts frame 120 of the pass on show, so frameNum, the one after
    // it, is (119880119 + 1) % 1000 + 1 = 121.
    const std::uint64_t frames = std::uint64_t{30000} * elapsed / (std::uint64_t{1001} * 1000);
    EXPECT_EQ(video->GetHandle()->frameNum, (frames + 1) % 1000 + 1);
    EXPECT_TRUE(video->IsFrameDue());
}

TEST_F(VideoTextures, PauseUntilDrawnAdvancesOnlyWhileDrawn) {
    WriteVideo("intro.bik");
    CVideoTextureMgr& manager = CVideoTextureMgr::Instance();
    CVideoTexture* const video = Open("videos\\intro.bik", kVideoPauseUndrawn);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->GetPauseCount(), 1u);
    EXPECT_EQ(fake_->Lines("Pause"), std::vector<std::string>{"Pause(1)"});
    fake_->ClearLog();
    manager.Update(500);
    EXPECT_EQ(fake_->Count("NextFrame"), 0u) << "not drawn yet";

    video->UseForDrawing();
    EXPECT_EQ(video->GetPauseCount(), 0u);
    manager.Update(100);
    // A single step also shows that the 500 ms passed while paused were dropped: counted in, 600
    // ms would have stepped further.
    EXPECT_EQ(fake_->Count("NextFrame"), 1u) << "drawn since the last update";
    fake_->ClearLog();
    // Nothing drew the video since the update before, so this one pauses it again before any of
    // its 100 ms are played.
    manager.Update(100);
    EXPECT_EQ(fake_->Count("NextFrame"), 0u) << "stops in the frame after it is no longer drawn";
    EXPECT_EQ(video->GetPauseCount(), 1u);
    EXPECT_EQ(fake_->Lines("Pause"), std::vector<std::string>{"Pause(1)"});
}

TEST_F(VideoTextures, PlayOnceStopsOnItsLastFrame) {
    WriteVideo("once.bik", 32, 16, 3, 10, 1);
    CVideoTexture* const video = Open("videos\\once.bik", kVideoPlayOnce);
    ASSERT_NE(video, nullptr);
    fake_->ClearLog();
    // 1001 frames in: far past the end, and not a time whose due frame is the last.
    video->Advance(100100);
    EXPECT_TRUE(video->IsFinished());
    EXPECT_EQ(video->GetHandle()->frameNum, 3u);
    // Frame 3 is decoded but not stepped past: a NextFrame there would wrap frameNum to 1 and lose
    // the last frame's place.
    EXPECT_EQ(fake_->Log(), (std::vector<std::string>{"DoFrame(2)", "NextFrame(2)", "DoFrame(3)"}));
    fake_->ClearLog();
    CVideoTextureMgr::Instance().Update(1000);
    EXPECT_EQ(fake_->Count("NextFrame"), 0u);

    // Cleared by hand so that the copies found pending below can only come from Restart.
    video->SetPendingCopies(0);
    video->Restart();
    EXPECT_EQ(fake_->Lines("Goto"), std::vector<std::string>{"Goto(1, 1)"});
    EXPECT_FALSE(video->IsFinished());
    EXPECT_GE(video->GetPendingCopies(), 2u);
}

TEST_F(VideoTextures, RestartedVideoShowsItsFirstFrameAgain) {
    WriteVideo("intro.bik");
    CVideoTexture* const video = Open("videos\\intro.bik");
    ASSERT_NE(video, nullptr);
    video->Advance(250);
    video->Restart();
    fake_->ClearLog();
    // No time needs to pass: Restart makes frame 1 due at once. The log was cleared after the
    // restart, so only this decode and step are in it.
    video->Advance(0);
    EXPECT_EQ(fake_->Log(), (std::vector<std::string>{"DoFrame(1)", "NextFrame(1)"}));
}

TEST_F(VideoTextures, PauseCountsAndCallsTheLibraryOnTheEdges) {
    WriteVideo("intro.bik");
    CVideoTexture* const video = Open("videos\\intro.bik");
    ASSERT_NE(video, nullptr);
    fake_->ClearLog();
    // Pauses nest, and the library hears only of the change from 0 to 1 and back from 1 to 0. The
    // second pause and the first resume merely move the count.
    video->Pause(true);
    video->Pause(true);
    video->Pause(false);
    EXPECT_EQ(video->GetPauseCount(), 1u);
    EXPECT_EQ(fake_->Lines("Pause"), std::vector<std::string>{"Pause(1)"});
    video->Advance(1000);
    EXPECT_EQ(fake_->Count("NextFrame"), 0u) << "paused";
    video->Pause(false);
    // One resume too many: the count stays at 0 instead of wrapping below it, and the library is
    // not called again.
    video->Pause(false);
    EXPECT_EQ(video->GetPauseCount(), 0u);
    EXPECT_EQ(fake_->Lines("Pause"), (std::vector<std::string>{"Pause(1)", "Pause(0)"}));
    CVideoTextureMgr::Instance().PauseAll(true);
    EXPECT_EQ(video->GetPauseCount(), 1u);
}

TEST_F(VideoTextures, LibraryTimingAdvancesWhenTheLibrarySaysTheFrameIsDue) {
    WriteVideo("intro.bik");
    CVideoTexture* const video = Open("videos\\intro.bik", kVideoLibraryTiming);
    ASSERT_NE(video, nullptr);
    fake_->SetWaitAnswer(1);  // too early
    fake_->ClearLog();
    video->Advance(1000);
    EXPECT_EQ(fake_->Log(), std::vector<std::string>{"Wait"}) << "the library's wait, not the elapsed time";

    fake_->SetWaitAnswer(0);  // the frame is due; a library that never says wait still ends the step
    fake_->ClearLog();
    // With library timing even 0 ms elapsed steps the video, since the answer from Wait alone
    // decides.
    video->Advance(0);
    EXPECT_EQ(fake_->Count("NextFrame"), 4u) << "at most one pass of the video per step";
    EXPECT_EQ(fake_->Count("DoFrame"), 4u);
}

TEST_F(VideoTextures, DecodeFailureKeepsTheLastFrame) {
    WriteVideo("intro.bik");
    CVideoTexture* const video = Open("videos\\intro.bik");
    ASSERT_NE(video, nullptr);
    // Uses up the copies pending from the open, so that any found later would have to come from
    // the failed decode.
    video->GetTexture();
    EXPECT_EQ(video->GetPendingCopies(), 0u);
    fake_->SetDoFrameAnswer(1);
    video->Advance(100);
    EXPECT_EQ(video->GetPendingCopies(), 0u);
    fake_->ClearLog();
    video->GetTexture();
    EXPECT_EQ(fake_->Count("CopyToBuffer"), 0u);
}

// The copy flags of every GetTexture from now on.
std::vector<std::string> Copies(const FakeVideoLibrary& fake) {
    std::vector<std::string> flags;
    // The flags are the last argument, so the text after the last space is taken; the closing
    // bracket stays on, which is why the expected strings end in one.
    for (const std::string& line : fake.Lines("CopyToBuffer")) flags.push_back(line.substr(line.rfind(' ') + 1));
    return flags;
}

TEST_F(VideoTextures, LostDeviceGivesTwoWholeCopiesThenChangedParts) {
    WriteVideo("intro.bik");
    CVideoTextureMgr& manager = CVideoTextureMgr::Instance();
    CVideoTexture* const video = Open("videos\\intro.bik");
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(video->IsDynamic());
    video->GetTexture();
    EXPECT_EQ(Copies(*fake_), std::vector<std::string>{"0x80000005)"});

    manager.ReleaseDeviceObjects();
    EXPECT_FALSE(video->HasTexture());
    EXPECT_EQ(video->GetPendingCopies(), 3u);
    manager.RestoreDeviceObjects();
    ASSERT_TRUE(video->HasTexture());
    // Both logs are cleared only after the restore, so the calls made while the texture was
    // created again are not counted with the copies below.
    fake_->ClearLog();
    gfx::recording::ClearCallLog(shell_);
    // Three calls but two copies: the third finds nothing pending. The advance to the next frame
    // then leads to one copy of the changed part alone, without the flag for the whole frame.
    for (int i = 0; i < 3; ++i) video->GetTexture();
    video->Advance(100);
    video->GetTexture();
    EXPECT_EQ(Copies(*fake_), (std::vector<std::string>{"0x80000005)", "0x80000005)", "0x5)"}));
    // Whole copies of a video the texture's size discard the old contents.
    std::vector<std::string> locks;
    for (const std::string& line : Log()) {
        if (line.find("LockRect") != std::string::npos) locks.push_back(line);
    }
    ASSERT_EQ(locks.size(), 3u);
    EXPECT_NE(locks[0].find("0x2000"), std::string::npos) << locks[0];
    EXPECT_NE(locks[1].find("0x2000"), std::string::npos) << locks[1];
    // A copy of the changed part relies on the pixels already in the texture, so its lock must not
    // discard them.
    EXPECT_EQ(locks[2].find("0x2000"), std::string::npos) << locks[2];
}

TEST_F(VideoTextures, ManagedTexturesSurviveALostDevice) {
    // With dynamic textures off the video gets a managed one, which stays when the device objects
    // are released and so needs no new copies.
    video_cv::DisableDynamicTextures = 1;
    WriteVideo("intro.bik");
    CVideoTexture* const video = Open("videos\\intro.bik");
    ASSERT_NE(video, nullptr);
    ASSERT_FALSE(video->IsDynamic());
    video->GetTexture();
    CVideoTextureMgr::Instance().ReleaseDeviceObjects();
    EXPECT_TRUE(video->HasTexture());
    EXPECT_EQ(video->GetPendingCopies(), 0u);
}

TEST_F(VideoTextures, TextureKindFollowsTheSettingAndTheDevice) {
    struct KindCase {
        bool dynamicDevice;
        std::int32_t disableDynamic;
        std::uint32_t flags;
        bool failFirstCreate;
        const char* created;  // the successful creation
        bool dynamic;
    };
    // Between the rows, kVideoAutoMipMaps changes the level count from 1 to 0 and adds 0x400 to
    // the usage. Dynamic textures carry 0x200 there and end in 0, managed ones end in 1.
    const KindCase cases[] = {
        {true, 0, 0, false, "CreateTexture(32, 16, 1, 0x200, 21, 0) = 0", true},
        {true, 0, kVideoAutoMipMaps, false, "CreateTexture(32, 16, 0, 0x600, 21, 0) = 0", true},
        {true, 1, 0, false, "CreateTexture(32, 16, 1, 0x0, 21, 1) = 0", false},
        {false, 0, 0, false, "CreateTexture(32, 16, 1, 0x0, 21, 1) = 0", false},
        {false, 0, kVideoAutoMipMaps, false, "CreateTexture(32, 16, 0, 0x400, 21, 1) = 0", false},
        // A dynamic texture that cannot be made falls back to a managed one.
        {true, 0, 0, true, "CreateTexture(32, 16, 1, 0x0, 21, 1) = 0", false},
    };
    WriteVideo("intro.bik");
    for (const KindCase& each : cases) {
        gfx::recording::Script script = gfx::recording::DefaultScript();
        if (each.failFirstCreate) script.failingTries["CreateTexture"] = {1};
        // Each row gets a new device with its own script, so the creation that is made to fail is
        // counted from the row's own first try.
        StartDevice(each.dynamicDevice, script);
        video_cv::DisableDynamicTextures = each.disableDynamic;
        CVideoTexture* const video = Open("videos\\intro.bik", each.flags);
        ASSERT_NE(video, nullptr) << each.created;
        EXPECT_EQ(video->IsDynamic(), each.dynamic) << each.created;
        std::vector<std::string> creations;
        for (const std::string& line : Log()) {
            if (line.rfind("CreateTexture", 0) == 0) creations.push_back(line);
        }
        ASSERT_FALSE(creations.empty());
        // In the fallback row the failed dynamic try is logged too, so only the last creation is
        // the one that counts.
        EXPECT_EQ(creations.back(), each.created);
        const bool evicted = std::find(Log().begin(), Log().end(), "EvictManagedResources() = 0") != Log().end();
        // Managed resources are evicted ahead of a dynamic try, whether or not it works, so the
        // fallback row expects it as well.
        EXPECT_EQ(evicted, each.dynamicDevice && each.disableDynamic == 0) << each.created;
        CVideoTextureMgr::Instance().Term();
    }
}

TEST_F(VideoTextures, TextureThatCannotBeMadeFailsTheOpen) {
    gfx::recording::Script script = gfx::recording::DefaultScript();
    // Fails both the dynamic try and the managed one after it. The video is already open in the
    // library by then, so the failed open has to close it and free its cached bytes.
    script.failingTries["CreateTexture"] = {1, 2};
    StartDevice(true, script);
    WriteVideo("intro.bik");
    EXPECT_EQ(Open("videos\\intro.bik"), nullptr);
    EXPECT_EQ(fake_->Count("Close"), 1u);
    EXPECT_EQ(VideoFileCache::Instance().Count(), 0u);
}

TEST_F(VideoTextures, NewTextureIsZeroFilledWithWholeCopiesPending) {
    WriteVideo("intro.bik", 20, 10);
    CVideoTexture* const video = Open("videos\\intro.bik");
    ASSERT_NE(video, nullptr);
    // Starting from 0, the 2 found below must have been set by CreateTexture itself.
    video->SetPendingCopies(0);
    ASSERT_TRUE(video->CreateTexture(CVideoTextureMgr::Instance().GetDevice()));
    EXPECT_EQ(video->GetPendingCopies(), 2u);
    gfx::ITexture* const texture = video->GetTexture();
    gfx::LockedRect locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, gfx::lock::READONLY), gfx::OK);
    const auto* bytes = static_cast<const std::uint8_t*>(locked.bits);
    // The fake writes the frame number into the first pixel only.
    EXPECT_EQ(bytes[0], 2u);
    // Walks the whole 32 by 16 texture, not just the 20 by 10 video in it, so leftover memory
    // beside or below the picture would be found. Row 0 starts at byte 4 to skip the one pixel the
    // fake wrote.
    for (std::uint32_t row = 0; row < 16; ++row) {
        for (std::uint32_t column = row == 0 ? 4 : 0; column < 32 * 4; ++column) {
            ASSERT_EQ(bytes[row * static_cast<std::uint32_t>(locked.pitch) + column], 0u) << row << "," << column;
        }
    }
    texture->UnlockRect(0);
}

}  // namespace
