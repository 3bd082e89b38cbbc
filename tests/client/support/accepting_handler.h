// A net handler that accepts the one connection a test makes on a local
// link and forgets it when it goes.
#pragma once

#include "net/manager/net_conn.h"
#include "net/manager/net_handler.h"
#include "net/packets/packet_reader.h"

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
