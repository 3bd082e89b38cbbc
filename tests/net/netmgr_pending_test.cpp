/*
 * Exercises the manager's queue of connections that drivers announce before a handler exists.
 * NewConnectionNotify queues a connection while no handler is set; SetNetHandler then offers the
 * queue within the call, and accepted connections move to the connection list. DisconnectNotify
 * takes a connection out of either place and tells the handler only if it had been accepted. The
 * fixture leaves the handler unset, so each test chooses when offers start.
 */
#include <gtest/gtest.h>

#include "netmgr_test_support.h"

namespace {

class NetMgrPending : public ::testing::Test {
protected:
    void SetUp() override {
        mgr.Init();
        // The manager takes ownership and hands back the base pointer; this borrowed pointer is
        // good only until Term or the manager's end.
        driver = static_cast<ScriptedDriver*>(mgr.InstallDriver(QVOwned<CNetDriver>(new ScriptedDriver)));
    }
    CNetMgr mgr;
    ScriptedDriver* driver = nullptr;
    RecordingHandler handler;
};

TEST_F(NetMgrPending, QueuedConnectionsAreOfferedOnceOldestFirst) {
    FakeConn* a = driver->MakeConn();
    FakeConn* b = driver->MakeConn(true);
    FakeConn* c = driver->MakeConn();
    // Without a handler nothing is accepted; this driver does not withdraw.
    EXPECT_FALSE(mgr.NewConnectionNotify(a));
    EXPECT_FALSE(mgr.NewConnectionNotify(b));
    EXPECT_FALSE(mgr.NewConnectionNotify(c));
    EXPECT_EQ(mgr.GetPendingCount(), 3u);
    EXPECT_EQ(mgr.GetConnectionCount(), 0u);

    mgr.SetNetHandler(&handler);
    // The third value is the is-local flag, so b, made with true, carries 1.
    const std::vector<HandlerEvent> expected = {
        {HandlerEvent::kNew, a, 0}, {HandlerEvent::kNew, b, 1}, {HandlerEvent::kNew, c, 0}};
    EXPECT_EQ(handler.events, expected);
    EXPECT_EQ(mgr.GetPendingCount(), 0u);
    ASSERT_EQ(mgr.GetConnectionCount(), 3u);
    EXPECT_EQ(mgr.GetConnection(0), a);
    EXPECT_EQ(mgr.GetConnection(2), c);

    // Setting a handler again offers nothing twice.
    RecordingHandler other;
    mgr.SetNetHandler(&other);
    EXPECT_TRUE(other.events.empty());
}

TEST_F(NetMgrPending, RefusedConnectionsLeaveBothLists) {
    FakeConn* a = driver->MakeConn();
    FakeConn* b = driver->MakeConn();
    mgr.NewConnectionNotify(a);
    mgr.NewConnectionNotify(b);
    // Must be set before SetNetHandler, because the offers happen inside that call.
    handler.accept = false;
    mgr.SetNetHandler(&handler);
    EXPECT_EQ(handler.Offered(), (std::vector<CNetConn*>{a, b}));
    EXPECT_EQ(mgr.GetConnectionCount(), 0u);
    EXPECT_EQ(mgr.GetPendingCount(), 0u);
    // A later notice of their end reaches nobody.
    mgr.DisconnectNotify(a, 6);
    EXPECT_TRUE(handler.Reasons().empty());
}

TEST_F(NetMgrPending, AConnectionThatEndsWhileQueuedIsNeverOffered) {
    FakeConn* a = driver->MakeConn();
    FakeConn* b = driver->MakeConn();
    mgr.NewConnectionNotify(a);
    mgr.NewConnectionNotify(b);
    mgr.NewConnectionNotify(a);  // queued twice by a careless driver
    mgr.DisconnectNotify(a, 3);
    // One notice has to clear a completely, although it was announced twice.
    EXPECT_EQ(mgr.GetPendingCount(), 1u);
    mgr.SetNetHandler(&handler);
    EXPECT_EQ(handler.Offered(), std::vector<CNetConn*>{b});
    EXPECT_TRUE(handler.Reasons().empty());  // a was never accepted
}

TEST_F(NetMgrPending, HandlerClearedDuringAnOfferKeepsTheRestQueued) {
    static CNetMgr* s_mgr = nullptr;
    // onNew is a plain function pointer, so its lambda cannot capture; the static carries this
    // test's manager to it.
    s_mgr = &mgr;
    FakeConn* a = driver->MakeConn();
    FakeConn* b = driver->MakeConn();
    mgr.NewConnectionNotify(a);
    mgr.NewConnectionNotify(b);
    handler.onNew = [](CNetConn*) { s_mgr->SetNetHandler(nullptr); };
    mgr.SetNetHandler(&handler);
    EXPECT_EQ(handler.Offered(), std::vector<CNetConn*>{a});
    // The handler still answered true after clearing itself, so a counts as accepted while b stays
    // queued.
    EXPECT_EQ(mgr.GetConnectionCount(), 1u);
    EXPECT_EQ(mgr.GetPendingCount(), 1u);
    handler.onNew = nullptr;
    mgr.SetNetHandler(&handler);
    // The log spans both rounds: a from the first, b from the second.
    EXPECT_EQ(handler.Offered(), (std::vector<CNetConn*>{a, b}));
}

TEST_F(NetMgrPending, DisconnectNotifyReportsListedConnectionsOnce) {
    mgr.SetNetHandler(&handler);
    FakeConn* a = driver->MakeConn();
    FakeConn* b = driver->MakeConn();
    EXPECT_TRUE(mgr.NewConnectionNotify(a));
    EXPECT_TRUE(mgr.NewConnectionNotify(b));
    mgr.DisconnectNotify(a, 5);
    mgr.DisconnectNotify(a, 5);
    EXPECT_EQ(handler.Reasons(), std::vector<std::uint32_t>{5});
    ASSERT_EQ(mgr.GetConnectionCount(), 1u);
    EXPECT_EQ(mgr.GetConnection(0), b);
}

TEST_F(NetMgrPending, TermForgetsHandlerAndQueue) {
    int destroyed = 0;
    // The counter lives in the test because the driver is gone when it is read. Term must destroy
    // the driver before this local ends, as the fixture's manager outlives the test body.
    driver->destroyed = &destroyed;
    mgr.NewConnectionNotify(driver->MakeConn());
    mgr.SetNetHandler(nullptr);
    mgr.Term();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(mgr.GetDriverCount(), 0u);
    EXPECT_EQ(mgr.GetPendingCount(), 0u);
    EXPECT_EQ(mgr.GetNetHandler(), nullptr);
}

}  // namespace
