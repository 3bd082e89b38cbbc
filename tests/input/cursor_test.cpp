// The cursor interface on the fake system cursor: the modes over the show
// counter, and cursor files loaded from loose folders and from archives.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "client/input/cursor.h"
#include "core/startup/input_backends.h"
#include "files/manager/file_mgr.h"
#include "platform/window/fake_cursor.h"
#include "qv_cursor.h"
#include "support/disk_bytes.h"
#include "support/temp_folder.h"
#include "tools/archive/archive_writer.h"
#include "tools/cursor/cursor_writer.h"

namespace {

// Exercises the cursor interface, held by name and version, over a fake backend that records what
// it is told. A mode change moves the backend's show counter, and the cursor is visible while that
// counter is zero or more. Loading runs from a mounted folder or archive through the file manager
// and the file reader to a cursor made by the backend, and the handle that comes back is freed by
// the test. The cursor object and the file manager outlive a test, so the fixture clears them.
QV_HOLDER(IQVCursor, g_pCursor, kCursorName, kCursorVersion);

class Cursor : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.Valid());
        ASSERT_NE(g_pCursor, nullptr);
        // The mode left by an earlier test would change which calls the next one makes, so it is
        // cleared before the new backend goes in.
        cursor_GetCursor().Reset();
        sys_SetCursorBackend(&backend_);
        // Archive members are copied out into this folder.
        folder_.MakeFolder("temp");
        setenv("TMPDIR", folder_.Disk("temp").c_str(), 1);
    }
    // The members are destroyed after this, so the backend is detached and the mounted trees are
    // dropped while the fake and the folder still exist.
    void TearDown() override {
        sys_SetCursorBackend(nullptr);
        GetFileMgr().Term();
        unsetenv("TMPDIR");
    }

    // A failed ASSERT leaves this helper and not the calling test, which then goes on with nothing
    // mounted.
    void Mount(const std::string& path) { ASSERT_NE(GetFileMgr().AddTree(path.c_str()), nullptr) << path; }

    // Mounts an archive holding the members.
    void MountArchive(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& members) {
        CArchiveWriter writer;
        std::string error;
        for (const auto& [path, data] : members) ASSERT_TRUE(writer.AddMember(path, data, false, &error)) << error;
        ASSERT_TRUE(writer.WriteToFile(folder_.Disk("cursors.qvar"), &error)) << error;
        Mount(folder_.Disk("cursors.qvar"));
    }

    TempFolder folder_;
    FakeCursorBackend backend_;
};

TEST_F(Cursor, ModesMoveTheShowCounterOnlyAsFarAsTheyMust) {
    EXPECT_STREQ(g_pCursor->GetClassName(), "CQVCursor");
    EXPECT_EQ(g_pCursor->IsCursorModeAvailable(12345), QV_YES);
    // Mode 0 at start: asking for it again changes nothing.
    EXPECT_EQ(g_pCursor->SetCursorMode(0, false), QV_OK);
    EXPECT_EQ(backend_.ShowCalls(), 0);

    ASSERT_EQ(g_pCursor->SetCursorMode(1, false), QV_OK);
    EXPECT_EQ(backend_.ShowCalls(), 1);  // the counter is 0 already after one raise
    ASSERT_EQ(g_pCursor->SetCursorMode(0, false), QV_OK);
    ASSERT_EQ(g_pCursor->SetCursorMode(0, false), QV_OK);
    // The one raise took the counter from 0 to 1, and hiding takes two lowers to reach -1. The
    // second request for mode 0 adds nothing.
    EXPECT_EQ(backend_.Count(), 0 + 1 - 2);
    EXPECT_FALSE(backend_.IsShown());
    // Going from 0 to 1 changed nothing on screen; the one change is the step from 0 to -1.
    EXPECT_EQ(backend_.VisibilityChanges(), 1);

    // Shown, then lowered twice behind the interface's back: only the forced
    // call repairs it.
    ASSERT_EQ(g_pCursor->SetCursorMode(1, false), QV_OK);
    backend_.ShowCursor(false);
    backend_.ShowCursor(false);
    ASSERT_EQ(g_pCursor->SetCursorMode(1, false), QV_OK);
    // Mode 1 had brought the counter to 0 and the two outside calls took it to -2. Asking for the
    // mode already held does not move it.
    EXPECT_EQ(backend_.Count(), -2);
    ASSERT_EQ(g_pCursor->SetCursorMode(1, true), QV_OK);
    // Forced, the call raises twice and stops at 0, the lowest value that shows the cursor.
    EXPECT_EQ(backend_.Count(), 0);
    EXPECT_TRUE(backend_.IsShown());

    // Other modes are kept and leave the cursor alone, refreshed or not.
    ASSERT_EQ(g_pCursor->SetCursorMode(7, false), QV_OK);
    std::uint32_t mode = 0;
    ASSERT_EQ(g_pCursor->GetCursorMode(&mode), QV_OK);
    EXPECT_EQ(mode, 7u);
    const int calls = backend_.ShowCalls();
    EXPECT_EQ(g_pCursor->RefreshCursor(), QV_OK);
    EXPECT_EQ(backend_.ShowCalls(), calls);
    EXPECT_TRUE(backend_.IsShown());

    // Refreshing mode 0 hides a cursor something else showed.
    ASSERT_EQ(g_pCursor->SetCursorMode(0, false), QV_OK);
    backend_.ShowCursor(true);
    backend_.ShowCursor(true);
    ASSERT_EQ(g_pCursor->RefreshCursor(), QV_OK);
    // Mode 0 had left -1, the two outside raises made it 1, and the refresh lowers it twice.
    EXPECT_EQ(backend_.Count(), -1);
    EXPECT_EQ(g_pCursor->GetCursorMode(nullptr), QV_INVALIDPARAMS);
}

