// EngineMain and the process entry on the fake window system: the window,
// the main loop, the shutdown order and the ways start-up can fail.
#include <gtest/gtest.h>
#include <signal.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/startup/engine_main.h"
#include "core/startup/core_settings.h"
#include "core/errors/error_show.h"
#include "core/os/close_signals.h"
#include "core/os/os_system.h"
#include "startup_fixture.h"
#include "support/disk_bytes.h"

namespace {

using namespace startup_test;

// Where each entry stands in the log; -1 when missing.
int At(const std::vector<std::string>& log, const std::string& entry) {
    // Only the first match counts, so an entry logged twice is placed where it first appeared.
    const auto found = std::find(log.begin(), log.end(), entry);
    return found == log.end() ? -1 : static_cast<int>(found - log.begin());
}

// The close goes in as a system command to the fake window, so the frame callback can still return
// QV_OK and the run ends by the window's own close path instead of by a failed frame.
void PostClose(FakeWindowBackend& window) { window.PostSysCommand(SysCommandId::Close); }

// Runs the engine once to its first frame from a start folder, and gives the
// folder it ran in, what reached the debug output and what standard error.
struct WorkingDirRun {
    std::filesystem::path during;
    std::string debugOutput;
    std::string standardError;
};

WorkingDirRun RunFrom(const std::string& start, Recorder& recorder, FakeWindowBackend& window, const std::string& errors) {
    WorkingDirRun run;
    // The working folder belongs to the whole process and the engine may change it, so it is put
    // back at the end; otherwise later tests would resolve relative paths from the wrong place.
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(start);
    // The hook is a plain function pointer, so the lambda captures nothing and reaches the string
    // through the user pointer. That string lives in run, which is why the hook is cleared before
    // the function returns.
    os_SetDebugOutputHook([](const char* text, void* user) { *static_cast<std::string*>(user) += text; },
                          &run.debugOutput);
    // The duplicate keeps the real standard error alive while descriptor 2 points at the file.
    // Working on the descriptor catches text from any stream or direct write that ends there.
    const int savedError = ::dup(STDERR_FILENO);
    // The file is opened after the change of folder but read after the folder is restored, so
    // errors has to be an absolute path. O_TRUNC drops what an earlier run left in it.
    const int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(errorFile, STDERR_FILENO);
    // The folder is sampled inside a frame because both passes over the option are done by then,
    // and the old folder is not yet restored.
    recorder.onUpdate = [&](int) {
        run.during = std::filesystem::current_path();
        PostClose(window);
        return QV_OK;
    };
    // EXPECT, not ASSERT: a wrong exit code must not skip the lines below that restore standard
    // error, the hook and the folder.
    EXPECT_EQ(EngineMain(nullptr), 0);
    ::dup2(savedError, STDERR_FILENO);
    ::close(savedError);
    ::close(errorFile);
    os_SetDebugOutputHook(nullptr, nullptr);
    std::filesystem::current_path(saved);
    run.standardError = test_bytes::ReadDiskText(errors);
    return run;
}

// The option is applied twice (before the system start and again before
// the configuration): both times into the same folder, even when named
// relative to the start folder.
TEST_F(StartupTest, WorkingDirEntersItsFolderOnceForAll) {
    // The inner game folder is a trap. If the second pass resolved "game" from the folder already
    // entered, the run would end in start/game/game; without that folder the mistake would show
    // only as a warning.
    folder_.MakeFolder("start/game/game");
    SetArgs({"-workingdir", "game"});
    const WorkingDirRun run = RunFrom(folder_.Disk("start"), recorder_, window_, folder_.Disk("errors.txt"));
    // Both sides must be free of symbolic links to compare equal, hence canonical for the expected
    // path.
    EXPECT_EQ(run.during, std::filesystem::canonical(folder_.Disk("start/game")));
    EXPECT_EQ(run.debugOutput.find("Warning"), std::string::npos) << run.debugOutput;
    EXPECT_EQ(run.standardError, "");
}

TEST_F(StartupTest, AMissingWorkingDirIsReportedAndTheStartFolderKept) {
    folder_.MakeFolder("start");
    SetArgs({"-workingdir", "no-such-folder"});
    const WorkingDirRun run = RunFrom(folder_.Disk("start"), recorder_, window_, folder_.Disk("errors.txt"));
    EXPECT_EQ(run.during, std::filesystem::canonical(folder_.Disk("start")));
    // The folder is quoted as it was typed, while the folder kept is given as its full canonical
    // path.
    const std::string warning = "Warning: the working folder 'no-such-folder' does not exist; going on in '" +
                                std::filesystem::canonical(folder_.Disk("start")).string() + "'.\n";
    // Once, though the option is applied twice; on standard error whatever
    // QV_DEBUG_OUTPUT says.
    EXPECT_EQ(run.debugOutput.rfind(warning, 0), 0u) << run.debugOutput;
    // The search starts at 1 to step past the copy at position 0, which the check above has
    // already accounted for; a hit here would be a second warning.
    EXPECT_EQ(run.debugOutput.find(warning, 1), std::string::npos) << run.debugOutput;
    EXPECT_EQ(run.standardError, warning);
    EXPECT_EQ(recorder_.initFiles.size(), 3u);  // start-up went on
}

TEST_F(StartupTest, MainWindowIsCentredTitledAndShownAfterConfiguration) {
    // The rectangle holds edges, not a size. Both lengths are odd once the window is taken off, so
    // the rounding shows in the position.
    window_.SetDesktopRect({0, 0, 1025, 769});
    SetArgs({"-windowtitle", "Quiet Valley"});
    recorder_.onUpdate = [&](int) {
        PostClose(window_);
        return QV_OK;
    };
    EXPECT_EQ(EngineMain(nullptr), 0);

    // ASSERT stops the test here, since the next line indexes the first element.
    ASSERT_EQ(window_.Windows().size(), 1u);
    const auto& created = window_.Windows()[0];
    // The class name stays the product name; -windowtitle changes only the title.
    EXPECT_EQ(created.className, "Drossvale");
    EXPECT_EQ(created.title, "Quiet Valley");
    EXPECT_EQ(created.width, 320);
    EXPECT_EQ(created.height, 200);
    EXPECT_EQ(created.x, 352);  // (1025 - 320) / 2, halved as integers
    // (769 - 200) / 2 is 284.5, cut to 284.
    EXPECT_EQ(created.y, 284);
    EXPECT_TRUE(created.iconsSet);
    // The fake keeps its record of a window after the window is destroyed, so these fields can
    // still be read when the run is over.
    EXPECT_TRUE(created.destroyed);

    // "show" after "Init" means the window stays hidden until the configuration has succeeded. The
    // shutdown half removes the client manager before the window, and the system last.
    const std::vector<std::string> order = {"sys_Init", "CreateClientMgr", "create", "icons",
                                            "Init",     "show",            "Term",   "DeleteClientMgr",
                                            "destroy",  "sys_Term"};
    // Checking neighbours is enough: if each entry comes before the next, the whole list is in
    // order.
    for (std::size_t i = 1; i < order.size(); ++i) {
        EXPECT_LT(At(log_, order[i - 1]), At(log_, order[i])) << order[i - 1] << " before " << order[i];
    }
    // The run has to leave no stale handle, running flag or client manager behind in the globals.
    EXPECT_EQ(g_ClientGlobals.mainWindow, 0u);
    EXPECT_EQ(g_ClientGlobals.running, 0u);
    EXPECT_EQ(sys_GetClientMgr(), nullptr);
    EXPECT_TRUE(window_.MessageBoxes().empty());
}

TEST_F(StartupTest, TheProductNameTitlesTheWindowByDefault) {
    recorder_.onUpdate = [&](int) {
        PostClose(window_);
        return QV_OK;
    };
    EXPECT_EQ(EngineMain(nullptr), 0);
    // The lookup still finds the window after its destruction; the ASSERT guards the dereference
    // below.
    ASSERT_NE(window_.MainWindow(), nullptr);
    EXPECT_EQ(window_.MainWindow()->title, "Drossvale");
}

TEST_F(StartupTest, CursorIsCentredOncePerPassWhileActive) {
    // The setting is a global that outlives the fixture, so the test saves it and puts it back.
    const std::int32_t saved = cv::CursorCenter;
    cv::CursorCenter = 1;
    // The middle is taken between the edges: (100 + 1124) / 2 = 612 and (50 + 818) / 2 = 434. An
    // origin other than zero shows that the left and top edges are counted in.
    window_.SetDesktopRect({100, 50, 1124, 818});
    recorder_.onUpdate = [&](int frame) {
        // The posted message takes the activation away, which takes effect before the next pass
        // centres the cursor. Frames 0, 1 and 2 therefore give the three moves expected below, and
        // frames 3 and 4 give none.
        if (frame == 2) window_.Post(WindowMessageKind::ActivateApp, 0);
        return frame == 4 ? QV_ERROR : QV_OK;
    };
    EXPECT_EQ(EngineMain(nullptr), 0);  // a failed frame ends the loop with 0
    cv::CursorCenter = saved;

    // Frames count from 0, so failing in frame 4 makes five updates.
    EXPECT_EQ(recorder_.updates, 5);
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected(3, {612, 434});
    EXPECT_EQ(window_.CursorMoves(), expected);
}

TEST_F(StartupTest, CursorStaysWhereItIsWithoutCursorCenter) {
    const std::int32_t saved = cv::CursorCenter;
    cv::CursorCenter = 0;
    // Four passes run with the application active, so only the setting can be what keeps the
    // cursor still.
    recorder_.onUpdate = [&](int frame) { return frame == 3 ? QV_ERROR : QV_OK; };
    EXPECT_EQ(EngineMain(nullptr), 0);
    cv::CursorCenter = saved;
    EXPECT_TRUE(window_.CursorMoves().empty());
}

TEST_F(StartupTest, TheQuitMessageGivesTheExitCode) {
    recorder_.onUpdate = [&](int frame) {
        // Posted in the second frame, the message ends the loop before a third update, and its
        // value becomes the return value of EngineMain.
        if (frame == 1) sys_PostQuitMessage(7);
        return QV_OK;
    };
    EXPECT_EQ(EngineMain(nullptr), 7);
    EXPECT_EQ(recorder_.updates, 2);
}

TEST_F(StartupTest, PendingErrorTextIsShownAfterTheWindowIsDestroyed) {
    // The frame itself succeeds, so it is sys_Quit that ends the loop; its text is kept until
    // shutdown and boxed there.
    recorder_.onUpdate = [&](int) {
        sys_Quit(u"The connection to the server was lost.");
        return QV_OK;
    };
    EXPECT_EQ(EngineMain(nullptr), 0);

    ASSERT_EQ(window_.MessageBoxes().size(), 1u);
    const auto& box = window_.MessageBoxes()[0];
    EXPECT_EQ(box.text, "The connection to the server was lost.");
    EXPECT_EQ(box.caption, "Drossvale");
    EXPECT_EQ(box.owner, 0u);  // no owner: the window handle is cleared by then
    // The fake logs a box as "messagebox", caption, colon and text, which lets the box be ordered
    // against the shutdown steps.
    const int shown = At(log_, "messagebox Drossvale: The connection to the server was lost.");
    EXPECT_LT(At(log_, "Term"), At(log_, "DeleteClientMgr"));
    EXPECT_LT(At(log_, "DeleteClientMgr"), At(log_, "destroy"));
    EXPECT_LT(At(log_, "destroy"), shown);
    EXPECT_LT(shown, At(log_, "sys_Term"));
}

TEST_F(StartupTest, ShownErrorsUseTheMainWindowUntilTheRendererIsUp) {
    // Two errors are raised but one box is expected: frame 0 runs before the renderer flag is set,
    // frame 1 sets it first, and frame 2 only ends the loop.
    recorder_.onUpdate = [&](int frame) {
        if (frame == 0) sys_ShowError(u"Disconnected from the server.");
        if (frame == 1) {
            recorder_.rendererInitialised = true;
            sys_ShowError(u"Not boxed while the renderer draws.");
        }
        return frame == 2 ? QV_ERROR : QV_OK;
    };
    EXPECT_EQ(EngineMain(nullptr), 0);
    ASSERT_EQ(window_.MessageBoxes().size(), 1u);
    const auto& box = window_.MessageBoxes()[0];
    EXPECT_EQ(box.text, "Disconnected from the server.");
    EXPECT_EQ(box.caption, "Drossvale");
    // The global window handle is back to 0 once EngineMain returns, so the owner is judged by a
    // flag kept with the box.
    EXPECT_TRUE(box.ownerWasWindow);
}

struct SystemFailure {
    std::uint32_t result;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup and prints the text for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const SystemFailure& c, std::ostream* out) { *out << c.text; }

class SystemStartFailure : public StartupTest, public ::testing::WithParamInterface<SystemFailure> {};

TEST_P(SystemStartFailure, ShowsItsTextAndReturnsMinusOne) {
    // The failure strikes before the client manager and the window exist, so the box has no owner
    // and the generic caption. sys_Term must still run, and the result is -1, unlike the later
    // failures in these tests, which return 0.
    recorder_.systemInitResult = GetParam().result;
    EXPECT_EQ(EngineMain(nullptr), -1);
    ASSERT_EQ(window_.MessageBoxes().size(), 1u);
    EXPECT_EQ(window_.MessageBoxes()[0].text, GetParam().text);
    EXPECT_EQ(window_.MessageBoxes()[0].caption, "Error");
    EXPECT_EQ(window_.MessageBoxes()[0].owner, 0u);
    EXPECT_TRUE(window_.Windows().empty());
    EXPECT_EQ(At(log_, "CreateClientMgr"), -1);
    EXPECT_NE(At(log_, "sys_Term"), -1);
}

// Result 1 has a text of its own, while 5 gets the general one.
INSTANTIATE_TEST_SUITE_P(Startup, SystemStartFailure,
                         ::testing::Values(SystemFailure{1, "Unable to initialize system-dependent modules."},
                                           SystemFailure{5, "Unknown error initializing engine."}),
                         [](const ::testing::TestParamInfo<SystemFailure>& info) {
                             // Test names must be unique and made of letters and digits, which
                             // gives Result1 and Result5.
                             return "Result" + std::to_string(info.param.result);
                         });

TEST_F(StartupTest, FailedConfigurationShutsDownWithoutRunning) {
    // By this point the window and the client manager exist, so both must be taken down, though
    // the window was never shown and no frame ran.
    recorder_.initResult = QV_CANTLOADGAMERESOURCES;
    EXPECT_EQ(EngineMain(nullptr), 0);
    EXPECT_EQ(recorder_.updates, 0);
    ASSERT_NE(window_.MainWindow(), nullptr);
    EXPECT_FALSE(window_.MainWindow()->shown);
    EXPECT_TRUE(window_.MainWindow()->destroyed);
    EXPECT_NE(At(log_, "Term"), -1);
    EXPECT_NE(At(log_, "DeleteClientMgr"), -1);
    ASSERT_EQ(window_.MessageBoxes().size(), 1u);
    EXPECT_EQ(window_.MessageBoxes()[0].text, "Failed to initialize client - unable to load game resources.");
}

TEST_F(StartupTest, AFailedClientManagerAllocationIsTheOutOfMemoryExit) {
    // With no client manager there is nothing to configure or terminate, so neither "Init" nor
    // "Term" may appear; only the system is shut down.
    recorder_.createFails = true;
    EXPECT_EQ(EngineMain(nullptr), 0);
    EXPECT_TRUE(window_.Windows().empty());
    EXPECT_EQ(At(log_, "Init"), -1);
    EXPECT_EQ(At(log_, "Term"), -1);
    EXPECT_NE(At(log_, "sys_Term"), -1);
    ASSERT_EQ(window_.MessageBoxes().size(), 1u);
    EXPECT_EQ(window_.MessageBoxes()[0].text, "Out of memory");
    EXPECT_EQ(window_.MessageBoxes()[0].caption, "Error");  // no title was set yet
    EXPECT_EQ(window_.MessageBoxes()[0].owner, 0u);
    EXPECT_FALSE(sys_IsOutOfMemoryExitArmed());
}

TEST_F(StartupTest, OutOfMemoryInAFrameShutsDownInOrder) {
    recorder_.onUpdate = [&](int frame) {
        if (frame == 1) sys_OutOfMemory();
        return QV_OK;
    };
    EXPECT_EQ(EngineMain(nullptr), 0);
    EXPECT_EQ(recorder_.updates, 2);
    // This box comes after sys_Term, whereas a pending error text is boxed before it.
    const int shown = At(log_, "messagebox Drossvale: Out of memory");
    EXPECT_LT(At(log_, "Term"), At(log_, "destroy"));
    EXPECT_LT(At(log_, "sys_Term"), shown);
    EXPECT_EQ(window_.MessageBoxes().back().owner, 0u);
    EXPECT_FALSE(sys_IsOutOfMemoryExitArmed());
}

TEST_F(StartupTest, OutOfMemoryInsideShutdownStillRunsEveryStepAndShowsTheBox) {
    // In shutdown order; the exit was taken in the frame, and one step runs
    // out of memory again.
    const std::vector<std::string> steps = {"Term", "DeleteClientMgr", "destroy", "messagebox Drossvale: pending",
                                            "sys_Term", "messagebox Drossvale: Out of memory"};
    // The bound leaves out the last entry, the out-of-memory box itself, since that is the outcome
    // being checked. Each of the other five steps fails once.
    for (std::size_t failing = 0; failing + 1 < steps.size(); ++failing) {
        SCOPED_TRACE(steps[failing]);
        // The rounds share one fixture. At finds the first match, so entries left from the round
        // before would be taken for this round's.
        log_.clear();
        sys_ClearOutOfMemory();
        recorder_.updates = 0;
        recorder_.outOfMemoryIn = steps[failing];
        // This hook covers the steps that are calls into the window system; outOfMemoryIn covers
        // those the recorder plays.
        window_.SetBeforeCall([&](const std::string& call) {
            if (call != steps[failing]) return;
            // The entry is logged before memory runs out, so the interrupted step still has its
            // place in the order.
            log_.push_back(call);
            sys_OutOfMemory();
        });
        recorder_.onUpdate = [](int) -> QVResult {
            const char16_t pending[] = u"pending";
            // The end of the array lies past its terminator, so the copy includes the zero.
            // Writing the text directly leaves running out of memory as the only reason the loop
            // ends.
            std::copy(std::begin(pending), std::end(pending), g_ClientGlobals.errorText);
            sys_OutOfMemory();
            return QV_OK;
        };
        EXPECT_EQ(EngineMain(nullptr), 0);
        // A missing step gives -1, which is never greater than previous, so this one comparison
        // checks both presence and order.
        int previous = -1;
        for (const std::string& step : steps) {
            const int at = At(log_, step);
            EXPECT_GT(at, previous) << step;
            previous = at;
        }
        EXPECT_EQ(sys_GetClientMgr(), nullptr);
        EXPECT_EQ(g_ClientGlobals.mainWindow, 0u);
        EXPECT_FALSE(sys_IsOutOfMemoryExitArmed());
    }
    // The hook refers to locals of this test and must not stay in the fake after them.
    window_.SetBeforeCall(nullptr);
}

class StartupThreads : public StartupTest {};

TEST_F(StartupThreads, OutOfMemoryOnAnotherThreadEndsTheLoopAtItsNextPass) {
    recorder_.onUpdate = [&](int frame) {
        if (frame == 0) {
            std::thread loader([] { sys_OutOfMemory(); });
            // Joining inside the frame makes sure the request is in before the frame ends. The
            // main thread finishes frame 0 normally and the loop stops before a second update, so
            // the count is exactly 1.
            loader.join();
        }
        return QV_OK;
    };
    EXPECT_EQ(EngineMain(nullptr), 0);
    EXPECT_EQ(recorder_.updates, 1);
    EXPECT_NE(At(log_, "Term"), -1);
    ASSERT_FALSE(window_.MessageBoxes().empty());
    EXPECT_EQ(window_.MessageBoxes().back().text, "Out of memory");
}

TEST_F(StartupTest, SigtermClosesLikeTheWindowsClose) {
    recorder_.soundInitialised = true;
    recorder_.onUpdate = [&](int frame) {
        // raise returns only after the handler has run on this thread, so the signal is noted
        // before frame 1 ends and no third update follows.
        if (frame == 1) raise(SIGTERM);
        return QV_OK;
    };
    const char* argv[] = {"drossvale"};
    EXPECT_EQ(EngineProcessMain(1, argv, nullptr), 0);
    EXPECT_EQ(recorder_.updates, 2);
    EXPECT_EQ(recorder_.stopAlls, std::vector<bool>{false});
    EXPECT_EQ(g_ClientGlobals.closeRequested, 1u);
    EXPECT_NE(At(log_, "close"), -1);
    EXPECT_LT(At(log_, "Term"), At(log_, "destroy"));
    // The run has used the signal up; nothing is left to close a later run.
    EXPECT_FALSE(sys_TakeCloseSignal());
}

// A command line that cannot be copied.
class BrokenCommandLine final : public ICommandLineArgs {
public:
    const char* GetClassName() const override { return "BrokenCommandLine"; }
    // Init is the part that fails. The queries below answer as an empty command line would, so no
    // option is found.
    bool Init(std::int32_t, const char* const*) override { return false; }
    std::int32_t GetArgCount() const override { return 0; }
    const char* GetArg(std::int32_t) const override { return nullptr; }
    const char* FindOption(const char*) const override { return nullptr; }
    const char* FindArgValue(const char*) const override { return nullptr; }
};

TEST_F(StartupTest, ABadCommandLineIsReportedAndStartUpGoesOn) {
    BrokenCommandLine broken;
    // Declared after broken, the registration is destroyed first and never outlives the object it
    // points to. The optional lets it be removed before the checks.
    std::optional<CImplementationRegistration> registration;
    registration.emplace(&broken, kCommandLineArgsName, kCommandLineArgsVersion);
    recorder_.onUpdate = [&](int) {
        PostClose(window_);
        return QV_OK;
    };
    // The title is passed on purpose: the default title at the end shows that these arguments were
    // not used.
    const char* argv[] = {"drossvale", "-windowtitle", "ignored"};
    EXPECT_EQ(EngineProcessMain(3, argv, nullptr), 0);
    registration.reset();

    ASSERT_FALSE(window_.MessageBoxes().empty());
    EXPECT_EQ(window_.MessageBoxes()[0].text, "Error processing command line.");
    EXPECT_EQ(window_.MessageBoxes()[0].caption, "Error");
    EXPECT_EQ(window_.MessageBoxes()[0].owner, 0u);
    // The command line is handled before the system starts, and its failure is reported at once.
    EXPECT_LT(At(log_, "messagebox Error: Error processing command line."), At(log_, "sys_Init"));
    ASSERT_EQ(window_.Windows().size(), 1u);
    EXPECT_EQ(window_.Windows()[0].title, "Drossvale");
}

}  // namespace
