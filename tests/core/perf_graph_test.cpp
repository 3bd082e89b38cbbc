/*
 * Drives performance graphs through the IQVGraphMgr interface and looks at the results in the
 * CPerfGraph objects, the global graph list and CPerfGraphMgr. Make creates a graph, Feed adds
 * single values to it and Average reads back the mean of one series over its ring of samples.
 * Showing a graph creates its image, texture and texts through FakeRenderServices, whose Live
 * count shows whether they were released. The graph list is shared by the tests, so each one
 * clears it at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/graphs/perf_graph_mgr.h"
#include "qv_graph_mgr.h"
#include "support/disk_bytes.h"
#include "support/fake_render_services.h"
#include "support/temp_folder.h"

namespace {

QV_HOLDER(IQVGraphMgr, g_pGraphs, kQVGraphMgrName, kQVGraphMgrVersion);

class PerfGraphTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(g_pGraphs, nullptr); }
    // Names are unique in the list, so a graph left behind could make a later test fail to create
    // its own.
    void TearDown() override { ClearPerfGraphList(); }

    // By default the ring holds four samples of one series, which keeps the averages below easy to
    // work out by hand.
    static CPerfGraph* Make(const char* name, std::uint32_t history = 4, std::uint32_t series = 1,
                            std::uint32_t height = 64, std::uint32_t width = 128) {
        return g_pGraphs->CreateGraph(name, history, series, height, width, "info");
    }
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (const CPerfGraph* graph : GetPerfGraphList()) names.push_back(graph->GetName() ? graph->GetName() : "<null>");
        return names;
    }
    static float Average(CPerfGraph* graph, std::uint32_t series = 0) {
        // Starts at a value the tests do not expect, so an average that was not written shows up.
        float average = -1.0f;
        EXPECT_EQ(g_pGraphs->GetAverage(graph, series, &average), QV_OK);
        return average;
    }
    // Makes one AddValues call per value, so each value takes a new place in the ring rather than
    // a new series.
    static void Feed(CPerfGraph* graph, std::initializer_list<float> values) {
        for (const float value : values) ASSERT_EQ(g_pGraphs->AddValues(graph, &value, 1), QV_OK);
    }

    // Destroyed after TearDown has run, so graphs that are still shown can release their render
    // data to it.
    FakeRenderServices render_;
};

TEST_F(PerfGraphTest, NamesAreUniqueIgnoringCaseAndSorted) {
    EXPECT_STREQ(g_pGraphs->GetName(), "IQVGraphMgr");
    ASSERT_NE(Make("Frame"), nullptr);
    EXPECT_EQ(Make("FRAME"), nullptr);
    ASSERT_NE(Make("alpha"), nullptr);
    ASSERT_NE(Make("Beta"), nullptr);
    ASSERT_NE(Make(nullptr), nullptr);
    EXPECT_EQ(Make(nullptr), nullptr);  // a null name equals a null name
    // The order ignores case as well: by byte values "Beta" would come before "alpha". The null
    // name comes first.
    EXPECT_EQ(Names(), (std::vector<std::string>{"<null>", "alpha", "Beta", "Frame"}));
}

TEST_F(PerfGraphTest, TheAverageCountsTheWholeHistory) {
    CPerfGraph* const graph = Make("fps");
    Feed(graph, {1.0f, 2.0f});
    // The sum 1 + 2 + 0 + 0 is divided by the history of 4 and not by the two samples written.
    EXPECT_FLOAT_EQ(Average(graph), 0.75f);  // never-written samples count as 0
    // Five samples have now gone into four places, so the 5 has taken the place of the 1.
    Feed(graph, {3.0f, 4.0f, 5.0f});
    EXPECT_FLOAT_EQ(Average(graph), 3.5f);  // (2 + 3 + 4 + 5) / 4

    CPerfGraph* const empty = Make("no history", 0, 2);
    Feed(empty, {7.0f});
    // With no history there is nothing to divide by; the average has to be 0 and not the result of
    // 0 / 0.
    EXPECT_FLOAT_EQ(Average(empty, 1), 0.0f);
}

// A float sum that takes away every sample it added loses what is left when
// a large sample goes; the sums are doubles.
TEST_F(PerfGraphTest, TheSumFollowsItsSamplesAfterLargeOnes) {
    CPerfGraph* const graph = Make("spike", 1);
    // Near 1.0e8 neighbouring floats are 8 apart, so 1.0e8 + 1 rounds back to 1.0e8 in a float.
    // Taking the large sample away would then leave 0 instead of 1. A double keeps the 1.
    Feed(graph, {1.0e8f, 1.0f});
    EXPECT_FLOAT_EQ(Average(graph), 1.0f);
}

// A sample that is no number (a rate over a frame of no time) counts while
// it is in the ring and goes with it: a running sum it once entered would
// stay infinite or no number for good.
TEST_F(PerfGraphTest, ASampleThatIsNoNumberGoesWithItsPlaceInTheRing) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> samples;
        // The average expected while the odd samples are still in the ring. Infinities of both
        // signs add up to NaN.
        float whileInside;  // NaN: not a number
    };
    const Case cases[] = {
        {"infinite", {1.0f, kInf}, kInf},
        {"below all", {-kInf, 1.0f}, -kInf},
        {"no number", {kNaN}, kNaN},
        {"both infinities", {kInf, 2.0f, -kInf}, kNaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPerfGraph* const graph = Make(c.name);
        for (const float sample : c.samples) Feed(graph, {sample});
        const float inside = Average(graph);
        // NaN compares unequal even to itself, so it needs its own check.
        if (std::isnan(c.whileInside)) {
            EXPECT_TRUE(std::isnan(inside)) << inside;
        } else {
            EXPECT_EQ(inside, c.whileInside);
        }
        // Four new samples fill the four places, so none of the odd ones is left: (2 + 3 + 4 + 5)
        // / 4 = 3.5.
        Feed(graph, {2.0f, 3.0f, 4.0f, 5.0f});
        EXPECT_FLOAT_EQ(Average(graph), 3.5f);
    }
}

TEST_F(PerfGraphTest, MissingValuesAreZero) {
    CPerfGraph* const graph = Make("three", 1, 3);
    const float full[] = {1.0f, 2.0f, 3.0f};
    ASSERT_EQ(g_pGraphs->AddValues(graph, full, 3), QV_OK);
    const float two[] = {4.0f, 5.0f};
    // The history is 1, so this row replaces the full one. The third series gets 0 and does not
    // keep its old 3.
    ASSERT_EQ(g_pGraphs->AddValues(graph, two, 2), QV_OK);
    EXPECT_FLOAT_EQ(graph->GetSample(0, 0), 4.0f);
    EXPECT_FLOAT_EQ(graph->GetSample(0, 2), 0.0f);
    EXPECT_FLOAT_EQ(Average(graph, 2), 0.0f);
    // A call without values still takes a place in the ring and writes zeros there.
    ASSERT_EQ(g_pGraphs->AddValues(graph, nullptr, 0), QV_OK);
    EXPECT_FLOAT_EQ(Average(graph, 0), 0.0f);
}

TEST_F(PerfGraphTest, SettingsAndTheirRedraws) {
    CPerfGraph* const graph = Make("settings", 10, 2);
    EXPECT_EQ(graph->GetSeriesColour(0), kGraphSeriesColour);
    EXPECT_EQ(graph->GetBackground(), kGraphBackground);
    EXPECT_EQ(graph->GetRedrawCount(), 0u);
    EXPECT_EQ(g_pGraphs->SetSeriesColour(graph, 1, 0xFF00FF00u), QV_OK);
    EXPECT_EQ(graph->GetSeriesColour(1), 0xFF00FF00u);
    // A new colour affects each sample already drawn, so the whole history of 10 is due again. One
    // new sample then adds one more.
    EXPECT_EQ(graph->GetRedrawCount(), 10u);
    Feed(graph, {1.0f});
    EXPECT_EQ(graph->GetRedrawCount(), 11u);
    // The limits are given the wrong way round and are stored in order. The redraw count goes back
    // to the history of 10 and is not added to the 11 already due.
    EXPECT_EQ(g_pGraphs->SetRange(graph, 50.0f, -5.0f), QV_OK);
    EXPECT_FLOAT_EQ(graph->GetRangeMin(), -5.0f);
    EXPECT_FLOAT_EQ(graph->GetRangeMax(), 50.0f);
    EXPECT_EQ(graph->GetRedrawCount(), 10u);
    EXPECT_EQ(g_pGraphs->SetOption(graph, 77), QV_OK);
    EXPECT_EQ(graph->GetOption(), 77u);
    EXPECT_EQ(g_pGraphs->SetBackground(graph, 1), QV_OK);
    EXPECT_EQ(g_pGraphs->SetSecondColour(graph, 2), QV_OK);
    EXPECT_EQ(graph->GetBackground(), 1u);
    EXPECT_EQ(graph->GetSecondColour(), 2u);

    // A series index equal to the count is refused.
    EXPECT_EQ(g_pGraphs->SetSeriesColour(graph, 2, 0), QV_INVALIDPARAMS);
    float average = 9.0f;
    EXPECT_EQ(g_pGraphs->GetAverage(graph, 2, &average), QV_INVALIDPARAMS);
    // A refused query still writes the output, so a caller that ignores the result reads 0 and not
    // an old value.
    EXPECT_EQ(average, 0.0f);
    EXPECT_EQ(g_pGraphs->GetAverage(graph, 0, nullptr), QV_INVALIDPARAMS);
}

// Every slot that takes a graph refuses one that is null, never was a graph,
// or was released: the last would read freed memory.
TEST_F(PerfGraphTest, SlotsRefuseGraphsThatDoNotExist) {
    // Made first, so the released graph's memory cannot become it.
    CPerfGraph* const kept = Make("kept");
    CPerfGraph* const released = Make("released");
    ASSERT_EQ(g_pGraphs->Release(released), QV_OK);
    // Its address stands for a pointer that never was a graph. An int is far smaller than a graph,
    // so a slot has to recognise graphs by address before it reads anything through the pointer.
    int stranger = 0;
    const float value = 1.0f;
    const std::vector<std::function<QVResult(CPerfGraph*)>> slots = {
        [](CPerfGraph* g) { return g_pGraphs->AddRef(g); },
        [](CPerfGraph* g) { return g_pGraphs->SetRange(g, 0.0f, 1.0f); },
        [&](CPerfGraph* g) { return g_pGraphs->AddValues(g, &value, 1); },
        [](CPerfGraph* g) { return g_pGraphs->SetSeriesColour(g, 0, 0); },
        [](CPerfGraph* g) { return g_pGraphs->SetBackground(g, 0); },
        [](CPerfGraph* g) {
            // Uses its own start value, so the check below proves that the slot wrote the 0 even
            // when it refused the graph.
            float average = 5.0f;
            const QVResult result = g_pGraphs->GetAverage(g, 0, &average);
            EXPECT_EQ(average, 0.0f);
            return result;
        },
        [](CPerfGraph* g) { return g_pGraphs->SetSecondColour(g, 0); },
        [](CPerfGraph* g) { return g_pGraphs->SetOption(g, 0); },
        [](CPerfGraph* g) { return g_pGraphs->Release(g); },
    };
    for (std::size_t i = 0; i < slots.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(slots[i](nullptr), QV_INVALIDPARAMS);
        EXPECT_EQ(slots[i](released), QV_INVALIDPARAMS);
        EXPECT_EQ(slots[i](reinterpret_cast<CPerfGraph*>(&stranger)), QV_INVALIDPARAMS);
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"kept"}));
    // None of the refused AddRef and Release calls may have landed on the graph that does exist.
    EXPECT_EQ(kept->GetReferences(), 1);  // untouched
}

// A new graph has one reference and AddRef makes it two, so the second Release ends it. Showing it
// adds no reference: the graph goes although it is still shown, and leaves the shown list and
// gives up its render data with it.
TEST_F(PerfGraphTest, TheLastReferenceEndsTheGraph) {
    CPerfGraph* const graph = Make("shared");
    ASSERT_EQ(g_pGraphs->AddRef(graph), QV_OK);
    ASSERT_TRUE(CPerfGraphMgr::Instance().Show(graph));
    ASSERT_EQ(g_pGraphs->Release(graph), QV_OK);
    EXPECT_TRUE(CPerfGraphMgr::Instance().IsListed(graph));
    ASSERT_EQ(g_pGraphs->Release(graph), QV_OK);
    EXPECT_FALSE(CPerfGraphMgr::Instance().IsListed(graph));
    EXPECT_TRUE(CPerfGraphMgr::Instance().GetShownGraphs().empty());
    EXPECT_EQ(render_.Live(), 0);
}

// history x series beyond what can be counted gives no graph; in 32 bits the
// product wraps to 0 and the ring would be written past its block.
TEST_F(PerfGraphTest, ARingTooLargeToCountGivesNoGraph) {
    // 2^31 times 2^31 is 2^62 samples. At four bytes each that is 2^64 bytes, so the size wraps to
    // 0 even in 64 bits, and the check has to cover bytes as well as the count.
    EXPECT_EQ(Make("huge", 0x80000000u, 0x80000000u), nullptr);
    EXPECT_TRUE(GetPerfGraphList().empty());
}

TEST_F(PerfGraphTest, ShowingMakesTheRenderDataAndHidingReleasesIt) {
    CPerfGraph* const graph = Make("tall", 100, 1, 2000, 2000);
    CPerfGraphMgr& manager = CPerfGraphMgr::Instance();
    ASSERT_TRUE(manager.Show(graph));
    ASSERT_TRUE(manager.Show(graph));  // already shown: nothing more
    ASSERT_EQ(render_.madeImages.size(), 1u);
    // The graph asks for a width and height of 2000, but the image is 1024 wide and 100 high, the
    // same number as its history.
    EXPECT_EQ(render_.madeImages[0].width, 1024u);
    EXPECT_EQ(render_.madeImages[0].height, 100u);
    EXPECT_EQ(render_.madeTextures, 1);
    ASSERT_EQ(render_.madeTexts.size(), 2u);
    EXPECT_EQ(render_.madeTexts[0].text, u"tall");
    // Besides the name, one text holds the characters from which numbers can be put together.
    EXPECT_EQ(render_.madeTexts[1].text, u"0123456789.-");
    for (const RenderGlyphText& text : render_.madeTexts) {
        EXPECT_STREQ(text.font.typeface, "Ariel");
        EXPECT_EQ(text.font.size, 14);
        EXPECT_EQ(text.font.style, 0);
    }
    // A fresh image has nothing drawn in it yet, so the whole history is due.
    EXPECT_EQ(graph->GetRedrawCount(), 100u);
    EXPECT_EQ(manager.GetShownGraphs().size(), 1u);
    manager.Hide(graph);
    EXPECT_EQ(render_.Live(), 0);
    EXPECT_TRUE(manager.GetShownGraphs().empty());
}

TEST_F(PerfGraphTest, AFailedShowingLeavesNothing) {
    CPerfGraphMgr& manager = CPerfGraphMgr::Instance();
    // Each number is the index of the first creation call of its kind that fails, and -1 means
    // none. The digits are the second text, so index 1 lets the name text succeed and tests that
    // it is released again.
    struct Case {
        const char* fails;
        int image;
        int texture;
        int text;
    };
    const Case cases[] = {
        {"image", 0, -1, -1}, {"texture", -1, 0, -1}, {"name text", -1, -1, 0}, {"digits text", -1, -1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fails);
        // A new fake for each case starts with its counts at zero. It is declared before the graph
        // is made, so it is still there when the graph is released at the end of the round.
        FakeRenderServices render;
        render.failImageFrom = c.image;
        render.failTextureFrom = c.texture;
        render.failTextFrom = c.text;
        CPerfGraph* const graph = Make("fails");
        EXPECT_FALSE(manager.Show(graph));
        EXPECT_EQ(render.Live(), 0);
        EXPECT_FALSE(manager.IsShown(graph));
        EXPECT_FALSE(graph->HasRenderData());
        // Also frees the name, which the next round uses again.
        g_pGraphs->Release(graph);
    }
}

TEST_F(PerfGraphTest, TheLogGetsALinePerCall) {
    TempFolder folder;
    CPerfGraph* const graph = Make("logged", 2, 3);
    // Old content shows that starting a log replaces the file and does not append to it.
    const std::string file = folder.WriteFile("graph.csv", "old\n");
    ASSERT_TRUE(graph->StartLog(file.c_str()));
    const float values[] = {1.5f, -2.0f, 3.0f};
    g_pGraphs->AddValues(graph, values, 3);
    g_pGraphs->AddValues(graph, values, 1);
    graph->StopLog();
    g_pGraphs->AddValues(graph, values, 3);
    // The second call gave one value of three, and its line is filled up with zeros like the
    // samples. The call after StopLog adds no line.
    EXPECT_EQ(test_bytes::ReadDiskText(file),
              "1.500000, -2.000000, 3.000000\n1.500000, 0.000000, 0.000000\n");
    EXPECT_FALSE(graph->StartLog(folder.Disk("missing/graph.csv").c_str()));
    EXPECT_FALSE(graph->IsLogging());
}

TEST_F(PerfGraphTest, ClearingTheListEndsEveryGraph) {
    CPerfGraph* const held = Make("held");
    // Clearing does not wait for references: this graph still has two, ends anyway, and its old
    // pointer is refused afterwards.
    g_pGraphs->AddRef(held);
    CPerfGraphMgr::Instance().Show(Make("shown"));
    ClearPerfGraphList();
    EXPECT_TRUE(GetPerfGraphList().empty());
    EXPECT_EQ(render_.Live(), 0);
    EXPECT_EQ(g_pGraphs->AddValues(held, nullptr, 0), QV_INVALIDPARAMS);
}

}  // namespace
