// The sys_ accessors of ClientGlobals.
#include <gtest/gtest.h>

#include <string>

#include "core/startup/client_globals.h"
#include "core/errors/error_report.h"
#include "qv_key_codes.h"
#include "startup_fixture.h"

namespace {

using namespace startup_test;

// The last Pump() must be false, so the one Pump() before it has to use up the requests of all
// four calls made since the first. The text is stored whether or not the client runs; only the
// request depends on running.
TEST_F(StartupTest, QuitKeepsAtMost499UnitsAndPostsOnlyWhileRunning) {
    EnterRunning();
    const std::u16string longText(600, u'x');
    sys_Quit(longText.c_str());
    EXPECT_EQ(std::u16string(g_ClientGlobals.errorText), std::u16string(499, u'x'));
    EXPECT_TRUE(Pump());

    // A surrogate pair straddling the limit is dropped whole.
    std::u16string paired(498, u'y');
    // 498 units plus a pair make 500, one over the limit. A plain cut at 499 would leave the first
    // half of the pair as a lone surrogate, so the text ends at 498.
    paired += u"\U0001F600";
    sys_Quit(paired.c_str());
    EXPECT_EQ(std::u16string(g_ClientGlobals.errorText), std::u16string(498, u'y'));

    sys_Quit(u"");
    EXPECT_EQ(g_ClientGlobals.errorText[0], u'\0');
    // Puts text back first: errorText is already empty here, and the null case would pass without
    // clearing anything.
    sys_Quit(u"again");
    sys_Quit(nullptr);
    EXPECT_EQ(g_ClientGlobals.errorText[0], u'\0');
    EXPECT_TRUE(Pump());

    g_ClientGlobals.running = 0;
    sys_Quit(u"kept for the exit box");
    EXPECT_EQ(std::u16string(g_ClientGlobals.errorText), u"kept for the exit box");
    EXPECT_FALSE(Pump());
}

TEST_F(StartupTest, ConsoleUpCountsOnlyWhileTheConsoleIsEnabled) {
    EnterRunning();
    sys_SetConsoleUp(true);
    EXPECT_TRUE(sys_IsConsoleUp());
    // Disabling drops the up state rather than hiding it, so enabling again starts with the
    // console down.
    sys_SetConsoleEnable(false);
    EXPECT_FALSE(sys_IsConsoleEnabled());
    EXPECT_FALSE(sys_IsConsoleUp());
    sys_SetConsoleEnable(true);
    EXPECT_FALSE(sys_IsConsoleUp());  // disabling cleared it
    sys_SetConsoleUp(true);
    // Writing the field goes round sys_SetConsoleEnable() and its clearing, so sys_IsConsoleUp()
    // has to test consoleEnabled itself.
    g_ClientGlobals.consoleEnabled = 0;
    EXPECT_FALSE(sys_IsConsoleUp());
}

TEST_F(StartupTest, KeyEntriesBeyondTheCountReadAsZero) {
    EnterRunning();
    ASSERT_TRUE(sys_QueueKeyDown(QV_KEY_SPACE, 3));
    ASSERT_TRUE(sys_QueueKeyUp(QV_KEY_SPACE));
    EXPECT_EQ(sys_GetKeyDown(0), QV_KEY_SPACE);
    EXPECT_EQ(sys_GetKeyDownRepeat(0), 3u);
    // One entry is queued, so index 1 is the first past the count.
    EXPECT_EQ(sys_GetKeyDown(1), 0u);
    EXPECT_EQ(sys_GetKeyDownRepeat(1000), 0u);
    EXPECT_EQ(sys_GetKeyUp(1000), 0u);
    sys_ClearKeyUps();
    EXPECT_EQ(sys_GetKeyUpCount(), 0u);
    EXPECT_EQ(sys_GetKeyUp(0), 0u);
}

TEST_F(StartupTest, KeyStateTranslationAndFlushGoToTheWindowSystem) {
    EnterRunning();
    window_.SetKeyDown(QV_KEY_SHIFT, true);
    window_.SetKeyChar(QV_KEY_A, u'A');
    EXPECT_TRUE(sys_IsKeyDown(QV_KEY_SHIFT));
    EXPECT_FALSE(sys_IsKeyDown(QV_KEY_CONTROL));
    EXPECT_EQ(sys_TranslateKey(QV_KEY_A), u'A');
    EXPECT_EQ(sys_TranslateKey(QV_KEY_F1), 0);

    window_.Post(WindowMessageKind::KeyDown, QV_KEY_A, 1);
    window_.Post(WindowMessageKind::Char, u'A');
    window_.Post(WindowMessageKind::KeyUp, QV_KEY_A);
    window_.Post(WindowMessageKind::Paint);
    // The key down, char and key up leave the queue and the paint stays, so the later Pump() finds
    // no key to record.
    sys_FlushKeyMessages();
    EXPECT_EQ(window_.FlushCount(), 1);
    EXPECT_EQ(window_.PendingCount(), 1u);  // only the paint is left
    EXPECT_FALSE(Pump());
    EXPECT_EQ(sys_GetKeyDownCount(), 0u);
}

TEST_F(StartupTest, BreakOnErrorReachesTheErrorHook) {
    sys_SetBreakOnError(true);
    EXPECT_EQ(g_ClientGlobals.breakOnError, 1u);
    EXPECT_EQ(g_BreakOnError, 1u);
    // g_BreakOnError is a variable outside g_ClientGlobals, so zeroing the struct alone would
    // leave it at 1.
    sys_ClearClientGlobals();
    EXPECT_EQ(g_BreakOnError, 0u);
}

TEST_F(StartupTest, MessageBoxIsOwnedByTheMainWindowUntilItIsCleared) {
    EnterRunning();
    sys_MessageBox(u"Saved.", "Drossvale");
    // Saved before the field is zeroed, to compare with the first box's owner below.
    const PlatformWindowHandle window = g_ClientGlobals.mainWindow;
    g_ClientGlobals.mainWindow = 0;
    sys_MessageBox(u"Bye.", "Drossvale");
    ASSERT_EQ(window_.MessageBoxes().size(), 2u);
    EXPECT_EQ(window_.MessageBoxes()[0].owner, window);
    EXPECT_TRUE(window_.MessageBoxes()[0].ownerWasWindow);
    EXPECT_EQ(window_.MessageBoxes()[0].text, "Saved.");
    EXPECT_EQ(window_.MessageBoxes()[1].owner, 0u);
}

}  // namespace
