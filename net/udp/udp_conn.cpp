#include "net/udp/udp_conn.h"

#include <cstring>

#include "core/os/os_time.h"
#include "net/packet_writer.h"
#include "net/udp/udp_frame.h"
#include "net/udp/udp_wire.h"

namespace {

constexpr std::uint32_t kHeartbeatMinMs = 200;
constexpr std::uint32_t kHeartbeatMaxMs = 1000;
constexpr std::uint32_t kStampIntervalMs = 400;
constexpr std::uint32_t kEchoGiveUpMs = 1500;
// Unguaranteed data per frame.
constexpr std::uint32_t kFrameDataBits = 8800;
// Room for the checksum and the sections' headers in the largest datagram.
constexpr std::uint32_t kLargestMessageBits = kUdpMaxDatagramBytes * 8 - 256;
// Frames shorter than this carry nothing.
constexpr std::uint32_t kMinFrameBits = 6;

}  // namespace

CUDPConn::CUDPConn(const UdpAddress& peer, OsSocket socket, const UdpSeams& seams)
    : peer_(peer), socket_(socket), seams_(seams) {
    const std::uint32_t now = os_GetTimeMS();
    lastHeartbeat_ = now;
    stampSent_ = now;
    lastEchoArrival_ = now;
    lastReceive_ = now;
}

CUDPConn::~CUDPConn() = default;

bool CUDPConn::QueueMessage(const CPacketReader& packet, bool) {
    CScopedLock lock(lock_);
    // Too large for any datagram: the split across frames comes with
    // guaranteed delivery.
    if (packet.GetLength() > kLargestMessageBits) return false;
    outgoing_.push_back(packet);
    return true;
}

bool CUDPConn::PopMessage(CPacketReader* packet) {
    CScopedLock lock(lock_);
    if (received_.empty()) {
        if (packet) packet->Reset();
        return false;
    }
    if (packet) *packet = std::move(received_.front());
    received_.pop_front();
    return true;
}

bool CUDPConn::Send(CPacketWriter& frame) {
    CPacketReader datagram;
    udp_SealFrame(frame, &datagram);
    return seams_.send && seams_.send(seams_.context, socket_, datagram, peer_);
}

bool CUDPConn::BuildFrame(std::uint32_t now, bool* sentData) {
    *sentData = false;
    const std::uint32_t sinceHeartbeat = now - lastHeartbeat_;
    const float ping = averagePing_ < static_cast<float>(kHeartbeatMaxMs) ? averagePing_
                                                                          : static_cast<float>(kHeartbeatMaxMs);
    const bool heartbeat = sinceHeartbeat >= kHeartbeatMinMs && static_cast<float>(sinceHeartbeat) >= ping;
    if (outgoing_.empty() && !heartbeat) return true;

    if (awaitingEcho_ && now - stampSent_ > kEchoGiveUpMs) awaitingEcho_ = false;
    const bool stamp = !awaitingEcho_ && now - stampSent_ > kStampIntervalMs;

    CPacketWriter frame;
    if (heartbeat) {
        // Nothing guaranteed is received yet, so nothing is acknowledged.
        udp_WriteHeartbeat(frame, 0, false, 0);
        lastHeartbeat_ = now;
    } else {
        frame.WriteBits(0, 1);
    }
    udp_WriteOptionalU32(frame, stamp, now);
    if (stamp) {
        awaitingEcho_ = true;
        stampSent_ = now;
    }
    udp_WriteOptionalU32(frame, echoPending_, peerStamp_ + (now - peerStampArrival_));
    echoPending_ = false;
    frame.WriteBits(0, 1);  // no guaranteed section

    bool first = true;
    while (!outgoing_.empty()) {
        const CPacketReader& message = outgoing_.front();
        const std::uint32_t length = message.GetLength();
        const std::uint32_t total = frame.GetBitCount() + length + udp_LengthCodeBits(length);
        if (!first && total > kFrameDataBits) break;
        if (first) frame.WriteBits(1, 1);
        udp_WriteMessage(frame, message);
        outgoing_.pop_front();
        first = false;
        *sentData = true;
    }
    if (first) frame.WriteBits(0, 1);
    if (frame.GetBitCount() < kMinFrameBits) return true;
    return Send(frame);
}

