/*
 * Drives the "Graph" console command through the graph manager, passing it words as a user would
 * type them. The first word picks the target: the manager, a graph by name, or the list. The rest
 * is a command for that target, and words that do not fit lead to the target's help. Results are
 * read from captured print lines, the manager's fields and the graph itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/graphs/perf_graph_mgr.h"
#include "support/disk_bytes.h"
#include "support/fake_render_services.h"
#include "support/print_capture.h"
#include "support/temp_folder.h"

namespace {

class GraphCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The manager is a single shared instance, so settings left by an earlier test are put
        // back here.
        manager().alpha = manager().scale = manager().x = 1.0f;
        manager().y = 0.0f;
        graph_ = manager().CreateGraph("FrameRate", 4, 1, 32, 32, "frames per second");
        ASSERT_NE(graph_, nullptr);
    }
    // Runs before the members are destroyed, so the graphs go while the fake render services still
    // exist.
    void TearDown() override { ClearPerfGraphList(); }

    static CPerfGraphMgr& manager() { return CPerfGraphMgr::Instance(); }
    // Runs "Graph" with the words after it.
    void Graph(std::vector<const char*> words) {
        manager().HandleCommand(static_cast<int>(words.size()), words.data());
    }
    std::string Printed() const {
        std::string text;
        for (const std::string& line : capture_.Lines()) text += line + "\n";
        return text;
    }

    FakeRenderServices render_;
    PrintCapture capture_;
    CPerfGraph* graph_ = nullptr;
};

TEST_F(GraphCommandTest, TheThreeHelps) {
    // No words give the main help, "mgr" the manager's and a graph name that graph's. Names match
    // in any letter case.
    Graph({});
    Graph({"mgr"});
    Graph({"framerate"});
    EXPECT_EQ(Printed(), test_bytes::ReadDiskText(QV_TEST_SOURCE_DIR "/tests/core/golden/graph_help.txt"));
}

TEST_F(GraphCommandTest, WordsThatFitNoCommandGiveTheirHelp) {
    struct Case {
        std::vector<const char*> words;
        const char* title;
    };
    const Case cases[] = {
        {{"NoSuchGraph"}, " Graph System - Main"},
        {{"Mgr", "Sideways"}, " Graph System - Graph Mgr"},
        {{"Mgr", "Alpha"}, " Graph System - Graph Mgr"},
        {{"FrameRate", "Log"}, " Graph System - FrameRate"},
        {{"FrameRate", "Range", "1"}, " Graph System - FrameRate"},
        {{"FrameRate", "Spin"}, " Graph System - FrameRate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.back());
        capture_.Clear();
        Graph(c.words);
        // The title is the second line, after a rule, so the index below needs at least two lines.
        ASSERT_GE(capture_.Lines().size(), 2u);
        EXPECT_EQ(capture_.Lines()[1], c.title);
    }
    // A command with a missing value must change nothing: alpha keeps 1 and the range its upper
    // end of 100.
    EXPECT_FLOAT_EQ(manager().alpha, 1.0f);
    EXPECT_FLOAT_EQ(graph_->GetRangeMax(), 100.0f);
}

TEST_F(GraphCommandTest, TheManagerSettings) {
    struct Case {
        const char* word;
        const char* value;
        float CPerfGraphMgr::*setting;
        float expected;
    };
    // Alpha is held between 0 and 1, so "2" becomes 1 and "-1" becomes 0. Scale is stopped at 0
    // from below but may exceed 1, and the positions are taken as given, even negative.
    const Case cases[] = {
        {"Alpha", "2", &CPerfGraphMgr::alpha, 1.0f},   {"alpha", "-1", &CPerfGraphMgr::alpha, 0.0f},
        {"Alpha", "0.25", &CPerfGraphMgr::alpha, 0.25f}, {"Scale", "-1", &CPerfGraphMgr::scale, 0.0f},
        {"SCALE", "3.5", &CPerfGraphMgr::scale, 3.5f}, {"X", "150", &CPerfGraphMgr::x, 150.0f},
        {"y", "-20", &CPerfGraphMgr::y, -20.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " " + c.value);
        Graph({"Mgr", c.word, c.value});
        EXPECT_FLOAT_EQ(manager().*c.setting, c.expected);
    }
    // Accepted settings print nothing.
    EXPECT_TRUE(capture_.Lines().empty());
}

TEST_F(GraphCommandTest, AGraphsWords) {
    TempFolder folder;
    // This graph shares its name with a manager setting. As the first word it still means the
    // graph, since settings are reached through "Mgr".
    CPerfGraph* const other = manager().CreateGraph("alpha", 2, 1, 8, 8, nullptr);
    Graph({"List"});
    // The graph made last is listed first here, so the list does not follow creation order.
    EXPECT_EQ(capture_.Lines(), (std::vector<std::string>{"alpha", "FrameRate"}));

    capture_.Clear();
    Graph({"FRAMERATE", "Info"});
    EXPECT_EQ(capture_.Lines(), (std::vector<std::string>{std::string(52, '-'), " Graph System - FrameRate",
                                                           std::string(52, '-'), "frames per second"}));

    Graph({"FrameRate", "Show"});
    Graph({"alpha", "show"});
    // Shown graphs are kept in the order they were shown.
    EXPECT_EQ(manager().GetShownGraphs(), (std::vector<CPerfGraph*>{graph_, other}));
    Graph({"FrameRate", "Hide"});
    EXPECT_EQ(manager().GetShownGraphs(), (std::vector<CPerfGraph*>{other}));
    Graph({"Mgr", "HideAll"});
    EXPECT_TRUE(manager().GetShownGraphs().empty());
    // Hiding gives back what the graphs held in the render services.
    EXPECT_EQ(render_.Live(), 0);

    // The two limits may come in either order: the smaller becomes the minimum.
    Graph({"FrameRate", "Range", "80", "20"});
    EXPECT_FLOAT_EQ(graph_->GetRangeMin(), 20.0f);
    EXPECT_FLOAT_EQ(graph_->GetRangeMax(), 80.0f);

    const std::string log = folder.Disk("fps.csv");
    Graph({"FrameRate", "Log", log.c_str()});
    const float value = 60.0f;
    graph_->AddValues(&value, 1);
    Graph({"FrameRate", "StopLog"});
    // Added after StopLog, so the file must hold one line and not two.
    graph_->AddValues(&value, 1);
    EXPECT_EQ(test_bytes::ReadDiskText(log), "60.000000\n");
}

}  // namespace
