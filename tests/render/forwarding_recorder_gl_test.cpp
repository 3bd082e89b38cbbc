// The forwarding recorder over the GL backend: a replayed log redraws the
// same pixels, with the bytes written through buffer locks and the answer
// of an occlusion query coming back as they were recorded.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/drawprim/draw_prim.h"
#include "render/interface/renderer_interface.h"
#include "render/support/forwarding/forwarding_gfx.h"
#include "support/gl_draw_prim_fixture.h"
#include "support/gl_test_util.h"

namespace {

using gfx::forwarding::CallOutputs;
using gfx::forwarding::Recorder;

// Records a run of calls on a GL device through the forwarding wrapper, spoils the picture with
// other content, then replays the log and compares the pixels read back. The first fixture wraps
// the shell itself and works on raw device objects; the second installs the wrapper for the
// renderer and draws through its draw-prim calls. In both, Start and Stop bracket what is logged,
// and the log is cleared before the base tears the device down.
class ForwardedGLDevice : public gl_test::GLDevice {
protected:
    gfx::IShell* MakeShell() override { return gfx::forwarding::WrapShell(GLDevice::MakeShell()); }
    // The log goes first, then the test's own references, then the device in the base. The null
    // checks let this run after a set-up or test that stopped early.
    void TearDown() override {
        if (device_) gfx::forwarding::RecorderOf(device_)->Clear();
        if (buffer_) buffer_->Release();
        if (query_) query_->Release();
        GLDevice::TearDown();
    }

    // Corners go in strip order (top left, top right, bottom left, bottom right), so two
    // primitives cover the rectangle. A failed ASSERT in here ends only this helper, not the test
    // that called it.
    void Fill(float left, float top, float right, float bottom, std::uint32_t colour) {
        const gl_test::Vertex vertices[4] = {{left, top, 0, 1, colour, 0, 0},
                                             {right, top, 0, 1, colour, 1, 0},
                                             {left, bottom, 0, 1, colour, 0, 1},
                                             {right, bottom, 0, 1, colour, 1, 1}};
        void* data = nullptr;
        ASSERT_EQ(buffer_->Lock(0, 0, &data, 0), gfx::OK);
        std::memcpy(data, vertices, sizeof vertices);
        ASSERT_EQ(buffer_->Unlock(), gfx::OK);
    }