bool CUDPConn::Service() {
    CScopedLock lock(lock_);
    // The first frame may carry the heartbeat, stamp and echo; the rest
    // carry data only.
    bool sentData = false;
    do {
        if (!BuildFrame(os_GetTimeMS(), &sentData)) return false;
    } while (sentData && !outgoing_.empty());
    return true;
}

void CUDPConn::UpdatePing(std::uint32_t sample) {
    pingSamples_[nextPingSample_] = sample;
    nextPingSample_ = (nextPingSample_ + 1) % 4;
    if (pingSampleCount_ < 4) ++pingSampleCount_;
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < pingSampleCount_; ++i) sum += pingSamples_[i];
    averagePing_ = static_cast<float>(sum) / static_cast<float>(pingSampleCount_);
    awaitingEcho_ = false;
}

std::uint32_t CUDPConn::ReceivePacket(const CPacketReader& datagram) {
    CScopedLock lock(lock_);
    UdpFrame frame;
    if (udp_DecodeFrame(datagram, &frame) != UdpDecode::kOk) return 0;
    const std::uint32_t now = os_GetTimeMS();
    lastReceive_ = now;
    if (frame.heartbeat.disconnect) {
        peerDisconnected_ = true;
        peerReason_ = frame.heartbeat.reason;
        return 1;
    }
    if (frame.hasStamp) {
        echoPending_ = true;
        peerStamp_ = frame.stamp;
        peerStampArrival_ = now;
    }
    if (frame.hasEcho) {
        const auto sample = static_cast<std::int32_t>(now - frame.echo);
        UpdatePing(sample > 0 ? static_cast<std::uint32_t>(sample) : 0);
        lastEchoArrival_ = now;
    }
    // A guaranteed section waits for guaranteed delivery; this form never
    // sends one.
    if (frame.unguaranteed == UdpSection::kPresent) {
        CUdpMessageCursor cursor(frame.unguaranteedMessages, false);
        CPacketReader message;
        while (cursor.Next(&message)) received_.push_back(message);
    }
    return 0;
}

void CUDPConn::SendDisconnect(std::uint32_t reason) {
    CScopedLock lock(lock_);
    for (std::uint32_t i = 0; i < kUdpNoticeRepeats; ++i) {
        if (i && seams_.sleep) seams_.sleep(seams_.context, kUdpNoticePauseMs);
        CPacketWriter frame;
        udp_WriteDisconnect(frame, static_cast<std::uint8_t>(reason));
        Send(frame);
    }
}

bool CUDPConn::IsTimedOut() {
    CScopedLock lock(lock_);
    return os_GetTimeMS() - lastEchoArrival_ > kUdpTimeoutMs;
}

std::uint32_t CUDPConn::GetBandwidth() {
    CScopedLock lock(lock_);
    return bandwidth_;
}

bool CUDPConn::SetBandwidth(std::uint32_t bitsPerSecond) {
    CScopedLock lock(lock_);
    bandwidth_ = bitsPerSecond;
    return true;
}

void CUDPConn::SetRequestedBandwidth(std::uint32_t bitsPerSecond) {
    CScopedLock lock(lock_);
    requestedBandwidth_ = bitsPerSecond;
    SetBandwidth(bandwidth_ < bitsPerSecond ? bandwidth_ : bitsPerSecond);
}

float CUDPConn::GetPing() {
    CScopedLock lock(lock_);
    return averagePing_;
}

std::uint32_t CUDPConn::GetTimeSinceLastReceive() {
    CScopedLock lock(lock_);
    return os_GetTimeMS() - lastReceive_;
}

bool CUDPConn::GetAddress(std::uint8_t address[4], std::uint16_t* port) {
    if (address) std::memcpy(address, peer_.bytes, 4);
    if (port) *port = peer_.port;
    return true;
}

bool CUDPConn::IsPeerDisconnected() {
    CScopedLock lock(lock_);
    return peerDisconnected_;
}

std::uint32_t CUDPConn::GetPeerReason() {
    CScopedLock lock(lock_);
    return peerReason_;
}
