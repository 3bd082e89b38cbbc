// The "Graph" console command: lists graphs, shows and hides them, starts
// and stops their logs and sets what all graphs share. Every line goes
// through sys_DebugPrint.
#include <cstring>

#include "core/base/decimal.h"
#include "core/base/strings.h"
#include "core/errors/error_report.h"
#include "core/graphs/perf_graph_mgr.h"

namespace {

constexpr char kRule[] = "----------------------------------------------------";
// Holds the rule at 52 characters, not counting the terminator.
static_assert(sizeof(kRule) - 1 == 52);

// The handlers below pass a null word when an argument is absent, so the comparison has to take
// null and report no match.
bool Is(const char* word, const char* expected) { return SafeStrEqualNoCase(word, expected); }

float ReadFloat(const char* word) { return static_cast<float>(ParseDecimalPrefix(word)); }

// The text is passed as an argument and not as the format, so a '%' in a graph's name or info
// string prints as it is.
void PrintLine(const char* text) { sys_DebugPrint("%s", text); }
// sys_DebugPrint prints nothing for an empty text.
void PrintEmptyLine() { PrintLine("\n"); }

// title may be null, because a graph can be created without a name.
void PrintHeader(const char* title) {
    PrintLine(kRule);
    sys_DebugPrint(" Graph System - %s", title ? title : "");
    PrintLine(kRule);
}

}  // namespace

void graph_PrintMainHelp() {
    PrintHeader("Main");
    PrintLine("To use the graphing system, please enter one of the following options:");
    PrintEmptyLine();
    PrintLine("Graph [Graph Name] - Send commands to specific graphs based upon their name");
    PrintLine("Graph List         - Lists all of the available graphs to the console");
    PrintLine("Graph Mgr          - Send a command to the graph manager, useful for controlling");
    PrintLine("                     how graphs are displayed");
}

void graph_PrintMgrHelp() {
    PrintHeader("Graph Mgr");
    PrintLine("The Graph Mgr command directs commands to the main graph manager. Please use");
    PrintLine("one of the following commands for the graph manager:");
    PrintEmptyLine();
    PrintLine("Graph Mgr Alpha <val> - Sets the alpha of all of the graphs, where zero is");
    PrintLine("                        transparent and one is opaque.");
    PrintLine("Graph Mgr Scale <val> - Sets the scale of all of the graphs, where one is");
    PrintLine("                        normal size.");
    PrintLine("Graph Mgr HideAll     - Hides all the currently visible graphs");
    PrintLine("Graph Mgr X <val>     - Indicates the X percentage to start place graphs at");
    PrintLine("Graph Mgr Y <val>     - Indicates the Y percentage to start place graphs at");
}

void graph_PrintGraphHelp(const char* name) {
    PrintHeader(name);
    sys_DebugPrint("The Graph %s command allows manipulation of the a single graph. Please use", name ? name : "");
    PrintLine("one of the following commands for this graph:");
    PrintEmptyLine();
    PrintLine("Graph [Name] Show             - Indicates that this graph should be made visible");
    PrintLine("Graph [Name] Hide             - Indicates that this graph should be made not visible");
    PrintLine("Graph [Name] Log <File>       - This will log the data from this graph to the specified");
    PrintLine("                                file in .CSV format which can be opened by Excel");
    PrintLine("Graph [Name] StopLog          - Tells the graph to stop any logging to a file");
    PrintLine("Graph [Name] Info             - Displays the information string associated with the graph");
}

// argv starts with the word after "Graph". Each handler takes one word off and passes the rest on:
// {"Mgr", "Alpha", "0.5"} reaches HandleMgrCommand as {"Alpha", "0.5"} with argc 2. The fixed
// words are tested before the graph names, so a graph named "List" or "Mgr" cannot be addressed
// here.
void CPerfGraphMgr::HandleCommand(int argc, const char* const* argv) {
    if (argc < 1 || !argv) {
        graph_PrintMainHelp();
        return;
    }
    if (Is(argv[0], "List")) {
        // A graph without a name passes an empty text, which prints nothing.
        for (const CPerfGraph* graph : graphs_) PrintLine(graph->GetName() ? graph->GetName() : "");
        return;
    }
    if (Is(argv[0], "Mgr")) {
        HandleMgrCommand(argc - 1, argv + 1);
        return;
    }
    if (CPerfGraph* const graph = FindGraph(argv[0])) {
        HandleGraphCommand(graph, argc - 1, argv + 1);
        return;
    }
    // A first word that is neither a fixed word nor a known graph gets the main help.
    graph_PrintMainHelp();
}

void CPerfGraphMgr::HandleMgrCommand(int argc, const char* const* argv) {
    // Absent words become null here, so the branches need no argument count. "Alpha" without a
    // number fails its value test and falls through to the help.
    const char* const word = argc >= 1 ? argv[0] : nullptr;
    const char* const value = argc >= 2 ? argv[1] : nullptr;
    if (Is(word, "HideAll")) {
        HideAll();
    } else if (Is(word, "Alpha") && value) {
        const float v = ReadFloat(value);
        // Held to 0 to 1: "1.5" stores 1 and "-2" stores 0.
        alpha = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    } else if (Is(word, "Scale") && value) {
        const float v = ReadFloat(value);
        // Negative input stores 0; there is no upper bound.
        scale = v > 0.0f ? v : 0.0f;
    } else if (Is(word, "X") && value) {
        x = ReadFloat(value);
    } else if (Is(word, "Y") && value) {
        y = ReadFloat(value);
    } else {
        graph_PrintMgrHelp();
    }
}

// graph must not be null; HandleCommand calls this only after FindGraph has found one. Showing and
// hiding are the manager's work, while the log, the range and the info string belong to the graph.
void CPerfGraphMgr::HandleGraphCommand(CPerfGraph* graph, int argc, const char* const* argv) {
    const char* const word = argc >= 1 ? argv[0] : nullptr;
    if (Is(word, "Show")) {
        Show(graph);
    } else if (Is(word, "Hide")) {
        Hide(graph);
    } else if (Is(word, "Log") && argc >= 2) {
        // StartLog closes a log that is already open, so repeating the command with another name
        // switches files.
        graph->StartLog(argv[1]);
    } else if (Is(word, "Range") && argc >= 3) {
        // Needs both numbers, in either order, since SetRange sorts them: "Range 100 0" gives 0 to
        // 100.
        graph->SetRange(ReadFloat(argv[1]), ReadFloat(argv[2]));
    } else if (Is(word, "StopLog")) {
        graph->StopLog();
    } else if (Is(word, "Info")) {
        // The header is printed even when the graph has no info string.
        PrintHeader(graph->GetName());
        if (graph->GetInfo()) PrintLine(graph->GetInfo());
    } else {
        // Also reached by "Log" without a file and by "Range" with fewer than two numbers.
        graph_PrintGraphHelp(graph->GetName());
    }
}
