/*
 * Checks the table that ties console variable names to the engine's global settings. The first
 * tests read the table and the globals directly, looking at its rows, flags and defaults. The
 * later ones put the table into a TestConsole, set variables by name or by command line, and read
 * the results back from the globals. Those globals are shared by every store built on the table,
 * which the test with a client and a server store and the one with a reader thread rely on.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <tuple>

#include "core/console/console_exec.h"
#include "core/console/engine_var_table.h"
#include "core/console/engine_vars.h"
#include "core/errors/error_report.h"
#include "core/base/strings.h"
#include "tests/core/console_test_support.h"

namespace {

TEST(EngineVarTable, HasNinetyOneRowsWithOneTargetEach) {
    ASSERT_EQ(con_GetEngineVarCount(), 91);
    const ConsoleVarDecl* table = con_GetEngineVarTable();
    std::set<std::string> names;
    for (int i = 0; i < con_GetEngineVarCount(); ++i) {
        const ConsoleVarDecl& row = table[i];
        SCOPED_TRACE(row.name);
        // Each comparison counts as 0 or 1, so the sum is the number of targets set. With none a
        // setting would be lost, and with two the branches in the tests below would check just one
        // of them.
        const int targets = (row.floatTarget != nullptr) + (row.intTarget != nullptr) + (row.varTarget != nullptr) +
                            (row.textTarget != nullptr);
        EXPECT_EQ(targets, 1);
        EXPECT_EQ(row.varTarget, nullptr);
        // Names are compared in upper case because the console looks them up without regard to
        // case; two rows differing only in case would collide.
        std::string upper = row.name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(names.insert(upper).second) << "duplicate name";
    }
    // These rows pin the table's order at its start, in the middle and at its last index, so a row
    // inserted or removed between them shows up here.
    EXPECT_STREQ(table[0].name, "IP");
    EXPECT_EQ(table[0].textTarget, &cv::IP);
    EXPECT_STREQ(table[38].name, "ScreenWidth");
    EXPECT_EQ(table[38].intTarget, &cv::ScreenWidth);
    EXPECT_STREQ(table[58].name, "MaxFPS");
    EXPECT_EQ(table[58].floatTarget, &cv::MaxFPS);
    EXPECT_STREQ(table[90].name, "UDPSimulateCorruption");
}

TEST(EngineVarTable, OnlySixRowsAreClosedToTheCommandLine) {
    std::set<std::string> flagged;
    const ConsoleVarDecl* table = con_GetEngineVarTable();
    for (int i = 0; i < con_GetEngineVarCount(); ++i) {
        if (table[i].flags) {
            EXPECT_EQ(table[i].flags, 1u);
            flagged.insert(table[i].name);
        }
    }
    EXPECT_EQ(flagged, (std::set<std::string>{"ForceRemote", "Prediction", "PredictionLines", "ShowConnStats",
                                               "MaxExtrapolateTime", "MaxExtrapolateDist"}));
}

TEST(EngineVarTable, GlobalsHoldTheirDefaultsBeforeAnyConfiguration) {
    // These are read straight from the globals with no console made. By default gtest runs tests
    // in the order they are declared, which puts this one ahead of those in this file that write
    // the same globals.
    EXPECT_EQ(cv::ScreenWidth, 640);
    EXPECT_EQ(cv::MaxFPS, 0.0f);
    EXPECT_EQ(cv::IP, nullptr);
    EXPECT_EQ(cv::MaxExtrapolateTime, 0.5f);
    EXPECT_EQ(cv::MaxExtrapolateDist, 64.0f);
    EXPECT_EQ(cv::BandwidthTargetServer, 256000);
}

TEST(EngineVarTable, SettingEachVariableWritesItsGlobal) {
    TestConsole console(con_GetEngineVarTable(), con_GetEngineVarCount());
    const ConsoleVarDecl* table = con_GetEngineVarTable();
    for (int i = 0; i < con_GetEngineVarCount(); ++i) {
        const ConsoleVarDecl& row = table[i];
        SCOPED_TRACE(row.name);
        // Each row gets its own value, which shows how its type reads the text: row 0 is set to
        // \"2.75\", so an integer keeps 2, a float 2.75 and a text the whole string. The fraction
        // .75 is exact in binary, so the floats can be compared for equality.
        const std::string value = std::to_string(i + 2) + ".75";
        con_SetVarString(&console.state, row.name, value.c_str());
        if (row.intTarget) {
            EXPECT_EQ(*row.intTarget, i + 2);
        } else if (row.floatTarget) {
            EXPECT_EQ(*row.floatTarget, static_cast<float>(i + 2) + 0.75f);
        } else {
            EXPECT_STREQ(*row.textTarget, value.c_str());
        }
    }
    // DebugLevel is the report gate.
    con_Execute(&console.state, "debuglevel 3");
    // The level was set under a lower-case name and takes effect at once. A report passes when its
    // level is at most DebugLevel, so 3 passes and 4 does not.
    EXPECT_TRUE(sys_ShouldReport(3));
    EXPECT_FALSE(sys_ShouldReport(4));
}

TEST(EngineVarTable, CommandLineCannotSetTheFlaggedRowsButFilesCan) {
    TestConsole console(con_GetEngineVarTable(), con_GetEngineVarCount());
    const char* line = "ForceRemote 1; Prediction 0; PredictionLines 1; ShowConnStats 1; MaxExtrapolateTime 2;"
                       " MaxExtrapolateDist 9; ScreenWidth 800";
    // The tuple holds copies of the six flagged values, so it still shows the state before the
    // line ran.
    const auto before = std::make_tuple(cv::ForceRemote, cv::Prediction, cv::PredictionLines, cv::ShowConnStats,
                                        cv::MaxExtrapolateTime, cv::MaxExtrapolateDist);
    // The last argument says where the settings come from. As command-line input the six flagged
    // rows are skipped one by one, and the line still goes on to ScreenWidth, the one unflagged
    // row in it.
    con_ExecuteLine(&console.state, line, kConsoleNoCommands, kConsoleVarCommandLine);
    EXPECT_EQ(std::make_tuple(cv::ForceRemote, cv::Prediction, cv::PredictionLines, cv::ShowConnStats,
                              cv::MaxExtrapolateTime, cv::MaxExtrapolateDist),
              before);
    EXPECT_EQ(cv::ScreenWidth, 800);

    // The same text under another source sets the flagged rows as well, so it is the source and
    // not the row alone that decides.
    con_ExecuteLine(&console.state, line, kConsoleNoCommands, kConsoleVarSave);
    EXPECT_EQ(cv::ForceRemote, 1);
    EXPECT_EQ(cv::Prediction, 0);
    EXPECT_EQ(cv::PredictionLines, 1);
    EXPECT_EQ(cv::ShowConnStats, 1);
    EXPECT_EQ(cv::MaxExtrapolateTime, 2.0f);
    EXPECT_EQ(cv::MaxExtrapolateDist, 9.0f);
}

TEST(EngineVarTable, BothSidesWriteTheSameGlobals) {
    TestConsole client(con_GetEngineVarTable(), con_GetEngineVarCount());
    TestConsole server(con_GetEngineVarTable(), con_GetEngineVarCount());
    con_Execute(&server.state, "DebugLevel 2");
    EXPECT_EQ(cv::DebugLevel, 2);
    EXPECT_TRUE(sys_ShouldReport(2));

    // Ending the server's store keeps the address the client set.
    con_Execute(&client.state, "IP 192.168.0.20");
    con_Execute(&server.state, "ShowClassTicksSpecific Door");
    // Ending a store clears the text globals that store had set, here ShowClassTicksSpecific. IP
    // was set through the client's store and must survive until that store ends too.
    con_Term(&server.state);
    EXPECT_STREQ(cv::IP, "192.168.0.20");
    EXPECT_EQ(cv::ShowClassTicksSpecific, nullptr);
    con_Term(&client.state);
    EXPECT_EQ(cv::IP, nullptr);
}

// Error reports on other threads read the level while the console sets it.
TEST(EngineVarTableThreads, DebugLevelSetWhileReportsReadIt) {
    TestConsole console(con_GetEngineVarTable(), con_GetEngineVarCount());
    // Both flags are atomic because two threads use them. The number of reads depends on
    // scheduling, so it is not checked.
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            if (sys_ShouldReport(1)) reads.fetch_add(1);
        }
    });
    // Odd rounds set 0 and even rounds set 2. The last round is 1999, which is odd, so the level
    // must end at 0.
    for (int i = 0; i < 2000; ++i) con_Execute(&console.state, i % 2 ? "DebugLevel 0" : "DebugLevel 2");
    // The reader loops until it sees this flag, so it must be set before the join, which would
    // otherwise wait forever.
    stop.store(true);
    reader.join();
    EXPECT_EQ(cv::DebugLevel, 0);
}

}  // namespace
