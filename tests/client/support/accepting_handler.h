// A connection on a local link: the client's net manager accepts it, a fake
// server on the other end receives what the client sends.
#pragma once

#include <memory>

#include "net/manager/net_conn.h"
#include "net/manager/net_handler.h"
#include "net/manager/net_mgr.h"
#include "net/packets/packet_reader.h"
#include "tests/server/support/fake_client.h"

class AcceptingHandler final : public CNetHandler {
public:
    bool NewConnection(CNetConn* connection, bool) override {
        this->connection = connection;
        return true;
    }
    void Disconnect(CNetConn*, std::uint32_t) override { connection = nullptr; }
    void UnknownPacket(const CPacketReader&, const std::uint8_t*, std::uint16_t) override {}
    CNetConn* connection = nullptr;
};

// The net manager, its accepted connection (null when none came) and the
// fake server at the far end.
class LocalLink {
public:
    LocalLink() {
        if (!net.Init()) return;
        net.SetNetHandler(&handler);
        CNetDriver* const local = net.AddDriver("local");
        if (!local) return;
        server = std::make_unique<FakeClient>(local);
        for (int pump = 0; pump < 3 && !handler.connection; ++pump) {
            net.Update("Client: ", 0.0f);
            server->Pump();
        }
    }
    ~LocalLink() {
        server.reset();
        net.Term();
    }
    LocalLink(const LocalLink&) = delete;
    LocalLink& operator=(const LocalLink&) = delete;

    CNetConn* Connection() const { return handler.connection; }

    CNetMgr net;
    AcceptingHandler handler;
    std::unique_ptr<FakeClient> server;
};
