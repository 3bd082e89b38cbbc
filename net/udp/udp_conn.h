// One UDP connection: a CNetConn that turns the messages queued on it into
// checksummed frames for its peer and the frames it receives back into
// messages.
//
// Guaranteed messages travel in numbered frames (13 bits) that the peer
// acknowledges with heartbeats (the last frame in order, and a mask of the
// eight after the next); they are resent until acknowledged, delivered in
// order, and split across frames when large. Unguaranteed messages ride
// along, are never resent and go stale. Every frame is charged against a
// flow budget derived from the bandwidth. Time stamps and their echoes give
// the ping; two minutes without an echo is a time-out.
//
// Unguaranteed data is delivered at most once only while the network does
// not duplicate datagrams: a repeated datagram repeats it.
//
// The main thread queues, pops and services; the listen thread hands it
// frames and services it. Every operation takes the connection's lock, and
// runs inside the driver's connection-list lock, which also guards the
// record pool the driver shares among its connections.
#pragma once

#include <cstdint>
#include <vector>

#include "core/os/lock.h"
#include "net/manager/net_conn.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "net/udp/udp_address.h"
#include "net/udp/udp_flow.h"
#include "net/udp/udp_limits.h"
#include "net/udp/udp_records.h"
#include "net/udp/udp_settings.h"
#include "net/udp/udp_socket.h"

struct UdpFrame;

inline constexpr std::uint32_t kUdpTimeoutMs = 120000;
inline constexpr std::uint32_t kUdpNoticeRepeats = 4;
inline constexpr std::uint32_t kUdpNoticePauseMs = 100;
// Frames in flight past which no new guaranteed frame goes out: the peer
// holds at most 8 frames ahead of the one it waits for.
inline constexpr std::uint32_t kUdpPauseFrames = 8;
// Guaranteed budget per frame, and the most unguaranteed data in one.
inline constexpr std::uint32_t kUdpFrameBudgetBits = 8800;
inline constexpr std::uint32_t kUdpHeldFrames = 8;
// A message split across frames may grow to this many bits; a peer that
// sends more is refused.
inline constexpr std::uint32_t kUdpMaxPartialBits = 4u * 1024 * 1024 * 8;
// The smallest bandwidth a peer may ask for: below it no guaranteed frame
// fits the budget. 0 stays 0 (blocked).
inline constexpr std::uint32_t kUdpMinRequestedBandwidth = 8000;

class CUDPConn final : public CNetConn {
public:
    CUDPConn(const UdpAddress& peer, OsSocket socket, const UdpSeams& seams, CUdpRecordPool& pool);
    ~CUDPConn();

    void SetLimits(const UdpConnLimits& limits);
    // A copy sharing the packet's data joins the guaranteed or unguaranteed
    // queue. False when no record can be had, for an empty message, for an
    // unguaranteed message too large for any datagram, for a guaranteed one
    // larger than the peer may reassemble, and once the guaranteed data
    // waiting for the peer would pass its bound (the connection is then
    // stalled).
    bool QueueMessage(const CPacketReader& packet, bool guaranteed);
    // The oldest received message; false (and an empty reader) when none.
    bool PopMessage(CPacketReader* packet);
    // Releases due latency-queue entries, then builds and sends what is due;
    // nothing once the peer has left. False when a send call failed.
    bool Service();
    // One datagram from the peer. 1 when it is a disconnect notice (the
    // reason is kept), else 0. A frame with a wrong checksum changes nothing,
    // and neither does anything after the notice: what was received before
    // it stays to be popped.
    std::uint32_t ReceivePacket(const CPacketReader& datagram, bool fromLatencyQueue = false);
    // One last frame with what is queued, then the first disconnect notice;
    // the repeats are the driver's (udp_SealNotice), so nothing here waits.
    void SendDisconnect(std::uint32_t reason);

    bool IsTimedOut() override;
    std::int32_t GetSendBudget(float seconds) override;
    std::uint32_t GetBandwidth() override;
    bool SetBandwidth(std::uint32_t bitsPerSecond) override;
    std::uint32_t GetRawSendRate() override;
    std::uint32_t GetRawRecvRate() override;
    float GetLoss() override;
    float GetStaleRatio() override;
    float GetPing() override;
    std::uint32_t GetTimeSinceLastReceive() override;
    bool GetAddress(std::uint8_t address[4], std::uint16_t* port) override;
    void SetRequestedBandwidth(std::uint32_t bitsPerSecond);

    const UdpAddress& GetPeer() const { return peer_; }
    bool IsPeerDisconnected();
    std::uint32_t GetPeerReason();
    // The peer sent a split message past kUdpMaxPartialBits, or more than
    // the connection holds for the application: nothing more is taken from
    // it, and the driver refuses it (reason 6, with notice).
    bool IsOverrun();
    // The peer does not take what is sent: more guaranteed data waits than
    // the bound allows, or data has waited that long with nothing
    // acknowledged. The driver drops it as timed out (reason 3, with notice).
    bool IsStalled();
    // Received messages not yet popped, and the bytes of the datagrams
    // they keep alive.
    std::uint32_t GetHeldMessages();
    std::uint64_t GetHeldBytes();
    // Messages popped in the driver's current pass of GetPacket.
    std::uint32_t GetHandedOn() const { return handedOn_; }
    void SetHandedOn(std::uint32_t count) { handedOn_ = count; }
    // Whether the net manager has been told of it (the driver's record).
    bool IsReported() const { return reported_; }
    void SetReported(bool reported) { reported_ = reported; }

