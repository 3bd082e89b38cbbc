// The single-instance rule inside one process: two rule objects contend for
// the same lock file as two processes would.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "core/startup/engine_main.h"
#include "core/os/single_instance.h"
#include "startup_fixture.h"

namespace {

using namespace startup_test;

TEST_F(StartupTest, SecondInstanceFindsTheFirstAndAsksItToRaise) {
    CSingleInstance first;
    ASSERT_EQ(first.Acquire(), InstanceCheck::First);
    EXPECT_TRUE(first.HoldsLock());
    // rfind with position 0 can match only at the start, so this checks that the lock lies under
    // the fixture's runtime folder.
    EXPECT_EQ(first.LockPath().rfind(folder_.Disk(), 0), 0u) << first.LockPath();
    struct stat info;
    ASSERT_EQ(stat(first.LockPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // No window yet: the later instance does nothing.
    CSingleInstance early;
    // The lock is taken, but the first instance has not called Listen yet, so there is nobody to
    // ask.
    EXPECT_EQ(early.Acquire(), InstanceCheck::AnotherWithoutWindow);
    EXPECT_FALSE(early.HoldsLock());
    EXPECT_FALSE(early.Listen());

    ASSERT_TRUE(first.Listen());
    CSingleInstance later;
    EXPECT_EQ(later.Acquire(), InstanceCheck::AnotherRaised);
    CSingleInstance another;
    EXPECT_EQ(another.Acquire(), InstanceCheck::AnotherRaised);
    // The requests of "later" and "another" make two; "early" came before Listen and left none.
    // Taking the count also resets it, hence the 0 on the next line.
    EXPECT_EQ(first.TakeRaiseRequests(), 2u);
    EXPECT_EQ(first.TakeRaiseRequests(), 0u);

    // Once the first gives up, the next one is first.
    first.Release();
    CSingleInstance next;
    EXPECT_EQ(next.Acquire(), InstanceCheck::First);
}

TEST_F(StartupTest, RuntimeFoldersKeepTheirInstancesApart) {
    CSingleInstance here;
    ASSERT_EQ(here.Acquire(), InstanceCheck::First);
    ASSERT_TRUE(here.Listen());

    TempFolder elsewhere;
    // The variable changes while the first instance holds its lock. The second object, made
    // afterwards, uses the new folder, becomes first there and sends no raise request.
    setenv("XDG_RUNTIME_DIR", elsewhere.Disk().c_str(), 1);
    CSingleInstance there;
    EXPECT_EQ(there.Acquire(), InstanceCheck::First);
    EXPECT_TRUE(there.Listen());
    EXPECT_EQ(here.TakeRaiseRequests(), 0u);
}

TEST_F(StartupTest, WithoutARuntimeFolderTheTemporaryFolderNamesTheUser) {
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", folder_.Disk().c_str(), 1);
    CSingleInstance instance;
    ASSERT_EQ(instance.Acquire(), InstanceCheck::First);
    // A temporary folder can be shared between users, so the user id in the name keeps their locks
    // apart.
    EXPECT_NE(instance.LockPath().find("Drossvale-" + std::to_string(getuid()) + "-"), std::string::npos);
    EXPECT_EQ(instance.LockPath().rfind(folder_.Disk(), 0), 0u);
    // SetUp sets XDG_RUNTIME_DIR again for each test but never touches TMPDIR, so a later test
    // would inherit it.
    unsetenv("TMPDIR");
}

TEST_F(StartupTest, TheMessagePumpRaisesTheWindowOnRequest) {
    EnterRunning();
    // The pump is given no instance object, so the test must use the engine's shared one. That one
    // outlives the test, which is why it is released at the end.
    CSingleInstance& engine = sys_GetSingleInstance();
    ASSERT_EQ(engine.Acquire(), InstanceCheck::First);
    ASSERT_TRUE(engine.Listen());
    window_.SetMinimized(true);

    CSingleInstance later;
    ASSERT_EQ(later.Acquire(), InstanceCheck::AnotherRaised);
    EXPECT_FALSE(Pump());
    EXPECT_EQ(window_.RaiseCount(), 1);
    EXPECT_FALSE(window_.IsMinimized(g_ClientGlobals.mainWindow));
    engine.Release();
}

TEST_F(StartupTest, ProcessEntryReturnsAtOnceWhileAnotherInstanceRuns) {
    CSingleInstance other;
    ASSERT_EQ(other.Acquire(), InstanceCheck::First);
    const char* argv[] = {"drossvale"};
    EXPECT_EQ(EngineProcessMain(1, argv, nullptr), 0);
    ASSERT_TRUE(other.Listen());
    EXPECT_EQ(EngineProcessMain(1, argv, nullptr), 0);
    // Two starts but one request: the first start found no listener and simply returned 0.
    EXPECT_EQ(other.TakeRaiseRequests(), 1u);

    // Nothing started either time.
    EXPECT_TRUE(log_.empty());
    EXPECT_TRUE(window_.Windows().empty());
}

}  // namespace
