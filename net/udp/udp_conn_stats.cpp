// What a UDP connection reports about itself, and its bandwidth settings.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/os/os_time.h"
#include "net/udp/udp_conn.h"
#include "net/udp/udp_frame.h"

namespace {

// The overhead the send budget keeps back per frame's worth of data.
constexpr std::int64_t kFrameOverheadBits = 14;

}  // namespace

// Measured from the last echo, not the last frame, so a peer that sends without ever echoing still
// times out. The unsigned difference stays right when the millisecond clock wraps.
bool CUDPConn::IsTimedOut() {
    CScopedLock lock(lock_);
    return os_GetTimeMS() - lastEchoArrival_ > kUdpTimeoutMs;
}

// Estimates how many more bits the application may queue for the coming seconds: the smaller of
// the bandwidth and flow allowances, less what is already queued and the frame overhead. Zero
// while trickling; the negated comparison also turns away a NaN.
std::int32_t CUDPConn::GetSendBudget(float seconds) {
    CScopedLock lock(lock_);
    if (trickling_ || !(seconds > 0.0f)) return 0;
    const std::uint32_t now = os_GetTimeMS();
    const double byBandwidth = static_cast<double>(seconds) * bandwidth_;
    // The span is in milliseconds and includes the part of the flow period already gone, because
    // the bits spent in that part are subtracted below. Half a second asked 100 ms into a period
    // gives 600.
    const double span = static_cast<double>(seconds) * 1000.0 + static_cast<double>(now - flow_.GetPeriod());
    double byFlow = span * static_cast<double>(flow_.GetWindow()) / kUdpFlowPeriodMs -
                    static_cast<double>(flow_.GetSpent() + flow_.GetOwed());
    if (byFlow < 0) byFlow = 0;
    const auto queuedFrames = static_cast<std::int64_t>(guaranteedBits_ / kUdpFrameBudgetBits);
    const auto periods = static_cast<std::int64_t>(std::trunc(static_cast<double>(seconds) * 5.0));
    // Overhead is kept for at least one guaranteed frame and one period. With 26400 guaranteed
    // bits queued and one second asked, that is 3 frames and 5 periods, so 42 + 70 bits on top of
    // the queued data.
    const double reserved = static_cast<double>(guaranteedBits_ + unguaranteedBits_) +
                            static_cast<double>(kFrameOverheadBits * std::max<std::int64_t>(1, queuedFrames)) +
                            static_cast<double>(kFrameOverheadBits * std::max<std::int64_t>(1, periods));
    const double budget = std::min(byBandwidth, byFlow) - reserved;
    if (!(budget > 0)) return 0;
    // Clamped before the cast, because converting a double outside the integer's range is
    // undefined.
    if (budget >= 2147483647.0) return 2147483647;
    return static_cast<std::int32_t>(budget);
}

std::uint32_t CUDPConn::GetBandwidth() {
    CScopedLock lock(lock_);
    return bandwidth_;
}

// The flow target is 90 percent of the bandwidth, capped by what the peer requested: 100000 gives
// 90000, or 80000 if that was requested. An unchanged value returns early so that flow control is
// not reset for nothing.
bool CUDPConn::SetBandwidth(std::uint32_t bitsPerSecond) {
    CScopedLock lock(lock_);
    if (bitsPerSecond == bandwidth_) return true;
    bandwidth_ = bitsPerSecond;
    // Widened to 64 bits because the product with 90 overflows 32 bits from about 47.7 million
    // upwards.
    const std::uint64_t share = static_cast<std::uint64_t>(bitsPerSecond) * 90 / 100;
    flow_.SetTarget(static_cast<std::uint32_t>(std::min<std::uint64_t>(requestedBandwidth_, share)));
    ResetFlowControl();
    return true;
}

// Can lower the bandwidth but not raise it, as the smaller value wins. A request of 5000 becomes
// 8000. requestedBandwidth_ is stored first because SetBandwidth reads it, and lock_ must be
// re-entrant since SetBandwidth takes it again.
void CUDPConn::SetRequestedBandwidth(std::uint32_t bitsPerSecond) {
    CScopedLock lock(lock_);
    if (bitsPerSecond != 0 && bitsPerSecond < kUdpMinRequestedBandwidth) bitsPerSecond = kUdpMinRequestedBandwidth;
    requestedBandwidth_ = bitsPerSecond;
    SetBandwidth(std::min(bandwidth_, bitsPerSecond));
}

std::uint32_t CUDPConn::GetRawSendRate() {
    CScopedLock lock(lock_);
    return rawSend_.Rate(os_GetTimeMS());
}

std::uint32_t CUDPConn::GetRawRecvRate() {
    CScopedLock lock(lock_);
    return rawReceive_.Rate(os_GetTimeMS());
}

