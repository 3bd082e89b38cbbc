/*
 * Checks how CNetMgr owns its drivers and passes work on to them: adding, installing, selecting,
 * handing over, updating and removing. Most tests hand a ScriptedDriver to the manager in a
 * QVOwned and keep a raw pointer to look at it afterwards, which is valid only while some owner
 * keeps the driver alive. Where deletion matters, the driver counts it through a pointer to a
 * local integer. Service calls depend on a selection, so a driver has to be installed and then
 * selected before they reach it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "net/manager/local_driver.h"
#include "netmgr_test_support.h"

namespace {

TEST(NetMgrDrivers, AddDriverKnowsTheExactNames) {
    CNetMgr mgr;
    mgr.Init();
    // Creation is by exact, case-sensitive name, unlike the lookup below: wrong case, another
    // name, an empty one and a trailing space are all refused.
    for (const char* name : {"Local", "LOCAL", "udp", "", "local "}) {
        EXPECT_EQ(mgr.AddDriver(name), nullptr) << name;
    }
    EXPECT_EQ(mgr.AddDriver(nullptr), nullptr);
    CNetDriver* local = mgr.AddDriver("local");
    ASSERT_NE(local, nullptr);
    EXPECT_STREQ(local->GetName(), "local");
    EXPECT_EQ(local->GetNetMgr(), &mgr);
    EXPECT_NE(dynamic_cast<CLocalDriver*>(local), nullptr);
    // A count of one also shows that the refused names left nothing behind.
    EXPECT_EQ(mgr.GetDriverCount(), 1u);
    // Lookups ignore case.
    EXPECT_EQ(mgr.FindDriver("LoCaL"), local);
    EXPECT_EQ(mgr.FindDriver("internet"), nullptr);
    EXPECT_EQ(mgr.FindDriver(nullptr), nullptr);
}

TEST(NetMgrDrivers, ADriverWhoseInitFailsIsDeleted) {
    CNetMgr mgr;
    int destroyed = 0;
    auto* failing = new ScriptedDriver("failing", false);
    // The counter is set before ownership passes, because the failed install deletes the driver
    // and leaves this pointer dangling.
    failing->destroyed = &destroyed;
    EXPECT_EQ(mgr.InstallDriver(QVOwned<CNetDriver>(failing)), nullptr);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(mgr.GetDriverCount(), 0u);
}

TEST(NetMgrDrivers, GuidReachesEveryDriver) {
    CNetMgr mgr;
    const std::uint8_t guid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    mgr.SetAppGuid(guid);
    auto* early = static_cast<ScriptedDriver*>(mgr.InstallDriver(QVOwned<CNetDriver>(new ScriptedDriver("early"))));
    // The GUID was set before any driver existed, so installing must hand the stored one to the
    // newcomer.
    EXPECT_EQ(early->guid_, std::vector<std::uint8_t>(guid, guid + 16));
    auto* late = static_cast<ScriptedDriver*>(mgr.InstallDriver(QVOwned<CNetDriver>(new ScriptedDriver("late"))));
    // Init has to reach drivers that are already installed, not just clear the manager's own copy.
    mgr.Init();  // back to zeros, everywhere
    EXPECT_EQ(early->guid_, std::vector<std::uint8_t>(16, 0));
    EXPECT_EQ(late->guid_, std::vector<std::uint8_t>(16, 0));
    EXPECT_EQ(std::memcmp(mgr.GetAppGuid(), std::vector<std::uint8_t>(16, 0).data(), 16), 0);
}

TEST(NetMgrDrivers, SelectServiceMatchesLiveDriversOnly) {
    CNetMgr mgr;
    EXPECT_EQ(mgr.SelectService(nullptr), QV_NOTINITIALIZED);
    auto* a = static_cast<ScriptedDriver*>(mgr.InstallDriver(QVOwned<CNetDriver>(new ScriptedDriver("a"))));
    auto* b = static_cast<ScriptedDriver*>(mgr.InstallDriver(QVOwned<CNetDriver>(new ScriptedDriver("b"))));
    NetServiceIdentity* serviceA = a->GetServiceIdentity();
    EXPECT_EQ(serviceA->driver, a);
    EXPECT_EQ(mgr.SelectService(serviceA), QV_OK);
    EXPECT_EQ(mgr.GetSelectedDriver(), a);

    // The driver's own error code is not passed through: QV_NOTFOUND comes back as QV_ERROR, and
    // the earlier selection of a stays in force.
    b->selectResult = QV_NOTFOUND;
    EXPECT_EQ(mgr.SelectService(b->GetServiceIdentity()), QV_ERROR);
    EXPECT_EQ(mgr.GetSelectedDriver(), a);

    // Removing the selected driver unselects it; its old handle names nothing.
    mgr.RemoveDriver(a);
    EXPECT_EQ(mgr.GetSelectedDriver(), nullptr);
    EXPECT_EQ(mgr.SelectService(serviceA), QV_NOTINITIALIZED);
    // Its driver field names a live driver, yet that is not enough: the handle itself must be one
    // that the driver gave out.
    NetServiceIdentity stranger{0, b};  // not a handle b handed out
    EXPECT_EQ(mgr.SelectService(&stranger), QV_NOTINITIALIZED);
}

// A hosted game's driver moves from the client's manager to the server's
// running: nothing of it stays with the first, and it is not started again.
TEST(NetMgrDrivers, ADriverHandedOverKeepsRunningInItsNewManager) {
    CNetMgr from;
    CNetMgr to;
    RecordingHandler handler;
    int destroyed = 0;
    const std::uint8_t guid[16] = {9, 9, 9};
    from.SetAppGuid(guid);
    auto* driver = static_cast<ScriptedDriver*>(from.InstallDriver(QVOwned<CNetDriver>(new ScriptedDriver("host"))));
    auto* stays = static_cast<ScriptedDriver*>(from.InstallDriver(QVOwned<CNetDriver>(new ScriptedDriver("stays"))));
    driver->destroyed = &destroyed;
    ASSERT_EQ(from.SelectService(driver->GetServiceIdentity()), QV_OK);
    from.SetNetHandler(&handler);
    // This connection belongs to the driver that stays, so it must survive the release of the
    // other one.
    CNetConn* const kept = stays->MakeConn();
    ASSERT_TRUE(from.NewConnectionNotify(kept));
    ASSERT_TRUE(from.NewConnectionNotify(driver->MakeConn()));
    // Without a handler the manager cannot deliver a new connection, so the next notify returns
    // false and leaves it pending. The driver then has both a live and a queued connection to be
    // cleared.
    from.SetNetHandler(nullptr);
    ASSERT_FALSE(from.NewConnectionNotify(driver->MakeConn()));  // queued
    ASSERT_EQ(from.GetConnectionCount(), 2u);
    ASSERT_EQ(from.GetPendingCount(), 1u);

    // Releasing takes the driver out together with its selection, its live connection and its
    // queued one: connections go from 2 to 1 and pending ones from 1 to 0. The caller now owns the
    // driver.
    QVOwned<CNetDriver> moving = from.ReleaseDriver(driver);
    ASSERT_EQ(moving.get(), driver);
    EXPECT_EQ(from.GetDriverCount(), 1u);
    EXPECT_EQ(from.FindDriver("host"), nullptr);
    EXPECT_EQ(from.GetSelectedDriver(), nullptr);
    ASSERT_EQ(from.GetConnectionCount(), 1u);
    EXPECT_EQ(from.GetConnection(0), kept);
    EXPECT_EQ(from.GetPendingCount(), 0u);
    // A driver the manager no longer holds yields an empty owner, so a second release cannot
    // create a second owner.
    EXPECT_EQ(from.ReleaseDriver(driver).get(), nullptr);

    ASSERT_TRUE(to.AdoptDriver(std::move(moving)));
    // Still zero: the move through both managers never deleted the driver.
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(driver->GetNetMgr(), &to);
    EXPECT_EQ(to.FindDriver("host"), driver);
    // Its GUID is the one it had.
    EXPECT_EQ(driver->guid_, std::vector<std::uint8_t>(guid, guid + 16));
    // Term deletes the driver while the counter is still in scope; the counter is declared after
    // both managers, so it is gone before their destructors run.
    to.Term();
    EXPECT_EQ(destroyed, 1);
}

// A driver whose start would fail shows that adopting does not start it.
TEST(NetMgrDrivers, AdoptingADriverDoesNotStartItAgain) {
    CNetMgr mgr;
    // The false makes the driver's Init fail, which would make InstallDriver refuse and delete it.
    EXPECT_TRUE(mgr.AdoptDriver(QVOwned<CNetDriver>(new ScriptedDriver("started", false))));
    EXPECT_EQ(mgr.GetDriverCount(), 1u);
    EXPECT_FALSE(mgr.AdoptDriver(QVOwned<CNetDriver>()));
}

TEST(NetMgrDrivers, PassThroughsNeedASelectedDriver) {
    CNetMgr mgr;
    // The buffers start with old text to show that a failed call still empties them.
    char text[16] = "stale";
    char16_t wide[16] = u"stale";
    std::uint32_t value = 7;
    std::uint32_t port = 0;
    NetSession* sessions = nullptr;
    EXPECT_EQ(mgr.GetSessionName(wide, 16), QV_NOTINITIALIZED);
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(mgr.GetTcpIpAddress(text, sizeof(text), &port), QV_NOTINITIALIZED);
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(mgr.GetSessionList(&sessions, "*"), QV_NOTINITIALIZED);
    EXPECT_EQ(mgr.GetMaxConnections(&value), QV_NOTINITIALIZED);
    EXPECT_EQ(mgr.CallDriverSlot14(1), QV_NOTINITIALIZED);

    // A driver that supports none of them fails each with the defaults.
    auto* driver = static_cast<ScriptedDriver*>(mgr.InstallDriver(QVOwned<CNetDriver>(new ScriptedDriver)));
    ASSERT_EQ(mgr.SelectService(driver->GetServiceIdentity()), QV_OK);
    // The code tells the two failures apart: QV_NOTINITIALIZED means no driver is selected,
    // QV_ERROR that the selected one could not do it.
    EXPECT_EQ(mgr.GetSessionName(wide, 16), QV_ERROR);
    EXPECT_EQ(mgr.GetTcpIpAddress(text, sizeof(text), &port), QV_ERROR);
    EXPECT_EQ(mgr.GetSessionList(&sessions, "*"), QV_ERROR);
    EXPECT_EQ(mgr.GetMaxConnections(&value), QV_ERROR);
    EXPECT_EQ(mgr.CallDriverSlot14(1), QV_ERROR);
}

TEST(NetMgrDrivers, ServiceAndSessionListsAreFreed) {
    CNetMgr mgr;
    // A non-null start value, never dereferenced, proves that the call writes null itself when
    // there is nothing to list.
    NetService* services = reinterpret_cast<NetService*>(1);
    EXPECT_EQ(mgr.GetServiceList(&services), QV_OK);
    EXPECT_EQ(services, nullptr);  // no driver offers one

    // Lists built the way drivers build them; ASan checks they are freed.
    NetService* list = nullptr;
    // The last initializer reads the old head before the assignment, so each new node goes in
    // front and the list ends up three long.
    for (int i = 0; i < 3; ++i) list = new NetService{nullptr, 1, {}, "Internet TCP/IP", list};
    EXPECT_EQ(mgr.FreeServiceList(list), QV_OK);
    NetSession* sessions = nullptr;
    for (int i = 0; i < 3; ++i) {
        auto* s = new NetSession;
        s->next = sessions;
        sessions = s;
    }
    EXPECT_EQ(mgr.FreeSessionList(sessions), QV_OK);
    EXPECT_EQ(mgr.FreeSessionList(nullptr), QV_OK);
}

TEST(NetMgrDrivers, InitInternetDriverRemovesEveryDriver) {
    CNetMgr mgr;
    int destroyed = 0;
    auto* driver = new ScriptedDriver;
    driver->destroyed = &destroyed;
    mgr.InstallDriver(QVOwned<CNetDriver>(driver));
    mgr.AddDriver("local");
    EXPECT_EQ(mgr.InitInternetDriver(), QV_OK);
    // The scripted driver is checked by its counter, since its pointer is dangling by now; the
    // local one is checked by name.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(mgr.FindDriver("local"), nullptr);
}

TEST(NetMgrDrivers, UpdateStoresTheLabelAndRunsEveryDriver) {
    CNetMgr mgr;
    mgr.Init();
    EXPECT_STREQ(mgr.GetLabel(), "");
    auto* a = static_cast<ScriptedDriver*>(mgr.InstallDriver(QVOwned<CNetDriver>(new ScriptedDriver("a"))));
    auto* b = static_cast<ScriptedDriver*>(mgr.InstallDriver(QVOwned<CNetDriver>(new ScriptedDriver("b"))));
    mgr.Update("Client: ", 1.5f);
    EXPECT_STREQ(mgr.GetLabel(), "Client: ");
    EXPECT_EQ(a->updates, 1);
    EXPECT_EQ(b->updates, 1);
    // A null label is stored as an empty string and does not keep the previous one.
    mgr.Update(nullptr, 0.0f);
    EXPECT_STREQ(mgr.GetLabel(), "");
}

TEST(NetMgrDrivers, DebugPrintGates) {
    PrintCapture prints;
    CNetMgr mgr;
    auto* driver = static_cast<ScriptedDriver*>(mgr.InstallDriver(QVOwned<CNetDriver>(new ScriptedDriver)));
    FakeConn* local = driver->MakeConn(true);
    FakeConn* remote = driver->MakeConn(false);
    // This stores the label that DebugPrint puts in front of its lines.
    mgr.Update("Server: ", 0.0f);
    struct Case {
        std::int32_t transportDebug;
        std::int32_t localDebug;
        CNetConn* connection;
        std::int32_t level;
        bool prints;
    };
    // A line prints when TransportDebug is at least its level: 1 passes level 1 but not level 2. A
    // local connection needs LocalDebug as well, so 5 with 0 prints nothing, and LocalDebug alone
    // is not enough. A null connection is not held to the local rule.
    const Case cases[] = {
        {0, 0, remote, 1, false}, {1, 0, remote, 1, true},  {1, 0, remote, 2, false}, {3, 0, nullptr, 2, true},
        {5, 0, local, 1, false},  {5, 1, local, 1, true},   {0, 1, local, 1, false},
    };
    for (const Case& c : cases) {
        prints.Clear();
        cv::TransportDebug = c.transportDebug;
        cv::LocalDebug = c.localDebug;
        mgr.DebugPrint(c.connection, c.level, "value %d", 12);
        // This must be an ASSERT, because the check below indexes the first line.
        ASSERT_EQ(prints.Lines().size(), c.prints ? 1u : 0u)
            << c.transportDebug << " " << c.localDebug << " " << c.level;
        if (c.prints) {
            // The line is a space, the label "Server: " and then the formatted text.
            EXPECT_EQ(prints.Lines()[0], " Server: value 12");
        }
    }
    // These variables are global, so they are put back for the tests that run later.
    cv::TransportDebug = 0;
    cv::LocalDebug = 0;
}

}  // namespace
