// The text source of qvvideo: what it compiles to and what it refuses.
#include <gtest/gtest.h>

#include <string>

#include "tools/video/video_source.h"

namespace {

// Feeds short texts to CompileVideoSource and checks both outcomes: a full source with a comment,
// size, rate, frames and a rectangle fills the VideoDesc, and each faulty source returns false
// with a message. The refused texts also fix the order of commands: one size before any frame, and
// a frame before its rectangles.
TEST(VideoSource, CompilesSizeRateFramesAndRectangles) {
    VideoDesc video;
    std::string error;
    ASSERT_TRUE(CompileVideoSource("# two frames\nsize 2048 16\nrate 30000 1001\nframe 255 0 0\n"
                                   "rect 1 2 3 4 0 0 255\nframe 0 255 0\n",
                                   video, error))
        << error;
    EXPECT_EQ(video.width, 2048u);
    EXPECT_EQ(video.height, 16u);
    EXPECT_EQ(video.rateNum, 30000u);
    EXPECT_EQ(video.rateDen, 1001u);
    ASSERT_EQ(video.frames.size(), 2u);
    // The three colour numbers pack with the first in the highest byte: 255 0 0 becomes 0xFF0000,
    // and the rectangle's 0 0 255 becomes 0x0000FF.
    EXPECT_EQ(video.frames[0].fill, 0xFF0000u);
    ASSERT_EQ(video.frames[0].rects.size(), 1u);
    EXPECT_EQ(video.frames[0].rects[0].height, 4u);
    EXPECT_EQ(video.frames[0].rects[0].colour, 0x0000FFu);
    EXPECT_TRUE(video.frames[1].rects.empty());
}

TEST(VideoSource, RefusesWhatNoVideoCanBe) {
    struct Refusal {
        const char* what;
        const char* text;
    };
    const Refusal refusals[] = {
        {"a side of 0", "size 0 16\nframe 0 0 0\n"},
        // Too wide to play, and a frame of that size may not even fit in memory.
        {"a side above the limit", "size 2049 16\nframe 0 0 0\n"},
        {"a huge side", "size 100000 100000\nframe 0 0 0\n"},
        {"no size first", "frame 0 0 0\nsize 32 16\n"},
        {"the size twice", "size 32 16\nsize 32 16\nframe 0 0 0\n"},
        {"a rate of 0", "size 32 16\nrate 10 0\nframe 0 0 0\n"},
        {"a colour above 255", "size 32 16\nframe 0 256 0\n"},
        {"a rectangle before a frame", "size 32 16\nrect 0 0 1 1 0 0 0\nframe 0 0 0\n"},
        {"no frame", "size 32 16\n"},
        {"an unknown command", "size 32 16\nframe 0 0 0\nfade 3\n"},
    };
    for (const Refusal& refusal : refusals) {
        // Both are made anew for each text, so a message left by an earlier refusal cannot satisfy
        // the check for a later one.
        VideoDesc video;
        std::string error;
        EXPECT_FALSE(CompileVideoSource(refusal.text, video, error)) << refusal.what;
        EXPECT_FALSE(error.empty()) << refusal.what;
    }
}

}  // namespace