TEST_F(Cursor, LoadsFromAnArchiveThroughATemporaryCopyThatIsGoneAfterwards) {
    const CursorFileImage written = cursor_MakeTestImage(16, 16, 8, 4);
    std::vector<std::uint8_t> damaged = cursor_WriteFile({written});
    damaged[2] = 1;  // an icon
    const std::vector<std::uint8_t> cut(damaged.begin(), damaged.begin() + 40);
    MountArchive({{"cursors\\arrow.cur", cursor_WriteFile({written})},
                  {"cursors\\icon.cur", damaged},
                  {"cursors\\cut.cur", cut}});

    CursorHandle* handle = nullptr;
    ASSERT_EQ(g_pCursor->LoadCursorFromFile("cursors\\arrow.cur", &handle), QV_OK);
    ASSERT_NE(handle, nullptr);
    // Checked straight after the load: the copy is gone while the cursor made from it is still in
    // use.
    EXPECT_TRUE(FolderEntries(folder_.Disk("temp")).empty());
    ASSERT_EQ(backend_.Cursors().size(), 1u);
    const CursorImage& made = backend_.Cursors().begin()->second;
    EXPECT_EQ(made.pixels, cursor_ExpectedPixels(written));
    EXPECT_EQ(made.hotX, written.hotX);
    EXPECT_EQ(made.hotY, written.hotY);

    ASSERT_EQ(g_pCursor->SetCursor(handle), QV_OK);
    EXPECT_EQ(backend_.Current(), backend_.Cursors().begin()->first);
    EXPECT_EQ(g_pCursor->FreeCursor(handle), QV_OK);
    EXPECT_TRUE(backend_.Cursors().empty());
    // Freeing the cursor that is set also takes it off, so no freed cursor stays current.
    EXPECT_EQ(backend_.Current(), 0u);

    // Damaged or cut: refused with nothing made and no copy left.
    for (const char* name : {"cursors\\icon.cur", "cursors\\cut.cur"}) {
        // A non-null address that is never followed; it shows that a failed load clears the handle
        // and does not just leave it.
        handle = reinterpret_cast<CursorHandle*>(&backend_);
        EXPECT_EQ(g_pCursor->LoadCursorFromFile(name, &handle), QV_ERROR) << name;
        EXPECT_EQ(handle, nullptr);
        EXPECT_TRUE(FolderEntries(folder_.Disk("temp")).empty()) << name;
    }
    EXPECT_TRUE(backend_.Cursors().empty());

    handle = reinterpret_cast<CursorHandle*>(&backend_);
    EXPECT_EQ(g_pCursor->LoadCursorFromFile("cursors\\none.cur", &handle), QV_FILENOTFOUND);
    EXPECT_EQ(handle, nullptr);
}

TEST_F(Cursor, LoadsALooseFileInPlaceAndRefusesWhatTheSystemCannotShow) {
    folder_.MakeFolder("loose");
    test_bytes::WriteDisk(folder_.Disk("loose/hand.cur"), cursor_WriteFile({cursor_MakeTestImage(8, 8, 32, 2)}));
    Mount(folder_.Disk("loose"));
    CursorHandle* handle = nullptr;
    // The name differs in case from the one on disk, and the lookup still finds it.
    ASSERT_EQ(g_pCursor->LoadCursorFromFile("HAND.CUR", &handle), QV_OK);
    // The loose file has to survive the load: it is the user's own file and not a copy to delete.
    EXPECT_TRUE(FolderEntries(folder_.Disk("loose")) == std::vector<std::string>{"hand.cur"});
    EXPECT_EQ(g_pCursor->FreeCursor(handle), QV_OK);

    // The file itself is good; now it is the backend that will not make a cursor from it.
    backend_.FailCreate(true);
    EXPECT_EQ(g_pCursor->LoadCursorFromFile("hand.cur", &handle), QV_ERROR);
    EXPECT_EQ(handle, nullptr);
}

TEST_F(Cursor, RefusesNullsAndRecordsWithoutACursor) {
    // A record that holds no cursor is refused by SetCursor just as null is, while freeing null
    // counts as done.
    CursorHandle empty;
    EXPECT_EQ(g_pCursor->SetCursor(nullptr), QV_INVALIDPARAMS);
    EXPECT_EQ(g_pCursor->SetCursor(&empty), QV_INVALIDPARAMS);
    EXPECT_EQ(g_pCursor->FreeCursor(nullptr), QV_OK);
    EXPECT_EQ(g_pCursor->LoadCursorFromFile("a.cur", nullptr), QV_INVALIDPARAMS);
    CursorHandle* handle = &empty;
    EXPECT_EQ(g_pCursor->LoadCursorFromFile(nullptr, &handle), QV_INVALIDPARAMS);
    EXPECT_EQ(handle, nullptr);
}

}  // namespace
