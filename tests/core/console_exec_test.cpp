/*
 * Checks how console text is run: a line is split into commands, assignments and prints, and a
 * file is run line by line. Commands report into g_calls through Record(), printed values go to
 * PrintedLines(), and assignments show in the console's text value and in the variables bound by
 * kDecls. The first two are shared between tests, so SetUp() empties them. In the nesting tests a
 * line of a file calls Exec(), which runs a file on g_execState, so that pointer must be set
 * before the first file runs.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "core/console/console_exec.h"
#include "core/console/console_print.h"
#include "core/os/close_signals.h"
#include "tests/core/console_test_support.h"
#include "support/print_capture.h"
#include "support/temp_folder.h"

namespace {

std::int32_t g_locked = 0;
float g_fps = 0.0f;

const ConsoleVarDecl kDecls[] = {
    {"Locked", nullptr, &g_locked, nullptr, nullptr, 1},
    {"MaxFPS", &g_fps, nullptr, nullptr, nullptr, 0},
};

// Every command call as "name:arg1,arg2".
std::vector<std::string> g_calls;
void Record(const char* name, int argc, char** argv) {
    std::string call = std::string(name) + ":";
    // argv holds the words after the command's name, so a call without words is recorded as
    // "Cmd:".
    for (int i = 0; i < argc; ++i) call += (i ? "," : "") + std::string(argv[i]);
    g_calls.push_back(call);
}
void Cmd(int argc, char** argv) { Record("Cmd", argc, argv); }
void Other(int argc, char** argv) { Record("Other", argc, argv); }

// The names differ only in case and matching ignores case, so the first entry wins. An "Other:" in
// g_calls would mean that the second was reached.
const ConsoleCommandDecl kCommands[] = {{"Cmd", Cmd, 0}, {"cmd", Other, 0}};

class ConsoleExec : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        PrintedLines().clear();
    }
    TestConsole console_{kDecls, 2, kCommands, 2};
    ConsoleState* state() { return &console_.state; }
};

TEST_F(ConsoleExec, RunsCommandsAssignmentsAndPrints) {
    struct Case {
        const char* name;
        const char* line;
        std::uint32_t options;
        std::vector<std::string> calls;
        std::vector<std::string> printed;
        const char* maxFps;  // value of "MaxFPS" afterwards
    };
    // In the case with the empty quotes, Name is set to empty text instead of printed, and the
    // rest of the line is dropped, Cmd included.
    const Case cases[] = {
        {"assignment then a print", "\"MaxFPS\" \"60\"; Name", 0, {}, {"Name = Ann"}, "60"},
        {"commands match first, in any case", "CMD a b; maxfps 30", 0, {"Cmd:a,b"}, {}, "30"},
        {"further words of an assignment are ignored", "MaxFPS 25 junk", 0, {}, {}, "25"},
        {"no commands: the command name becomes a variable", "Cmd 7", kConsoleNoCommands, {}, {}, "<none>"},
        {"no assignments: commands still run", "MaxFPS 60; Cmd x", kConsoleNoAssign, {"Cmd:x"}, {}, "<none>"},
        {"no assignments: one word still prints", "Name", kConsoleNoAssign, {}, {"Name = Ann"}, "<none>"},
        {"an unknown single word prints nothing", "Nobody", 0, {}, {}, "<none>"},
        {"an empty pair of quotes ends the line", "Name \"\"; Cmd", 0, {}, {}, "<none>"},
        {"empty commands are skipped", ";;Cmd;", 0, {"Cmd:"}, {}, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new console for each case, so a MaxFPS set by one case isn't read by the next.
        TestConsole console(kDecls, 2, kCommands, 2);
        con_SetVarString(&console.state, "Name", "Ann");
        g_calls.clear();
        PrintedLines().clear();
        con_ExecuteLine(&console.state, c.line, c.options, 0);
        EXPECT_EQ(g_calls, c.calls);
        EXPECT_EQ(PrintedLines(), c.printed);
        EXPECT_EQ(console.Value("MaxFPS"), c.maxFps);
    }
}

TEST_F(ConsoleExec, AssignmentsUpdateTheBindingAndTheFlags) {
    // The last argument adds flags to the variable. The 0 in the next call leaves 0x10 set, and
    // the plus mark adds 0x01 to it.
    con_ExecuteLine(state(), "MaxFPS 59.9", 0, 0x10);
    EXPECT_FLOAT_EQ(g_fps, 59.9f);
    EXPECT_EQ(console_.Flags("MaxFPS"), 0x10u);

    con_ExecuteLine(state(), "+MaxFPS 60", 0, 0);
    EXPECT_EQ(console_.Flags("MaxFPS"), 0x11u);
    EXPECT_FLOAT_EQ(g_fps, 60.0f);

    con_ExecuteLine(state(), "-MaxFPS 61", 0, kConsoleVarSave);  // the mark is cleared after the flags apply
    EXPECT_EQ(console_.Flags("MaxFPS"), 0x10u);
    EXPECT_EQ(console_.Value("MaxFPS"), "61");

    // Flags change even when the value does not.
    con_ExecuteLine(state(), "+MaxFPS 61", 0, 0);
    EXPECT_EQ(console_.Flags("MaxFPS"), 0x11u);
    // The mark is cut off before the name is used, so no second variable appears under the marked
    // name.
    EXPECT_EQ(con_FindVar(state(), "+MaxFPS"), nullptr);
}

TEST_F(ConsoleExec, ExclamationMarkToggles) {
    struct Case {
        const char* before;  // null: the variable does not exist
        const char* after;
    };
    // The old value counts as a whole number, and 0 becomes 1, anything else 0. So 0.5 and -0.2
    // are cut to 0 and give 1, while -1 gives 0. "abc" and ".5" aren't taken as numbers, and the
    // exclamation mark is stored as plain text.
    const Case cases[] = {{nullptr, "1"}, {"0.5", "1"}, {"3", "0"},  {"0", "1"},
                          {"-1", "0"},    {"-0.2", "1"}, {"abc", "!"}, {".5", "!"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before ? c.before : "none");
        TestConsole console;
        if (c.before) con_SetVarString(&console.state, "Toggle", c.before);
        con_Execute(&console.state, "Toggle !");
        EXPECT_EQ(console.Value("Toggle"), c.after);
    }
}

TEST_F(ConsoleExec, CommandLineFlagLeavesFlaggedDeclarationsAlone) {
    // Neither the plain nor the marked form gets through, and the refusal comes before the
    // variable is created.
    con_ExecuteLine(state(), "Locked 1; +Locked 2", 0, kConsoleVarCommandLine);
    EXPECT_EQ(g_locked, 0);
    EXPECT_EQ(con_FindVar(state(), "Locked"), nullptr);
    // The same assignment passes with another flag, so the refusal hangs on kConsoleVarCommandLine
    // and not on the name alone.
    con_ExecuteLine(state(), "Locked 1", 0, kConsoleVarSave);
    EXPECT_EQ(g_locked, 1);
    con_ExecuteLine(state(), "MaxFPS 30", 0, kConsoleVarCommandLine);
    EXPECT_EQ(console_.Flags("MaxFPS"), kConsoleVarCommandLine);
}

TEST_F(ConsoleExec, CommandsReceiveAtMost63Words) {
    std::string line = "Cmd";
    // With the name the command has 70 words. 64 are kept, so it receives w1 to w63, and w64 to
    // w69 are lost.
    for (int i = 1; i < 70; ++i) line += " w" + std::to_string(i);
    line += "; Other";
    con_Execute(state(), line.c_str());
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].substr(0, 7), "Cmd:w1,");
    EXPECT_EQ(g_calls[0].substr(g_calls[0].size() - 4), ",w63");
}

TEST_F(ConsoleExec, NameWithAnEmptyWordSetsTheEmptyValue) {
    con_SetVarString(state(), "Name", "Ann");
    // The empty word ends the line, but the name before it still counts as an assignment, so Name
    // becomes empty and Cmd is never reached.
    con_Execute(state(), "Name \"\"; Cmd");
    EXPECT_EQ(console_.Value("Name"), "");
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(PrintedLines().empty());
    con_Execute(state(), "Fresh ()");
    EXPECT_EQ(console_.Value("Fresh"), "");
    // A command followed by an empty word runs without words.
    con_Execute(state(), "Cmd \"\"");
    EXPECT_EQ(g_calls, std::vector<std::string>{"Cmd:"});
    // Without assignments nothing happens.
    con_ExecuteLine(state(), "Name2 \"\"", kConsoleNoAssign, 0);
    EXPECT_EQ(console_.Value("Name2"), "<none>");
}

// A word that the line's end cut short is a typing slip: the line then has
// only the name, which prints the value and leaves it alone.
TEST_F(ConsoleExec, ALineEndingInALoneEscapeQuoteOrBracketKeepsTheValue) {
    for (const char* line : {"Name %", "Name \"", "Name (", "+Name %"}) {
        SCOPED_TRACE(line);
        PrintedLines().clear();
        con_SetVarString(state(), "Name", "Ann");
        con_Execute(state(), line);
        EXPECT_EQ(console_.Value("Name"), "Ann");
    }
    PrintedLines().clear();
    con_Execute(state(), "Name %");
    EXPECT_EQ(PrintedLines(), std::vector<std::string>{"Name = Ann"});
}

class ConsoleFile : public ConsoleExec {
protected:
    std::string Write(const char* name, const std::string& text) { return dir_.WriteFile(name, text); }
    TempFolder dir_;
};

TEST_F(ConsoleFile, RunsEveryLineWithTheSameWords) {
    // A tab in a file ends a command as a line break does: Name prints Ann, then Cmd two runs. A
    // blank there would have made "Cmd" the new value of Name. The carriage returns don't reach
    // the words.
    const std::string file = Write("a.cfg", "\"MaxFPS\" \"45\"\r\nCmd one\r\nName\tCmd two\n\nLast 1");
    con_SetVarString(state(), "Name", "Ann");
    ASSERT_TRUE(con_ExecuteFile(state(), file.c_str(), 0, kConsoleVarSave));
    EXPECT_FLOAT_EQ(g_fps, 45.0f);
    EXPECT_EQ(console_.Flags("MaxFPS"), kConsoleVarSave);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Cmd:one", "Cmd:two"}));
    EXPECT_EQ(PrintedLines(), std::vector<std::string>{"Name = Ann"});
    EXPECT_EQ(console_.Value("Last"), "1");  // a last line without a line break runs
}

TEST_F(ConsoleFile, MissingFileReturnsFalse) {
    EXPECT_FALSE(con_ExecuteFile(state(), dir_.Disk("none.cfg").c_str(), 0, 0));
    EXPECT_FALSE(con_ExecuteFile(state(), "", 0, 0));
    EXPECT_FALSE(con_ExecuteFile(state(), nullptr, 0, 0));
}

TEST_F(ConsoleFile, SkipsLinesLongerThan499Characters) {
    // 499 characters run; 500 are skipped whole, never continued as a new line.
    const std::string fits = "Fits " + std::string(494, 'x');
    const std::string tooLong = "Long " + std::string(490, 'y') + "; Cmd";
    ASSERT_EQ(fits.size(), 499u);
    ASSERT_EQ(tooLong.size(), 500u);
    // Reading this line in pieces would run "Huge 1" from its front or "Cmd huge" from its tail;
    // the checks below catch either.
    const std::string overlong = "Huge 1;" + std::string(5000, ' ') + "Cmd huge";
    // The carriage return after fits isn't counted towards its 499 characters. The last tooLong
    // has no line break and is skipped all the same.
    const std::string file =
        Write("b.cfg", "A 1\n" + fits + "\r\n" + tooLong + "\n" + overlong + "\nB 2\n" + tooLong);
    ASSERT_TRUE(con_ExecuteFile(state(), file.c_str(), 0, 0));
    EXPECT_EQ(console_.Value("A"), "1");
    // The line runs, but only 96 of the 494 characters are kept as the value.
    EXPECT_EQ(console_.Value("Fits"), std::string(96, 'x'));
    EXPECT_EQ(console_.Value("Long"), "<none>");
    EXPECT_EQ(console_.Value("Huge"), "<none>");
    EXPECT_EQ(console_.Value("B"), "2");
    EXPECT_TRUE(g_calls.empty());
}

// Command functions receive only their words, so Exec() finds its console through this pointer.
ConsoleState* g_execState = nullptr;
int g_execRuns = 0;
void Exec(int argc, char** argv) {
    ++g_execRuns;
    if (argc > 0) con_ExecuteFile(g_execState, argv[0], 0, 0);
}

TEST(ConsoleFileNesting, AFileThatRunsItselfStops) {
    TempFolder dir;
    const std::string file = dir.Disk("self.cfg");
    dir.WriteFile("self.cfg", "Count !\nExec \"" + file + "\"\n");
    const ConsoleCommandDecl commands[] = {{"Exec", Exec, 0}};
    TestConsole console(nullptr, 0, commands, 1);
    g_execState = &console.state;
    ASSERT_TRUE(con_ExecuteFile(&console.state, file.c_str(), 0, 0));
    // The test runs the first file and Exec() 15 more. The sixteenth call of Exec() is counted
    // before its file is refused, so calls and files both come to 16.
    EXPECT_EQ(g_execRuns, kConsoleMaxFileDepth);
    // Sixteen runs toggled the variable sixteen times, from none to 1 first.
    EXPECT_EQ(console.Value("Count"), "0");
}

int g_ticks = 0;
void Tick(int, char**) { ++g_ticks; }

// Files that run other files, with the chain's warnings captured.
class ConsoleFileChain : public ::testing::Test {
protected:
    // The counters and g_execState are globals: left alone, they would keep the previous test's
    // counts and point to its destroyed console.
    void SetUp() override {
        g_execRuns = 0;
        g_ticks = 0;
        warnings_.Clear();
        g_execState = &console_.state;
    }

    // Must stay above console_, which is built from it: members are initialised in the order of
    // their declaration.
    const ConsoleCommandDecl commands_[2] = {{"Exec", Exec, 0}, {"Tick", Tick, 0}};
    TestConsole console_{nullptr, 0, commands_, 2};
    TempFolder dir_;
    PrintCapture warnings_;
};

// A file that runs itself twice: 2^16 - 1 runs unbounded.
TEST_F(ConsoleFileChain, AFanOutStopsAtTheChainsFileBound) {
    const std::string file = dir_.Disk("fan.cfg");
    // Tick comes first, so g_ticks counts the files that ran. Where the depth cap refuses both
    // Exec lines, the file above goes on with its second one, and so the runs add up to the bound.
    dir_.WriteFile("fan.cfg", "Tick\nExec \"" + file + "\"\nExec \"" + file + "\"\n");
    ASSERT_TRUE(con_ExecuteFile(&console_.state, file.c_str(), 0, 0));
    EXPECT_EQ(g_ticks, kConsoleMaxChainFiles);
    // Besides the depth cap's warnings on the way, the bound's one warning.
    int bound = 0;
    for (const std::string& line : warnings_.Prints()) {
        if (line.rfind("Warning: Configuration files run more than 256 files in one chain; ", 0) == 0) {
            ++bound;
        } else {
            EXPECT_EQ(line.rfind("Warning: Configuration files nest deeper than 16; ", 0), 0u) << line;
        }
    }
    EXPECT_EQ(bound, 1);
    // The next file run from outside starts a chain of its own.
    ASSERT_TRUE(con_ExecuteFile(&console_.state, file.c_str(), 0, 0));
    EXPECT_EQ(g_ticks, 2 * kConsoleMaxChainFiles);
}

TEST_F(ConsoleFileChain, AChainReadsAtMostTheByteBound) {
    std::string lines;
    while (lines.size() <= kConsoleMaxChainBytes) lines += "Tick\n";
    // "Tick" and its line break are 5 bytes, so the loop stops at 209716 lines, 1048580 bytes.
    // That is past the bound of 1048576, and "Last 1" lies wholly behind it.
    const std::string big = dir_.WriteFile("big.cfg", lines + "Last 1\n");
    ASSERT_TRUE(con_ExecuteFile(&console_.state, big.c_str(), 0, 0));
    EXPECT_EQ(console_.Value("Last"), "<none>");
    EXPECT_GT(g_ticks, 0);
    // The file isn't refused as a whole: the lines before the bound run, at most 209715 of them,
    // and con_ExecuteFile() still returns true.
    EXPECT_LE(static_cast<std::size_t>(g_ticks) * 5, kConsoleMaxChainBytes);
    ASSERT_EQ(warnings_.Prints().size(), 1u);
    EXPECT_NE(warnings_.Prints()[0].find("more than 1048576 bytes in one chain; the rest of "), std::string::npos)
        << warnings_.Prints()[0];
}

TEST_F(ConsoleFileChain, APendingCloseRequestRunsNoFile) {
    const std::string file = dir_.WriteFile("one.cfg", "Tick\n");
    sys_InstallCloseSignals();
    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_FALSE(con_ExecuteFile(&console_.state, file.c_str(), 0, 0));
    EXPECT_EQ(g_ticks, 0);
    ASSERT_EQ(warnings_.Prints().size(), 1u);
    EXPECT_EQ(warnings_.Prints()[0].rfind("Warning: Closing; configuration file ", 0), 0u) << warnings_.Prints()[0];
    // Taking the request clears it, which is why the same call now runs the file.
    EXPECT_TRUE(sys_TakeCloseSignal());
    EXPECT_TRUE(con_ExecuteFile(&console_.state, file.c_str(), 0, 0));
    EXPECT_EQ(g_ticks, 1);
}

}  // namespace
