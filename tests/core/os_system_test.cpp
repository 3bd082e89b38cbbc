/*
 * Checks the platform id, thread names and the debug output hook. Thread names are read back
 * through pthread, and hook output is gathered in a vector by Record.
 */
#include "core/os/os_system.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(OsSystem, PlatformIdIsConstant) { EXPECT_EQ(os_GetPlatformId(), 2u); }

TEST(OsSystemThreads, ThreadNamesKeepTheirFirst15Characters) {
    std::string shortName, longName;
    // Runs on a thread of its own so the test runner keeps its name; join makes the strings ready
    // to read.
    std::thread([&] {
        char name[32] = {};
        os_SetThreadName("ResourceLoader");
        pthread_getname_np(pthread_self(), name, sizeof name);
        shortName = name;
        // Linux allows 16 bytes including the end mark, so 15 characters remain.
        os_SetThreadName("A name longer than fifteen");
        pthread_getname_np(pthread_self(), name, sizeof name);
        longName = name;
        os_SetThreadName(nullptr);
    }).join();
    EXPECT_EQ(shortName, "ResourceLoader");
    EXPECT_EQ(longName, "A name longer t");
}

void Record(const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); }

TEST(OsSystem, DebugOutputReachesTheHook) {
    std::vector<std::string> seen;
    os_SetDebugOutputHook(&Record, &seen);
    os_DebugOutput("first\n");
    os_DebugOutput(nullptr);
    // Removed while the vector still exists, since the hook holds a pointer to it.
    os_SetDebugOutputHook(nullptr, nullptr);
    os_DebugOutput("not seen\n");
    EXPECT_EQ(seen, (std::vector<std::string>{"first\n"}));
}

}  // namespace
