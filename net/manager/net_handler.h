// What a net manager's owner (the client session, the server manager)
// implements to decide on new connections and to learn of lost ones.
#pragma once

#include <cstdint>

class CNetConn;
class CPacketReader;

class CNetHandler {
public:
    virtual ~CNetHandler() = default;
    // True to accept the connection.
    virtual bool NewConnection(CNetConn* connection, bool isLocal) = 0;
    // The connection is gone; it is deleted right after this returns.
    virtual void Disconnect(CNetConn* connection, std::uint32_t reason) = 0;
    // A datagram from outside any connection that the driver does not answer
    // itself. The address is four bytes in network order.
    virtual void UnknownPacket(const CPacketReader& packet, const std::uint8_t address[4], std::uint16_t port) = 0;
};

// Disconnect reasons.
inline constexpr std::uint32_t kDisconnectLocalPeerGone = 1;
inline constexpr std::uint32_t kDisconnectTimedOut = 3;
inline constexpr std::uint32_t kDisconnectDriverShutdown = 4;
inline constexpr std::uint32_t kDisconnectClientLeft = 5;
inline constexpr std::uint32_t kDisconnectRefused = 6;
