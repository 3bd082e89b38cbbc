// After a normal exit every registration is gone and no registry root
// remains. Checked in a child process by a destructor function, which runs
// after every static destructor of the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "core/registry/registry_root.h"
#include "qv_command_line.h"

namespace {

QV_HOLDER(ICommandLineArgs, g_pExitArgs, "ICommandLineArgs.Default", 0);

bool g_checkAtExit = false;

// Exit codes of the child: 0 clean, 3 a root remains, 4 a holder was left set.
__attribute__((destructor)) void CheckRegistryAfterExit() {
    if (!g_checkAtExit) return;
    if (ireg_HasRoot()) _exit(3);
    if (g_pExitArgs) _exit(4);
    _exit(0);
}

TEST(RegistryExitDeathTest, NothingRemainsAfterANormalExit) {
    ASSERT_NE(g_pExitArgs, nullptr);
    ASSERT_TRUE(ireg_HasRoot());
    EXPECT_EXIT(
        {
            g_checkAtExit = true;
            std::exit(1);  // a clean run of the checker turns this into 0
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
