// The main window's rules on the fake window system: activation, Close, the
// key queues, the system commands and what happens before running.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/errors/error_text.h"
#include "core/startup/window_proc.h"
#include "qv_key_codes.h"
#include "startup_fixture.h"

namespace {

using namespace startup_test;

// The defaults describe an active window with sound running and no event seen, so a row names just
// what differs from that. The upper fields are set before the messages, the lower ones compared
// afterwards.
struct ActivationCase {
    const char* title;
    std::vector<int> activations;  // 1 activating, 0 deactivating, in order
    bool soundInitialised = true;
    bool rendererShutDownByGame = false;
    bool closeRequested = false;
    QVResult restartResult = QV_OK;
    // Set to 0 where a row has to show that an activation raises the flag by itself.
    std::uint32_t appActiveBefore = 1;
    // Expected.
    int termRenders = 0;
    int restarts = 0;
    int focusLostEvents = 0;
    int focusBackEvents = 0;
    int pauses = 0;
    int resumes = 0;
    int cursorRefreshes = 0;
    std::uint32_t focusLost = 0;
    std::uint32_t appActive = 1;
    bool quits = false;  // with the restore-video text pending
};

// GoogleTest finds this through the argument type and prints the title; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const ActivationCase& c, std::ostream* out) { *out << c.title; }

class ActivationRules : public StartupTest, public ::testing::WithParamInterface<ActivationCase> {};

// Posts the activations of the row, runs the message loop over all of them and compares the
// totals.
TEST_P(ActivationRules, OnlyTransitionsAct) {
    const ActivationCase& c = GetParam();
    SCOPED_TRACE(c.title);
    EnterRunning();
    // Written after EnterRunning(), so that these are the values the messages meet.
    recorder_.soundInitialised = c.soundInitialised;
    recorder_.restartResult = c.restartResult;
    g_ClientGlobals.rendererShutDownByGame = c.rendererShutDownByGame ? 1 : 0;
    g_ClientGlobals.closeRequested = c.closeRequested ? 1 : 0;
    g_ClientGlobals.appActive = c.appActiveBefore;
    for (const int activating : c.activations) window_.Post(WindowMessageKind::ActivateApp, activating);

    std::int32_t exitCode = -1;
    // Pump() returns true when the loop ended with a quit. The exit code starts at -1 so that the
    // 0 expected below must have been written.
    EXPECT_EQ(Pump(&exitCode), c.quits);

    EXPECT_EQ(recorder_.terms, c.termRenders);
    EXPECT_EQ(recorder_.restarts, c.restarts);
    EXPECT_EQ(shell_.Count(CLIENTSHELL_EVENT_FOCUS_LOST), c.focusLostEvents);
    EXPECT_EQ(shell_.Count(CLIENTSHELL_EVENT_FOCUS_BACK), c.focusBackEvents);
    EXPECT_EQ(recorder_.pauses, c.pauses);
    EXPECT_EQ(recorder_.resumes, c.resumes);
    EXPECT_EQ(cursor_.refreshes, c.cursorRefreshes);
    EXPECT_EQ(g_ClientGlobals.focusLost, c.focusLost);
    EXPECT_EQ(g_ClientGlobals.appActive, c.appActive);
    // Activation messages are handled completely and not passed on.
    EXPECT_TRUE(window_.DefaultProcessed().empty());
    if (c.quits) {
        // The pending text is the one for QV_UNABLETORESTOREVIDEO, not for the code the restart
        // returned.
        char16_t expected[256];
        sys_GetErrorText(expected, 256, QV_UNABLETORESTOREVIDEO);
        EXPECT_EQ(std::u16string(g_ClientGlobals.errorText), std::u16string(expected));
        EXPECT_EQ(exitCode, 0);
    } else {
        EXPECT_EQ(g_ClientGlobals.errorText[0], u'\0');
    }
}

// A row traced: for {0, 1, 1} the 0 shuts the renderer down, pauses the sound and sends the
// focus-lost event; the first 1 undoes all three; the second finds no lost focus and just
// refreshes the cursor, hence two refreshes and one of everything else. A failed restart still
// sends the focus-back event and resumes the sound before the quit. Test names may not contain
// blanks, so they are built from the index and the title is left to PrintTo.
INSTANTIATE_TEST_SUITE_P(
    WindowProc, ActivationRules,
    ::testing::Values(
        ActivationCase{.title = "deactivating twice shuts the renderer down once",
                       .activations = {0, 0},
                       .termRenders = 1, .focusLostEvents = 1, .pauses = 1,
                       .focusLost = 1, .appActive = 0},
        ActivationCase{.title = "activating without a deactivation only refreshes cursor and flag",
                       .activations = {1}, .appActiveBefore = 0,
                       .cursorRefreshes = 1},
        ActivationCase{.title = "losing and regaining focus restarts the renderer and sound",
                       .activations = {0, 1},
                       .termRenders = 1, .restarts = 1, .focusLostEvents = 1, .focusBackEvents = 1,
                       .pauses = 1, .resumes = 1, .cursorRefreshes = 1},
        ActivationCase{.title = "regaining twice restarts once",
                       .activations = {0, 1, 1},
                       .termRenders = 1, .restarts = 1, .focusLostEvents = 1, .focusBackEvents = 1,
                       .pauses = 1, .resumes = 1, .cursorRefreshes = 2},
        ActivationCase{.title = "a renderer the game shut down is not restarted",
                       .activations = {0, 1}, .rendererShutDownByGame = true,
                       .termRenders = 1, .restarts = 0, .focusLostEvents = 1, .focusBackEvents = 1,
                       .pauses = 1, .resumes = 1, .cursorRefreshes = 1},
        ActivationCase{.title = "a failed restart leaves its text pending and quits",
                       .activations = {0, 1}, .restartResult = QV_ERRORLOADINGRENDERDLL,
                       .termRenders = 1, .restarts = 1, .focusLostEvents = 1, .focusBackEvents = 1,
                       .pauses = 1, .resumes = 1, .cursorRefreshes = 1, .quits = true},
        ActivationCase{.title = "sound is left alone while it is not started",
                       .activations = {0, 1}, .soundInitialised = false,
                       .termRenders = 1, .restarts = 1, .focusLostEvents = 1, .focusBackEvents = 1,
                       .cursorRefreshes = 1},
        ActivationCase{.title = "after Close a deactivation does not pause sounds",
                       .activations = {0}, .closeRequested = true,
                       .termRenders = 1, .focusLostEvents = 1, .pauses = 0,
                       .focusLost = 1, .appActive = 0}),
    [](const ::testing::TestParamInfo<ActivationCase>& info) { return "Case" + std::to_string(info.index); });

// Follows a close from the system command to the quit: sounds stop, the window is destroyed, and
// the destruction ends the loop.
TEST_F(StartupTest, SystemCloseStopsSoundsAndEndsTheLoopThroughDestroy) {
    EnterRunning();
    recorder_.soundInitialised = true;
    window_.Post(WindowMessageKind::ActivateApp, 1);  // the window has the focus
    window_.PostSysCommand(SysCommandId::Close);

    std::int32_t exitCode = -1;
    EXPECT_TRUE(Pump(&exitCode));
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(g_ClientGlobals.closeRequested, 1u);
    // One stop was recorded, with the argument false.
    EXPECT_EQ(recorder_.stopAlls, std::vector<bool>{false});
    // Closing deactivated the application on the way: renderer down, no pause.
    EXPECT_EQ(recorder_.terms, 1);
    EXPECT_EQ(shell_.Count(CLIENTSHELL_EVENT_FOCUS_LOST), 1);
    // Sound is initialised, so a plain deactivation would have paused it; closeRequested was
    // already set when this one arrived.
    EXPECT_EQ(recorder_.pauses, 0);
    EXPECT_FALSE(window_.IsWindow(g_ClientGlobals.mainWindow));
    // An ordinary close leaves no error text to show.
    EXPECT_EQ(g_ClientGlobals.errorText[0], u'\0');
}

// Unlike the test above, this one does not set soundInitialised; the close must go through all the
// same.
TEST_F(StartupTest, CloseWithoutSoundStopsNothing) {
    EnterRunning();
    window_.PostSysCommand(SysCommandId::Close);
    EXPECT_TRUE(Pump());
    EXPECT_TRUE(recorder_.stopAlls.empty());
    EXPECT_EQ(g_ClientGlobals.closeRequested, 1u);
}

TEST_F(StartupTest, KeyQueuesHoldOneHundredEntriesAndDropTheRest) {
    EnterRunning();
    // Posts one key more than a queue holds. The repeat count is the low part of the second
    // parameter: for i = 4 the value is 0x00390005 and the queue has to report 5.
    for (std::uint32_t i = 0; i < kKeyQueueSize + 1; ++i) {
        // The second parameter carries more than the repeat count.
        window_.Post(WindowMessageKind::KeyDown, QV_KEY_A + (i % 26), 0x00390000 | (i + 1));
        // Characters are posted between the keys to show that they neither enter the key queues
        // nor go to the default processing.
        window_.Post(WindowMessageKind::Char, u'a');
        window_.Post(WindowMessageKind::KeyUp, QV_KEY_0 + (i % 10));
    }
    EXPECT_FALSE(Pump());

    ASSERT_EQ(sys_GetKeyDownCount(), kKeyQueueSize);
    ASSERT_EQ(sys_GetKeyUpCount(), kKeyQueueSize);
    // The entries kept are the first ones in order of arrival, so the key posted last is the one
    // lost.
    for (std::uint32_t i = 0; i < kKeyQueueSize; ++i) {
        EXPECT_EQ(sys_GetKeyDown(i), QV_KEY_A + (i % 26));
        EXPECT_EQ(sys_GetKeyDownRepeat(i), i + 1);
        EXPECT_EQ(sys_GetKeyUp(i), QV_KEY_0 + (i % 10));
    }
    // Keys and characters never reach the default processing.
    EXPECT_TRUE(window_.DefaultProcessed().empty());

    // The two queues are cleared separately: the next key goes to index 0 of the emptied one while
    // the key-up queue stays full.
    sys_ClearKeyDowns();
    window_.Post(WindowMessageKind::KeyDown, QV_KEY_RETURN, 1);
    EXPECT_FALSE(Pump());
    EXPECT_EQ(sys_GetKeyDownCount(), 1u);
    EXPECT_EQ(sys_GetKeyDown(0), QV_KEY_RETURN);
    EXPECT_EQ(sys_GetKeyUpCount(), kKeyQueueSize);
}

// One message sent straight to the window procedure, the state it meets, its return value, and
// whether it went on to the default processing.
struct MessageCase {
    const char* title;
    WindowMessage message;
    bool minimized = false;
    bool rendererUp = false;
    std::intptr_t result = 0;
    bool defaultProcessed = false;
};

void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.title; }

