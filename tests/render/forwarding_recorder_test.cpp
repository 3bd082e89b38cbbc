// The forwarding recorder on the recording backend: a batch frame made
// under it and replayed from its log gives the backend the same calls, and
// the out-parameter calls answer the same again.
#include <gtest/gtest.h>

#include "render/scene_support/batch_fixture.h"
#include "render/support/forwarding/forwarding_gfx.h"

namespace {

class ForwardedBatches : public batch_test::BatchFixture {
protected:
    void SetUp() override {
        render_test::FactoryShellWrapper() = gfx::forwarding::WrapShell;
        BatchFixture::SetUp();
    }
    void TearDown() override {
        // The log holds the objects it names; they go before the renderer.
        if (Recorder()) Recorder()->Clear();
        BatchFixture::TearDown();
    }
    static gfx::forwarding::Recorder* Recorder() {
        return r_GetDevice().Exists() ? gfx::forwarding::RecorderOf(r_GetDevice().GetDevice()) : nullptr;
    }
};

TEST_F(ForwardedBatches, AReplayedFrameMakesTheSameBackendCallsAndAnswers) {
    gfx::forwarding::Recorder* const recorder = Recorder();
    ASSERT_NE(recorder, nullptr);
    for (std::uint32_t piece = 0; piece < 4; ++piece) ASSERT_TRUE(Add(piece, nullptr, piece % 2 ? b_ : a_));
    Piece(1).startIndex = 6;
    recorder->Start();
    ASSERT_TRUE(Draw());
    // An out-parameter of the device's own.
    std::uint32_t zFunc = 0;
    r_GetDevice().GetDevice()->GetRenderState(gfx::RS_ZFUNC, &zFunc);
    recorder->Stop();
    const std::vector<std::string> recorded = Calls();
    ASSERT_GE(Draws().size(), 2u) << "the frame draws both materials";
    std::size_t loggedDraws = 0;
    for (const std::string& call : recorder->Calls()) loggedDraws += call.rfind("DrawIndexedPrimitive(", 0) == 0;
    EXPECT_EQ(loggedDraws, Draws().size());

    ClearCalls();
    gfx::forwarding::CallOutputs answers;
    recorder->Replay(&answers);
    EXPECT_EQ(Calls(), recorded);
    ASSERT_FALSE(recorder->RecordedOutputs().empty());
    EXPECT_EQ(answers, recorder->RecordedOutputs());

    // Replaying again is the same again: the log is not used up.
    ClearCalls();
    recorder->Replay();
    EXPECT_EQ(Calls(), recorded);
}

TEST_F(ForwardedBatches, CallsOutsideARecordingAreForwardedButNotLogged) {
    gfx::forwarding::Recorder* const recorder = Recorder();
    ASSERT_NE(recorder, nullptr);
    ASSERT_TRUE(Add(0, nullptr, a_));
    ASSERT_TRUE(Draw());
    EXPECT_FALSE(Draws().empty());
    EXPECT_TRUE(recorder->Calls().empty());
    recorder->Start();
    ASSERT_TRUE(Draw());
    recorder->Stop();
    const std::size_t logged = recorder->Calls().size();
    ASSERT_TRUE(Draw());
    EXPECT_EQ(recorder->Calls().size(), logged);
    // A new recording starts from nothing.
    recorder->Start();
    recorder->Stop();
    EXPECT_TRUE(recorder->Calls().empty());
}

}  // namespace
