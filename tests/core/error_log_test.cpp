/*
 * Checks the log file that copies console prints to the disk. The log takes its file name from the
 * console variable errorlogfile when it opens, so a test names the log first, then opens it,
 * prints, closes it and reads the file back. The last test prints from two threads at once and
 * checks that no line is broken up.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "core/console/client_console.h"
#include "core/console/console_print.h"
#include "core/console/error_log.h"
#include "core/errors/error_report.h"
#include "core/errors/error_settings.h"
#include "support/disk_bytes.h"
#include "support/temp_folder.h"

namespace {

using test_bytes::ReadDiskText;

class ErrorLogTest : public ::testing::Test {
protected:
    // The client console has to exist before a test can name the log, because the name is one of
    // its variables.
    void SetUp() override {
        ASSERT_TRUE(folder_.Valid());
        ASSERT_TRUE(con_InitClientConsole());
        cv::AlwaysFlushLog = 0;
    }
    // The log is closed before the console that holds its name ends. Closing is harmless when the
    // test already closed it or never opened it.
    void TearDown() override {
        errlog_Close();
        con_SetPrintHook(nullptr);
        con_TermClientConsole();
    }
    void NameTheLog(const std::string& disk) {
        con_SetVarString(con_GetClientConsole(), "errorlogfile", disk.c_str());
    }

    TempFolder folder_;
};

TEST_F(ErrorLogTest, CopiesEveryPrintAsPrintedAndEndsEachLine) {
    const std::string log = folder_.Disk("run.log");
    NameTheLog(log);
    cv::AlwaysFlushLog = 1;
    errlog_Open();
    ASSERT_TRUE(errlog_IsOpen());
    // con_Print takes finished text, so the percent signs must arrive as they are. sys_DebugPrint
    // does format, which turns %d%% into 5%.
    con_Print(0xFFFFFFFFu, 0, "100% done, %s %d");
    sys_DebugPrint("%d%% of %s", 5, "it");
    con_Print(0xFFFFFFFFu, 0, "ends\n");
    con_Print(0xFFFFFFFFu, 0, "");
    con_Print(0xFFFFFFFFu, 0, "two\nlines");
    con_Print(0xFFFFFFFFu, 2, "above the view level");
    // A line end is added only where the print lacks one: \"ends\\n\" gets no second one, and the
    // empty print becomes a blank line. The print at level 2 is left out.
    const std::string expected = "100% done, %s %d\n5% of it\nends\n\ntwo\nlines\n";
    // Current on the disk before the log closes.
    EXPECT_EQ(ReadDiskText(log), expected);
    errlog_Close();
    EXPECT_FALSE(errlog_IsOpen());
    con_Print(0xFFFFFFFFu, 0, "after closing");
    EXPECT_EQ(ReadDiskText(log), expected);
}

TEST_F(ErrorLogTest, OpensOnceAndReadsItsNameWhenItOpens) {
    const std::string first = folder_.Disk("first.log");
    const std::string second = folder_.WriteFile("second.log", "old content\n");
    NameTheLog(first);
    errlog_Open();
    // Naming another file while the log is open changes nothing until the next opening, so \"one\"
    // still goes to the first file and the second keeps its old content.
    NameTheLog(second);
    errlog_Open();  // already open: nothing
    con_Print(0xFFFFFFFFu, 0, "one");
    errlog_Close();
    // A second close does nothing, just like the second open above.
    errlog_Close();
    EXPECT_EQ(ReadDiskText(first), "one\n");
    EXPECT_EQ(ReadDiskText(second), "old content\n");

    errlog_Open();  // now the new name, emptied
    con_Print(0xFFFFFFFFu, 0, "two");
    errlog_Close();
    EXPECT_EQ(ReadDiskText(second), "two\n");
    EXPECT_EQ(ReadDiskText(first), "one\n");
}

// The hook is a plain function pointer, so what it receives is collected in a global that the test
// clears first.
std::vector<std::string> g_hooked;
void Hook(const char* text) { g_hooked.push_back(text); }

TEST_F(ErrorLogTest, AFileThatCannotOpenLeavesTheLogClosedAndTheHookAlone) {
    g_hooked.clear();
    con_SetPrintHook(Hook);
    // Neither name can be opened as a file. A failed opening must not replace the print hook that
    // is already set.
    for (const std::string& name : {folder_.Disk("missing/folder/x.log"), folder_.Disk("")}) {
        NameTheLog(name);
        errlog_Open();
        EXPECT_FALSE(errlog_IsOpen()) << name;
    }
    con_Print(0xFFFFFFFFu, 0, "still hooked");
    EXPECT_EQ(g_hooked, (std::vector<std::string>{"still hooked"}));
}

TEST_F(ErrorLogTest, WithoutAFileNameTheLogIsErrorLogInTheWorkingFolder) {
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof(previous)), nullptr);
    // The default name is relative, so moving into the temporary folder keeps the test from
    // touching an error.log elsewhere. The working folder belongs to the whole process, and the
    // last line of the test goes back to the one saved here.
    ASSERT_EQ(::chdir(folder_.Disk().c_str()), 0);
    folder_.WriteFile("error.log", "from an earlier run\n");
    errlog_Open();
    con_Print(0xFFFFFFFFu, 0, "this run");
    errlog_Close();
    EXPECT_EQ(ReadDiskText(folder_.Disk("error.log")), "this run\n");
    ASSERT_EQ(::chdir(previous), 0);
}

// The loader thread prints too: its lines and the main thread's reach the
// log whole, one after another.
class ErrorLogThreads : public ErrorLogTest {};

TEST_F(ErrorLogThreads, LoaderAndMainLinesArriveWhole) {
    const std::string log = folder_.Disk("threads.log");
    NameTheLog(log);
    errlog_Open();
    constexpr int kLines = 2000;
    // Both threads run the same loop with different texts, so a line mixed from two prints would
    // equal neither of them.
    auto work = [](const char* text) {
        for (int i = 0; i < kLines; ++i) con_Print(0xFFFFFFFFu, 0, text);
    };
    std::thread loader(work, "from the loader thread");
    work("from the main thread");
    loader.join();
    errlog_Close();
    const std::string text = ReadDiskText(log);
    std::size_t start = 0;
    int lines = 0;
    // Each pass cuts out the text up to the next line end and moves start just past it. When none
    // is left, start is where the last whole line ended.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1, ++lines) {
        const std::string line = text.substr(start, end - start);
        ASSERT_TRUE(line == "from the loader thread" || line == "from the main thread") << line;
    }
    EXPECT_EQ(lines, 2 * kLines);
    // Start equal to the file's size means nothing follows the last line end, so no print was left
    // unfinished.
    EXPECT_EQ(start, text.size());
}

}  // namespace
