/*
 * Pins down the table that ties 91 console variable names to the globals in cv. JoinEngineSettings
 * assembles the table from the rows of several subsystems, each row naming its slot, and a console
 * built on the table then writes a row's global whenever its variable is set. The first tests
 * check the joined rows and the joins that must be refused; the later ones set values through one
 * or two consoles and read the globals back. Since those globals are shared by the whole process,
 * tests that expect defaults depend on the reset after each test.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <vector>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <tuple>

#include "core/console/console_exec.h"
#include "core/console/engine_var_table.h"
#include "client/client_settings.h"
#include "client/engine_settings.h"
#include "core/errors/error_report.h"
#include "files/manager/file_settings.h"
#include "net/manager/net_settings.h"
#include "server/server_settings.h"
#include "core/base/strings.h"
#include "tests/core/console_test_support.h"

namespace {

// Every test here sets settings through consoles of its own: they go back to
// their defaults after each, as they do when the client manager ends.
class EngineVarTable : public ::testing::Test {
protected:
    void TearDown() override { ResetEngineSettings(); }
};
using EngineVarTableThreads = EngineVarTable;

// The table as start-up joins it from the subsystems' rows.
const ConsoleVarDecl* JoinedTable() {
    // A non-fatal check, since the fatal form cannot be used in a function that returns a value.
    // After a failed join the caller still gets the table, and its own checks go on to fail.
    EXPECT_TRUE(JoinEngineSettings());
    return con_GetEngineVarTable();
}

// Says which of a row's target pointers must be set, and so how the default is compared.
enum Kind { kInt, kFloat, kText };
// Written out by hand and not derived from the settings code, so a changed default, flag or
// position there fails here until this list is changed too.
struct ExpectedRow {
    const char* name;
    Kind kind;
    // A double holds each integer default exactly, so one column serves both number kinds.
    double defaultValue;  // 0 for a text: none
    // 1 closes the row to the command line; 0 leaves it open.
    std::uint32_t flags;
};

// Every row in table order, with its target's kind, default and flags.
const ExpectedRow kExpectedRows[] = {
        {"IP", kText, 0, 0},
        {"RenderEnable", kInt, 1, 0},
        {"CursorCenter", kInt, 1, 0},
        {"PrefetchAssets", kInt, 1, 0},
        {"ShowLoadTimings", kInt, 0, 0},
        {"STracePackets", kInt, 0, 0},
        {"DelimitPackets", kInt, 1, 0},
        {"UDPDebug", kInt, 0, 0},
        {"DisableConnectionTimeout", kInt, 0, 0},
        {"UpdateRate", kInt, 10, 0},
        {"InputDebug", kInt, 0, 0},
        {"InputBuffer", kInt, 256, 0},
        {"ForceRemote", kInt, 0, 1},
        {"DebugLevel", kInt, 0, 0},
        {"LocalDebug", kInt, 0, 0},
        {"TransportDebug", kInt, 0, 0},
        {"ParseNet_Incoming", kInt, 0, 0},
        {"ParseNet_Outgoing", kInt, 0, 0},
        {"ParseNet", kInt, 0, 0},
        {"NetMinUnguaranteedPeriod", kInt, 50, 0},
        {"NetMaxUnguaranteedPeriod", kInt, 500, 0},
        {"ClientSleepMS", kInt, 0, 0},
        {"ShowTickCounts", kInt, 0, 0},
        {"Prediction", kInt, 1, 1},
        {"PredictionLines", kInt, 0, 1},
        {"DebugStrings", kInt, 0, 0},
        {"DebugPackets", kInt, 0, 0},
        {"CollideParticles", kInt, 1, 0},
        {"SoundShowCounts", kInt, 0, 0},
        {"SoundShowHWCounts", kInt, 0, 0},
        {"SoundUseHWChannels", kInt, 1, 0},
        {"SoundReportPlaySounds", kInt, 0, 0},
        {"SoundSetBGMVolume", kFloat, 1.0, 0},
        {"SoundReportPerfDroppedSounds", kInt, 0, 0},
        {"SoundDebugLevel", kInt, 0, 0},
        {"AlwaysFlushLog", kInt, 0, 0},
        {"ShowFrameRate", kInt, 0, 0},
        {"NumConsoleLines", kInt, 0, 0},
        {"ScreenWidth", kInt, 640, 0},
        {"ScreenHeight", kInt, 480, 0},
        {"BitDepth", kInt, 32, 0},
        {"SoundEnable", kInt, 1, 0},
        {"ShowClassTicks", kInt, 0, 0},
        {"ShowClassTicksSpecific", kText, 0, 0},
        {"ShowGameTime", kInt, 0, 0},
        {"ShowFileAccess", kInt, 0, 0},
        {"ShowConnStats", kInt, 0, 1},
        {"PausePhysics", kInt, 0, 0},
        {"PhysicsClientUpdateRate", kInt, 45, 0},
        {"PhysicsServerUpdateRate", kInt, 45, 0},
        {"PhysicsMaxSteps", kInt, 2, 0},
        {"SoundMaxHardwareSounds", kInt, 64, 0},
        {"SoundUseSecondaryReverbs", kInt, 0, 0},
        {"SoundMaxImpactSoundLimit", kInt, 8, 0},
        {"SoundEnableEAXReverb", kInt, 1, 0},
        {"SoundFilterDeferChanges", kInt, 1, 0},
        {"SoundUseLocDeferBuffers", kInt, 0, 0},
        {"BackgroundResourceLoading", kInt, 0, 0},
        {"MaxFPS", kFloat, 0.0, 0},
        {"DropRate", kFloat, 0.0, 0},
        {"DebugMaxPos", kFloat, 0.0, 0},
        {"MaxExtrapolateTime", kFloat, 0.5, 1},
        {"MaxExtrapolateDist", kFloat, 64.0, 1},
        {"PredictionHistorySize", kInt, 2, 0},
        {"LogPrediction", kInt, 0, 0},
        {"UseOldPrediction", kInt, 0, 0},
        {"DisablePhysicsAsserts", kInt, 0, 0},
        {"DisablePhysicsWarnings", kInt, 1, 0},
        {"DisablePhysicsErrors", kInt, 0, 0},
        {"DisablePhysicsMessages", kInt, 1, 0},
        {"ConsoleAlpha", kFloat, 0.75, 0},
        {"ConsoleEnable", kInt, 1, 0},
        {"ConsoleHistoryLen", kInt, 20, 0},
        {"ConsoleBufferLen", kInt, 500, 0},
        {"ConsoleLeft", kFloat, 0.0, 0},
        {"ConsoleTop", kFloat, 0.0, 0},
        {"ConsoleRight", kFloat, 1.0, 0},
        {"ConsoleBottom", kFloat, 0.5, 0},
        {"TraceConsole", kInt, 0, 0},
        {"IPClientPort", kInt, 0, 0},
        {"IPClientPortRange", kInt, 1, 0},
        {"IPClientPortMRU", kInt, 0, 0},
        {"BandwidthTargetClient", kInt, 256000, 0},
        {"BandwidthTargetServer", kInt, 256000, 0},
        {"DebugModelRez", kInt, 0, 0},
        {"UDPSimulateLatency", kInt, 0, 0},
        {"UDPSimulateLatencyVariance", kInt, 0, 0},
        {"UDPSimulateLatencySpikeFrequency", kInt, 0, 0},
        {"UDPSimulateLatencySpikeDuration", kInt, 0, 0},
        {"UDPSimulatePacketLoss", kInt, 0, 0},
        {"UDPSimulateCorruption", kInt, 0, 0},
};

TEST_F(EngineVarTable, JoinedRowsKeepTheTableOrderKindsDefaultsAndFlags) {
    const ConsoleVarDecl* table = JoinedTable();
    // Checked before the loop, which uses the literal 91 to index both tables.
    ASSERT_EQ(std::size(kExpectedRows), 91u);
    for (int i = 0; i < 91; ++i) {
        const ExpectedRow& expected = kExpectedRows[i];
        const ConsoleVarDecl& row = table[i];
        SCOPED_TRACE(expected.name);
        EXPECT_STREQ(row.name, expected.name);
        EXPECT_EQ(row.flags, expected.flags);
        switch (expected.kind) {
            case kInt:
                // Fatal, unlike the checks around it, because the next line reads through the
                // pointer.
                ASSERT_NE(row.intTarget, nullptr);
                EXPECT_EQ(*row.intTarget, static_cast<std::int32_t>(expected.defaultValue));
                break;
            case kFloat:
                ASSERT_NE(row.floatTarget, nullptr);
                // Exact comparison is sound here, because defaults such as 0.5, 0.75 and 64 have
                // exact float forms.
                EXPECT_EQ(*row.floatTarget, static_cast<float>(expected.defaultValue));
                break;
            case kText:
                ASSERT_NE(row.textTarget, nullptr);
                // An unset text is a null pointer and not an empty string.
                EXPECT_EQ(*row.textTarget, nullptr);
                break;
        }
    }
}

// A join needs each slot from 0 to 90 filled exactly once. Three faulty sets of groups are tried,
// each differing from the full set in one way, and each must be refused without touching the
// table.
TEST_F(EngineVarTable, JoinRefusesAMissingDoubledOrMisplacedRow) {
    const EngineVarRows* groups = nullptr;
    const std::size_t count = GetEngineSettingGroups(&groups);
    std::vector<EngineVarRows> all(groups, groups + count);
    std::int32_t spare = 0;
    // Slot 45 already belongs to ShowFileAccess, so this row collides with it.
    const EngineVarRow doubled[] = {EngineIntVar(45, "ShowFileAccessToo", &spare)};
    // The slots end at 90, which makes 91 the first index outside the table.
    const EngineVarRow outside[] = {EngineIntVar(91, "PastTheEnd", &spare)};

    struct Case {
        const char* what;
        std::vector<EngineVarRows> groups;
    };
    // Leaving out the first group leaves its slots with no row at all.
    std::vector<EngineVarRows> missing(all.begin() + 1, all.end());
    std::vector<EngineVarRows> twice = all;
    twice.push_back(MakeEngineVarRows("test", doubled));
    std::vector<EngineVarRows> beyond = all;
    beyond.push_back(MakeEngineVarRows("test", outside));
    const Case cases[] = {{"a subsystem left out", missing}, {"a slot taken twice", twice},
                          {"a slot past the end", beyond}};
    // A refused join leaves the table as it was, joined or not.
    const bool joinedBefore = con_IsEngineVarTableJoined();
    const char* const firstBefore = con_GetEngineVarTable()[0].name;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(con_JoinEngineVarTable(c.groups.data(), c.groups.size()));
        EXPECT_EQ(con_IsEngineVarTableJoined(), joinedBefore);
        // Compares the pointers and not the text, which also works while the name is null before a
        // first join.
        EXPECT_EQ(con_GetEngineVarTable()[0].name, firstBefore);
    }
    EXPECT_TRUE(con_JoinEngineVarTable(all.data(), all.size()));
    EXPECT_STREQ(con_GetEngineVarTable()[45].name, "ShowFileAccess");
    // Now the refusal meets a table known to be joined. The colliding row comes last in the set,
    // so a join that wrote rows while still checking them would have replaced the name and target
    // in slot 45.
    EXPECT_FALSE(con_JoinEngineVarTable(twice.data(), twice.size()));
    EXPECT_STREQ(con_GetEngineVarTable()[45].name, "ShowFileAccess");
    EXPECT_EQ(con_GetEngineVarTable()[45].intTarget, &cv::ShowFileAccess);
}

TEST_F(EngineVarTable, HasNinetyOneRowsWithOneTargetEach) {
    // Read before this test joins anything: the count is fixed and does not depend on the join.
    ASSERT_EQ(con_GetEngineVarCount(), 91);
    const ConsoleVarDecl* table = JoinedTable();
    std::set<std::string> names;
    for (int i = 0; i < con_GetEngineVarCount(); ++i) {
        const ConsoleVarDecl& row = table[i];
        SCOPED_TRACE(row.name);
        // Each comparison counts as 0 or 1, so the sum is the number of targets set. With none,
        // setting the variable would reach no global; with two, it would be unclear which kind
        // applies.
        const int targets = (row.floatTarget != nullptr) + (row.intTarget != nullptr) + (row.varTarget != nullptr) +
                            (row.textTarget != nullptr);
        EXPECT_EQ(targets, 1);
        EXPECT_EQ(row.varTarget, nullptr);
        std::string upper = row.name;
        // Names are compared in upper case because the console finds variables without regard to
        // case, so two names differing only in case would clash. The cast matters because toupper
        // is undefined for negative values other than EOF.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(names.insert(upper).second) << "duplicate name";
    }
    // A few rows are pinned by index, at both ends and in between, so that a shifted slot is
    // noticed together with the global it should lead to.
    EXPECT_STREQ(table[0].name, "IP");
    EXPECT_EQ(table[0].textTarget, &cv::IP);
    EXPECT_STREQ(table[38].name, "ScreenWidth");
    EXPECT_EQ(table[38].intTarget, &cv::ScreenWidth);
    EXPECT_STREQ(table[58].name, "MaxFPS");
    EXPECT_EQ(table[58].floatTarget, &cv::MaxFPS);
    EXPECT_STREQ(table[90].name, "UDPSimulateCorruption");
}

TEST_F(EngineVarTable, OnlySixRowsAreClosedToTheCommandLine) {
    std::set<std::string> flagged;
    const ConsoleVarDecl* table = JoinedTable();
    for (int i = 0; i < con_GetEngineVarCount(); ++i) {
        if (table[i].flags) {
            // 1 is the only flag value in use, so a row with another bit set fails here even if
            // its name is expected.
            EXPECT_EQ(table[i].flags, 1u);
            flagged.insert(table[i].name);
        }
    }
    EXPECT_EQ(flagged, (std::set<std::string>{"ForceRemote", "Prediction", "PredictionLines", "ShowConnStats",
                                               "MaxExtrapolateTime", "MaxExtrapolateDist"}));
}

// Builds no console and joins no table, so it sees what static initialisation or the last reset
// left behind.
TEST_F(EngineVarTable, GlobalsHoldTheirDefaultsBeforeAnyConfiguration) {
    EXPECT_EQ(cv::ScreenWidth, 640);
    EXPECT_EQ(cv::MaxFPS, 0.0f);
    EXPECT_EQ(cv::IP, nullptr);
    EXPECT_EQ(cv::MaxExtrapolateTime, 0.5f);
    EXPECT_EQ(cv::MaxExtrapolateDist, 64.0f);
    EXPECT_EQ(cv::BandwidthTargetServer, 256000);
}

TEST_F(EngineVarTable, SettingEachVariableWritesItsGlobal) {
    const ConsoleVarDecl* table = JoinedTable();
    TestConsole console(table, con_GetEngineVarCount());
    for (int i = 0; i < con_GetEngineVarCount(); ++i) {
        const ConsoleVarDecl& row = table[i];
        SCOPED_TRACE(row.name);
        // Each row gets a value of its own, so a write that lands in the wrong global shows up.
        // ScreenWidth in row 38 is sent "40.75" and must hold 40, MaxFPS in row 58 is sent "60.75"
        // and keeps the fraction, and IP in row 0 stores "2.75" as plain text.
        const std::string value = std::to_string(i + 2) + ".75";
        con_SetVarString(&console.state, row.name, value.c_str());
        if (row.intTarget) {
            EXPECT_EQ(*row.intTarget, i + 2);
        } else if (row.floatTarget) {
            // Adding 0.75 to a small whole number is exact in a float, so plain equality is
            // enough.
            EXPECT_EQ(*row.floatTarget, static_cast<float>(i + 2) + 0.75f);
        } else {
            EXPECT_STREQ(*row.textTarget, value.c_str());
        }
    }
    // DebugLevel is the report gate.
    con_Execute(&console.state, "debuglevel 3");
    EXPECT_TRUE(sys_ShouldReport(3));
    EXPECT_FALSE(sys_ShouldReport(4));
}

TEST_F(EngineVarTable, CommandLineCannotSetTheFlaggedRowsButFilesCan) {
    TestConsole console(JoinedTable(), con_GetEngineVarCount());
    // Six closed rows and then an open one, so ScreenWidth reaching 800 proves that refused
    // assignments do not stop the rest of the line. Each closed row is given a value other than
    // its default, such as 9 for MaxExtrapolateDist, whose default is 64.
    const char* line = "ForceRemote 1; Prediction 0; PredictionLines 1; ShowConnStats 1; MaxExtrapolateTime 2;"
                       " MaxExtrapolateDist 9; ScreenWidth 800";
    // make_tuple copies the values. Holding references would compare the globals with themselves
    // and pass whatever happened.
    const auto before = std::make_tuple(cv::ForceRemote, cv::Prediction, cv::PredictionLines, cv::ShowConnStats,
                                        cv::MaxExtrapolateTime, cv::MaxExtrapolateDist);
    con_ExecuteLine(&console.state, line, kConsoleNoCommands, kConsoleVarCommandLine);
    EXPECT_EQ(std::make_tuple(cv::ForceRemote, cv::Prediction, cv::PredictionLines, cv::ShowConnStats,
                              cv::MaxExtrapolateTime, cv::MaxExtrapolateDist),
              before);
    EXPECT_EQ(cv::ScreenWidth, 800);

    // The same line again with just the last argument changed, so it is the mark for the source,
    // and not the rows or the values, that decides whether the assignment is allowed.
    con_ExecuteLine(&console.state, line, kConsoleNoCommands, kConsoleVarSave);
    EXPECT_EQ(cv::ForceRemote, 1);
    EXPECT_EQ(cv::Prediction, 0);
    EXPECT_EQ(cv::PredictionLines, 1);
    EXPECT_EQ(cv::ShowConnStats, 1);
    EXPECT_EQ(cv::MaxExtrapolateTime, 2.0f);
    EXPECT_EQ(cv::MaxExtrapolateDist, 9.0f);
}

// Client and server each keep a console of their own over one table, so a value set on either side
// is seen by both. Ending a console has to clear the texts it set itself and leave the other's
// alone.
TEST_F(EngineVarTable, BothSidesWriteTheSameGlobals) {
    TestConsole client(JoinedTable(), con_GetEngineVarCount());
    // The line above has already joined the table, so the plain getter is enough.
    TestConsole server(con_GetEngineVarTable(), con_GetEngineVarCount());
    con_Execute(&server.state, "DebugLevel 2");
    EXPECT_EQ(cv::DebugLevel, 2);
    EXPECT_TRUE(sys_ShouldReport(2));

    // Ending the server's store keeps the address the client set.
    con_Execute(&client.state, "IP 192.168.0.20");
    con_Execute(&server.state, "ShowClassTicksSpecific Door");
    con_Term(&server.state);
    EXPECT_STREQ(cv::IP, "192.168.0.20");
    // The text goes back to null along with the console that set it, so the global is not left
    // pointing into a store that has ended.
    EXPECT_EQ(cv::ShowClassTicksSpecific, nullptr);
    con_Term(&client.state);
    EXPECT_EQ(cv::IP, nullptr);
}

// Error reports on other threads read the level while the console sets it.
TEST_F(EngineVarTableThreads, DebugLevelSetWhileReportsReadIt) {
    // The console is used by this thread alone; what the two threads share is the report level.
    TestConsole console(JoinedTable(), con_GetEngineVarCount());
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            // True while the level is 2 and false while it is 0, so the reader meets both answers.
            // The count is not checked, because it depends on how the threads are scheduled.
            if (sys_ShouldReport(1)) reads.fetch_add(1);
        }
    });
    // Even turns set 2 and odd turns set 0. The last turn is 1999, which is odd, so the level must
    // end at 0.
    for (int i = 0; i < 2000; ++i) con_Execute(&console.state, i % 2 ? "DebugLevel 0" : "DebugLevel 2");
    stop.store(true);
    // The reader uses stop and reads from this frame, and destroying a thread that is still
    // joinable ends the process. A fatal assertion placed before this line could return early and
    // do just that.
    reader.join();
    EXPECT_EQ(cv::DebugLevel, 0);
}

}  // namespace
