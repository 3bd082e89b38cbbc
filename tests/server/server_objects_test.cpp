// Loading the server game module into a class manager: the module joins the
// registry, hands over its classes, and its extracted copy lives exactly as
// long as it does; refusals store the server's error and leave nothing.
#include <stdlib.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/modules/bm_module.h"
#include "core/console/console_print.h"
#include "core/errors/error_report.h"
#include "files/manager/file_mgr.h"
#include "support/temp_folder.h"
#include "qv_server_shell.h"
#include "server/class_mgr.h"
#include "server/server_error.h"
#include "server/server_objects.h"
#include "support/disk_bytes.h"
#include "support/game_call_record.h"
#include "support/print_capture.h"
#include "tools/archive/archive_writer.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> BuiltBytes(const char* name) {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return test_bytes::ReadDisk((exe.parent_path() / name).string());
}

// Content archives in a temporary folder whose "tmp" takes the extracted
// copies; the engine messages are read from the current folder.
class ServerObjects : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.Valid());
        folder_.MakeFolder("tmp");
        fs::copy_file(std::string(QV_TEST_SOURCE_DIR) + "/content/enginemsg.txt", folder_.Disk("enginemsg.txt"));
        ::setenv("TMPDIR", folder_.Disk("tmp").c_str(), 1);
        char previous[4096] = "";
        if (::getcwd(previous, sizeof(previous))) previous_ = previous;
        ASSERT_EQ(::chdir(folder_.Disk().c_str()), 0);
        sm_ClearError();
        prints_.Clear();
        cv::DebugLevel = 1;
    }
    void TearDown() override {
        cv::DebugLevel = 0;
        GetFileMgr().Term();
        if (!previous_.empty()) {
            EXPECT_EQ(::chdir(previous_.c_str()), 0);
        }
        ::unsetenv("TMPDIR");
    }

    void MountArchive(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& members) {
        CArchiveWriter writer;
        std::string error;
        for (const auto& [name, bytes] : members) ASSERT_TRUE(writer.AddMember(name, bytes, true, &error)) << error;
        ASSERT_TRUE(writer.WriteToFile(folder_.Disk("content.qvar"), &error)) << error;
        ASSERT_NE(GetFileMgr().AddTree(folder_.Disk("content.qvar").c_str()), nullptr);
    }

    TempFolder folder_;
    std::string previous_;
    IServerShell* shell_ = nullptr;
    CInterfaceHolderFor<IServerShell> shellHolder_{kServerShellName, kServerShellVersion, &shell_};
    GameCallRecords records_;
    PrintCapture prints_;
};

TEST_F(ServerObjects, TheSampleModuleHandsOverItsClassesAndShell) {
    MountArchive({{"GameServer.dll", BuiltBytes("GameServer.dll")}});
    CClassMgr classes;
    ASSERT_EQ(LoadServerObjects(classes), QV_OK);
    ASSERT_NE(classes.GetModule(), nullptr);
    ASSERT_EQ(classes.GetClassCount(), 2u);
    ClassDef* const base = classes.GetClasses()[0];
    ClassDef* const prop = classes.GetClasses()[1];
    EXPECT_STREQ(base->name, "GameBase");
    EXPECT_STREQ(prop->name, "Prop");
    EXPECT_EQ(prop->parent, base);
    EXPECT_EQ(prop->construct, nullptr);
    EXPECT_NE(base->construct, nullptr);
    EXPECT_EQ(base->engineSlots[0], nullptr);
    EXPECT_GT(prop->objectSize, base->objectSize);

    // The module's shell reached the engine through the joined registry.
    ASSERT_NE(shell_, nullptr);
    EXPECT_EQ(shell_->OnServerInitialized(), QV_OK);
    EXPECT_EQ(records_.Server(), "ObjectDLLSetup 2\nOnServerInitialized\n");
    EXPECT_EQ(FolderEntries(folder_.Disk("tmp")).size(), 1u);
    EXPECT_TRUE(prints_.Prints().empty());

    classes.Term();
    EXPECT_EQ(shell_, nullptr);
    EXPECT_EQ(classes.GetClassCount(), 0u);
    EXPECT_FALSE(os_IsModuleLoaded("GameServer.dll"));
    EXPECT_TRUE(FolderEntries(folder_.Disk("tmp")).empty());
}

