// Starting helper programs (the engine executable, a virtual X server) for
// the tests that need whole processes, with their own environment and their
// standard error in a file.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/disk_bytes.h"

extern char** environ;

class ChildProcess {
public:
    struct Options {
        std::vector<std::string> args;                       // args[0] is the program
        std::map<std::string, std::optional<std::string>> env;  // nullopt removes the variable
        std::string workingDir;                                // empty: the test's
        std::string stderrFile;                                // empty: the test's standard error
        std::string stdoutFile;                                // empty: the test's standard output
    };

    ChildProcess() = default;
    ~ChildProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start(const Options& options) {
        std::map<std::string, std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text(*entry);
            const std::size_t equals = text.find('=');
            if (equals != std::string::npos) environment[text.substr(0, equals)] = text.substr(equals + 1);
        }
        for (const auto& [name, value] : options.env) {
            if (value) {
                environment[name] = *value;
            } else {
                environment.erase(name);
            }
        }
        std::vector<std::string> envText;
        for (const auto& [name, value] : environment) envText.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& text : envText) envp.push_back(text.data());
        envp.push_back(nullptr);
        std::vector<std::string> args = options.args;
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!options.stderrFile.empty()) {
            posix_spawn_file_actions_addopen(&actions, 2, options.stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0600);
        }
        if (!options.stdoutFile.empty()) {
            posix_spawn_file_actions_addopen(&actions, 1, options.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0600);
        }
        if (!options.workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.workingDir.c_str());
        const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) pid_ = -1;
        exited_ = false;
        return pid_ > 0;
    }

    // Waits up to the timeout; true once the child ended (its status kept).
    bool Wait(std::chrono::milliseconds timeout) {
        if (exited_) return true;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const pid_t done = ::waitpid(pid_, &status_, WNOHANG);
            if (done == pid_) {
                exited_ = true;
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    bool Running() { return pid_ > 0 && !Wait(std::chrono::milliseconds(0)); }
    void Signal(int signal) const {
        if (pid_ > 0 && !exited_) ::kill(pid_, signal);
    }
    // The exit status of a child that exited on its own; -1000 - signal when a
    // signal ended it.
    int ExitCode() const {
        if (!exited_) return -2000;
        if (WIFEXITED(status_)) return WEXITSTATUS(status_);
        if (WIFSIGNALED(status_)) return -1000 - WTERMSIG(status_);
        return -3000;
    }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool exited_ = false;
};

using test_bytes::ReadDiskText;

// The engine executable of this build.
inline std::string EngineExecutable() { return std::string(QV_TEST_BINARY_DIR) + "/bin/drossvale"; }
// The sample content the build packs beside the executable.
inline std::string SampleArchive() { return std::string(QV_TEST_BINARY_DIR) + "/bin/Drossvale.qvar"; }

// The test archive: the recording test client module as "GameClient.dll".
inline std::string TestClientArchive() { return std::string(QV_TEST_BINARY_DIR) + "/bin/TestClient.qvar"; }

// The system libraries under the window system keep a few blocks for the
// life of the process; a sanitized engine must not fail its exit on them.
inline std::string WindowSystemLeakOptions() {
    return std::string("suppressions=") + QV_TEST_SOURCE_DIR + "/tests/platform/window_system_leaks.supp";
}

// A headless engine in `folder`: its working folder, runtime folder and data
// folder ("data") are all there, and its standard error goes to errorFile;
// its device is the recording backend.
// The sample archive is mounted with "-arch" unless told otherwise.
inline ChildProcess::Options HeadlessEngineOptions(const std::string& folder, const std::string& errorFile,
                                                   const std::vector<std::string>& extraArgs = {},
                                                   bool mountSampleArchive = true) {
    ChildProcess::Options options;
    options.args = {EngineExecutable()};
    if (mountSampleArchive) options.args.insert(options.args.end(), {"-arch", SampleArchive()});
    options.args.insert(options.args.end(), extraArgs.begin(), extraArgs.end());
    options.env = {{"XDG_RUNTIME_DIR", folder},
                   {"QV_DATA_DIR", folder + "/data"},
                   {"QV_DEBUG_OUTPUT", "1"},
                   {"SDL_VIDEODRIVER", "dummy"},
                   // The sample game starts the renderer; a headless run draws nothing.
                   {"QV_GFX_BACKEND", "recording"},
                   {"DISPLAY", std::nullopt},
                   {"WAYLAND_DISPLAY", std::nullopt},
                   {"LSAN_OPTIONS", WindowSystemLeakOptions()}};
    options.workingDir = folder;
    options.stderrFile = folder + "/" + errorFile;
    return options;
}

// Finds a program on PATH; empty when it is not there.
inline std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = folder + "/" + name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}
