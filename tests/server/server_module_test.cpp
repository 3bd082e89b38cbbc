// Loading the server game module as a starting server does: the module
// joins the registry, its shell is initialised, its classes become the bank,
// and its extracted copy lives exactly as long as it does. Every refusal
// stores the server's error, reports it, and leaves no module, no copy and
// no bank behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors/error_report.h"
#include "core/os/os_module.h"
#include "qv_server.h"
#include "qv_server_shell.h"
#include "server/classes/class_mgr.h"
#include "server/manager/server_mgr.h"
#include "support/game_call_record.h"
#include "support/print_capture.h"
#include "tests/server/support/scripted_server.h"
#include "tests/server/support/server_harness.h"

namespace {

// Fixture for the module loading tests: each test gets a fresh server with no module loaded, then
// mounts a module or archive and loads it. What happened is read from four places: the class
// manager, the folder of extracted copies, the record of calls that reached the module, and the
// captured prints.
class ServerModule : public ::testing::Test {
protected:
    void SetUp() override {
        cv::DebugLevel = 1;
        ASSERT_EQ(harness_.CreateServer(), QV_OK);
        // Drops what creating the server printed, so a test that counts prints sees only those of
        // its own load.
        prints_.Clear();
    }
    // The level is a global that outlives the fixture; left at 1 it would carry over into whatever
    // test runs next in the process.
    void TearDown() override { cv::DebugLevel = 0; }

    CClassMgr& Classes() { return harness_.Server()->GetClassMgr(); }
    std::size_t Copies() const { return FolderEntries(harness_.CopyFolder()).size(); }

    // Members are destroyed in reverse order, so the records and the print capture are gone before
    // the harness is. A test that wants to see what stopping leaves behind has to call Stop()
    // itself while they still exist.
    ServerHarness harness_;
    GameCallRecords records_;
    PrintCapture prints_;
};

TEST_F(ServerModule, TheRecordingModuleGetsTheServerInterfaceAndBuildsItsBank) {
    ASSERT_TRUE(harness_.MountModule(test_modules::kRecording));
    ASSERT_TRUE(harness_.Server()->LoadServerObjects());
    EXPECT_EQ(harness_.Server()->GetLastError(), QV_OK);
    EXPECT_TRUE(prints_.Prints().empty());
    ASSERT_NE(Classes().GetModule(), nullptr);
    EXPECT_EQ(Classes().GetBankCount(), Classes().GetClassCount());
    EXPECT_EQ(Classes().GetBankCount(), 17u);
    // "ObjectDLLSetup" was handed the registered server interface, then the
    // shell was initialised.
    EXPECT_EQ(records_.Server(), "ObjectDLLSetup 17 set\nOnServerInitialized\n");
    EXPECT_EQ(Copies(), 1u);

    harness_.Stop();
    // The record goes with the module. That is why a refused load also reads "(no record)", even
    // where OnServerInitialized had already run and answered 5.
    EXPECT_EQ(records_.Server(), "(no record)");
    EXPECT_FALSE(os_IsModuleLoaded("GameServer.dll"));
    EXPECT_EQ(Copies(), 0u);
}

TEST_F(ServerModule, TheSampleGameModuleLoadsItsClasses) {
    ASSERT_TRUE(harness_.MountModule(test_modules::kSampleGame));
    ASSERT_TRUE(harness_.Server()->LoadServerObjects());
    EXPECT_NE(Classes().GetModule(), nullptr);
    for (const char* name : {"MainWorld", "PlayerStart", "Light", "Door", "Lift", "Pickup", "Player"}) {
        EXPECT_NE(Classes().FindClass(name), nullptr) << name;
    }
}

TEST_F(ServerModule, LoadingAgainFreesTheModuleHeldFirst) {
    ASSERT_TRUE(harness_.MountModule(test_modules::kRecording));
    ASSERT_EQ(LoadServerBinaries(Classes()), QV_OK);
    // Only checked for existence. The pointer must not be followed after the second load, which
    // frees the module and replaces the bank it came from.
    ClassData* const first = Classes().FindClass("Base");
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(LoadServerBinaries(Classes()), QV_OK);
    // One copy, of a freshly loaded module whose bank is the only one.
    EXPECT_EQ(Copies(), 1u);
    // A single setup and a single initialisation, though two loads ran: the record covers the
    // module now held, not the one before it.
    EXPECT_EQ(records_.Server(), "ObjectDLLSetup 17 set\nOnServerInitialized\n");
    ASSERT_NE(Classes().FindClass("Base"), nullptr);
    EXPECT_EQ(Classes().GetSlot(), 0u);
}

// Only ever shortens: bytes that already fit within keep come back unchanged rather than padded
// with zeros, so a 4-byte input with keep 20000 stays 4 bytes long. The vector is taken by value,
// so the caller's bytes are untouched.
std::vector<std::uint8_t> CutShort(std::vector<std::uint8_t> bytes, std::size_t keep) {
    if (keep < bytes.size()) bytes.resize(keep);
    return bytes;
}

// One way for a load to fail and all it must leave behind. code is what LoadServerBinaries returns
// and stored is what GetLastError gives afterwards; they can differ, as for "no shell", which
// returns QV_ERROR but stores QV_CANTCREATESERVERSHELL. report omits the "QV ERROR: " prefix,
// which the test adds. The text fields are bare pointers, so they need strings that live as long
// as the case, such as literals.
struct RefusalCase {
    const char* title;
    std::vector<std::uint8_t> member;  // packed as "GameServer.dll"; empty: none
    QVResult code;
    QVResult stored;
    const char16_t* text;
    const char* report;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RefusalCase. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.title; }

class ServerModuleRefusal : public ServerModule, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ServerModuleRefusal, StoresTheErrorAndLeavesNothing) {
    const RefusalCase& c = GetParam();
    // The archive always holds this one member, so it still has content when the case packs no
    // module.
    std::vector<ArchiveMember> members = {{"game.cfg", {'\n'}}};
    if (!c.member.empty()) members.push_back({"GameServer.dll", c.member});
    ASSERT_TRUE(harness_.MountArchive(members));

