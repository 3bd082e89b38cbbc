// Loading the client game module from the mounted content: a loose module in
// place, an archived one as a private copy that goes with the module, and
// every failure with its code, its text and its report, leaving no file and
// no module behind.
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/manager/client_mgr.h"
#include "client/manager/client_shell_module.h"
#include "client_test_support.h"
#include "core/modules/bm_module.h"
#include "core/console/console_print.h"
#include "core/errors/error_report.h"
#include "core/errors/error_text.h"
#include "files/manager/file_mgr.h"
#include "qv_client_shell.h"
#include "support/disk_bytes.h"
#include "support/game_call_record.h"
#include "support/print_capture.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> Built(const char* name) { return test_bytes::ReadDisk(BuiltFile(name)); }

class ClientModule : public ::testing::Test {
protected:
    void SetUp() override {
        manager_ = CreateClientMgr();
        ASSERT_NE(manager_, nullptr);
        prints_.Clear();
        cv::DebugLevel = 1;
    }
    void TearDown() override {
        cv::DebugLevel = 0;
        DeleteClientMgr(manager_);
        GetFileMgr().Term();
    }

    void Mount(const std::string& tree) { ASSERT_NE(GetFileMgr().AddTree(folder_.Disk(tree).c_str()), nullptr); }
    std::string RecordOfModule() const { return records_.Client(); }

    WorkingFolder folder_;
    CClientMgr* manager_ = nullptr;
    IClientShell* shell_ = nullptr;
    CInterfaceHolderFor<IClientShell> shellHolder_{kClientShellName, kClientShellVersion, &shell_};
    GameCallRecords records_;
    PrintCapture prints_;
};

TEST_F(ClientModule, AnArchivedModuleRunsFromAPrivateCopyThatGoesWithIt) {
    folder_.ContentArchive({{"GameClient.dll", Built("TestClient.dll")}});
    Mount("content.qvar");
    ASSERT_EQ(InitClientShellQN(*manager_), QV_OK);
    LoadedModule* const module = manager_->GetClientModule();
    ASSERT_NE(module, nullptr);
    ASSERT_NE(shell_, nullptr);
    EXPECT_STREQ(shell_->GetClassName(), "CTestClientShell");
    // The module got its own record at once.
    EXPECT_EQ(RecordOfModule(), "SetInstanceHandle module\n");

    const fs::path copy(module->fileToDelete);
    EXPECT_EQ(copy.filename(), "GameClient.dll");
    EXPECT_EQ(copy.parent_path().parent_path(), fs::path(folder_.Disk("tmp")));
    struct stat info;
    ASSERT_EQ(::stat(copy.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(folder_.TempEntries().size(), 1u);
    EXPECT_TRUE(prints_.Prints().empty());

    manager_->FreeClientModule();
    EXPECT_EQ(shell_, nullptr);
    EXPECT_FALSE(os_IsModuleLoaded(kClientModuleFile));
    EXPECT_TRUE(folder_.TempEntries().empty());
}

TEST_F(ClientModule, ALooseModuleIsLoadedInPlaceAndKept) {
    folder_.ContentFolder("TestClient.dll");
    Mount("content");
    ASSERT_EQ(InitClientShellQN(*manager_), QV_OK);
    ASSERT_NE(manager_->GetClientModule(), nullptr);
    EXPECT_STREQ(manager_->GetClientModule()->fileToDelete, "");
    EXPECT_TRUE(folder_.TempEntries().empty());
    // Loading again first frees the module held.
    ASSERT_EQ(InitClientShellQN(*manager_), QV_OK);
    EXPECT_EQ(RecordOfModule(), "SetInstanceHandle module\n");
    manager_->Term();
    EXPECT_FALSE(os_IsModuleLoaded(kClientModuleFile));
    EXPECT_TRUE(fs::exists(folder_.Disk("content/GameClient.dll")));
}

// The sample game's module registers both of its interfaces.
TEST_F(ClientModule, TheSampleGamesModuleRegistersItsShell) {
    folder_.ContentFolder("GameClient.dll");
    Mount("content");
    ASSERT_EQ(InitClientShellQN(*manager_), QV_OK);
    ASSERT_NE(shell_, nullptr);
    EXPECT_STREQ(shell_->GetClassName(), "CGameClientShell");
    EXPECT_EQ(RecordOfModule(), "(no record)");
    manager_->FreeClientModule();
}

// The instance handle is optional: a module without it still loads, and is
// never handed its record.
TEST_F(ClientModule, AModuleWithoutAnInstanceHandleStillLoads) {
    folder_.ContentFolder("TestClientNoHandle.dll");
    Mount("content");
    ASSERT_EQ(InitClientShellQN(*manager_), QV_OK);
    ASSERT_NE(shell_, nullptr);
    EXPECT_NE(manager_->GetClientModule(), nullptr);
    EXPECT_EQ(RecordOfModule(), "");
    EXPECT_TRUE(prints_.Prints().empty());
    manager_->FreeClientModule();
}

struct FailureCase {
    const char* title;
    const char* member;  // the file packed as "GameClient.dll"; null: no such member
    bool garbage;        // pack bytes that are no module instead
    QVResult code;
    const char* codeName;
    const char* detail;
    const char16_t* text;
    std::size_t keep = 0;  // bytes of the member packed; 0: all of it
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.title; }

class ClientModuleFailure : public ClientModule, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ClientModuleFailure, StoresItsTextReportsAndLeavesNothing) {
    const FailureCase& c = GetParam();
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> members = {{"game.cfg", {'\n'}}};
    if (c.garbage) members.push_back({"GameClient.dll", {'n', 'o', 'p', 'e'}});
    if (c.member) {
        std::vector<std::uint8_t> bytes = Built(c.member);
        ASSERT_LT(c.keep, bytes.size());
        if (c.keep > 0) bytes.resize(c.keep);
        members.push_back({"GameClient.dll", bytes});
    }
    folder_.ContentArchive(members);
    Mount("content.qvar");

    EXPECT_EQ(InitClientShellQN(*manager_), c.code);
    EXPECT_EQ(std::u16string(manager_->GetErrorText()), std::u16string(c.text));
    const std::vector<std::string> printed = prints_.Prints();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], std::string("QV ERROR: InitClientShellQN returned ") + c.codeName + " (" + c.detail + ")");
    EXPECT_EQ(manager_->GetClientModule(), nullptr);
    EXPECT_EQ(shell_, nullptr);
    EXPECT_FALSE(os_IsModuleLoaded(kClientModuleFile));
    EXPECT_TRUE(folder_.TempEntries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    ClientModule, ClientModuleFailure,
    ::testing::Values(
        FailureCase{"not in the content", nullptr, false, QV_ERRORCOPYINGFILE, "QV_ERRORCOPYINGFILE", "GameClient.dll",
                    u"Unable to copy GameClient.dll out of the game resources."},
        FailureCase{"not a module", nullptr, true, QV_MISSINGSHELLDLL, "QV_MISSINGSHELLDLL", " ",
                    u"Unable to load the client game module GameClient.dll."},
        FailureCase{"no client shell", "BmNoShell.dll", false, QV_INVALIDSHELLDLL, "QV_INVALIDSHELLDLL", " ",
                    u"The client game module GameClient.dll is not a valid client game module."},
        // Mapped as it is, a module cut short ends the process with SIGBUS in
        // the loader: it is refused before loading, and its copy goes.
        FailureCase{"cut short", "GameClient.dll", false, QV_MISSINGSHELLDLL, "QV_MISSINGSHELLDLL", " ",
                    u"Unable to load the client game module GameClient.dll.", 20000}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