std::vector<std::uint8_t> CutShort(std::vector<std::uint8_t> bytes, std::size_t keep) {
    if (keep < bytes.size()) bytes.resize(keep);
    return bytes;
}

struct RefusalCase {
    const char* title;
    std::vector<std::uint8_t> member;  // packed as "GameServer.dll"; empty: none
    QVResult code;
    const char* codeName;
    const char16_t* text;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.title; }

class ServerObjectsRefusal : public ServerObjects, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ServerObjectsRefusal, StoresTheServerErrorAndLeavesNothing) {
    const RefusalCase& c = GetParam();
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> members = {{"game.cfg", {'\n'}}};
    if (!c.member.empty()) members.push_back({"GameServer.dll", c.member});
    MountArchive(members);
    CClassMgr classes;
    EXPECT_EQ(LoadServerObjects(classes), c.code);
    EXPECT_EQ(sm_GetLastError(), c.code);
    EXPECT_EQ(std::u16string(sm_GetErrorText()), std::u16string(c.text));
    const std::vector<std::string> printed = prints_.Prints();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], std::string("QV ERROR: LoadServerObjects returned ") + c.codeName + " (GameServer.dll)");
    EXPECT_EQ(classes.GetModule(), nullptr);
    EXPECT_EQ(shell_, nullptr);
    EXPECT_FALSE(os_IsModuleLoaded("GameServer.dll"));
    EXPECT_TRUE(FolderEntries(folder_.Disk("tmp")).empty());
}

INSTANTIATE_TEST_SUITE_P(
    ServerObjects, ServerObjectsRefusal,
    // The engine messages have no text of their own for an invalid server module.
    ::testing::Values(RefusalCase{"not in the content", {}, QV_ERRORCOPYINGFILE, "QV_ERRORCOPYINGFILE",
                                  u"Unable to copy GameServer.dll out of the game resources."},
                      RefusalCase{"not a module", {'n', 'o', 'p', 'e'}, QV_INVALIDOBJECTDLL, "QV_INVALIDOBJECTDLL",
                                  u"<Unknown error>"},
                      RefusalCase{"no ObjectDLLSetup", BuiltBytes("BmCounting.dll"), QV_INVALIDOBJECTDLL,
                                  "QV_INVALIDOBJECTDLL", u"<Unknown error>"},
                      // Mapped as it is, it would end the process with SIGBUS.
                      RefusalCase{"cut short", CutShort(BuiltBytes("GameServer.dll"), 20000), QV_INVALIDOBJECTDLL,
                                  "QV_INVALIDOBJECTDLL", u"<Unknown error>"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(ServerObjects, LoadingAgainFreesTheModuleHeldFirst) {
    MountArchive({{"GameServer.dll", BuiltBytes("GameServer.dll")}});
    CClassMgr classes;
    ASSERT_EQ(LoadServerObjects(classes), QV_OK);
    ASSERT_EQ(LoadServerObjects(classes), QV_OK);
    // One copy, of a freshly loaded module.
    EXPECT_EQ(FolderEntries(folder_.Disk("tmp")).size(), 1u);
    EXPECT_EQ(records_.Server(), "ObjectDLLSetup 2\n");
}

// A class list the engine cannot walk is refused, and the module goes again.
TEST(ClassMgr, RefusesAClassListItCannotWalk) {
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    std::error_code error;
    const fs::path module = fs::read_symlink("/proc/self/exe", error).parent_path() / "BadClasses.dll";
    struct Case {
        const char* mode;
        bool loads;
    };
    const Case cases[] = {{"good", true}, {"no-array", false}, {"too-many", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ::setenv("QV_FIXTURE_CLASSES", c.mode, 1);
        const std::string copy = folder.Disk(std::string(c.mode) + ".dll");
        fs::copy_file(module, copy);
        CClassMgr classes;
        EXPECT_EQ(classes.LoadObjectDLL(copy.c_str(), true), c.loads);
        EXPECT_EQ(classes.GetModule() != nullptr, c.loads);
        EXPECT_EQ(classes.GetClassCount(), c.loads ? 1u : 0u);
        EXPECT_EQ(fs::exists(copy), c.loads);
        classes.Term();
        EXPECT_FALSE(fs::exists(copy));
        EXPECT_FALSE(os_IsModuleLoaded(copy.c_str()));
    }
    ::unsetenv("QV_FIXTURE_CLASSES");
}

}  // namespace