    EXPECT_EQ(LoadServerBinaries(Classes()), c.code);
    EXPECT_EQ(harness_.Server()->GetLastError(), c.stored);
    EXPECT_EQ(harness_.ErrorText(), std::u16string(c.text));
    // Asserted rather than expected, because the next line indexes the first print. It also pins
    // that a refusal is reported once, not again by each layer it passes through.
    ASSERT_EQ(prints_.Prints().size(), 1u);
    EXPECT_EQ(prints_.Prints()[0], std::string("QV ERROR: ") + c.report);
    EXPECT_EQ(Classes().GetModule(), nullptr);
    EXPECT_EQ(Classes().GetBankCount(), 0u);
    EXPECT_EQ(Classes().FindClass("Base"), nullptr);
    EXPECT_EQ(records_.Server(), "(no record)");
    EXPECT_FALSE(os_IsModuleLoaded("GameServer.dll"));
    EXPECT_EQ(Copies(), 0u);
}

constexpr const char16_t* kUnknown = u"<Unknown error>";
constexpr const char* kObjectDllRefused = "LoadServerObjects returned QV_INVALIDOBJECTDLL (GameServer.dll)";
constexpr const char* kNoShellReport = "LoadServerBinaries returned QV_ERROR ( )";
constexpr const char16_t* kNoShellText = u"The server game module did not create its server shell. ";

// Builds the cases in which the returned and the stored code are both QV_INVALIDOBJECTDLL and only
// the module differs.
RefusalCase Refused(const char* title, const char* module) {
    return {title, ServerHarness::ModuleBytes(module), QV_INVALIDOBJECTDLL, QV_INVALIDOBJECTDLL, kUnknown,
            kObjectDllRefused};
}

// The module bytes are read while the tests are being registered, before any SetUp runs, so
// ModuleBytes has to work without a harness object. Tests are named by position because the titles
// contain spaces, which GoogleTest does not allow in names: "no shell" runs as Case9. A row
// inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    ServerModule, ServerModuleRefusal,
    ::testing::Values(
        RefusalCase{"not in the content", {}, QV_ERRORCOPYINGFILE, QV_ERRORCOPYINGFILE,
                    u"Unable to copy GameServer.dll out of the game resources.",
                    "LoadServerObjects returned QV_ERRORCOPYINGFILE (GameServer.dll)"},
        RefusalCase{"not a module", {'n', 'o', 'p', 'e'}, QV_INVALIDOBJECTDLL, QV_INVALIDOBJECTDLL, kUnknown,
                    kObjectDllRefused},
        // Mapped as it is, it would end the process with SIGBUS.
        RefusalCase{"cut short", CutShort(ServerHarness::ModuleBytes(test_modules::kRecording), 20000),
                    QV_INVALIDOBJECTDLL, QV_INVALIDOBJECTDLL, kUnknown, kObjectDllRefused},
        Refused("no ObjectDLLSetup", test_modules::kNoSetup),
        Refused("a count without an array", test_modules::kNoArray),
        Refused("more classes than an index holds", test_modules::kTooMany),
        Refused("a parent chain that loops", test_modules::kLoop),
        Refused("a null class", test_modules::kNullEntry),
        Refused("a class smaller than a game object", test_modules::kTooSmall),
        RefusalCase{"no shell", ServerHarness::ModuleBytes(test_modules::kNoShell), QV_ERROR,
                    QV_CANTCREATESERVERSHELL, kNoShellText, kNoShellReport},
        // The registry never hands a shell of another version over.
        RefusalCase{"a shell of version 3", ServerHarness::ModuleBytes(test_modules::kShellV3), QV_ERROR,
                    QV_CANTCREATESERVERSHELL, kNoShellText, kNoShellReport},
        RefusalCase{"OnServerInitialized answers 5", ServerHarness::ModuleBytes(test_modules::kInitFails), 5, 5,
                    kUnknown, "LoadServerBinaries returned unnamed result 5 (OnServerInitialized)"},
        RefusalCase{"a name the lookup cannot hold", ServerHarness::ModuleBytes(test_modules::kLongName), QV_ERROR,
                    QV_ERROR, kUnknown, "LoadServerBinaries returned QV_ERROR (a class name is too long to look up)"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return "Case" + std::to_string(info.index); });

