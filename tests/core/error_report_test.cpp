/*
 * Checks how errors are reported: which reports are printed at a given debug level, how result
 * codes are turned into names, how long debug texts are cut, and when a trap or a message box is
 * raised. Most tests use a fixture that captures the console's prints and resets the two global
 * switches, DebugLevel and g_BreakOnError. The box test replaces the backend behind sys_ShowError
 * with functions of its own and puts the former one back at the end.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "core/console/console_print.h"
#include "core/errors/error_report.h"
#include "core/errors/error_show.h"
#include "core/errors/result_names.h"
#include "support/print_capture.h"

namespace {

class ErrorReport : public ::testing::Test {
protected:
    void SetUp() override {
        cv::DebugLevel = 0;
        g_BreakOnError = 0;
    }

    PrintCapture prints_;
};

TEST_F(ErrorReport, LevelGating) {
    struct Case {
        std::int32_t debugLevel;
        std::int32_t siteLevel;
        bool prints;
    };
    // A report prints when its site level is at most DebugLevel, so equal levels print: 14 with 15
    // stays silent and 15 with 15 prints.
    const Case cases[] = {
        {1, 2, false}, {1, 1, true}, {0, 0, true}, {0, 1, false}, {2, 2, true}, {3, 2, true}, {14, 15, false},
        {15, 15, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("DebugLevel " + std::to_string(c.debugLevel) + ", site " + std::to_string(c.siteLevel));
        prints_.Clear();
        cv::DebugLevel = c.debugLevel;
        // The code comes back whether or not the line is printed, so a caller can report and
        // return in one statement. A null text shows as a single blank between the brackets.
        EXPECT_EQ(sys_ReportError(c.siteLevel, QV_INVALIDPARAMS, "bm_GetInstanceHandle", nullptr), QV_INVALIDPARAMS);
        ASSERT_EQ(prints_.Prints().size(), c.prints ? 1u : 0u);
        if (c.prints) {
            EXPECT_EQ(prints_.Prints()[0], "QV ERROR: bm_GetInstanceHandle returned QV_INVALIDPARAMS ( )");
        }
    }
}

TEST_F(ErrorReport, NamesFlaggedAndUnnamedCodes) {
    cv::DebugLevel = 1;
    // A flag combined with the code is named after it, joined by a bar. The next report uses a
    // code without a name, which is printed as its number.
    sys_ReportError(kReportFailure, QV_SERVERERROR | ERROR_DISCONNECT, "CClientShell::Update", "the server failed");
    sys_ReportError(kReportFailure, 84, "Measure", "x");
    ASSERT_EQ(prints_.Prints().size(), 2u);
    EXPECT_EQ(prints_.Prints()[0],
              "QV ERROR: CClientShell::Update returned QV_SERVERERROR|ERROR_DISCONNECT (the server failed)");
    EXPECT_EQ(prints_.Prints()[1], "QV ERROR: Measure returned unnamed result 84 (x)");
}

TEST(ResultNames, TableOfNamedCodes) {
    std::size_t count = 0;
    const QVResultNameEntry* table = QVResultNameTable(&count);
    EXPECT_EQ(count, 56u);
    // Looking up each row's code must give that row's own name, which would fail if two rows
    // shared a code under different names.
    for (std::size_t i = 0; i < count; ++i) EXPECT_STREQ(QVResultName(table[i].code), table[i].name);
    EXPECT_STREQ(QVResultName(0), "QV_OK");
    EXPECT_STREQ(QVResultName(82), "QV_NOTSAMEGUID");
    // The numbering has gaps, and a code that falls in one gives null rather than a neighbour's
    // name.
    for (QVResult unnamed : {2u, 70u, 79u, 84u, 85u, 89u}) EXPECT_EQ(QVResultName(unnamed), nullptr);
    const QVResultNameEntry added[] = {{63, "QV_NOTCONNECTED"}, {64, "QV_INSIDE"},      {65, "QV_OUTSIDE"},
                                       {83, "QV_UNSUPPORTED"},  {86, "QV_YES"},         {87, "QV_NO"},
                                       {88, "QV_FILENOTFOUND"}, {93, "QV_NOTACQUIRED"}};
    for (const QVResultNameEntry& entry : added) EXPECT_STREQ(QVResultName(entry.code), entry.name);
    char text[64];
    EXPECT_STREQ(QVResultNameText(QV_ERROR | ERROR_SHUTDOWN, text, sizeof(text)), "QV_ERROR|ERROR_SHUTDOWN");
    // The size counts the terminating zero, so 4 bytes hold \"QV_\" and nothing more.
    EXPECT_STREQ(QVResultNameText(QV_OK, text, 4), "QV_");
}

TEST_F(ErrorReport, DebugPrintEndsOnlyTheTextsItCuts) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::string long497(497, 'a');
    const std::string long498(498, 'b');
    const std::string long600(600, 'c');
    // A text of up to 497 characters passes unchanged. From 498 on, the first 498 are kept and a
    // line end is added, so 600 characters come out as 498 plus the line end. The cut goes by
    // length alone, which is why a text that just fits with its own line end gets a second one.
    const Case cases[] = {
        {"plain", "plain"},
        {"ends\n", "ends\n"},
        {long497, long497},
        {long498, long498 + "\n"},
        {long497 + "\n", long497 + "\n\n"},  // 498 characters: cut and ended all the same
        {long600, std::string(498, 'c') + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        prints_.Clear();
        sys_DebugPrint("%s", c.text.c_str());
        ASSERT_EQ(prints_.Prints().size(), 1u);
        EXPECT_EQ(prints_.Prints()[0], c.expected);
    }
    prints_.Clear();
    // An empty result and a null format both print nothing, not even a blank line.
    sys_DebugPrint("%s", "");
    sys_DebugPrint(nullptr);
    EXPECT_TRUE(prints_.Prints().empty());
}

TEST_F(ErrorReport, ConsolePrintsUseTheDebugColour) {
    con_ReserveViewLines();
    sys_ConsolePrint("hello");
    sys_DebugPrint("n=%d", 5);
    // The newest line is at index 0, so the debug print made last comes before \"hello\". The lock
    // is kept while the lines are read in place.
    CConsoleOutput& output = con_GetOutput();
    CScopedLock lock(output.GetLock());
    EXPECT_STREQ(output.GetLines()[0]->text, "n=5");
    EXPECT_EQ(output.GetLines()[0]->colour, kDebugPrintColour);
    EXPECT_STREQ(output.GetLines()[1]->text, "hello");
    EXPECT_EQ(output.GetLines()[1]->colour, kDebugPrintColour);
}

// A signal handler may portably write only a few kinds of object, and a volatile sig_atomic_t is
// one of them.
volatile std::sig_atomic_t g_traps = 0;
void CountTrap(int) { g_traps = g_traps + 1; }

TEST_F(ErrorReport, BreakOnErrorRaisesTrapOnlyWhenSet) {
    // Without a handler, SIGTRAP would end the test program. The former handler is put back at the
    // end.
    auto previous = std::signal(SIGTRAP, CountTrap);
    sys_BreakOnError(QV_ERROR);
    EXPECT_EQ(g_traps, 0);
    g_BreakOnError = 1;
    // With DebugLevel at 0 this report is too detailed to print, yet it must still reach the break
    // hook.
    sys_ReportError(kReportArgument, QV_INVALIDPARAMS, "X", " ");
    EXPECT_EQ(g_traps, 1);
    EXPECT_TRUE(prints_.Prints().empty());  // the hook runs even when the line does not
    std::signal(SIGTRAP, previous);
}

// The backend is made of plain functions, and a lambda can become one only if it captures nothing.
// What the lambdas record or read therefore lives in globals.
std::vector<std::u16string> g_boxes;
std::vector<std::string> g_captions;
bool g_rendererUp = false;

TEST_F(ErrorReport, ShowErrorPrintsAndOpensABoxWhileTheRendererIsDown) {
    // The three functions open a box, say whether the renderer is up and give the caption. Setting
    // a backend returns the former one, which is kept so it can be restored.
    const ShowErrorBackend previous = sys_SetShowErrorBackend(
        {[](const char16_t* text, const char* caption) {
             g_boxes.push_back(text);
             g_captions.push_back(caption);
         },
         [] { return g_rendererUp; }, [] { return "Title"; }});
    sys_ShowError(u"Caf\u00E9 closed");
    ASSERT_EQ(prints_.Prints().size(), 1u);
    // The wide text is printed as UTF-8, so U+00E9 becomes the two bytes C3 A9, while the box
    // receives the text unconverted.
    EXPECT_EQ(prints_.Prints()[0], "Caf\xC3\xA9 closed");
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], u"Caf\u00E9 closed");
    EXPECT_EQ(g_captions[0], "Title");
    // With the renderer up the message is printed and no box opens, so the prints go to two and
    // the boxes stay at one.
    g_rendererUp = true;
    sys_ShowError(u"full screen");
    EXPECT_EQ(prints_.Prints().size(), 2u);
    EXPECT_EQ(g_boxes.size(), 1u);
    sys_SetShowErrorBackend(previous);
}

}  // namespace
