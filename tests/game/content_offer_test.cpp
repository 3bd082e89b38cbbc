// The server's admission of a joining client around content transfer: a
// remote client enters once it reports that it has every archive, once only,
// and a client whose transfer fails is dropped outside the manager's calls.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "game/server/content_offer.h"

using game::ContentOffer;
using game::ContentOfferHooks;

namespace {

// The hooks below capture nothing and record their calls in these globals, which the fixture
// clears before each test.
std::vector<CServerClient*> g_finished;
std::vector<CServerClient*> g_dropped;
CServerClient* g_localClient = nullptr;

// Stands in for the transfer manager: it records what the offer asks of it, returns the results a
// test has set, and keeps the notify object so that tests can report back as the manager would.
class FakeTransfer final : public IQVServerContentTransfer {
public:
    const char* GetClassName() const override { return "FakeTransfer"; }
    QVResult SetNotify(IServerContentTransferNotify* object, std::uint32_t) override {
        notify = object;
        return QV_OK;
    }
    QVResult SetSources(const ServerContentSettings* given) override {
        settings = *given;
        return QV_OK;
    }
    QVResult SendFileList(CServerClient* client) override {
        // Recorded before the result is returned, so a list that fails to go out still counts as
        // tried.
        listed.push_back(client);
        return listResult;
    }
    QVResult ProcessClientMessage(CServerClient*, CPacketReader*) override { return QV_OK; }
    QVResult Update(CServerClient* client) override {
        // What the engine does when a transfer fails: report, then return.
        const QVResult result = updateResults.count(client) ? updateResults[client] : QV_OK;
        // A failure with result 1 reaches the offer twice, first through OnStatus and then as the
        // return value, and must still lead to one drop.
        if (result == 1 && notify) notify->OnStatus(client, 8);
        // Looks at the drops while Update is still running. A client with a good result is let
        // through because another client may already have been dropped earlier in the same round.
        EXPECT_TRUE(g_dropped.empty() || result == QV_OK) << "dropped inside the manager's call";
        return result;
    }
    QVResult CancelTransfer(CServerClient* client) override {
        cancelled.push_back(client);
        return QV_OK;
    }
    QVResult PrepareFiles(bool writeCopies) override {
        ++prepared;
        EXPECT_TRUE(writeCopies);
        return QV_OK;
    }

    IServerContentTransferNotify* notify = nullptr;
    ServerContentSettings settings{};
    QVResult listResult = QV_OK;
    // A client without an entry here gets QV_OK.
    std::map<CServerClient*, QVResult> updateResults;
    std::vector<CServerClient*> listed;
    std::vector<CServerClient*> cancelled;
    int prepared = 0;
};

class ContentOfferTest : public testing::Test {
protected:
    ContentOfferTest() {
        g_finished.clear();
        g_dropped.clear();
        g_localClient = nullptr;
    }
    // The addresses of the slots serve as distinct, non-null client pointers. They are only
    // compared and stored, never followed, as no client object lies behind them.
    static CServerClient* Client(int i) { return reinterpret_cast<CServerClient*>(&slots_[i]); }
    // The hooks are, in order: whether a client is local, let a client in, and drop a client.
    static ContentOfferHooks Hooks() {
        return {[](CServerClient* client) { return client == g_localClient; },
                [](CServerClient* client) { g_finished.push_back(client); },
                [](CServerClient* client) { g_dropped.push_back(client); }};
    }