// Uses no fixture: the interface has to be in the registry without any server having been created.
TEST(ServerInterface, IsRegisteredForTheModuleAsCQVServer) {
    IQVServer* server = nullptr;
    CInterfaceHolderFor<IQVServer> holder(kQVServerName, kQVServerVersion, &server);
    ASSERT_NE(server, nullptr);
    EXPECT_STREQ(server->GetClassName(), "CQVServer");
}

// Every operation of the shell crosses into the module with its arguments
// (the slot order and the argument passing of both sides agree).
TEST_F(ServerModule, EveryShellOperationReachesTheModuleWithItsArguments) {
    IServerShell* shell = nullptr;
    // Set up before the module is loaded; shell stays null until the module registers its shell
    // during the load. shell is declared first so that it outlives the holder that writes to it.
    CInterfaceHolderFor<IServerShell> holder(kServerShellName, kServerShellVersion, &shell);
    ScriptedServer script;
    // Only its address matters. It is passed as client, message and sender alike, and must never
    // be dereferenced as any of them; the record shows such pointers just as "set" or "null".
    int object = 0;
    script.Answer("OnClientEnterWorld", reinterpret_cast<std::uintptr_t>(&object));
    script.Answer("ProcessPacket", 9);
    ASSERT_TRUE(harness_.MountModule(test_modules::kRecording));
    ASSERT_TRUE(harness_.Server()->LoadServerObjects());
    ASSERT_NE(shell, nullptr);
    EXPECT_STREQ(shell->GetClassName(), "CTestServerShell");

    auto* const client = reinterpret_cast<CServerClient*>(&object);
    auto* const message = reinterpret_cast<IQVMessageReader*>(&object);
    auto* const sender = reinterpret_cast<CGameObject*>(&object);
    // Called directly, not through the server, in the order the expected record lists them. Null
    // and non-null pointers are mixed so that a lost or swapped argument shows up.
    shell->OnEndWorld();
    shell->ReservedSlot3();
    shell->OnAddClient(client);
    shell->OnRemoveClient(nullptr);
    shell->PreLoadWorld(true);
    shell->PostStartWorld();
    EXPECT_EQ(shell->OnClientEnterWorld(client), sender);
    shell->OnClientExitWorld(client);
    shell->PreUpdate();
    shell->Update(0.25f);
    shell->PostUpdate();
    shell->OnMessage(client, message);
    shell->OnObjectMessage(sender, nullptr);
    shell->PreStartWorld();
    shell->SRand(4711);
    // 0x0100007F appears in the record in decimal, as 16777343. The 9 is the answer scripted
    // above, so the return value is checked on its way back too.
    EXPECT_EQ(shell->ProcessPacket(message, 0x0100007F, 27888), 9u);
    EXPECT_EQ(records_.Server(),
              "ObjectDLLSetup 17 set\nOnServerInitialized\nOnEndWorld\nReservedSlot3\nOnAddClient set\n"
              "OnRemoveClient null\nPreLoadWorld 1\nPostStartWorld\nOnClientEnterWorld set\n"
              "OnClientExitWorld set\nPreUpdate\nUpdate 0.250\nPostUpdate\nOnMessage set set\n"
              "OnObjectMessage set null\nPreStartWorld\nSRand 4711\nProcessPacket set 16777343 27888\n");
    // The last call is ProcessPacket, which has no client argument.
    EXPECT_EQ(script.Calls().back().client, nullptr);
    // Index 3 because the script sees OnServerInitialized, OnEndWorld and ReservedSlot3 first;
    // ObjectDLLSetup is in the record but not among the script's calls.
    ASSERT_EQ(script.Calls()[3].name, "OnAddClient");
    EXPECT_EQ(script.Calls()[3].client, client);
}

// The shell's answer to OnServerInitialized is the load's, whatever it is.
TEST_F(ServerModule, TheShellDecidesThroughTheScript) {
    ScriptedServer script;
    // Has to be scripted before the load, since OnServerInitialized is called from within it.
    script.Answer("OnServerInitialized", QV_NOTINITIALIZED);
    ASSERT_TRUE(harness_.MountModule(test_modules::kRecording));
    EXPECT_FALSE(harness_.Server()->LoadServerObjects());
    EXPECT_EQ(harness_.Server()->GetLastError(), QV_NOTINITIALIZED);
    EXPECT_EQ(Classes().GetBankCount(), 0u);
    // A refusal by the shell is final: the load does not ask a second time.
    EXPECT_EQ(script.CountOf("OnServerInitialized"), 1u);
}

}  // namespace
