// The engine executable as a process: configuration from its files and its
// command line, settings written back at exit, close signals, and the client
// game module it loads from its content.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "child_process.h"
#include "support/temp_folder.h"

using namespace std::chrono_literals;

namespace {

ChildProcess::Options HeadlessEngine(const TempFolder& folder, const std::vector<std::string>& extraArgs = {},
                                     bool archiveOnCommandLine = true) {
    return HeadlessEngineOptions(folder.Disk(), "engine.err", extraArgs, archiveOnCommandLine);
}

// Waits until the engine has read its options (its data folder exists).
void WaitUntilStarted(const TempFolder& folder, ChildProcess& engine) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (::access(folder.Disk("data").c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(engine.Running()) << ReadDiskText(folder.Disk("engine.err"));
        std::this_thread::sleep_for(5ms);
    }
    // The configuration runs after the folder is made: give it its moment.
    std::this_thread::sleep_for(300ms);
}

TEST(EngineProcess, SavesMarkedSettingsAndTakesCommandLineSettings) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    // Console lines reach standard error through the trace setting.
    folder.WriteFile("autoexec.cfg", "\"TraceConsole\" \"1\"\n+\"UpdateRate\" \"15\"\n\"ShowFrameRate\"\n");
    ChildProcess engine;
    ASSERT_TRUE(engine.Start(HeadlessEngine(folder, {"+ShowFrameRate", "1"})));
    WaitUntilStarted(folder, engine);
    engine.Signal(SIGTERM);
    ASSERT_TRUE(engine.Wait(20s));
    EXPECT_EQ(engine.ExitCode(), 0) << ReadDiskText(folder.Disk("engine.err"));
    // The second pass prints the one-word line with the command line's value.
    EXPECT_NE(ReadDiskText(folder.Disk("engine.err")).find("ShowFrameRate = 1"), std::string::npos)
        << ReadDiskText(folder.Disk("engine.err"));
    EXPECT_NE(ReadDiskText(folder.Disk("data/settings.cfg")).find("\"UpdateRate\" \"15\""), std::string::npos);
}

// Without game resources the engine refuses to start; the archive list in
// its working folder names them.
TEST(EngineProcess, MountsTheArchivesOfItsArchiveList) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    {
        ChildProcess engine;
        ASSERT_TRUE(engine.Start(HeadlessEngine(folder, {}, false)));
        ASSERT_TRUE(engine.Wait(20s));
        // A failed client start-up still ends with the normal shutdown.
        EXPECT_EQ(engine.ExitCode(), 0);
        EXPECT_NE(ReadDiskText(folder.Disk("engine.err"))
                      .find("Failed to initialize client - unable to load game resources."),
                  std::string::npos)
            << ReadDiskText(folder.Disk("engine.err"));
    }
    folder.WriteFile("default.archcfg", SampleArchive() + "\n");
    ChildProcess engine;
    ASSERT_TRUE(engine.Start(HeadlessEngine(folder, {}, false)));
    WaitUntilStarted(folder, engine);
    ASSERT_TRUE(engine.Running()) << ReadDiskText(folder.Disk("engine.err"));
    engine.Signal(SIGTERM);
    ASSERT_TRUE(engine.Wait(20s));
    EXPECT_EQ(engine.ExitCode(), 0) << ReadDiskText(folder.Disk("engine.err"));
}

// A damaged archive is refused whether the command line or the archive list
// names it; its reason reaches standard error under QV_DEBUG_OUTPUT=1,
// though it comes before any setting could make the console trace it.
TEST(EngineProcess, ADamagedArchiveIsRefusedWithItsReason) {
    for (const bool inTheList : {false, true}) {
        SCOPED_TRACE(inTheList ? "archive list" : "-arch");
        TempFolder folder;
        ASSERT_TRUE(folder.Valid());
        const std::string damaged = folder.WriteFile("damaged.qvar", "QVAR");
        std::vector<std::string> args = {"-arch", SampleArchive()};
        if (inTheList) {
            folder.WriteFile("default.archcfg", damaged + "\n");
        } else {
            args.insert(args.begin(), {"-arch", damaged});
        }
        ChildProcess engine;
        ASSERT_TRUE(engine.Start(HeadlessEngine(folder, args, false)));
        WaitUntilStarted(folder, engine);
        ASSERT_TRUE(engine.Running()) << ReadDiskText(folder.Disk("engine.err"));
        engine.Signal(SIGTERM);
        ASSERT_TRUE(engine.Wait(20s));
        EXPECT_EQ(engine.ExitCode(), 0);
        const std::string reason = "Unable to mount '" + damaged + "': the file is shorter than an archive header.\n";
        EXPECT_NE(ReadDiskText(folder.Disk("engine.err")).find(reason), std::string::npos)
            << ReadDiskText(folder.Disk("engine.err"));
    }
}

