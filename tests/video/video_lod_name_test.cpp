// The detail-level names of video files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "render/video/video_lod_name.h"
#include "render/video/video_settings.h"

namespace {

// Runs MakeVideoLODName over a table of detail levels, names and buffer sizes and compares each
// result as text, then tries a null name apart. The level reaches the function through the global
// video_cv::VideoLOD, not as an argument, so the table loop sets it for each row and leaves it at
// 2 afterwards.
struct LodCase {
    std::int32_t lod;
    const char* name;
    std::uint32_t size;
    const char* expected;
};

TEST(VideoLODName, CutsTheFileExtensionAndAddsTheLevel) {
    const LodCase cases[] = {
        {1, "intro.bik", 260, "intro_med.bik"},
        {0, "intro.bik", 260, "intro_low.bik"},
        {2, "intro.bik", 260, "intro_high.bik"},
        {-5, "intro.bik", 260, "intro_low.bik"},     // clamped up
        {9, "intro.bik", 260, "intro_high.bik"},     // clamped down
        {2, "intro", 260, "intro_high.bik"},         // nothing to cut
        {2, "videos.d\\intro", 260, "videos.d\\intro_high.bik"},  // a dot only in a folder
        {2, "a.b/intro", 260, "a.b/intro_high.bik"},
        {2, "intro.final.bik", 260, "intro.final_high.bik"},  // the last dot only
        {2, "intro.bik", 8, "intro_h"},              // cut and terminated
        {2, "intro.bik", 3, "in"},
        {2, "intro.bik", 1, ""},
    };
    for (const LodCase& each : cases) {
        video_cv::VideoLOD = each.lod;
        char buffer[260];
        // The fill holds no terminator, so the text compares equal only if the call wrote one.
        // With size 8, "intro_h" takes bytes 0 to 6, the terminator byte 7, and byte 8 must still
        // be 'x'.
        std::memset(buffer, 'x', sizeof buffer);
        MakeVideoLODName(each.name, buffer, each.size);
        EXPECT_STREQ(buffer, each.expected) << each.name << " at " << each.lod << " into " << each.size;
        if (each.size < sizeof buffer) {
            EXPECT_EQ(buffer[each.size], 'x') << "wrote past the buffer";
        }
    }
    video_cv::VideoLOD = 2;
}

TEST(VideoLODName, NullNameGivesEmptyText) {
    char buffer[16] = "untouched";
    MakeVideoLODName(nullptr, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "");
}

}  // namespace