// The share of resends among the recorded outcomes: 5 zeros in 50 entries give 0.1. Without
// entries the loss is 0, which also avoids dividing by zero.
float CUDPConn::GetLoss() {
    CScopedLock lock(lock_);
    const std::uint32_t count = ackRing_.GetCount();
    if (count == 0) return 0.0f;
    std::uint32_t zeros = 0;
    for (std::uint32_t i = 0; i < count; ++i) zeros += ackRing_.Get(i) == 0 ? 1 : 0;
    return static_cast<float>(zeros) / static_cast<float>(count);
}

float CUDPConn::GetStaleRatio() {
    CScopedLock lock(lock_);
    const std::uint32_t count = staleRing_.GetCount();
    if (count == 0) return 0.0f;
    double sum = 0;
    for (std::uint32_t i = 0; i < count; ++i) sum += staleRing_.Get(i);
    return static_cast<float>(sum / count);
}

// Returns reportedPing_, which UpdatePing leaves alone; a new sample changes averagePing_ only.
float CUDPConn::GetPing() {
    CScopedLock lock(lock_);
    return reportedPing_;
}

// Any frame that decodes restarts this time, with or without an echo, so it can be short while
// IsTimedOut is true.
std::uint32_t CUDPConn::GetTimeSinceLastReceive() {
    CScopedLock lock(lock_);
    return os_GetTimeMS() - lastReceive_;
}

// Needs no lock because peer_ is const. Either output may be null and is then skipped.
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

bool CUDPConn::IsOverrun() {
    CScopedLock lock(lock_);
    return overrun_;
}

bool CUDPConn::IsStalled() {
    CScopedLock lock(lock_);
    return StalledAt(os_GetTimeMS());
}

// The caller holds lock_. The flag latches: a later acknowledgement does not clear it. A progress
// time at or after now counts as no wait, and the limit itself is still allowed, so with
// maxUnackedMs at 30000 the stall begins at 30001.
bool CUDPConn::StalledAt(std::uint32_t now) {
    if (stalled_ || !GuaranteedWaiting()) return stalled_;
    const std::int32_t waited = udp_Elapsed(now, lastAckProgress_);
    stalled_ = waited > 0 && static_cast<std::uint32_t>(waited) > limits_.maxUnackedMs;
    return stalled_;
}

std::uint32_t CUDPConn::GetHeldMessages() {
    CScopedLock lock(lock_);
    return received_.GetCount();
}

std::uint64_t CUDPConn::GetHeldBytes() {
    CScopedLock lock(lock_);
    return heldBytes_;
}

bool CUDPConn::IsPaused() {
    CScopedLock lock(lock_);
    return paused_;
}

bool CUDPConn::IsTrickling() {
    CScopedLock lock(lock_);
    return trickling_;
}

// Includes frames the peer's mask has marked, since those stay in the list until AckUpTo reaches
// them.
std::uint32_t CUDPConn::GetFramesInFlight() {
    CScopedLock lock(lock_);
    return sentCount_;
}

std::uint32_t CUDPConn::GetUnackedDataFrames() {
    CScopedLock lock(lock_);
    std::uint32_t count = 0;
    for (const UdpFrameRecord* record = sentHead_; record; record = record->next) {
        if (!record->acked && !record->messages.IsEmpty()) ++count;
    }
    return count;
}

// Counts guaranteed frames held ahead of order, unlike GetHeldMessages, which counts delivered
// messages waiting to be popped.
std::uint32_t CUDPConn::GetHeldCount() {
    CScopedLock lock(lock_);
    return heldCount_;
}

std::uint32_t CUDPConn::GetLastSentFrame() {
    CScopedLock lock(lock_);
    return lastSent_;
}

std::uint32_t CUDPConn::GetLastReceivedFrame() {
    CScopedLock lock(lock_);
    return lastReceived_;
}

std::int64_t CUDPConn::GetFlowWindow() {
    CScopedLock lock(lock_);
    return flow_.GetWindow();
}

std::uint32_t CUDPConn::GetFlowTarget() {
    CScopedLock lock(lock_);
    return flow_.GetTarget();
}

// Numbers are cut to the frame number range, so 8192 becomes 0. Sent records and held frames keep
// their old numbers.
void CUDPConn::SetFrameNumbers(std::uint32_t lastSent, std::uint32_t lastReceived) {
    CScopedLock lock(lock_);
    lastSent_ = lastSent & kUdpFrameNumberMask;
    lastReceived_ = lastReceived & kUdpFrameNumberMask;
}

void CUDPConn::SetAveragePing(float ms) {
    CScopedLock lock(lock_);
    averagePing_ = ms;
    reportedPing_ = ms;
}
