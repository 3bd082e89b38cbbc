// Video textures in the running renderer on the GL backend: the sample
// archive's video drawn through draw-prim, its frames read back, and the
// renderer's start and shutdown taking the video textures up and down.
#include <gtest/gtest.h>

#include <vector>

#include "render/console/render_console_var.h"
#include "render/drawprim/draw_prim.h"
#include "render/interface/renderer_interface.h"
#include "render/textures/texture_ref.h"
#include "render/video/bink_library.h"
#include "render/video/video_settings.h"
#include "render/video/video_texture_mgr.h"
#include "support/gl_draw_prim_fixture.h"
#include "support/gl_test_util.h"

namespace {

// The sample video is 32 x 16; the high variant's first frame is yellow
// with a white bar at x 0..3, the next green with the bar at x 8..11.
constexpr std::uint32_t kYellow = 0xFFFFFF00u;
constexpr std::uint32_t kGreen = 0xFF00FF00u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kLeft = 100, kTop = 50;

class GLVideo : public render_test::GLDrawPrim3DRenderer {
protected:
    // The draw-prim may still hold the video as its texture source, so it is reset first; the
    // test's own reference follows, and the device goes last.
    void TearDown() override {
        r_DrawPrim().Reset();
        if (video_) video_->Release();
        video_ = nullptr;
        GLDrawPrim3DRenderer::TearDown();
    }

    // The video on a quad of its own size, then the screen.
    std::vector<std::uint32_t> DrawVideo() {
        CD3DDrawPrim& dp = r_DrawPrim();
        EXPECT_EQ(r_GetRendererInterface().ClearRenderTarget(kClearColour | kClearDepth, 0xFF000000u), QV_OK);
        EXPECT_EQ(dp.BeginDrawPrim(), QV_OK);
        EXPECT_EQ(dp.SetTextureVideo(video_), QV_OK);
        // Pixel centres lie on whole coordinates here, so the half-pixel shift puts the edges
        // between pixels: 99.5 to 131.5 covers columns 100 to 131, and each of the 32 x 16 texels
        // lands on one pixel.
        const float l = kLeft - 0.5f, t = kTop - 0.5f, r = l + 32, b = t + 16;
        const QVDrawPrimTexVertex quad[4] = {{l, t, 0.5f, kWhite, 0, 0},
                                             {r, t, 0.5f, kWhite, 1, 0},
                                             {r, b, 0.5f, kWhite, 1, 1},
                                             {l, b, 0.5f, kWhite, 0, 1}};
        EXPECT_EQ(dp.DrawTexturedQuads(quad, 1), QV_OK);
        EXPECT_EQ(dp.EndDrawPrim(), QV_OK);
        std::vector<std::uint32_t> pixels = gl_test::ReadBackBuffer(r_GetDevice().GetDevice());
        // A failed read-back could return fewer pixels; filling up with zeros keeps the indexing
        // in the tests within bounds, and they then fail on the colour.
        pixels.resize(std::size_t{kWidth} * kHeight);
        return pixels;
    }
    // x and y count from the quad's top left corner, so they are video coordinates: (20, 8) reads
    // screen pixel (120, 58).
    static std::uint32_t At(const std::vector<std::uint32_t>& screen, std::uint32_t x, std::uint32_t y) {
        return screen[(kTop + y) * kWidth + kLeft + x];
    }