// Joins the start-up fixture with a parameter, so each row runs on a fixture of its own.
class MessageRules : public StartupTest, public ::testing::WithParamInterface<MessageCase> {};

// Calls MainWndProc directly instead of posting, because the return value is part of the rule and
// a pumped message would not show it.
TEST_P(MessageRules, ResultAndDefaultProcessing) {
    const MessageCase& c = GetParam();
    SCOPED_TRACE(c.title);
    EnterRunning();
    window_.SetMinimized(c.minimized);
    recorder_.rendererInitialised = c.rendererUp;
    // The parameter is constant and was built before any window existed, so a copy receives the
    // handle that EnterRunning() produced.
    WindowMessage message = c.message;
    message.window = g_ClientGlobals.mainWindow;
    EXPECT_EQ(MainWndProc(message), c.result);
    EXPECT_EQ(window_.DefaultProcessed().size(), c.defaultProcessed ? 1u : 0u);
}

// Leaves the window unset; the tests fill it in once the main window exists.
WindowMessage Message(WindowMessageKind kind, std::uintptr_t first = 0) {
    WindowMessage message;
    message.kind = kind;
    message.first = first;
    return message;
}

// The command id travels in the first parameter of the message.
WindowMessage SysCommand(SysCommandId id) {
    return Message(WindowMessageKind::SysCommand, static_cast<std::uintptr_t>(id));
}