    gfx::IVertexBuffer* buffer_ = nullptr;
    gfx::IQuery* query_ = nullptr;
};

TEST_F(ForwardedGLDevice, LockedBytesAndAQueryAnswerReplayOnTheSameObjects) {
    Recorder* const recorder = gfx::forwarding::RecorderOf(device_);
    ASSERT_NE(recorder, nullptr);
    ASSERT_EQ(device_->CreateVertexBuffer(4 * sizeof(gl_test::Vertex), gfx::usage::WRITEONLY, 0, gfx::POOL_MANAGED,
                                          &buffer_),
              gfx::OK);
    ASSERT_EQ(device_->CreateQuery(gfx::QUERYTYPE_OCCLUSION, &query_), gfx::OK);

    // Buffer and query exist before the recording starts, so the log holds only uses of them and
    // the replay must work on these same two objects.
    recorder->Start();
    Fill(4, 4, 12, 10, 0xFFFF0000u);
    ASSERT_EQ(device_->Clear(0, nullptr, gfx::clear::TARGET | gfx::clear::ZBUFFER, 0xFF000000u, 1.0f, 0), gfx::OK);
    ASSERT_EQ(device_->BeginScene(), gfx::OK);
    device_->SetStreamSource(0, buffer_, 0, sizeof(gl_test::Vertex));
    query_->Issue(gfx::issue::BEGIN);
    ASSERT_EQ(device_->DrawPrimitive(gfx::PT_TRIANGLESTRIP, 0, 2), gfx::OK);
    query_->Issue(gfx::issue::END);
    ASSERT_EQ(device_->EndScene(), gfx::OK);
    std::uint32_t samples = 0;
    // Each poll is a logged call too, so the number of recorded outputs depends on how long the
    // answer took. An error code also ends the loop; samples would then not reach the expected
    // count.
    while (query_->GetData(&samples, sizeof samples, gfx::GETDATA_FLUSH) == gfx::S_NOTDONE) {
    }
    // Unbound before Stop, so the replay also ends with stream 0 empty.
    device_->SetStreamSource(0, nullptr, 0, 0);
    recorder->Stop();
    // The quad runs from x 4 to 12 and y 4 to 10: 8 by 6 pixels, one sample each.
    EXPECT_EQ(samples, 8u * 6u);
    const std::vector<std::uint32_t> frame = ReadPixels();
    EXPECT_EQ(frame[5 * kWidth + 5], 0xFFFF0000u);

    // Another quad in the buffer and another background: only the replayed
    // lock puts the red quad back.
    Fill(16, 12, 30, 20, 0xFF0000FFu);
    ASSERT_EQ(device_->Clear(0, nullptr, gfx::clear::TARGET, 0xFF00FF00u, 1.0f, 0), gfx::OK);
    CallOutputs answers;
    recorder->Replay(&answers);
    EXPECT_EQ(ReadPixels(), frame);
    ASSERT_FALSE(answers.empty());
    ASSERT_EQ(answers.size(), recorder->RecordedOutputs().size());
    std::uint32_t replayed = 0;
    ASSERT_EQ(answers.back().size(), sizeof replayed);
    std::memcpy(&replayed, answers.back().data(), sizeof replayed);
    EXPECT_EQ(replayed, samples) << "the last poll found the answer, and so does its replay";
}

class ForwardedDrawPrim : public render_test::GLDrawPrimRenderer {
protected:
    void SetUp() override {
        // Must be set before the base set-up, which is where the renderer comes up.
        render_test::FactoryShellWrapper() = gfx::forwarding::WrapShell;
        GLDrawPrimRenderer::SetUp();
        // A fatal failure inside the base's SetUp only returns from that function, so it has to be
        // asked for here before the renderer is used.
        if (HasFatalFailure()) return;
        ASSERT_EQ(r_GetRendererInterface().Start3D(), QV_OK);
    }
    void TearDown() override {
        if (r_GetDevice().Exists()) {
            if (Recorder* const recorder = gfx::forwarding::RecorderOf(r_GetDevice().GetDevice())) recorder->Clear();
        }
        GLDrawPrimRenderer::TearDown();
    }
    std::vector<std::uint32_t> Screen() { return gl_test::ReadBackBuffer(r_GetDevice().GetDevice()); }
};

TEST_F(ForwardedDrawPrim, AReplayedDrawPrimFrameGivesTheSamePixels) {
    Recorder* const recorder = gfx::forwarding::RecorderOf(r_GetDevice().GetDevice());
    ASSERT_NE(recorder, nullptr);
    // Unlike the strip above, these corners run around the outline: top left, top right, bottom
    // right, bottom left.
    const QVDrawPrimVertex quad[4] = {{40, 30, 0.5f, 0xFF30C050u},
                                      {200, 30, 0.5f, 0xFF30C050u},
                                      {200, 120, 0.5f, 0xFF30C050u},
                                      {40, 120, 0.5f, 0xFF30C050u}};
    const QVDrawPrimVertex triangle[3] = {
        {300, 300, 0.5f, 0xFFFF8000u}, {500, 300, 0.5f, 0xFF0080FFu}, {400, 450, 0.5f, 0xFFFFFFFFu}};
    recorder->Start();
    // Depth is cleared inside the recording, so the replay resets it too; the blue clear further
    // down touches colour only.
    ASSERT_EQ(r_GetRendererInterface().ClearRenderTarget(kClearColour | kClearDepth, 0xFF000000u), QV_OK);
    ASSERT_EQ(r_DrawPrim().DrawQuads(quad, 1), QV_OK);
    ASSERT_EQ(r_DrawPrim().DrawTriangles(triangle, 1), QV_OK);
    recorder->Stop();
    const std::vector<std::uint32_t> frame = Screen();
    ASSERT_EQ(frame.size(), std::size_t{kWidth} * kHeight);
    // Pixel (100, 60) lies inside the quad, which spans 40 to 200 by 30 to 120. It shows that the
    // frame to compare with isn't blank.
    EXPECT_EQ(frame[60 * kWidth + 100], 0xFF30C050u);

    ASSERT_EQ(r_GetRendererInterface().ClearRenderTarget(kClearColour, 0xFF0000FFu), QV_OK);
    recorder->Replay();
    EXPECT_EQ(Screen(), frame);
}

}  // namespace
