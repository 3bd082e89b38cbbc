// The single-instance rule between two real engine processes, headless, in a
// temporary runtime folder.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <chrono>
#include <string>

#include "child_process.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kRaisedLine = "Another instance started.. raising the main window.";
// The lock file every engine of the product contends for in a runtime folder.
constexpr const char* kLockFile = "Drossvale-{6B1F3C2A-9D4E-4F7B-A2C5-3E8D1B7F0A64}.lock";

ChildProcess::Options EngineOptions(const TempFolder& folder, const std::string& errorFile) {
    return HeadlessEngineOptions(folder.Disk(), errorFile);
}

TEST(SingleInstanceProcess, SecondInstanceExitsZeroAndRaisesTheFirst) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    ChildProcess first;
    ASSERT_TRUE(first.Start(EngineOptions(folder, "first.err")));
    // The first makes its data folder while it reads its options, after it
    // took the lock; until then a second could win the lock instead.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (::access(folder.Disk("data").c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_TRUE(first.Running()) << ReadDiskText(folder.Disk("first.err"));
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(::access(folder.Disk("data").c_str(), F_OK), 0);

    // The first may not have its window yet: until it has, a second exits 0
    // without asking anything, so keep starting seconds until one is heard.
    bool raised = false;
    for (int attempt = 0; attempt < 200 && !raised; ++attempt) {
        ChildProcess second;
        ASSERT_TRUE(second.Start(EngineOptions(folder, "second.err")));
        ASSERT_TRUE(second.Wait(20s)) << "the second instance did not exit";
        ASSERT_EQ(second.ExitCode(), 0) << ReadDiskText(folder.Disk("second.err"));
        EXPECT_EQ(ReadDiskText(folder.Disk("second.err")).find(kRaisedLine), std::string::npos);
        for (int wait = 0; wait < 20 && !raised; ++wait) {
            raised = ReadDiskText(folder.Disk("first.err")).find(kRaisedLine) != std::string::npos;
            if (!raised) std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(first.Running()) << ReadDiskText(folder.Disk("first.err"));
    }
    EXPECT_TRUE(raised) << ReadDiskText(folder.Disk("first.err"));

    first.Signal(SIGTERM);
    ASSERT_TRUE(first.Wait(20s));
    EXPECT_EQ(first.ExitCode(), 0) << ReadDiskText(folder.Disk("first.err"));
    // The executable carries its command line: nothing went wrong reading it.
    EXPECT_EQ(ReadDiskText(folder.Disk("first.err")).find("Error processing command line."), std::string::npos);
}

TEST(SingleInstanceProcess, WhileTheLockIsTakenWithoutAWindowNothingStarts) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    // Holds the engine's lock as a first instance that has no window yet.
    const std::string lockPath = folder.Disk(kLockFile);
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

    ChildProcess second;
    ASSERT_TRUE(second.Start(EngineOptions(folder, "second.err")));
    ASSERT_TRUE(second.Wait(20s));
    EXPECT_EQ(second.ExitCode(), 0);
    EXPECT_EQ(ReadDiskText(folder.Disk("second.err")), "");
    // It did not even look for its data folder.
    EXPECT_NE(::access(folder.Disk("data").c_str(), F_OK), 0);
    ::close(lock);
}

}  // namespace