    // For tests: the state behind the decisions.
    bool IsPaused();
    bool IsTrickling();
    std::uint32_t GetFramesInFlight();
    // Frames in flight that carry messages (keep-alives not counted).
    std::uint32_t GetUnackedDataFrames();
    std::uint32_t GetHeldCount();
    std::uint32_t GetLastSentFrame();
    std::uint32_t GetLastReceivedFrame();
    std::int64_t GetFlowWindow();
    std::uint32_t GetFlowTarget();
    // Sets the frame counters, as after that many frames each way.
    void SetFrameNumbers(std::uint32_t lastSent, std::uint32_t lastReceived);
    void SetAveragePing(float ms);

private:
    struct HeldFrame {
        CPacketReader messages;
        std::uint32_t number = 0;
        bool continued = false;
        bool inUse = false;
    };
    struct Delayed {
        std::uint32_t release;
        CPacketReader bits;
    };

    // Sending (udp_conn.cpp).
    bool BuildFrame(std::uint32_t now);
    bool SendFrame(CPacketWriter& frame, std::uint32_t now);
    bool SendFrameBits(const CPacketReader& bits, std::uint32_t now);
    bool HeartbeatDue(std::uint32_t now) const;
    bool HeartbeatWanted(std::uint32_t now);
    void WriteHeartbeat(CPacketWriter& writer, std::uint32_t now);
    // True when the section carried guaranteed data or a keep-alive.
    bool WriteGuaranteed(CPacketWriter& writer, bool force, std::uint32_t now);
    bool WriteUnguaranteed(CPacketWriter& writer, std::uint32_t now);
    bool UpdateFlowControl(std::uint32_t now);
    bool ResendFrame(UdpFrameRecord& record, std::uint32_t now);
    bool FlowBlocked(std::uint64_t cost, std::uint32_t now);
    std::uint32_t ResendInterval() const;
    void ResetFlowControl();
    std::uint32_t LatencyRelease(const UdpSimulation& simulation, std::uint32_t now);
    bool ReleaseLatencyQueues(std::uint32_t now);
    void ClearQueuedCounts();
    // New frames pause once more than kUdpPauseFrames are in flight; checked
    // before every frame a build sends.
    void PauseWhenWindowFull();
    bool GuaranteedWaiting() const;
    // Sets the stalled flag once data waited too long without an acknowledgement.
    bool StalledAt(std::uint32_t now);
    std::uint64_t WaitingGuaranteedBytes() const;

    // Receiving (udp_conn_receive.cpp).
    std::uint32_t ReadHeartbeat(const UdpFrame& frame, std::uint32_t now);
    void AckUpTo(std::uint32_t frameNumber);
    void ReadGuaranteed(const CPacketReader& messages, std::uint32_t number, bool continued, bool replay);
    void DeliverInOrder(const CPacketReader& messages, bool continued);
    void SaveOutOfOrder(const CPacketReader& messages, std::uint32_t number, bool continued);
    void ReadUnguaranteed(const CPacketReader& messages);
    void Deliver(const CPacketReader& message);
    void UpdatePing(std::uint32_t sample);
    UdpFrameRecord* FindRecord(std::uint32_t number);
    std::uint8_t HeldMask() const;

    bool Debug(std::int32_t above) const { return udp_GetLiveSettings().debugLevel > above; }

    const UdpAddress peer_;
    const OsSocket socket_;
    const UdpSeams seams_;
    CUdpRecordPool& pool_;
    CCriticalSection lock_;
    bool reported_ = false;

    CUdpMessageList received_;
    bool paused_ = false;
    CUdpMessageList guaranteed_;
    std::uint64_t guaranteedBits_ = 0;
    CUdpMessageList unguaranteed_;
    std::uint64_t unguaranteedBits_ = 0;
    CPacketWriter partial_;
    bool partialOpen_ = false;
    UdpConnLimits limits_;
    std::uint64_t heldBytes_ = 0;
    std::uint32_t handedOn_ = 0;
    // The last acknowledgement, or the last moment nothing waited for one.
    std::uint32_t lastAckProgress_;
    bool stalled_ = false;

    std::uint32_t lastSent_ = 0;
    std::uint32_t lastReceived_ = 0;
    std::uint32_t lastHeartbeat_;
    bool ackPending_ = false;
    // Sent frames, oldest first.
    UdpFrameRecord* sentHead_ = nullptr;
    UdpFrameRecord* sentTail_ = nullptr;
    std::uint32_t sentCount_ = 0;

    std::uint32_t pingSamples_[4] = {};
    std::uint32_t pingSampleCount_ = 0;
    std::uint32_t nextPingSample_ = 0;
    float averagePing_ = 200.0f;
    float reportedPing_ = 200.0f;

    bool awaitingEcho_ = false;
    std::uint32_t stampSent_;
    std::uint32_t lastEchoArrival_;
    bool echoPending_ = false;
    std::uint32_t peerStamp_ = 0;
    std::uint32_t peerStampArrival_ = 0;

    bool trickling_ = false;
    std::uint32_t trickleStart_ = 0;

    std::uint32_t bandwidth_ = kUdpUnlimitedBandwidth;
    std::uint32_t requestedBandwidth_ = kUdpUnlimitedBandwidth;
    CUdpFlow flow_;
    std::uint32_t lastSend_;
    std::uint32_t lastReceive_;

    CUdpRateRing rawSend_;
    CUdpRateRing rawReceive_;
    // 1 for a frame acknowledged, 0 for a frame resent.
    CUdpRing<std::uint8_t, 65> ackRing_;
    CUdpRing<float, 100> staleRing_;

    HeldFrame held_[kUdpHeldFrames];
    std::uint32_t heldCount_ = 0;

    bool peerDisconnected_ = false;
    std::uint32_t peerReason_ = 6;
    bool overrun_ = false;

    // In release-time order.
    std::vector<Delayed> delayedOut_;
    std::vector<Delayed> delayedIn_;
    std::uint32_t lastSpike_;
};