// The last four values of a row are minimised, renderer up, return value and default processing. A
// swallowed system command answers 1, while a message handled in another way answers 0. The screen
// saver and erase rows come in pairs that differ in one state flag, which shows that the flag
// decides.
INSTANTIATE_TEST_SUITE_P(
    WindowProc, MessageRules,
    ::testing::Values(
        MessageCase{"paint draws nothing", Message(WindowMessageKind::Paint), false, false, 0, false},
        MessageCase{"erase while the renderer is up does nothing", Message(WindowMessageKind::EraseBackground),
                    false, true, 0, false},
        MessageCase{"erase while the renderer is down is the system's", Message(WindowMessageKind::EraseBackground),
                    false, false, 0, true},
        MessageCase{"the menu key is swallowed", SysCommand(SysCommandId::KeyMenu), false, false, 1, false},
        MessageCase{"the screen saver is swallowed", SysCommand(SysCommandId::ScreenSave), false, false, 1, false},
        MessageCase{"monitor power-down is swallowed", SysCommand(SysCommandId::MonitorPower), false, false, 1,
                    false},
        MessageCase{"the screen saver may run while minimised", SysCommand(SysCommandId::ScreenSave), true, false, 0,
                    true},
        MessageCase{"a system key is the system's", Message(WindowMessageKind::SysKeyDown, QV_KEY_F10), false, false,
                    0, true},
        MessageCase{"anything else is the system's", Message(WindowMessageKind::Other), false, false, 0, true}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return "Case" + std::to_string(info.index); });