// A display no server answers at gives no window: the engine says so and
// runs as without a display.
TEST(EngineProcess, ADisplayNobodyAnswersAtRunsWithoutAWindow) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    ChildProcess::Options options = HeadlessEngine(folder);
    options.env["SDL_VIDEODRIVER"] = std::nullopt;
    options.env["DISPLAY"] = ":31999";
    ChildProcess engine;
    ASSERT_TRUE(engine.Start(options));
    WaitUntilStarted(folder, engine);
    ASSERT_TRUE(engine.Running()) << ReadDiskText(folder.Disk("engine.err"));
    engine.Signal(SIGTERM);
    ASSERT_TRUE(engine.Wait(20s));
    EXPECT_EQ(engine.ExitCode(), 0);
    EXPECT_NE(ReadDiskText(folder.Disk("engine.err"))
                  .find("No display could be opened (nothing answers at DISPLAY=:31999); running without a window.\n"),
              std::string::npos)
        << ReadDiskText(folder.Disk("engine.err"));
}

// A close signal sent to the process and to its group arrives twice at once:
// that is one request, and the shutdown stays orderly.
TEST(EngineProcess, TwoCloseSignalsAtOnceStillShutDownInOrder) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    folder.WriteFile("autoexec.cfg", "+\"UpdateRate\" \"12\"\n");
    ChildProcess engine;
    ASSERT_TRUE(engine.Start(HeadlessEngine(folder)));
    WaitUntilStarted(folder, engine);
    engine.Signal(SIGTERM);
    engine.Signal(SIGTERM);
    ASSERT_TRUE(engine.Wait(20s));
    EXPECT_EQ(engine.ExitCode(), 0) << ReadDiskText(folder.Disk("engine.err"));
    EXPECT_NE(ReadDiskText(folder.Disk("data/settings.cfg")).find("\"UpdateRate\" \"12\""), std::string::npos);
}

// The client game module comes out of the sample archive into a private
// folder for the life of the engine, and its shell records what it is told;
// the record reaches the data folder through the engine's file manager.
TEST(EngineProcess, LoadsTheClientGameModuleFromItsArchive) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    folder.MakeFolder("tmp");
    ChildProcess::Options options = HeadlessEngine(folder);
    options.env["TMPDIR"] = folder.Disk("tmp");
    options.env["QV_GAME_CALL_RECORD"] = "calls.txt";
    ChildProcess engine;
    ASSERT_TRUE(engine.Start(options));
    WaitUntilStarted(folder, engine);
    ASSERT_TRUE(engine.Running()) << ReadDiskText(folder.Disk("engine.err"));
    std::vector<std::filesystem::path> copies;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Disk("tmp"))) {
        if (entry.is_regular_file()) copies.push_back(entry.path());
    }
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].filename(), "GameClient.dll");
    EXPECT_EQ(copies[0].parent_path().filename().string().rfind("qv-module-", 0), 0u);

    engine.Signal(SIGTERM);
    ASSERT_TRUE(engine.Wait(20s));
    EXPECT_EQ(engine.ExitCode(), 0) << ReadDiskText(folder.Disk("engine.err"));
    const std::string record = ReadDiskText(folder.Disk("data/calls.txt"));
    EXPECT_EQ(record.rfind("SetInstanceHandle module\n", 0), 0u) << record;
    const std::string last = "OnEngineTerm\n";
    ASSERT_GE(record.size(), last.size()) << record;
    EXPECT_EQ(record.substr(record.size() - last.size()), last) << record;
    EXPECT_TRUE(std::filesystem::is_empty(folder.Disk("tmp")));
}

// Content without the client game module: the client does not start, and the
// reason is shown.
TEST(EngineProcess, RefusesToStartWithoutTheClientGameModule) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    folder.MakeFolder("content");
    folder.WriteFile("content/game.cfg", "\n");
    // The texts of the engine's errors come from its working folder.
    std::filesystem::copy_file(std::string(QV_TEST_BINARY_DIR) + "/bin/enginemsg.txt", folder.Disk("enginemsg.txt"));
    ChildProcess engine;
    ASSERT_TRUE(engine.Start(HeadlessEngine(folder, {"-arch", folder.Disk("content")}, false)));
    ASSERT_TRUE(engine.Wait(20s));
    EXPECT_EQ(engine.ExitCode(), 0);
    EXPECT_NE(ReadDiskText(folder.Disk("engine.err")).find("Unable to copy GameClient.dll out of the game resources."),
              std::string::npos)
        << ReadDiskText(folder.Disk("engine.err"));
}

}  // namespace
