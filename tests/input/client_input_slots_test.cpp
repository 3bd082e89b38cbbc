// The client interface's keyboard and cursor slots over the fake window.
#include <gtest/gtest.h>

#include "client/input/client_input_slots.h"
#include "client/input/cursor.h"
#include "core/startup/client_globals.h"
#include "core/startup/main_window.h"
#include "platform/window/fake_window.h"
#include "support/report_watch.h"

namespace {

// Each test drives the slot functions, then checks their answers or what they left in the queues
// and the fake window. The slots take no window argument, so SetUp installs the fake as the window
// backend and puts its main window in the client globals before a slot is called. TearDown
// detaches the fake before it is destroyed with the fixture.
class ClientInputSlots : public ::testing::Test {
protected:
    void SetUp() override {
        sys_ClearClientGlobals();
        sys_SetWindowBackend(&window_);
        WindowCreateInfo info;
        g_ClientGlobals.mainWindow = window_.CreateMainWindow(info);
    }
    void TearDown() override {
        sys_SetWindowBackend(nullptr);
        sys_ClearClientGlobals();
    }

    FakeWindowBackend window_;
};

TEST_F(ClientInputSlots, AskTheWindowSystemAboutKeys) {
    window_.SetKeyDown('W', true);
    window_.SetKeyChar('W', u'w');
    bool down = false;
    std::uint16_t character = 0;
    ASSERT_EQ(cl_IsKeyDown('W', &down), QV_OK);
    EXPECT_TRUE(down);
    // The flag still holds true from the call before, so false proves that the slot wrote it.
    ASSERT_EQ(cl_IsKeyDown('S', &down), QV_OK);
    EXPECT_FALSE(down);
    ASSERT_EQ(cl_TranslateKey('W', &character), QV_OK);
    EXPECT_EQ(character, u'w');
    ASSERT_EQ(cl_TranslateKey('S', &character), QV_OK);
    EXPECT_EQ(character, 0u);

    // Argument checks print from "DebugLevel" 2 on.
    for (const std::int32_t level : {1, 2}) {
        ReportWatch watch(level);
        EXPECT_EQ(cl_IsKeyDown('W', nullptr), QV_INVALIDPARAMS);
        EXPECT_EQ(cl_TranslateKey('W', nullptr), QV_INVALIDPARAMS);
        // Both bad calls break at either level; the level decides only whether they print.
        EXPECT_EQ(watch.Breaks(), 2);
        EXPECT_EQ(watch.Reports().size(), level == 2 ? 2u : 0u) << level;
    }
}

TEST_F(ClientInputSlots, FlushInputEmptiesTheQueuesAndThePendingKeyMessages) {
    ASSERT_TRUE(sys_QueueKeyDown('A', 1));
    ASSERT_TRUE(sys_QueueKeyUp('A'));
    window_.Post(WindowMessageKind::KeyDown, 'B', 1);
    window_.Post(WindowMessageKind::Paint);
    EXPECT_EQ(cl_FlushInput(), QV_OK);
    EXPECT_EQ(sys_GetKeyDownCount(), 0u);
    EXPECT_EQ(sys_GetKeyUpCount(), 0u);
    EXPECT_EQ(window_.FlushCount(), 1);
    // The key message is gone and the paint message stays, so one is left and not none.
    EXPECT_EQ(window_.PendingCount(), 1u);
}

TEST_F(ClientInputSlots, GetCursorIsTheRegisteredCursor) { EXPECT_EQ(cl_GetCursor(), &cursor_GetCursor()); }

}  // namespace
