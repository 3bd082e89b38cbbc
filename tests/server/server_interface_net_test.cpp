// The server interface's network slots over the server's drivers: datagrams
// to a client's own address take its connection, and the server's socket is
// the hosting one.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/owned.h"
#include "core/os/os_socket.h"
#include "net/manager/net_conn.h"
#include "net/manager/net_driver.h"
#include "net/manager/net_records.h"
#include "net/manager/net_settings.h"
#include "net/messages/message_factory.h"
#include "net/udp/udp_address.h"
#include "net/udp/udp_driver.h"
#include "net/udp/udp_socket.h"
#include "server/clients/server_client.h"
#include "server/interface/server_interface.h"
#include "server/manager/server_mgr.h"
#include "tests/server/support/scripted_server.h"
#include "tests/server/support/server_harness.h"

namespace {

// The first case of the address test spells this same address as text, so the bytes and the string
// have to change together.
constexpr std::uint8_t kPeer[4] = {10, 1, 2, 3};
constexpr std::uint16_t kPeerPort = 5000;

// Stands in for a client's connection and reports a fixed address and port, so matching an address
// to a client can be tested without a socket.
class AddressedConn final : public CNetConn {
public:
    ~AddressedConn() = default;
    bool GetAddress(std::uint8_t address[4], std::uint16_t* port) override {
        std::memcpy(address, kPeer, 4);
        *port = kPeerPort;
        return true;
    }
};

// Sends outside connections, and counts what went where.
class DatagramDriver final : public CNetDriver {
public:
    // The flag announces sending without a connection. Six of the seven cases below expect their
    // message to leave through SendTo.
    DatagramDriver() {
        SetName("datagrams");
        SetFlags(kNetDriverCanSendUnconnected);
    }
    bool Init() override { return true; }
    void Term() override {}
    void Update() override {}
    void Disconnect(CNetConn*, std::uint32_t) override {}
    // Keeps the flags rather than the packet, because the test asks only how many sends took the
    // connection and whether they were guaranteed.
    bool SendPacket(const CPacketReader&, CNetConn*, std::uint32_t flags) override {
        connected.push_back(flags);
        return true;
    }
    bool GetPacket(CPacketReader*, CNetConn**) override { return false; }
    QVResult SendTo(const CPacketReader&, const char* host, std::uint32_t port) override {
        datagrams.push_back(std::string(host) + ":" + std::to_string(port));
        return QV_OK;
    }

    std::vector<std::uint32_t> connected;
    std::vector<std::string> datagrams;
};

class ServerInterfaceNetTest : public ::testing::Test {
protected:
    // The module is mounted before the server starts, and the server pointer is read only once the
    // start has succeeded. A failed assertion here makes gtest skip the test body.
    void SetUp() override {
        ASSERT_TRUE(harness.MountModule(test_modules::kRecording));
        ASSERT_EQ(harness.StartLocal(), QV_OK);
        server = harness.Server();
    }

    ServerHarness harness;
    ScriptedServer script;
    CServerMgr* server = nullptr;
    IQVServer& api = sm_GetServerInterface();
};

TEST_F(ServerInterfaceNetTest, SendToAClientsAddressUsesItsConnection) {
    // The switch is a global that outlives the test, so it is raised only while the client joins
    // and then put back to 0.
    cv::ForceRemote = 1;
    harness.AddClient();
    ASSERT_EQ(harness.Frame(10), QV_OK);
    cv::ForceRemote = 0;
    CServerClient* const client = api.GetNextClient(nullptr);
    ASSERT_NE(client, nullptr);
    // Ownership passes to the net manager. The pointer kept here is only for reading what the
    // driver recorded, and must not be deleted.
    auto* const driver =
        static_cast<DatagramDriver*>(server->GetNetMgr().InstallDriver(QVOwned<CNetDriver>(new DatagramDriver)));
    ASSERT_NE(driver, nullptr);
    // This connection lives on the test's stack, so the client may point at it only until the real
    // one is put back at the end.
    AddressedConn peer;
    peer.SetDriver(driver);
    CNetConn* const real = client->connection;
    client->connection = &peer;

    const QVRef<IQVMessageWriter> writer = QVRef<IQVMessageWriter>::Share(CreateMessageWriter());
    writer->WriteBits(9, 4);
    const QVRef<IQVMessageReader> message = QVRef<IQVMessageReader>::Share(writer->Read());
    struct Case {
        const char* address;
        std::uint32_t port;
        bool overConnection;
    };
    for (const Case& c : {Case{"10.1.2.3", kPeerPort, true}, Case{"10.1.2.3", kPeerPort + 1, false},
                          Case{"10.1.2.4", kPeerPort, false}, Case{"10.1.2.259", kPeerPort, false},
                          Case{"10.1.2.3.4", kPeerPort, false}, Case{"10.1.2", kPeerPort, false},
                          Case{"host.example", kPeerPort, false}}) {
        SCOPED_TRACE(c.address);
        // One driver serves all the cases, so its records are emptied to make the counts below
        // belong to this case alone.
        driver->connected.clear();
        driver->datagrams.clear();
        EXPECT_EQ(api.SendTo(message.Get(), c.address, c.port), QV_OK);
        EXPECT_EQ(driver->connected.size(), c.overConnection ? 1u : 0u);
        EXPECT_EQ(driver->datagrams.size(), c.overConnection ? 0u : 1u);
        if (c.overConnection) {
            EXPECT_EQ(driver->connected[0] & 1u, 1u) << "guaranteed";
        }
    }
    // The fixture and its client outlive peer, so the pointer must be restored before peer goes
    // out of scope.
    client->connection = real;
}

// Asking for the server's socket while it hosts keeps the hosting socket:
// reopening it would drop every remote player.
TEST_F(ServerInterfaceNetTest, TheServerSocketIsTheHostingOne) {
    std::intptr_t socket = 0;
    // No internet driver has been added yet, so there is no socket to hand out.
    EXPECT_EQ(api.GetServerSocket(&socket), QV_NOTFOUND);

    auto* const udp = static_cast<CUDPDriver*>(server->GetNetMgr().AddDriver("internet"));
    ASSERT_NE(udp, nullptr);
    UdpAddress loopback;
    loopback.bytes[0] = 127;
    loopback.bytes[3] = 1;
    UdpAddress free;
    const OsSocket probe = udp_CreateBoundSocket(loopback, &free, false);
    ASSERT_NE(probe, kOsInvalidSocket);
    os_CloseSocket(probe);
    auto info = std::make_unique<NetHostInfo>();
    info->port = free.port;
    const char16_t bind[] = u"127.0.0.1";
    // The size is in bytes and takes in the terminator: nine characters and a zero, two bytes
    // each, make 20.
    std::memcpy(info->bindAddress, bind, sizeof(bind));
    info->maxConnections = 4;
    ASSERT_EQ(udp->HostSession(info.get()), QV_OK);
    // Taken before the interface is asked, so the checks below can tell the original socket from a
    // reopened one.
    const OsSocket hosting = udp->GetSocket();
    ASSERT_NE(hosting, kOsInvalidSocket);

    EXPECT_EQ(api.GetServerSocket(&socket), QV_OK);
    EXPECT_EQ(socket, hosting);
    EXPECT_EQ(udp->GetSocket(), hosting);
    EXPECT_EQ(udp->GetBoundAddress().port, free.port);
    EXPECT_TRUE(udp->IsListening());
}

}  // namespace
