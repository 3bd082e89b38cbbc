/*
 * Runs typed command lines against the client console store and checks what they print, which
 * settings and view state they change, and which files they write. The fixture builds the store
 * before a test and takes it down afterwards. Commands that need the rest of the client call
 * through hooks, which the tests either leave empty or fill with recorders writing to one shared
 * record. A fake renderer exists only in tests that ask for it, so the closed-window paths get
 * covered as well.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/commands/client_commands.h"
#include "client/engine_settings.h"
#include "core/console/client_console.h"
#include "core/console/console_exec.h"
#include "core/console/console_print.h"
#include "core/console/console_settings.h"
#include "core/console/console_view.h"
#include "core/console/error_log.h"
#include "support/client_command_names.h"
#include "support/disk_bytes.h"
#include "support/fake_render_services.h"
#include "support/print_capture.h"
#include "support/temp_folder.h"
#include "qv_key_codes.h"

namespace {

using test_bytes::ReadDiskText;

// What the commands did through their hooks.
struct HookRecord {
    // Answer of the hasSession hook; "serv" sends nothing while it is false.
    bool session = false;
    // Held as strings, so the text stays readable after the hook's pointer is gone.
    std::vector<std::string> sent;
    // Set by a test to choose what the next render restart reports.
    QVResult renderResult = QV_OK;
    int restarts = 0;
    std::vector<QVResult> errors;
    // Returned by getVersionInfo after it has filled the record, so a failure can be tested with
    // valid-looking data in place.
    QVResult versionResult = QV_OK;
    int soundListings = 0;
};
// Global so that the hook lambdas can reach it without captures. SetUp replaces it with a fresh
// record, which keeps counts from leaking between tests.
HookRecord g_record;

// Builds hooks that note their calls in g_record and answer from it, so a test can change an
// answer after the hooks are installed.
ClientCommandHooks RecordingHooks() {
    ClientCommandHooks hooks;
    hooks.hasSession = [] { return g_record.session; };
    hooks.sendServerCommand = [](const char* line) { g_record.sent.push_back(line); };
    hooks.restartRender = [] {
        ++g_record.restarts;
        return g_record.renderResult;
    };
    hooks.processError = [](QVResult flags) {
        g_record.errors.push_back(flags);
        return QVResult{1};
    };
    hooks.getVersionInfo = [](ClientVersionInfo* record) {
        // The caller has to fill in the size before the call; the hook checks it first and then
        // writes the fields.
        EXPECT_EQ(record->size, 176u);
        record->major = 1;
        record->minor = 2;
        record->build = 345;
        record->date[0] = 7;
        record->date[1] = 14;
        record->date[2] = 2004;
        std::strcpy(record->text, "Drossvale Engine");
        return g_record.versionResult;
    };
    hooks.showPlayingSounds = [] { ++g_record.soundListings; };
    return hooks;
}

class ClientCommandsTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves SetUp at once and skips the test body, but googletest still runs
    // TearDown. Commands are registered before the store is initialised.
    void SetUp() override {
        ASSERT_TRUE(folder_.Valid());
        g_record = HookRecord{};
        ASSERT_TRUE(JoinEngineSettings());
        RegisterClientCommands();
        ASSERT_TRUE(con_InitClientConsole());
    }
    // The log closes first, while the temporary folder still exists, since members are destroyed
    // after TearDown. Empty hooks go back in because several tests begin by checking what a
    // command does without them.
    void TearDown() override {
        errlog_Close();
        // The window gives its font back while the renderer still exists.
        con_CloseView(true);
        render_.reset();
        SetClientCommandHooks(ClientCommandHooks{});
        con_TermClientConsole();
    }
    // Makes a new fake renderer and drops any earlier one. The reference holds until the next call
    // or TearDown. Call it before opening the view, which stays closed without a renderer.
    FakeRenderServices& Renderer() {
        render_ = std::make_unique<FakeRenderServices>();
        return *render_;
    }
    static void Run(const std::string& line) { con_Execute(con_GetClientConsole(), line.c_str()); }
    // Clears the capture first, so the result holds the lines of this one command and none from
    // the setup or earlier runs.
    std::vector<std::string> RunAndPrint(const std::string& line) {
        capture_.Clear();
        Run(line);
        return capture_.Lines();
    }

    TempFolder folder_;
    PrintCapture capture_;
    // Null until Renderer() is called.
    std::unique_ptr<FakeRenderServices> render_;
};

// Comparing whole vectors checks the names, their number and their order together.
TEST_F(ClientCommandsTest, ListCommandsInTableOrder) {
    const std::vector<std::string> expected(test_names::kClientCommands.begin(), test_names::kClientCommands.end());
    EXPECT_EQ(RunAndPrint("ListCommands"), expected);
    // Completion offers them first, in the same order.
    CConsoleView& view = con_GetView();
    Renderer();
    ASSERT_TRUE(con_RestartClientView());
    view.GetEdit().SetText("list");
    // Lower-case "list" completes to "ListCommands", so matching ignores case. A second Tab moves
    // on to the next match instead of completing the finished word.
    view.HandleKey(QV_KEY_TAB);
    EXPECT_STREQ(view.GetEdit().GetText(), "ListCommands");
    view.HandleKey(QV_KEY_TAB);
    EXPECT_STREQ(view.GetEdit().GetText(), "ListResources");
}

// Once the store ends, the window no longer completes over its names.
TEST_F(ClientCommandsTest, CompletionEndsWithTheStore) {
    Renderer();
    ASSERT_TRUE(con_RestartClientView());
    con_TermClientConsole();
    CConsoleView& view = con_GetView();
    view.GetEdit().SetText("list");
    view.HandleKey(QV_KEY_TAB);
    EXPECT_STREQ(view.GetEdit().GetText(), "list");
    // The commands are not registered again here, yet completion finds them: registration outlasts
    // the store.
    ASSERT_TRUE(con_InitClientConsole());
    view.HandleKey(QV_KEY_TAB);
    EXPECT_STREQ(view.GetEdit().GetText(), "ListCommands");
}

// Pairs a line with exactly what it must print; an empty list means silence. Lines run in sequence
// on one store with no hooks installed.
TEST_F(ClientCommandsTest, WrongOrMissingWordsGiveTheUsage) {
    struct Case {
        const char* line;
        std::vector<std::string> printed;
    };
    const std::string objectUsage = "Proper usage is ShowObjectMem [ClientEngine/ServerEngine/Game]";
    const std::string fontSizeUsage = "Proper usage is ConsoleFontSize <Font Size [8..24]>";
    const std::string moveUsage =
        "Specify Top, Bottom, Full, Middle, or 4 screen coordinates in the range [0..1]";
    const Case cases[] = {
        {"ShowObjectMem", {objectUsage}},
        {"ShowObjectMem Everything", {objectUsage}},
        {"ShowObjectMem ServerEngine", {"Cannot display server object counts, not connected to a server"}},
        {"ShowObjectMem game", {"Cannot display game object counts, not connected to a server"}},
        {"ShowObjectMem ClientEngine", {}},  // no client object manager yet
        {"ConsoleFontSize 10 12", {fontSizeUsage}},
        {"ConsoleFontSize", {fontSizeUsage}},
        {"ConsoleFont", {"Proper usage is ConsoleFont <Font Typeface>"}},
        {"MoveConsole 0.1 0.2 0.3", {moveUsage}},
        {"MoveConsole sideways", {moveUsage}},
        {"Exec", {"Specify a filename."}},
        {"Exec missing.cfg", {"Error executing missing.cfg."}},
        {"LogModels", {"Proper usage: LogModels <csv filename to save>"}},
        {"LogModelKeystrings", {"Proper usage: LogModelKeystrings <csv filename to save>"}},
        {"ErrorLog", {}},
        {"UpdateServer", {}},
        {"BlastServer now", {}},
        {"ConsoleHistory", {}},
        {"Mem 5", {}},
        {"serv x", {}},  // no session
        {"serv", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunAndPrint(c.line), c.printed) << c.line;
    }
    // Rejected or incomplete lines must leave state alone: the log stays closed, server updates
    // stay on, the right edge stays 1.0 and the font size stays 9.
    EXPECT_FALSE(errlog_IsOpen());
    EXPECT_TRUE(IsServerUpdateEnabled());
    EXPECT_FLOAT_EQ(cv::ConsoleRight, 1.0f);
    EXPECT_EQ(con_GetView().GetFontSize(), 9u);
}

// These commands must still exist and answer with one fixed line, so the texts are compared word
// for word.
TEST_F(ClientCommandsTest, ToolsOfOtherBuildsSaySo) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"Perf",
         "Performance tracking is not enabled. Ensure that the PerformanceMon.dll is located in the appropriate "
         "directory."},
        {"PerfGraph", "PerfGraph is not supported in final builds"},
        {"UpdateAssetLists", "UpdateAssetLists is disabled in final builds"},
        {"SetAssetList", "SetAssetList is disabled in final builds"},
        {"FlushAssetList", "FlushAssetList is disabled in final builds"},
        {"OverrideShader", "OverrideShader is not supported in final builds"},
        {"ProfilerPause", "ProfilerPause is not supported in final builds"},
        {"ProfilerResume", "ProfilerResume is not supported in final builds"},
        {"DuplicateAssets", "DuplicateAssets is disabled in final builds"},
    };
    for (const auto& [command, text] : cases) {
        EXPECT_EQ(RunAndPrint(command), std::vector<std::string>{text}) << command;
    }
}

// Words are wrapped in quotes and followed by a space, and parentheses group several into one:
// (hello world) becomes "hello world".
TEST_F(ClientCommandsTest, ServQuotesEachWordForTheSession) {
    SetClientCommandHooks(RecordingHooks());
    Run("serv x");
    EXPECT_TRUE(g_record.sent.empty());  // no session yet
    g_record.session = true;
    Run("serv x");
    Run("serv say (hello world) 5");
    // With a session but no words, nothing is sent, which is why the count below is three.
    Run("serv");
    // 300 characters of words: the line keeps 499.
    Run("serv " + std::string(90, 'a') + " " + std::string(90, 'b') + " " + std::string(90, 'c') + " " +
        std::string(90, 'd') + " " + std::string(90, 'e') + " " + std::string(90, 'f'));
    ASSERT_EQ(g_record.sent.size(), 3u);
    EXPECT_EQ(g_record.sent[0], "\"x\" ");
    EXPECT_EQ(g_record.sent[1], "\"say\" \"hello world\" \"5\" ");
    // A 90-letter word takes 93 characters with its quotes and space, so six would need 558; the
    // line is cut at 499.
    EXPECT_EQ(g_record.sent[2].size(), 499u);
    EXPECT_EQ(g_record.sent[2].substr(0, 93), "\"" + std::string(90, 'a') + "\" ");
}

// Any non-zero number turns updates on, as 3 does here. Ending with the flag on matters, because
// another test expects it on and the flag is not reset by the fixture itself.
TEST_F(ClientCommandsTest, UpdateServerSetsTheFlag) {
    Run("UpdateServer 0");
    EXPECT_FALSE(IsServerUpdateEnabled());
    Run("UpdateServer 3");
    EXPECT_TRUE(IsServerUpdateEnabled());
}

TEST_F(ClientCommandsTest, ErrorLogOpensOnceAndCloses) {
    const std::string log = folder_.Disk("console.log");
    // The quotes keep the path one word even if it holds spaces.
    Run("errorlogfile \"" + log + "\"");
    Run("ErrorLog 1");
    ASSERT_TRUE(errlog_IsOpen());
    con_Print(0xFFFFFFFFu, 0, "first");
    Run("ErrorLog 1");  // a second opening would empty the file
    con_Print(0xFFFFFFFFu, 0, "second");
    Run("ErrorLog 0");
    EXPECT_FALSE(errlog_IsOpen());
    // Printed after closing, so it must be missing from the file read below.
    con_Print(0xFFFFFFFFu, 0, "not logged");
    EXPECT_EQ(ReadDiskText(log), "first\nsecond\n");
}

TEST_F(ClientCommandsTest, ExecRunsTheFileAndMarksItsVariables) {
    const std::string file = folder_.WriteFile("run.cfg", "Speed 7\nListCommands\n");
    const std::vector<std::string> printed = RunAndPrint("Exec \"" + file + "\"");
    // The two lines of the file print 33 lines between them, and the success message makes 34.
    ASSERT_EQ(printed.size(), 34u);
    EXPECT_EQ(printed.back(), "Successfully executed " + file + ".");
    const ConsoleVar* const speed = con_FindVar(con_GetClientConsole(), "Speed");
    ASSERT_NE(speed, nullptr);
    EXPECT_STREQ(speed->value, "7");
    // Masking with the flag lets other flags be set without failing the check.
    EXPECT_EQ(speed->flags & kConsoleVarSave, kConsoleVarSave);
}

TEST_F(ClientCommandsTest, SetPrintsEveryVariable) {
    // The semicolon splits this into two commands, and an unknown name followed by a value creates
    // a variable.
    Run("Alpha one; Beta two");
    const std::vector<std::string> printed = RunAndPrint("Set ignored words");
    // Two lines mean that nothing else is listed; the searches below leave the order open.
    EXPECT_EQ(printed.size(), 2u);
    EXPECT_NE(std::find(printed.begin(), printed.end(), "Alpha = one"), printed.end());
    EXPECT_NE(std::find(printed.begin(), printed.end(), "Beta = two"), printed.end());
}

// Named positions ignore case, words past the fourth number are dropped, and 0.333 arrives as
// 0.33.
TEST_F(ClientCommandsTest, MoveConsoleRunsTheFourSettings) {
    struct Case {
        const char* line;
        float left, top, right, bottom;
    };
    const Case cases[] = {
        {"MoveConsole middle", 0.25f, 0.25f, 0.75f, 0.75f}, {"MoveConsole TOP", 0.0f, 0.0f, 1.0f, 0.5f},
        {"MoveConsole Bottom", 0.0f, 0.5f, 1.0f, 1.0f},     {"MoveConsole full", 0.0f, 0.0f, 1.0f, 1.0f},
        {"MoveConsole 0.1 0.2 0.333 0.4 extra", 0.1f, 0.2f, 0.33f, 0.4f},
        // The window clamps what it applies; the settings keep what was said.
        {"MoveConsole -1 0 2 1", -1.0f, 0.0f, 2.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Run(c.line);
        EXPECT_FLOAT_EQ(cv::ConsoleLeft, c.left);
        EXPECT_FLOAT_EQ(cv::ConsoleTop, c.top);
        EXPECT_FLOAT_EQ(cv::ConsoleRight, c.right);
        EXPECT_FLOAT_EQ(cv::ConsoleBottom, c.bottom);
    }
    Run("MoveConsole middle");
    // The move shows in the store's own text too, not just in the cv globals. Without arguments
    // the command then reports the position.
    EXPECT_STREQ(con_FindVar(con_GetClientConsole(), "ConsoleLeft")->value, "0.25");
    EXPECT_EQ(RunAndPrint("MoveConsole"),
              std::vector<std::string>{"Console position : (0.25, 0.25, 0.75, 0.75)"});
}

TEST_F(ClientCommandsTest, ConsoleFontWordsAndSize) {
    FakeRenderServices& render = Renderer();
    ASSERT_TRUE(con_RestartClientView());
    // The typeface needs no quotes: the words are joined again with a space.
    Run("ConsoleFont Courier New");
    EXPECT_STREQ(con_GetView().GetTypeface(), "Courier New");
    EXPECT_STREQ(render.madeTexts.back().font.typeface, "Courier New");
    Run("ConsoleFont " + std::string(100, 'a') + " " + std::string(100, 'b'));
    // The two words and their space make 201 characters, and the view keeps 63.
    EXPECT_EQ(std::strlen(con_GetView().GetTypeface()), 63u);
    // Sizes outside 8 to 24 are clamped rather than refused, so 30 gives 24 and 2 gives 8.
    Run("ConsoleFontSize 30");
    EXPECT_EQ(con_GetView().GetFontSize(), 24u);
    Run("ConsoleFontSize 2");
    EXPECT_EQ(con_GetView().GetFontSize(), 8u);
    // After all these font changes one text is still live, so replaced ones were given back.
    EXPECT_EQ(render.LiveTexts(), 1);
}

TEST_F(ClientCommandsTest, RestartConsoleReopensKeepingTheLines) {
    // Comes before the print, as the view is still closed and the line has to survive until it
    // opens.
    con_ReserveViewLines();
    con_Print(0xFFFFFFFFu, 0, "before the restart");
    Run("RestartConsole");  // no renderer: it stays closed
    EXPECT_FALSE(con_GetView().IsOpen());
    FakeRenderServices& render = Renderer();
    Run("RestartConsole");
    EXPECT_TRUE(con_GetView().IsOpen());
    Run("RestartConsole");
    // Two openings made two texts; one live text shows that the second opening released the first.
    EXPECT_EQ(render.madeTexts.size(), 2u);
    EXPECT_EQ(render.LiveTexts(), 1);
    {
        // The output's lines are read under its lock, and the block releases it before the key
        // below is handled.
        CScopedLock lock(con_GetOutput().GetLock());
        EXPECT_STREQ(con_GetOutput().GetLines()[0]->text, "before the restart");
    }
    // Its lines run on the client store.
    con_GetView().GetEdit().SetText("Restarted yes");
    con_GetView().HandleKey(QV_KEY_RETURN);
    EXPECT_STREQ(con_FindVar(con_GetClientConsole(), "Restarted")->value, "yes");
}

// A successful restart reports no error. A failed one passes its result to processError with
// ERROR_SHUTDOWN added. The count of 1 leaves out the first run, which had no hook to call.
TEST_F(ClientCommandsTest, RestartRenderHandsAFailureOnForShutdown) {
    Run("RestartRender");  // no hooks: the renderer only goes down
    SetClientCommandHooks(RecordingHooks());
    Run("RestartRender");
    EXPECT_EQ(g_record.restarts, 1);
    EXPECT_TRUE(g_record.errors.empty());
    g_record.renderResult = QV_ERRORLOADINGRENDERDLL;
    Run("RestartRender");
    EXPECT_EQ(g_record.errors, (std::vector<QVResult>{QV_ERRORLOADINGRENDERDLL | ERROR_SHUTDOWN}));
}

TEST_F(ClientCommandsTest, ReportsThroughTheirHooks) {
    // With no hooks installed, both reports stay silent instead of printing an error.
    EXPECT_TRUE(RunAndPrint("ShowVersionInfo").empty());
    EXPECT_TRUE(RunAndPrint("SoundShowPlayingNames").empty());
    SetClientCommandHooks(RecordingHooks());
    EXPECT_EQ(RunAndPrint("ShowVersionInfo"),
              std::vector<std::string>{"Version: 1.2, Build Number: 345, Build Date: 7/14/2004, Drossvale Engine, "
                                       "Language: English, Platform: PC/Windows"});
    // The hook still fills the record, so this shows that the result alone decides which text is
    // printed.
    g_record.versionResult = QV_ERROR;
    EXPECT_EQ(RunAndPrint("ShowVersionInfo"), std::vector<std::string>{"Error attempting to show version info."});
    Run("SoundShowPlayingNames");
    EXPECT_EQ(g_record.soundListings, 1);
}

TEST_F(ClientCommandsTest, ResourceAndModelListsGoToTheirFiles) {
    const std::string resources = folder_.Disk("resources.csv");
    Run("ListResources \"" + resources + "\"");
    // access returns 0 when the path exists; the contents are not checked.
    EXPECT_EQ(::access(resources.c_str(), F_OK), 0);
    const std::string keys = folder_.Disk("keys.csv");
    EXPECT_EQ(RunAndPrint("LogModelKeystrings \"" + keys + "\""),
              std::vector<std::string>{"File " + keys + " written successfully"});
    // The folder "missing" is never created, so opening the file fails and the command must say
    // so.
    const std::string unwritable = folder_.Disk("missing/keys.csv");
    EXPECT_EQ(RunAndPrint("LogModelKeystrings \"" + unwritable + "\""),
              std::vector<std::string>{"Error writing to file " + unwritable});
    Run("LogModels \"" + folder_.Disk("models.csv") + "\"");
    EXPECT_EQ(::access(folder_.Disk("models.csv").c_str(), F_OK), 0);
}

}  // namespace
