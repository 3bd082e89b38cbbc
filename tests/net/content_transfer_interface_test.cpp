// The game-facing content-transfer interfaces: registered under their
// names, and reaching the managers (server clients through the lookup the
// server sets).
#include <gtest/gtest.h>

#include "core/base/strings.h"
#include "net/transfer/client_content_mgr.h"
#include "net/transfer/server_content_mgr.h"
#include "qv_content_transfer.h"
#include "transfer_support/transfer_fixture.h"

using namespace transfer_test;

// Both pointers are looked up by interface name and version, so the tests below call the managers
// the way game code does, through the abstract interface.
QV_HOLDER(IQVServerContentTransfer, g_pServerTransfer, kServerContentTransferName, kContentTransferVersion);
QV_HOLDER(IQVClientContentTransfer, g_pClientTransfer, kClientContentTransferName, kContentTransferVersion);

namespace {

// The client that LookUp can answer with. The lookup is a plain function pointer and carries no
// state of its own, so the test passes its client through this variable. While it is null, LookUp
// answers null for whatever handle it is given.
FakeContentClient* g_client = nullptr;

IContentTransferClient* LookUp(CServerClient* handle) {
    return g_client && handle == g_client->GetHandle() ? g_client : nullptr;
}

}  // namespace

TEST(ContentTransferInterfaces, AreRegisteredUnderTheirNames) {
    ASSERT_NE(g_pServerTransfer, nullptr);
    ASSERT_NE(g_pClientTransfer, nullptr);
    EXPECT_STREQ(g_pServerTransfer->GetClassName(), "IQVServerContentTransfer");
    EXPECT_STREQ(g_pClientTransfer->GetClassName(), "IQVClientContentTransfer");
}

// Runs the same handle through the interface twice: first with no lookup set, where Update and
// CancelTransfer report QV_INVALIDPARAMS, then with one that resolves it, where both succeed.
TEST(ContentTransferInterfaces, ServerClientsComeThroughTheLookup) {
    WorkingFolder work;
    CapturingNet net;
    FakeContentClient client(net.MakeConn());
    CServerClient* const handle = client.GetHandle();
    SetContentClientLookup(nullptr);
    EXPECT_EQ(g_pServerTransfer->Update(handle), QV_INVALIDPARAMS);
    EXPECT_EQ(g_pServerTransfer->CancelTransfer(handle), QV_INVALIDPARAMS);
    EXPECT_EQ(g_pServerTransfer->SetSources(nullptr), QV_INVALIDPARAMS);

    g_client = &client;
    SetContentClientLookup(&LookUp);
    GetServerContentMgr().SetNetMgr(&net.mgr);
    ServerContentSettings settings = {};
    settings.transfersEnabled = 1;
    EXPECT_EQ(g_pServerTransfer->SetSources(&settings), QV_OK);
    EXPECT_EQ(g_pServerTransfer->PrepareFiles(true), QV_OK);
    // Nothing is mounted: an empty list goes out.
    EXPECT_EQ(g_pServerTransfer->SendFileList(handle), QV_OK);
    // The one message is the list from SendFileList. The count is taken before Update and
    // CancelTransfer, so it says nothing about what those two send.
    EXPECT_EQ(net.Sent(STC_CONTENT_TRANSFER).size(), 1u);
    EXPECT_EQ(g_pServerTransfer->Update(handle), QV_OK);
    EXPECT_EQ(g_pServerTransfer->CancelTransfer(handle), QV_OK);
    // GetServerContentMgr gives a manager that outlives this test, while the net and the client
    // are locals. These pointers have to be cleared before the function returns, or a later test
    // would reach destroyed objects.
    GetServerContentMgr().SetNetMgr(nullptr);
    SetContentClientLookup(nullptr);
    g_client = nullptr;
}

TEST(ContentTransferInterfaces, ClientSettingsReachTheManager) {
    ClientDownloadSettings settings = {};
    // The folder goes in with a leading backslash and comes back as "Downloads\\": the leading
    // separator is dropped and a trailing one added, so a file name can be appended directly.
    SafeStrcpy(settings.downloadFolder, "\\Downloads", sizeof(settings.downloadFolder));
    EXPECT_EQ(g_pClientTransfer->SetDownloadFolder(&settings), QV_OK);
    EXPECT_STREQ(GetClientContentMgr().GetDownloadFolder(), "Downloads\\");
    bool missing = false;
    std::uint64_t size = 0;
    ContentFileRecord record = {};
    // Apart from the size the record is zero and matches no file the client has, so it counts as
    // missing and its 12 bytes make up the whole total.
    record.size = 12;
    EXPECT_EQ(g_pClientTransfer->CountMissingFiles(&record, 1, &missing, &size), QV_OK);
    EXPECT_TRUE(missing);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(g_pClientTransfer->CancelAll(), QV_OK);
}
