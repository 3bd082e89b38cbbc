// The engine executable as a process: configuration from its files and its
// command line, settings written back at exit, close signals, and the client
// game module it loads from its content.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "support/client_command_names.h"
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

// The client game module comes out of its archive into a private folder
// for the life of the engine, and the recording test module's record (which
// reaches the data folder through the engine's file manager) shows the
// engine's calls: the module's record, the render mode, the three per-frame
// slots every frame, and the end last.
TEST(EngineProcess, RunsTheClientGameModuleFrameByFrame) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    folder.MakeFolder("tmp");
    ChildProcess::Options options = HeadlessEngine(folder, {"-arch", TestClientArchive(), "+MaxFPS", "100"}, false);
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
    EXPECT_TRUE(std::filesystem::is_empty(folder.Disk("tmp")));

    // The record without the console prints; a long record keeps its first
    // and last calls around a line that counts the rest.
    std::vector<std::string> head;
    std::vector<std::string> tail;
    {
        std::istringstream lines(ReadDiskText(folder.Disk("data/calls.txt")));
        std::string line;
        bool gap = false;
        while (std::getline(lines, line)) {
            if (line.rfind("OnConsolePrint", 0) == 0) continue;
            if (line.rfind("(", 0) == 0) {
                gap = true;
                continue;
            }
            (gap ? tail : head).push_back(line);
        }
    }
    ASSERT_GE(head.size(), 2u);
    EXPECT_EQ(head[0], "SetInstanceHandle module");
    EXPECT_EQ(head[1], "OnEngineInitialized 640 480 32 '' 0");
    std::vector<std::string>& last = tail.empty() ? head : tail;
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back(), "OnEngineTerm");
    last.pop_back();
    // Whole frames in between, each in its order (the gap may cut one).
    const std::string frame[] = {"PreUpdate", "Update", "PostUpdate"};
    std::size_t frames = 0;
    auto checkFrames = [&](const std::vector<std::string>& calls, std::size_t from, bool cutAtEnd, bool cutAtStart) {
        std::size_t at = from;
        if (cutAtStart) {
            while (at < calls.size() && calls[at] != "PreUpdate") ++at;
        }
        for (; at + 3 <= calls.size(); at += 3) {
            for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(calls[at + i], frame[i]) << "call " << at + i;
            ++frames;
        }
        if (!cutAtEnd) {
            EXPECT_EQ(at, calls.size()) << "a frame cut short";
        }
    };
    checkFrames(head, 2, !tail.empty(), false);
    if (!tail.empty()) checkFrames(tail, 0, false, true);
    EXPECT_GE(frames, 1u);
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

// The error log asked for on the command line copies the run's console lines
// into "error.log" in the working folder.
TEST(EngineProcess, TheErrorLogOfTheCommandLineTakesTheConsoleLines) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    folder.WriteFile("error.log", "from an earlier run\n");
    ChildProcess engine;
    ASSERT_TRUE(engine.Start(HeadlessEngine(folder, {"+ErrorLog", "1", "+ListCommands"})));
    WaitUntilStarted(folder, engine);
    engine.Signal(SIGTERM);
    ASSERT_TRUE(engine.Wait(20s));
    EXPECT_EQ(engine.ExitCode(), 0) << ReadDiskText(folder.Disk("engine.err"));
    // Each name on a line of its own.
    const std::string log = "\n" + ReadDiskText(folder.Disk("error.log"));
    EXPECT_EQ(log.find("from an earlier run"), std::string::npos);
    std::size_t at = 0;
    // All the client's commands, in the order they are listed.
    for (const char* name : test_names::kClientCommands) {
        const std::size_t found = log.find(std::string("\n") + name + "\n", at);
        ASSERT_NE(found, std::string::npos) << name << " in\n" << log;
        at = found + 1;
    }
}

}  // namespace
