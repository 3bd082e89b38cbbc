/*
 * Checks how console settings get their values at start-up from configuration files and the
 * command line, and how they are saved again. Commands registered with each console append to
 * g_calls, so a test compares that list with the order it expects and then reads variables and
 * their flags back. The handlers receive nothing but their words, so they find the console through
 * g_state, which must point at the console that is running them. Engine variables also write
 * process-wide globals in cv, which outlive a console and are put back after each test.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cmdline/command_line.h"
#include "core/startup/config_startup.h"
#include "core/console/console_exec.h"
#include "core/os/close_signals.h"
#include "core/console/engine_var_table.h"
#include "client/client_settings.h"
#include "client/engine_settings.h"
#include "net/manager/net_settings.h"
#include "tests/core/console_test_support.h"
#include "support/temp_folder.h"

namespace {

// Holds the words for as long as the argument object that was built from them. The pointer array
// exists only while Init runs, whereas the strings stay in words_.
class Args {
public:
    // The pointers come from words_, because the parameter has been moved from by the time the
    // body runs.
    explicit Args(std::vector<std::string> words) : words_(std::move(words)) {
        std::vector<const char*> vector;
        for (const std::string& word : words_) vector.push_back(word.c_str());
        args_.Init(static_cast<std::int32_t>(vector.size()), vector.data());
    }
    const ICommandLineArgs* get() const { return &args_; }

private:
    std::vector<std::string> words_;
    ICommandLineArgsCommonImp args_;
};

// Joins on each call before handing out the table, so a console can be built without relying on an
// earlier test having joined it.
const ConsoleVarDecl* JoinedTable() {
    JoinEngineSettings();
    return con_GetEngineVarTable();
}

std::vector<std::string> g_calls;
std::string g_probeVar;
// The console that Probe and Exec act on. SetUp points it at the fixture's console; a test that
// runs these commands on a console of its own has to repoint it first.
ConsoleState* g_state = nullptr;
void Quit(int, char**) { g_calls.push_back("quit"); }
void Probe(int, char**) {
    const ConsoleVar* v = con_FindVar(g_state, g_probeVar.c_str());
    g_calls.push_back("probe " + std::string(v && v->value ? v->value : "<none>"));
}
// argv[0] is the first argument and not the command's name, so argc is 0 when the command stands
// alone. The nested file is run with kConsoleVarSave.
void Exec(int argc, char** argv) {
    g_calls.push_back("exec " + std::string(argc ? argv[0] : ""));
    if (argc) con_ExecuteFile(g_state, argv[0], 0, kConsoleVarSave);
}
// Consoles using this table are given its length as a literal 3, so adding a row means changing
// those calls as well.
const ConsoleCommandDecl kCommands[] = {{"quit", Quit, 0}, {"Probe", Probe, 0}, {"Exec", Exec, 0}};

class StartupConfig : public ::testing::Test {
protected:
    // "Value" is not an engine variable, so Probe reads a plain console variable unless a test
    // picks another name.
    void SetUp() override {
        g_calls.clear();
        g_probeVar = "Value";
        g_state = &console_.state;
    }
    // The files set the engine's settings too.
    void TearDown() override { ResetEngineSettings(); }
    // Built with the fixture object, before SetUp takes its address, and destroyed after TearDown
    // has reset the engine settings.
    TestConsole console_{JoinedTable(), con_GetEngineVarCount(), kCommands, 3};
    ConsoleState* state() { return &console_.state; }
    TempFolder dir_;
};

TEST_F(StartupConfig, CommandLineGroupsKeepEachArgumentAsOneWord) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // A null value means the variable must not exist after both passes.
        std::vector<std::pair<const char*, const char*>> values;
    };
    // In the option case "-config" ends A's group, "x.cfg" then belongs to no group and makes no
    // variable, and "+B" opens a new one. "-5" has no letter after its dash, so it stays A's
    // value.
    const Case cases[] = {
        {"blanks survive", {"engine", "+Name", "a b"}, {{"Name", "a b"}}},
        {"further words are ignored by an assignment", {"engine", "+Name", "1", "2"}, {{"Name", "1"}}},
        {"semicolons and quotes stay in the value",
         {"engine", "+Name", "x;quit", "+Other", "say \"hi\"", "+Third", "50%) ("},
         {{"Name", "x;quit"}, {"Other", "say \"hi\""}, {"Third", "50%) ("}}},
        {"an option closes the group",
         {"engine", "+A", "1", "-config", "x.cfg", "+B", "2"},
         {{"A", "1"}, {"B", "2"}, {"x.cfg", nullptr}}},
        {"a dash without a letter joins", {"engine", "+A", "-5"}, {{"A", "-5"}}},
        {"arguments before any plus are not console words", {"engine", "loose", "+A", "(1)"},
         {{"A", "(1)"}, {"loose", nullptr}}},
        {"a name alone sets nothing", {"engine", "+A"}, {{"A", nullptr}}},
        {"an engine variable", {"engine", "+ShowFrameRate", "1"}, {{"ShowFrameRate", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestConsole console(JoinedTable(), con_GetEngineVarCount(), kCommands, 3);
        g_calls.clear();
        const Args args(c.args);
        con_ApplyCommandLineConsole(&console.state, args.get(), kConsoleNoCommands);
        // The same words again with assignments off and commands on. If the semicolon in "x;quit"
        // split the line, quit would run here and show up in g_calls.
        con_ApplyCommandLineConsole(&console.state, args.get(), kConsoleNoAssign);
        for (const auto& [name, value] : c.values) {
            EXPECT_EQ(console.Value(name), value ? value : "<none>") << name;
        }
        EXPECT_TRUE(g_calls.empty());
    }
    EXPECT_EQ(cv::ShowFrameRate, 1);
}

// A single plus marks the variable as coming from the command line, and a double plus also marks
// it for saving. ForceRemote and Prediction are closed to the command line, so they keep their
// defaults of 0 and 1, and the refused assignment does not even create a variable.
TEST_F(StartupConfig, CommandLineSettingsAreMarkedAndRestricted) {
    const Args args({"engine", "+ScreenWidth", "800", "++ScreenHeight", "600", "+ForceRemote", "1", "+Prediction",
                     "0"});
    con_ApplyCommandLineConsole(state(), args.get(), kConsoleNoCommands);
    EXPECT_EQ(cv::ScreenWidth, 800);
    EXPECT_EQ(console_.Flags("ScreenWidth"), kConsoleVarCommandLine);
    EXPECT_EQ(cv::ScreenHeight, 600);
    EXPECT_EQ(console_.Flags("ScreenHeight"), kConsoleVarCommandLine | kConsoleVarSave);
    EXPECT_EQ(cv::ForceRemote, 0);
    EXPECT_EQ(cv::Prediction, 1);
    EXPECT_EQ(con_FindVar(state(), "ForceRemote"), nullptr);
}

// A loses its 1100-character value and so is never set, but the loss ends with the group and B
// still gets 1. C took its 1 before the 1000-character word, so what follows cannot undo it.
TEST_F(StartupConfig, AWordTooLongForTheLineIsDroppedWithTheRestOfItsGroup) {
    const Args args({"engine", "+A", std::string(1100, 'x'), "+B", "1", "+C", "1", std::string(1000, 'y'), "z"});
    con_ApplyCommandLineConsole(state(), args.get(), kConsoleNoCommands);
    EXPECT_EQ(console_.Value("A"), "<none>");
    EXPECT_EQ(console_.Value("B"), "1");
    EXPECT_EQ(console_.Value("C"), "1");
}

// raise returns after the signal handler has run, so the request is already pending when this
// command ends.
void RaiseClose(int, char**) {
    g_calls.push_back("close");
    raise(SIGTERM);
}

// A close request during the command pass ends start-up's configuration
// there; the request stays for the main loop.
TEST_F(StartupConfig, ACloseRequestStopsThePasses) {
    const ConsoleCommandDecl commands[] = {{"Probe", Probe, 0}, {"Close", RaiseClose, 0}};
    TestConsole console(JoinedTable(), con_GetEngineVarCount(), commands, 2);
    // Probe must read this test's console, not the fixture's; the next SetUp points g_state back.
    g_state = &console.state;
    const std::string autoexec = dir_.WriteFile("autoexec.cfg", "Value 1\nClose\n");
    const std::string display = dir_.WriteFile("display.cfg", "Other 2\nProbe\n");
    const char* files[] = {autoexec.c_str(), display.c_str()};
    const Args args({"engine", "+Probe"});
    // Has to come before the run: without a handler, SIGTERM would end the test process.
    sys_InstallCloseSignals();

    con_RunStartupConfig(&console.state, 2, files, args.get());

    // Other is 2 because the variable pass had read both files before any command ran. Neither the
    // Probe in display.cfg nor the one on the command line follows Close.
    EXPECT_EQ(g_calls, std::vector<std::string>{"close"});
    EXPECT_EQ(console.Value("Other"), "2");
    EXPECT_TRUE(sys_TakeCloseSignal());
}

TEST_F(StartupConfig, RunsVariablesFirstThenCommands) {
    const std::string extra = dir_.WriteFile("extra.cfg", "Extra 1\n");
    // The path is quoted so that it reaches Exec as one word whatever characters the temporary
    // folder's name holds.
    const std::string autoexec =
        dir_.WriteFile("autoexec.cfg", "Probe\nValue 1\n\"Exec\" \"" + extra + "\"\nquit\n");
    const std::string display = dir_.WriteFile("display.cfg", "Value 2\nProbe\n");
    const std::string settings = dir_.WriteFile("settings.cfg", "\"Value\" \"3\"\n+Probe x\n");
    const char* files[] = {autoexec.c_str(), display.c_str(), settings.c_str()};
    const Args args({"engine", "+Value", "9", "+Probe"});

    con_RunStartupConfig(state(), 3, files, args.get());

    // Commands never ran in the first pass: the first probe already sees the
    // command line's value.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"probe 9", "exec " + extra, "quit", "probe 9", "probe 9"}));
    // The files assign 1, 2 and 3 in turn, yet the command line's 9 wins. The variable keeps the
    // files' save mark beside the command line's own.
    EXPECT_EQ(console_.Value("Value"), "9");
    EXPECT_EQ(console_.Flags("Value"), kConsoleVarSave | kConsoleVarCommandLine);
    // The first pass made a saved variable of the command and its argument.
    EXPECT_EQ(console_.Value("Exec"), extra);
    EXPECT_EQ(console_.Flags("Exec"), kConsoleVarSave);
    // "+Probe x" in a file was an assignment in the first pass.
    EXPECT_EQ(console_.Value("Probe"), "x");
    // Set by the nested file, which is reached only when Exec runs as a command.
    EXPECT_EQ(console_.Value("Extra"), "1");
}

// A file that was never written, a null entry and an empty name are all passed over, as are a null
// list of length 0 and null arguments.
TEST_F(StartupConfig, MissingFilesAndNoCommandLineAreFine) {
    const std::string missing = dir_.Disk("a.cfg");
    const char* files[] = {missing.c_str(), nullptr, ""};
    con_RunStartupConfig(state(), 3, files, nullptr);
    con_RunStartupConfig(state(), 0, nullptr, nullptr);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(StartupConfig, SettingsSurviveShutdownAndTheNextStart) {
    // In a quoted value a percent sign takes the next character literally: %; gives a semicolon,
    // %" a quote and %% a percent sign. The name therefore reads Ann; "the" 100%, and saving has
    // to escape it again for the next start to read the same text.
    const std::string autoexec =
        dir_.WriteFile("autoexec.cfg", "+ShowFrameRate 1\nScreenWidth 1024\nPlayerName \"Ann%; %\"the%\" 100%%\"\n"
                                   "-Temporary 5\nMaxFPS 59.5\n");
    const std::string settings = dir_.Disk("settings.cfg");
    const std::string display = dir_.Disk("display.cfg");
    const std::string none = dir_.Disk("none.cfg");
    const char* files[] = {autoexec.c_str(), display.c_str(), settings.c_str()};
    const Args args({"engine", "+BitDepth", "16"});
    con_RunStartupConfig(state(), 3, files, args.get());
    ASSERT_TRUE(con_SaveStartupConfig(state(), settings.c_str()));

    TestConsole next(JoinedTable(), con_GetEngineVarCount(), kCommands, 3);
    // The first file of this second start does not exist, so the values below can have come only
    // from the saved settings and not from autoexec.cfg.
    const char* nextFiles[] = {none.c_str(), display.c_str(), settings.c_str()};
    con_RunStartupConfig(&next.state, 3, nextFiles, nullptr);
    EXPECT_EQ(next.Value("ShowFrameRate"), "1");
    EXPECT_EQ(next.Value("ScreenWidth"), "1024");
    EXPECT_EQ(next.Value("PlayerName"), "Ann; \"the\" 100%");
    EXPECT_EQ(next.Value("MaxFPS"), "59.5");
    EXPECT_EQ(next.Value("Temporary"), "<none>");  // "-" kept it out of the saved settings
    EXPECT_EQ(next.Value("BitDepth"), "<none>");   // the command line alone does not mark
    EXPECT_EQ(cv::ScreenWidth, 1024);

    // A failed save is reported through the result, and a missing folder is not created.
    EXPECT_FALSE(con_SaveStartupConfig(state(), ""));
    EXPECT_FALSE(con_SaveStartupConfig(state(), dir_.Disk("no/such/folder/settings.cfg").c_str()));
}

}  // namespace
