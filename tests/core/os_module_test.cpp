#include "core/os/os_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// The fixture module lands next to the test programs.
std::string ModuleFolder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.parent_path().string();
}

TEST(OsModule, LoadsByPathIgnoringCaseAndFindsExports) {
    ASSERT_FALSE(ModuleFolder().empty());
    const std::string path = ModuleFolder() + "\\ostestmodule.DLL";
    EXPECT_FALSE(os_IsModuleLoaded("OsTestModule.dll"));
    OsModule module = os_LoadLibrary(path.c_str());
    ASSERT_NE(module, nullptr);
    using Answer = int (*)();
    auto answer = reinterpret_cast<Answer>(os_GetProcAddress(module, "OsTestModuleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(os_GetProcAddress(module, "OsTestModuleHidden"), nullptr);
    EXPECT_EQ(os_GetProcAddress(module, "Missing"), nullptr);

    EXPECT_TRUE(os_IsModuleLoaded("ostestmodule.dll"));
    EXPECT_TRUE(os_IsModuleLoaded(path.c_str()));
    EXPECT_TRUE(os_FreeLibrary(module));
    EXPECT_FALSE(os_IsModuleLoaded("OsTestModule.dll"));
}

TEST(OsModule, ABareNameMeansTheCurrentFolder) {
    // A system library is on the search path but not in the current folder.
    EXPECT_EQ(os_LoadLibrary("libc.so.6"), nullptr);
    EXPECT_EQ(os_LoadLibrary(""), nullptr);
    EXPECT_EQ(os_LoadLibrary(nullptr), nullptr);
    EXPECT_EQ(os_LoadLibrary("missing\\Module.dll"), nullptr);
    EXPECT_FALSE(os_FreeLibrary(nullptr));
    EXPECT_EQ(os_GetProcAddress(nullptr, "x"), nullptr);
}

TEST(OsModule, TheExecutableIsAModule) {
    EXPECT_NE(os_GetExeModule(), nullptr);
    EXPECT_EQ(os_GetExeModule(), os_GetExeModule());
}

}  // namespace
