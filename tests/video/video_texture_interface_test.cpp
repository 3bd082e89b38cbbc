// The game's video-texture interface over the video textures on the fake
// library: every slot with null, and the slots with an open video.
#include <gtest/gtest.h>

#include <functional>

#include "render/interface/texture_interfaces.h"
#include "render/video/video_texture.h"
#include "video/support/video_fixture.h"

namespace {

// Calls the video-texture interface the way the game does and checks what each call returns and
// writes. The first test passes null videos; the second follows one play-once video from creation
// through finding, sizes, pausing, finishing and restarting to its last release. That second test
// is one chain: reference and pause counts carry over from step to step, so a call added in the
// middle changes the numbers expected later.
IQVVideoTexture& Videos() { return r_GetVideoTextureInterface(); }

TEST(VideoTextureInterface, NullVideosGiveTheirResults) {
    // The 9s show that the sizes are really written: with a null video the call returns an error
    // and still sets all four to 0.
    std::uint32_t sizes[4] = {9, 9, 9, 9};
    std::uint8_t finished = 0;
    struct Case {
        const char* what;
        std::function<QVResult()> call;
    };
    // The entries run only in the loop below, and two of them write to the locals above by
    // reference, so those are checked after the loop.
    const Case cases[] = {
        {"ReleaseVideoTexture", [] { return Videos().ReleaseVideoTexture(nullptr); }},
        {"AddRefVideoTexture", [] { return Videos().AddRefVideoTexture(nullptr); }},
        {"GetVideoTextureDims",
         [&] { return Videos().GetVideoTextureDims(nullptr, &sizes[0], &sizes[1], &sizes[2], &sizes[3]); }},
        {"PauseVideoTexture", [] { return Videos().PauseVideoTexture(nullptr, 1); }},
        {"RestartVideoTexture", [] { return Videos().RestartVideoTexture(nullptr); }},
        {"IsVideoTextureFinished", [&] { return Videos().IsVideoTextureFinished(nullptr, &finished); }},
        {"IsVideoTextureFinished without out", [] { return Videos().IsVideoTextureFinished(nullptr, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), QV_INVALIDPARAMS);
    }
    for (const std::uint32_t size : sizes) EXPECT_EQ(size, 0u);
    EXPECT_EQ(finished, 1) << "null counts as finished";
    EXPECT_EQ(Videos().CreateVideoTexture(nullptr, 0), nullptr);
    EXPECT_EQ(Videos().FindVideoTexture(nullptr), nullptr);
    EXPECT_EQ(Videos().PauseAllVideoTextures(1), QV_OK) << "with nothing open";
    EXPECT_STREQ(Videos().GetClassName(), "CQVVideoTexture");
}

using VideoTextureSlots = VideoTextureTest;

TEST_F(VideoTextureSlots, AnOpenVideoThroughEverySlot) {
    WriteVideo("intro.bik", 40, 20, 3);
    EXPECT_EQ(Videos().CreateVideoTexture("videos\\missing.bik", 0), nullptr);
    CVideoTexture* const video = Videos().CreateVideoTexture("videos\\intro.bik", kVideoPlayOnce);
    ASSERT_NE(video, nullptr);
    // Finding a video adds a reference, just as creating it does: 1 from the creation, 2 after
    // this and 3 after AddRefVideoTexture. The caller must release each of them.
    EXPECT_EQ(Videos().FindVideoTexture("VIDEOS\\INTRO.BIK"), video) << "letter case is ignored";
    EXPECT_EQ(video->GetReferences(), 2u);
    EXPECT_EQ(Videos().AddRefVideoTexture(video), QV_OK);
    EXPECT_EQ(video->GetReferences(), 3u);

    std::uint32_t sizes[4] = {};
    EXPECT_EQ(Videos().GetVideoTextureDims(video, &sizes[0], &sizes[1], &sizes[2], &sizes[3]), QV_OK);
    EXPECT_EQ(sizes[0], 40u);
    EXPECT_EQ(sizes[1], 20u);
    // The texture's sides are the video's rounded up to powers of two, 40 to 64 and 20 to 32.
    EXPECT_EQ(sizes[2], 64u);
    EXPECT_EQ(sizes[3], 32u);

    // Two pauses and one resume leave it paused.
    EXPECT_EQ(Videos().PauseVideoTexture(video, 1), QV_OK);
    EXPECT_EQ(Videos().PauseVideoTexture(video, 1), QV_OK);
    EXPECT_EQ(Videos().PauseVideoTexture(video, 0), QV_OK);
    EXPECT_EQ(video->GetPauseCount(), 1u);
    // Resuming all takes one pause off this video, the one left over from the calls above.
    EXPECT_EQ(Videos().PauseAllVideoTextures(0), QV_OK);
    EXPECT_EQ(video->GetPauseCount(), 0u);

    // Starts at neither 0 nor 1, so the 0 below must have been written by the call.
    std::uint8_t finished = 7;
    EXPECT_EQ(Videos().IsVideoTextureFinished(video, &finished), QV_OK);
    EXPECT_EQ(finished, 0);
    video->Advance(100100);
    EXPECT_EQ(Videos().IsVideoTextureFinished(video, &finished), QV_OK);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(Videos().RestartVideoTexture(video), QV_OK);
    EXPECT_EQ(Videos().IsVideoTextureFinished(video, &finished), QV_OK);
    EXPECT_EQ(finished, 0);

    // Gives back the three references from the creation, the find and AddRefVideoTexture.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Videos().ReleaseVideoTexture(video), QV_OK);
    EXPECT_EQ(CVideoTextureMgr::Instance().Count(), 0u) << "the last reference closes it";
    EXPECT_EQ(Videos().FindVideoTexture("videos\\intro.bik"), nullptr);
}

}  // namespace
