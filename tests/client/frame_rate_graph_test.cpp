#include <gtest/gtest.h>

#include "client/graphs/frame_rate_graph.h"
#include "core/graphs/perf_graph_mgr.h"

namespace {

TEST(FrameRateGraph, ShowsTheAverageRateAsAWholeNumber) {
    CPerfGraph* graph = CPerfGraphMgr::Instance().CreateGraph("Frame rate", 2, 1, 16, 16, nullptr);
    ASSERT_NE(graph, nullptr);
    FeedFrameRateGraph(graph, 0.016f);
    // 62.5 frames per second over a history of 2: 31.25, shown as 31.
    EXPECT_FLOAT_EQ(graph->GetSample(0, 0), 62.5f);
    EXPECT_EQ(graph->GetOption(), 31u);
    FeedFrameRateGraph(graph, 0.0f);  // no time passed: nothing to count
    EXPECT_EQ(graph->GetWriteIndex(), 1u);
    FeedFrameRateGraph(graph, 0.1f);
    EXPECT_EQ(graph->GetOption(), 36u);  // (62.5 + 10) / 2

    ReleaseFrameRateGraph(graph);
    EXPECT_EQ(graph, nullptr);
    EXPECT_TRUE(GetPerfGraphList().empty());
    FeedFrameRateGraph(graph, 0.016f);
}

}  // namespace
