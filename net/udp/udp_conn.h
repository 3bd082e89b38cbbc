// One UDP connection: a CNetConn that packs the messages queued on it into
// checksummed frames for its peer and unpacks the frames it receives.
//
// This is the connection's first form: every message, guaranteed or not,
// rides in the unguaranteed section (no acknowledgements, resends or flow
// control yet), heartbeats acknowledge nothing, and time stamps with their
// echoes give the ping and the time-out. The main thread queues, pops and
// services it; the listen thread hands it frames and services it. Every
// operation takes the connection's lock, inside the driver's list lock.
#pragma once

#include <cstdint>
#include <deque>

#include "core/os/lock.h"
#include "net/net_conn.h"
#include "net/packet_reader.h"
#include "net/udp/udp_address.h"
#include "net/udp/udp_socket.h"

inline constexpr std::uint32_t kUdpTimeoutMs = 120000;
inline constexpr std::uint32_t kUdpNoticeRepeats = 4;
inline constexpr std::uint32_t kUdpNoticePauseMs = 100;

class CUDPConn final : public CNetConn {
public:
    CUDPConn(const UdpAddress& peer, OsSocket socket, const UdpSeams& seams);
    ~CUDPConn();

    // A copy sharing the packet's data joins the outgoing queue.
    bool QueueMessage(const CPacketReader& packet, bool guaranteed);
    // The oldest received message; false when there is none.
    bool PopMessage(CPacketReader* packet);
    // Sends what is due: queued messages, a heartbeat, a stamp or an echo.
    // False when a send call failed.
    bool Service();
    // One datagram from the peer. 1 when it is a disconnect notice (the
    // reason is kept), else 0. A frame with a wrong checksum changes nothing.
    std::uint32_t ReceivePacket(const CPacketReader& datagram);
    // The notice, kUdpNoticeRepeats times, pausing before each repeat.
    void SendDisconnect(std::uint32_t reason);

    bool IsTimedOut() override;
    std::uint32_t GetBandwidth() override;
    bool SetBandwidth(std::uint32_t bitsPerSecond) override;
    float GetPing() override;
    std::uint32_t GetTimeSinceLastReceive() override;
    bool GetAddress(std::uint8_t address[4], std::uint16_t* port) override;
    void SetRequestedBandwidth(std::uint32_t bitsPerSecond);

    const UdpAddress& GetPeer() const { return peer_; }
    bool IsPeerDisconnected();
    std::uint32_t GetPeerReason();
    // Whether the net manager has been told of it (the driver's record).
    bool IsReported() const { return reported_; }
    void SetReported(bool reported) { reported_ = reported; }

private:
    bool BuildFrame(std::uint32_t now, bool* sentData);
    bool Send(CPacketWriter& frame);
    void UpdatePing(std::uint32_t sample);

    const UdpAddress peer_;
    const OsSocket socket_;
    const UdpSeams seams_;
    CCriticalSection lock_;
    bool reported_ = false;

    std::deque<CPacketReader> received_;
    std::deque<CPacketReader> outgoing_;

    std::uint32_t lastHeartbeat_;
    bool awaitingEcho_ = false;
    std::uint32_t stampSent_;
    std::uint32_t lastEchoArrival_;
    bool echoPending_ = false;
    std::uint32_t peerStamp_ = 0;
    std::uint32_t peerStampArrival_ = 0;
    std::uint32_t lastReceive_;

    std::uint32_t pingSamples_[4] = {};
    std::uint32_t pingSampleCount_ = 0;
    std::uint32_t nextPingSample_ = 0;
    float averagePing_ = 200.0f;

    std::uint32_t bandwidth_ = 2147483647u;
    std::uint32_t requestedBandwidth_ = 2147483647u;

    bool peerDisconnected_ = false;
    std::uint32_t peerReason_ = 6;
};