    CVideoTexture* video_ = nullptr;
};

TEST_F(GLVideo, SampleVideoDrawsItsHighVariantFrameByFrame) {
    ASSERT_TRUE(BinkLibrary::Instance().IsLoaded());
    video_ = CVideoTextureMgr::Instance().FindOrOpen("videos\\sample.bik", kTextureRefVideoFlags);
    ASSERT_NE(video_, nullptr);

    const std::vector<std::uint32_t> first = DrawVideo();
    // One point lies inside the bar, one right of it and one in the last corner. The fourth is the
    // row just below the quad, which must still be the clear colour.
    EXPECT_EQ(At(first, 1, 8), kWhite);
    EXPECT_EQ(At(first, 20, 8), kYellow);
    EXPECT_EQ(At(first, 31, 15), kYellow);
    EXPECT_EQ(first[(kTop + 16) * kWidth + kLeft], 0xFF000000u);

    // The advance leads to the second frame: x 1 has lost the bar and turned green, and x 9 now
    // lies inside it.
    r_UpdateVideoTextures(100);
    const std::vector<std::uint32_t> second = DrawVideo();
    EXPECT_EQ(At(second, 1, 8), kGreen);
    EXPECT_EQ(At(second, 9, 8), kWhite);
    EXPECT_EQ(At(second, 20, 8), kGreen);

    // The draw-prim holds the video while it is the source.
    ASSERT_EQ(r_DrawPrim().SetTextureVideo(video_), QV_OK);
    // This drops the test's reference, but the video stays counted until the draw-prim's source is
    // cleared. The pointer is then set to null so that TearDown does not release it a second time.
    video_->Release();
    EXPECT_EQ(CVideoTextureMgr::Instance().Count(), 1u);
    video_ = nullptr;
    ASSERT_EQ(r_DrawPrim().SetTextureVideo(nullptr), QV_OK);
    EXPECT_EQ(CVideoTextureMgr::Instance().Count(), 0u);
}

TEST_F(GLVideo, ALostDeviceKeepsTheFrame) {
    video_ = CVideoTextureMgr::Instance().FindOrOpen("videos\\sample.bik", kTextureRefVideoFlags);
    ASSERT_NE(video_, nullptr);
    DrawVideo();
    r_UpdateVideoTextures(100);
    EXPECT_EQ(At(DrawVideo(), 20, 8), kGreen);
    // No update runs between here and the next drawing, so the green has to come from a frame that
    // outlived the device objects. It was seen before the loss, which rules out a video that never
    // got past yellow.
    r_GetDevice().ReleaseDeviceObjects();
    r_GetDevice().RestoreDeviceObjects();
    ASSERT_EQ(r_GetRendererInterface().Start3D(), QV_OK);
    EXPECT_EQ(At(DrawVideo(), 20, 8), kGreen);
}

TEST_F(GLVideo, ConsoleEntriesReachTheVideoSettings) {
    // The console entries reach the settings through r_UpdateConsoleVars, so it has to run before
    // they are read. The second round changes both values again, to show they follow each update
    // and not just the first.
    Console("VideoLOD 0");
    Console("DisableDynamicTextures 1");
    r_UpdateConsoleVars();
    EXPECT_EQ(video_cv::VideoLOD, 0);
    EXPECT_EQ(video_cv::DisableDynamicTextures, 1);
    Console("VideoLOD 2");
    Console("DisableDynamicTextures 0");
    r_UpdateConsoleVars();
    EXPECT_EQ(video_cv::VideoLOD, 2);
    EXPECT_EQ(video_cv::DisableDynamicTextures, 0);
}

TEST_F(GLVideo, ShutdownClosesTheVideosAndKeepsTheLibrary) {
    ASSERT_EQ(CVideoTextureMgr::Instance().GetDevice().device, r_GetDevice().GetDevice());
    // The pointer is kept in a local and not in video_, because the shutdown closes the video
    // although this reference was never released; TearDown would otherwise release it after that.
    CVideoTexture* const video = CVideoTextureMgr::Instance().FindOrOpen("videos\\sample.bik", kTextureRefVideoFlags);
    ASSERT_NE(video, nullptr);
    r_DrawPrim().Reset();
    r_ShutdownRenderer();
    EXPECT_EQ(CVideoTextureMgr::Instance().Count(), 0u);
    // The manager held the renderer's device before the shutdown, as checked at the top, so the
    // null shows that it let go of it.
    EXPECT_EQ(CVideoTextureMgr::Instance().GetDevice().device, nullptr);
    EXPECT_TRUE(BinkLibrary::Instance().IsLoaded()) << "kept for the next start";
}

}  // namespace