// F4 arrives here as a system key without any system command, and it must have the same effect as
// Close. The F10 row above shows that other system keys are passed on.
TEST_F(StartupTest, AltF4ClosesLikeTheSystemMenu) {
    EnterRunning();
    recorder_.soundInitialised = true;
    window_.Post(WindowMessageKind::SysKeyDown, QV_KEY_F4);
    EXPECT_TRUE(Pump());
    EXPECT_EQ(g_ClientGlobals.closeRequested, 1u);
    EXPECT_EQ(recorder_.stopAlls, std::vector<bool>{false});
}

TEST_F(StartupTest, MessagesBeforeRunningGetDefaultProcessing) {
    EnterRunning();
    // EnterRunning() first supplies the window and the client manager; taking back just this flag
    // shows that the flag alone turns the rules off.
    g_ClientGlobals.running = 0;
    recorder_.soundInitialised = true;
    // Apart from Paint, these would each fill a queue, change the focus state or end the loop
    // while running.
    const std::vector<WindowMessage> messages = {
        Message(WindowMessageKind::KeyDown, QV_KEY_A), Message(WindowMessageKind::KeyUp, QV_KEY_A),
        Message(WindowMessageKind::ActivateApp, 0),   Message(WindowMessageKind::Paint),
        Message(WindowMessageKind::Destroy),
    };
    for (WindowMessage message : messages) {
        message.window = g_ClientGlobals.mainWindow;
        MainWndProc(message);
    }
    // Each message reached the default processing exactly once.
    EXPECT_EQ(window_.DefaultProcessed().size(), messages.size());
    EXPECT_EQ(sys_GetKeyDownCount(), 0u);
    EXPECT_EQ(sys_GetKeyUpCount(), 0u);
    EXPECT_EQ(g_ClientGlobals.focusLost, 0u);
    EXPECT_EQ(recorder_.terms, 0);
    EXPECT_FALSE(Pump());  // the destroy posted no quit

    // Running, but no client manager: the same.
    g_ClientGlobals.running = 1;
    // The second condition on its own: the flag is set again but there is no manager, so the key
    // is passed on and not queued.
    sys_SetClientMgr(nullptr);
    WindowMessage key = Message(WindowMessageKind::KeyDown, QV_KEY_A);
    key.window = g_ClientGlobals.mainWindow;
    MainWndProc(key);
    EXPECT_EQ(sys_GetKeyDownCount(), 0u);
    EXPECT_EQ(window_.DefaultProcessed().size(), messages.size() + 1);
}

}  // namespace