    // Lives longer than an offer made in a test body, which matters because the offer clears its
    // notify pointer in the manager when it is destroyed.
    FakeTransfer transfer_;
    static inline char slots_[4] = {};
};

TEST_F(ContentOfferTest, ARemoteClientEntersOnceItHasEveryArchive) {
    ContentOffer offer(&transfer_, Hooks());
    offer.OnAddClient(Client(0));
    offer.OnAddClient(Client(1));
    EXPECT_EQ(transfer_.prepared, 1) << "the copies are made once";
    EXPECT_EQ(transfer_.settings.transfersEnabled, 1);
    EXPECT_GT(transfer_.settings.timeoutMs, 0u);
    EXPECT_EQ(transfer_.listed, (std::vector<CServerClient*>{Client(0), Client(1)}));
    EXPECT_TRUE(g_finished.empty()) << "no world before the archives";
    ASSERT_EQ(transfer_.notify, &offer);

    // Only the second client reports that it is done, so the first must go on waiting: clients are
    // admitted one by one, not in the order they joined.
    transfer_.notify->OnClientDone(Client(1));
    offer.Update();
    transfer_.notify->OnClientDone(Client(1));
    EXPECT_EQ(g_finished, std::vector<CServerClient*>{Client(1)}) << "a second done admits nobody twice";
    EXPECT_TRUE(offer.IsWaiting(Client(0)));
    EXPECT_FALSE(offer.IsWaiting(Client(1)));
    // A client never asked cannot let itself in.
    transfer_.notify->OnClientDone(Client(2));
    EXPECT_EQ(g_finished.size(), 1u);
    EXPECT_TRUE(g_dropped.empty());
}

TEST_F(ContentOfferTest, ALocalClientOrAListThatCannotGoEntersAtOnce) {
    const struct {
        const char* what;
        bool local;
        QVResult listResult;
        // How often the file list should have been sent: a local client is never sent one, while
        // for a remote client it is tried once and fails.
        std::size_t lists;
    } cases[] = {
        {"a client in the server's process", true, QV_OK, 0},
        {"an archive without its entry", false, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's constructor runs once per test, not once per case, so the record has to be
        // cleared here.
        g_finished.clear();
        // Declared before the offer so that it is destroyed after it; the offer still calls the
        // manager when it goes away.
        FakeTransfer transfer;
        transfer.listResult = c.listResult;
        ContentOffer offer(&transfer, Hooks());
        g_localClient = c.local ? Client(0) : nullptr;
        offer.OnAddClient(Client(0));
        EXPECT_EQ(transfer.listed.size(), c.lists);
        EXPECT_EQ(g_finished, std::vector<CServerClient*>{Client(0)});
        // A list that can't be sent doesn't keep the client out: it enters without a transfer and
        // isn't left waiting for a report that would never come.
        EXPECT_FALSE(offer.IsWaiting(Client(0)));
    }
}

// The three cases are the ways a failure arrives: a status together with a result of 1, a timeout
// result without any status, and a status alone while Update goes on returning QV_OK.
TEST_F(ContentOfferTest, AClientWhoseTransferFailsIsDroppedAtTheNextUpdate) {
    const struct {
        const char* what;
        QVResult update;
        bool status;
    } cases[] = {
        {"the transfer failed", 1, false},
        {"the client fell silent", kContentTransferTimedOut, false},
        {"the archive is not offered", QV_OK, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_finished.clear();
        g_dropped.clear();
        FakeTransfer transfer;
        ContentOffer offer(&transfer, Hooks());
        offer.OnAddClient(Client(0));
        offer.OnAddClient(Client(1));
        transfer.updateResults[Client(0)] = c.update;
        if (c.status) {
            transfer.notify->OnStatus(Client(0), 0);
            EXPECT_TRUE(g_dropped.empty()) << "never from inside the manager's call";
            // A done that races the failure lets nobody in.
            transfer.notify->OnClientDone(Client(0));
        }
        // The failing client is cancelled and dropped in this call, after the manager's own Update
        // has returned.
        offer.Update();
        // A report that comes after the drop must not admit the client either.
        transfer.notify->OnClientDone(Client(0));
        EXPECT_EQ(g_dropped, std::vector<CServerClient*>{Client(0)});
        EXPECT_EQ(transfer.cancelled, std::vector<CServerClient*>{Client(0)});
        EXPECT_TRUE(g_finished.empty());
        EXPECT_TRUE(offer.IsWaiting(Client(1))) << "the other client waits on";
        // The manager would still answer with the failure for this client, so a second drop here
        // would mean that the offer had kept it.
        offer.Update();
        EXPECT_EQ(g_dropped.size(), 1u) << "dropped once";
    }
}

TEST_F(ContentOfferTest, AClientThatLeavesIsForgottenAndTheManagerLetGo) {
    {
        ContentOffer offer(&transfer_, Hooks());
        offer.OnAddClient(Client(0));
        // Leaving cancels the transfer at once. The reports that follow name a client the offer no
        // longer knows, and must neither admit nor drop it.
        offer.OnRemoveClient(Client(0));
        EXPECT_EQ(transfer_.cancelled, std::vector<CServerClient*>{Client(0)});
        transfer_.notify->OnClientDone(Client(0));
        transfer_.notify->OnStatus(Client(0), 8);
        offer.Update();
        EXPECT_TRUE(g_finished.empty());
        EXPECT_TRUE(g_dropped.empty());
    }
    // The offer has been destroyed at the end of the block above, and the manager must not be left
    // with a pointer to it.
    EXPECT_EQ(transfer_.notify, nullptr) << "the module's notify object outlives no unload";
}

}  // namespace
