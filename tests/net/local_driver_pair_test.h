// A client and a server net manager joined by a pair of local drivers.
#pragma once

#include "net/manager/local_driver.h"
#include "netmgr_test_support.h"

struct LocalPair {
    LocalPair() {
        server.Init();
        client.Init();
        server.SetNetHandler(&serverHandler);
        client.SetNetHandler(&clientHandler);
        serverDriver = static_cast<CLocalDriver*>(server.AddDriver("local"));
        clientDriver = static_cast<CLocalDriver*>(client.AddDriver("local"));
    }
    // Pairs the drivers and lets both managers report their connection.
    void Connect() {
        clientDriver->ConnectTo(serverDriver);
        client.Update("Client: ", 0.0f);
        server.Update("Server: ", 0.0f);
    }
    CNetConn* ServerConn() const { return server.GetConnectionCount() ? server.GetConnection(0) : nullptr; }
    CNetConn* ClientConn() const { return client.GetConnectionCount() ? client.GetConnection(0) : nullptr; }

    // Declared first, destroyed last: the managers call them while they go.
    RecordingHandler serverHandler;
    RecordingHandler clientHandler;
    CNetMgr server;
    CNetMgr client;
    CLocalDriver* serverDriver = nullptr;
    CLocalDriver* clientDriver = nullptr;
};
