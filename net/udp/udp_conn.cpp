// The sending side of a UDP connection: queues, frames, resends and the
// flow budget.
#include "net/udp/udp_conn.h"

#include <algorithm>
#include <cstring>

#include "core/base/random.h"
#include "core/errors/error_report.h"
#include "core/os/os_time.h"
#include "net/udp/udp_frame.h"
#include "net/udp/udp_wire.h"

namespace {

constexpr std::uint32_t kHeartbeatMinMs = 200;
constexpr std::uint32_t kHeartbeatMaxMs = 1000;
// A new stamp goes out only after more than this time, and only while no echo is awaited.
constexpr std::uint32_t kStampIntervalMs = 400;
// Without this limit one lost echo would keep awaitingEcho_ set, and no further stamp would be
// sent.
constexpr std::uint32_t kEchoGiveUpMs = 1500;
constexpr std::uint32_t kResendMinMs = 200;
constexpr std::uint32_t kResendMaxMs = 1000;
constexpr std::uint32_t kTrickleMinMs = 500;
// Resends of one frame past which new frames wait.
constexpr std::uint32_t kPauseResends = 2;
// Resends of one frame past which only that frame goes out, slowly.
constexpr std::uint32_t kTrickleResends = 10;
// Messages shorter than this are never split.
constexpr std::uint32_t kMinSplitBits = 256;
// Frames shorter than this carry nothing.
constexpr std::uint32_t kMinFrameBits = 6;
// A heartbeat's worst case, and a frame's worth that ends a build.
constexpr std::uint32_t kHeartbeatCost = 55;
constexpr std::uint32_t kBuildMoreCost = 256;
// The guaranteed flag, frame number and continued bit.
constexpr std::uint32_t kGuaranteedHeaderBits = 15;
// The largest message that fits one datagram with its frame around it.
constexpr std::uint32_t kLargestMessageBits = kUdpMaxDatagramBytes * 8 - 256;
constexpr std::uint32_t kDatagramBits = kUdpMaxDatagramBytes * 8;
constexpr std::uint32_t kChecksumBits = 8;

// A message's size on the wire: its own bits and the length code written before them. The queue
// counters are kept in this unit.
std::uint32_t MessageBits(std::uint32_t length) { return length + udp_LengthCodeBits(length); }
// Rounds up to whole bytes: 9 bits take 2.
std::uint64_t MessageBytes(std::uint32_t length) { return (std::uint64_t{length} + 7) / 8; }

}  // namespace

CUDPConn::CUDPConn(const UdpAddress& peer, OsSocket socket, const UdpSeams& seams, CUdpRecordPool& pool)
    : peer_(peer), socket_(socket), seams_(seams), pool_(pool) {
    // All timers start at the same moment, so a new connection is neither overdue for a heartbeat
    // nor silent since time 0. The first stamp, for example, waits more than 400 ms.
    const std::uint32_t now = os_GetTimeMS();
    lastHeartbeat_ = now;
    stampSent_ = now;
    lastEchoArrival_ = now;
    lastSend_ = now;
    lastReceive_ = now;
    lastSpike_ = now;
    lastAckProgress_ = now;
    // The first flow period starts with the connection.
    flow_.Update(0, now);
}

// Hands every queued message and unacknowledged frame back to the pool, which is held by reference
// and so must outlive the connection.
CUDPConn::~CUDPConn() {
    CScopedLock lock(lock_);
    received_.Clear(pool_);
    guaranteed_.Clear(pool_);
    unguaranteed_.Clear(pool_);
    while (UdpFrameRecord* record = sentHead_) {
        // The head moves on first, because the record belongs to the pool again after Give.
        sentHead_ = record->next;
        pool_.Give(record);
    }
    sentTail_ = nullptr;
}

void CUDPConn::SetLimits(const UdpConnLimits& limits) {
    CScopedLock lock(lock_);
    limits_ = limits;
}

// A guaranteed message waits until its frame is acknowledged, not just until it is sent, so both
// the queue and the sent list count. The whole list is walked because acknowledged records can sit
// behind an unacknowledged one.
bool CUDPConn::GuaranteedWaiting() const {
    if (!guaranteed_.IsEmpty()) return true;
    for (const UdpFrameRecord* record = sentHead_; record; record = record->next) {
        if (!record->acked) return true;
    }
    return false;
}

// Queued bits plus the payload of unacknowledged frames, rounded up to bytes: 1000 queued and 601
// in flight give 1601 bits, or 201 bytes. QueueMessage holds this sum against
// limits_.maxQueuedBytes.
std::uint64_t CUDPConn::WaitingGuaranteedBytes() const {
    std::uint64_t bits = guaranteedBits_;
    for (const UdpFrameRecord* record = sentHead_; record; record = record->next) {
        if (!record->acked) bits += record->payloadBits;
    }
    return (bits + 7) / 8;
}

// Only queues; BuildFrame does the sending on a later Service or SendDisconnect. False means the
// message was not taken: empty, too long, the peer has stalled, the byte limit would be passed, or
// the pool gave no node.
bool CUDPConn::QueueMessage(const CPacketReader& packet, bool guaranteed) {
    CScopedLock lock(lock_);
    const std::uint32_t length = packet.GetLength();
    // A length of 0 means "no message" on the wire: it would vanish, and in
    // the unguaranteed section end it early. Only guaranteed messages can
    // be split across frames, and the peer refuses one it cannot reassemble.
    if (length == 0 || (!guaranteed && length > kLargestMessageBits)) return false;
    if (guaranteed && length > kUdpMaxPartialBits) {
        if (Debug(0)) {
            sys_DebugPrint("UDP: Refusing a guaranteed message of %u bits (more than %u)", length, kUdpMaxPartialBits);
        }
        return false;
    }
    const std::uint32_t now = os_GetTimeMS();
    if (guaranteed) {
        if (StalledAt(now)) return false;
        if (WaitingGuaranteedBytes() + MessageBytes(MessageBits(length)) > limits_.maxQueuedBytes) {
            // What was queued stays for the notice's last frame; the driver
            // drops the peer at its next update.
            stalled_ = true;
            if (Debug(0)) {
                sys_DebugPrint("UDP: More than %llu bytes wait for the peer; dropping it",
                               static_cast<unsigned long long>(limits_.maxQueuedBytes));
            }
            return false;
        }
        // With nothing waiting there was nothing to acknowledge, so the progress clock restarts
        // here. Otherwise a long idle spell would count as time the peer failed to answer.
        if (!GuaranteedWaiting()) lastAckProgress_ = now;
    }
    UdpMessageNode* const node = pool_.TakeMessage(packet, now);
    if (!node) return false;
    node->packet.SetPosition(0);
    if (guaranteed) {
        guaranteed_.PushBack(node);
        guaranteedBits_ += MessageBits(length);
    } else {
        unguaranteed_.PushBack(node);
        unguaranteedBits_ += MessageBits(length);
    }
    return true;
}

// Takes the oldest received message. A null packet discards that message; with nothing received, a
// given packet is reset and the result is false.
bool CUDPConn::PopMessage(CPacketReader* packet) {
    CScopedLock lock(lock_);
    UdpMessageNode* const node = received_.PopFront();
    if (!node) {
        if (packet) packet->Reset();
        return false;
    }
    // The clamp keeps the unsigned total from wrapping below zero.
    heldBytes_ -= std::min<std::uint64_t>(heldBytes_, node->heldBytes);
    // The contents must be moved out before the node goes back to the pool.
    if (packet) *packet = std::move(node->packet);
    pool_.Give(node);
    return true;
}

// One update of the sending side, under lock_: simulated delays that have run out are released
// first, then BuildFrame handles resends and new frames, then the timers are brought up to date.
// False means a send failed in one of the first two steps.
bool CUDPConn::Service() {
    CScopedLock lock(lock_);
    // Nobody is left to acknowledge, answer or resend to.
    if (peerDisconnected_) return true;
    const std::uint32_t now = os_GetTimeMS();
    bool sent = ReleaseLatencyQueues(now);
    flow_.Update(0, now);
    if (!BuildFrame(now)) sent = false;
    // Keeps the progress clock level with now while nothing waits, so the next guaranteed message
    // starts with a full allowance.
    if (!GuaranteedWaiting()) lastAckProgress_ = now;
    reportedPing_ = averagePing_;
    if (awaitingEcho_ && now - stampSent_ > kEchoGiveUpMs) awaitingEcho_ = false;
    // An empty sample keeps the receive ring moving when no datagram arrives to add one.
    if (!rawReceive_.HasSample() || now - rawReceive_.GetSampleStart() >= CUdpRateRing::kSampleMs) {
        rawReceive_.Add(0, now);
    }
    return sent;
}

// The time at which a simulated delay ends: base latency, a random part, and now and then a spike.
// With a frequency of 5000 and a duration of 300, the first call at least 5000 ms after the last
// spike adds 300 ms. The next frame gets no spike, so it may leave earlier.
std::uint32_t CUDPConn::LatencyRelease(const UdpSimulation& simulation, std::uint32_t now) {
    std::uint32_t release = now + static_cast<std::uint32_t>(std::max(simulation.latency, 0));
    if (simulation.latencyVariance > 0) {
        release += rnd_NextBelow(static_cast<std::uint32_t>(simulation.latencyVariance));
    }
    if (simulation.spikeFrequency > 0 && now - lastSpike_ >= static_cast<std::uint32_t>(simulation.spikeFrequency)) {
        release += static_cast<std::uint32_t>(std::max(simulation.spikeDuration, 0));
        lastSpike_ = now;
    }
    return release;
}

namespace {

// Keeps the queue in release order; equal times keep their arrival order.
template <typename Entry>
void InsertByRelease(std::vector<Entry>& queue, Entry entry, std::uint32_t now) {
    auto it = queue.end();
    // Both times are measured from now instead of being compared directly, so the order holds when
    // the millisecond clock wraps.
    while (it != queue.begin() &&
           udp_Elapsed(entry.release, now) < udp_Elapsed((it - 1)->release, now)) {
        --it;
    }
    queue.insert(it, std::move(entry));
}

}  // namespace

bool CUDPConn::ReleaseLatencyQueues(std::uint32_t now) {
    bool ok = true;
    // Each entry leaves the queue before it is handled: handling may queue more.
    while (!delayedOut_.empty() && udp_Elapsed(now, delayedOut_.front().release) >= 0) {
        const CPacketReader bits = std::move(delayedOut_.front().bits);
        delayedOut_.erase(delayedOut_.begin());
        // Goes straight to SendFrameBits, since passing through the delay step of BuildFrame again
        // would hold the frame back a second time.
        if (!SendFrameBits(bits, now)) ok = false;
    }
    while (!delayedIn_.empty() && udp_Elapsed(now, delayedIn_.front().release) >= 0) {
        const CPacketReader datagram = std::move(delayedIn_.front().bits);
        delayedIn_.erase(delayedIn_.begin());
        if (ReceivePacket(datagram, true)) {
            // The notice is kept; the rest of the queue no longer matters.
            delayedIn_.clear();
        }
    }
    return ok;
}

bool CUDPConn::SendFrame(CPacketWriter& frame, std::uint32_t now) {
    CPacketReader bits;
    bits.FromWriter(frame);
    return SendFrameBits(bits, now);
}

// Takes a frame not yet sealed, charges it to the flow budget, seals it and sends it. New, resent
// and delayed frames all pass through here, so the budget is applied at the moment of sending, not
// when a frame is built.
bool CUDPConn::SendFrameBits(const CPacketReader& bits, std::uint32_t now) {
    lastSend_ = now;
    const std::uint32_t cost = udp_SendCost(bits.GetLength());
    // The raw rate counts the frame even when the budget then drops it; flow_ is charged only for
    // what passes.
    rawSend_.Add(cost, now);
    if (FlowBlocked(cost, now)) {
        if (Debug(0)) sys_DebugPrint("UDP: Dropping packet %d", static_cast<int>(cost));
        // A drop for budget is not a send failure. Guaranteed messages in the frame stay on the
        // sent list and are resent; unguaranteed ones are gone.
        return true;
    }
    flow_.Update(cost, now);
    CPacketWriter frame;
    frame.WritePacket(bits);
    CPacketReader datagram;
    udp_SealFrame(frame, &datagram);
    return seams_.send && seams_.send(seams_.context, socket_, datagram, peer_);
}

// Asks whether a cost fits the budget now. The charge is made later, by flow_.Update in
// SendFrameBits, so builders ask again as a frame grows.
bool CUDPConn::FlowBlocked(std::uint64_t cost, std::uint32_t now) {
    const bool blocked = flow_.Blocked(cost, now);
    if (blocked && Debug(2)) {
        sys_DebugPrint("UDP: Flow control blocked (%lld/%lld of %lld, %llu)", static_cast<long long>(flow_.GetSpent()),
                       static_cast<long long>(flow_.GetOwed()), static_cast<long long>(flow_.GetWindow()),
                       static_cast<unsigned long long>(cost));
    }
    return blocked;
}

// The average ping held between 200 and 1000 ms: a ping of 50 gives 200, 300 gives 300, and 2500
// gives 1000.
std::uint32_t CUDPConn::ResendInterval() const {
    return static_cast<std::uint32_t>(
        std::clamp(averagePing_, static_cast<float>(kResendMinMs), static_cast<float>(kResendMaxMs)));
}

// Due about once per ping, but at least 200 ms and at most 1000 ms apart. A ping of 50 gives 200
// ms, 600 gives 600, and 3000 gives 1000.
bool CUDPConn::HeartbeatDue(std::uint32_t now) const {
    const std::uint32_t since = now - lastHeartbeat_;
    const float ping = std::min(averagePing_, static_cast<float>(kHeartbeatMaxMs));
    return since >= kHeartbeatMinMs && static_cast<float>(since) >= ping;
}

bool CUDPConn::HeartbeatWanted(std::uint32_t now) {
    if (FlowBlocked(kHeartbeatCost, now)) return false;
    // A pending acknowledgement goes out early when there is data to carry it. With both queues
    // empty it waits for the regular interval.
    if (ackPending_ && (!guaranteed_.IsEmpty() || !unguaranteed_.IsEmpty())) return true;
    return HeartbeatDue(now);
}

// Tells the peer which frames arrived ahead of the missing one. Frame lastReceived_ + 1 is the
// gap, so bit 0 stands for lastReceived_ + 2: with 10 received in order and 12 and 14 held, the
// mask is 1 | 4 = 5. Masking the difference keeps this right when frame numbers wrap.
std::uint8_t CUDPConn::HeldMask() const {
    std::uint8_t mask = 0;
    for (const HeldFrame& held : held_) {
        if (!held.inUse) continue;
        const std::uint32_t offset = (held.number - lastReceived_ - 2) & kUdpFrameNumberMask;
        if (offset < 8) mask = static_cast<std::uint8_t>(mask | (1u << offset));
    }
    return mask;
}

// Counts the acknowledgement as delivered to the frame, so a caller that then throws the frame
// away must set ackPending_ again, as BuildFrame does.
void CUDPConn::WriteHeartbeat(CPacketWriter& writer, std::uint32_t now) {
    const std::uint8_t mask = HeldMask();
    udp_WriteHeartbeat(writer, lastReceived_, mask != 0, mask);
    ackPending_ = false;
    lastHeartbeat_ = now;
}

// Taking off a split piece subtracts only its own bits, not a length code, so the running totals
// can drift slightly. An empty queue is the point where the true value is known to be 0.
void CUDPConn::ClearQueuedCounts() {
    if (guaranteed_.IsEmpty()) guaranteedBits_ = 0;
    if (unguaranteed_.IsEmpty()) unguaranteedBits_ = 0;
}

// Only ever sets the pause. UpdateFlowControl works it out afresh at the start of each BuildFrame
// and is what lifts it.
void CUDPConn::PauseWhenWindowFull() {
    if (paused_ || sentCount_ <= kUdpPauseFrames) return;
    paused_ = true;
    if (Debug(0)) sys_DebugPrint("UDP: Guaranteed messages paused");
}

// Builds and sends frames until the queues are empty, the pause sets in or the budget is spent.
// Only the first frame may carry a heartbeat, stamp or echo; later ones carry just queued
// messages. False means a send failed, and the rest waits for the next call.
bool CUDPConn::BuildFrame(std::uint32_t now) {
    // Resends come first, so lost frames get the budget before new data, and paused_ is current
    // for the checks below.
    UpdateFlowControl(now);
    for (bool first = true;; first = false) {
        const bool queued = !guaranteed_.IsEmpty() || !unguaranteed_.IsEmpty();
        bool heartbeat = false;
        bool keepAlive = false;
        bool stamp = false;
        bool echo = false;
        if (first) {
            heartbeat = HeartbeatWanted(now);
            // Makes WriteGuaranteed send a numbered frame even with nothing queued, which the peer
            // then has to acknowledge. While paused no new numbers are used, so this is off.
            keepAlive = HeartbeatDue(now) && !paused_;
            // While paused, queued messages alone do not start a frame. Unguaranteed ones then
            // travel with a heartbeat or on a resent frame.
            if ((paused_ || !queued) && !heartbeat && !keepAlive) break;
            stamp = !awaitingEcho_ && now - stampSent_ > kStampIntervalMs;
            echo = echoPending_;
        } else if (!queued) {
            break;
        }

        CPacketWriter frame;
        if (heartbeat) {
            WriteHeartbeat(frame, now);
        } else {
            frame.WriteBits(0, 1);
        }
        udp_WriteOptionalU32(frame, stamp, now);
        if (stamp) {
            awaitingEcho_ = true;
            stampSent_ = now;
        }
        // The time the stamp was held here is added, so the peer does not count it as ping: stamp
        // 5000 that arrived at 100 and is echoed at 130 goes back as 5030.
        udp_WriteOptionalU32(frame, echo, peerStamp_ + (now - peerStampArrival_));
        if (echo) echoPending_ = false;
        const bool wroteGuaranteed = WriteGuaranteed(frame, keepAlive, now);
        const bool wroteUnguaranteed = WriteUnguaranteed(frame, now);

        const std::uint32_t bits = frame.GetBitCount();
        // Five single 0 bits, for heartbeat, stamp, echo, guaranteed and unguaranteed, mean that
        // all parts are absent. Such a 5-bit frame is not sent.
        if (bits >= kMinFrameBits) {
            if (Debug(2)) sys_DebugPrint("UDP: Sending built frame (%d)", static_cast<int>(bits));
            const UdpSimulation simulation = udp_GetLiveSettings().simulation;
            // The budget was checked for the heartbeat alone, and the finished frame may be
            // larger. If it no longer fits it is not sent, and the acknowledgement is marked as
            // pending again.
            if (heartbeat && FlowBlocked(udp_SendCost(bits), now)) {
                ackPending_ = true;
            } else if (simulation.LatencyOn()) {
                CPacketReader delayed;
                delayed.FromWriter(frame);
                InsertByRelease(delayedOut_, Delayed{LatencyRelease(simulation, now), std::move(delayed)}, now);
            } else if (!SendFrame(frame, now)) {
                ClearQueuedCounts();
                return false;
            }
        }
        // A burst must not run past what the peer holds ahead of order.
        PauseWhenWindowFull();
        if (paused_ || FlowBlocked(kBuildMoreCost, now)) break;
        // A data-only frame that took nothing would be followed by the same
        // frame again.
        if (!first && !wroteGuaranteed && !wroteUnguaranteed) break;
    }
    ClearQueuedCounts();
    return true;
}

// Writes the guaranteed section, or a single 0 bit when there is none. Messages are gathered in a
// separate writer first, because the header needs the frame number and the continued bit, which
// are known only afterwards. With force set, a frame with no message is made as well.
bool CUDPConn::WriteGuaranteed(CPacketWriter& writer, bool force, std::uint32_t now) {
    if (paused_ || (guaranteed_.IsEmpty() && !force) || FlowBlocked(udp_SendCost(writer.GetBitCount()), now)) {
        writer.WriteBits(0, 1);
        return false;
    }
    // One frame takes at most half the flow window, so on a slow link it cannot use up the budget
    // by itself.
    const std::uint32_t budget =
        static_cast<std::uint32_t>(std::min<std::int64_t>(flow_.GetWindow() / 2, kUdpFrameBudgetBits));
    const std::uint32_t frameBits = writer.GetBitCount() + kGuaranteedHeaderBits;

    CPacketWriter section;
    CUdpMessageList carried;
    bool continued = false;
    while (UdpMessageNode* head = guaranteed_.Head()) {
        const std::uint32_t length = head->packet.GetLength();
        // The more bit before every message but the first, and the closing 0.
        const std::uint32_t separators = carried.IsEmpty() ? 1 : 2;
        const std::uint32_t total =
            udp_SendCost(frameBits + section.GetBitCount() + separators + MessageBits(length));
        if (total > budget) {
            // Not even a frame of the full budget would pass now, so a split would gain nothing.
            // Clearing force also gives up the empty frame.
            if (FlowBlocked(budget, now)) {
                force = false;
                break;
            }
            // The overshoot is cut from the end of the message: with a budget of 4000, a total of
            // 4500 and a length of 3000, the excess is 500 and the first piece 2500 bits. The loop
            // below trims it further if rounding still puts it over.
            const std::uint32_t excess = total - budget;
            if (length < kMinSplitBits || length < excess) break;
            // The byte rounding of the cost may leave a few bits over.
            std::uint32_t piece = length - excess;
            while (piece > 0 &&
                   udp_SendCost(frameBits + section.GetBitCount() + separators + MessageBits(piece)) > budget) {
                --piece;
            }
            if (piece == 0) break;
            CPacketReader first;
            first.InitSubRange(head->packet, 0, piece);
            first.SetPosition(0);
            CPacketReader rest;
            rest.InitSubRange(head->packet, piece, length - piece);
            rest.SetPosition(0);
            // The piece gets its own node, and the original node stays at the head of the queue
            // with the rest. Without a free node the message is left whole.
            UdpMessageNode* const node = pool_.TakeMessage(first);
            if (!node) break;
            if (!carried.IsEmpty()) section.WriteBits(1, 1);
            udp_WriteMessage(section, first);
            carried.PushBack(node);
            head->packet = std::move(rest);
            guaranteedBits_ -= std::min<std::uint64_t>(guaranteedBits_, piece);
            // Tells the peer that the frame's last message goes on in the next guaranteed frame,
            // so nothing may be added after the piece.
            continued = true;
            break;
        }
        if (FlowBlocked(total, now)) break;
        if (!carried.IsEmpty()) section.WriteBits(1, 1);
        udp_WriteMessage(section, head->packet);
        carried.PushBack(guaranteed_.PopFront());
        guaranteedBits_ -= std::min<std::uint64_t>(guaranteedBits_, MessageBits(length));
    }

    if (carried.IsEmpty() && !force) {
        writer.WriteBits(0, 1);
        return false;
    }
    UdpFrameRecord* const record = pool_.TakeFrame();
    if (!record) {
        // Nothing is lost: the messages go back to the head of the queue.
        CUdpMessageList back;
        while (UdpMessageNode* node = carried.PopFront()) back.PushBack(node);
        while (UdpMessageNode* node = guaranteed_.PopFront()) back.PushBack(node);
        while (UdpMessageNode* node = back.PopFront()) guaranteed_.PushBack(node);
        writer.WriteBits(0, 1);
        return false;
    }
    // An empty frame still needs a section; length 0 stands for no message, which is why
    // QueueMessage refuses messages of that length.
    if (carried.IsEmpty()) udp_WriteLength(section, 0);
    // The number is taken only once a record is in hand, so a failure above leaves no gap for the
    // peer to wait on.
    lastSent_ = (lastSent_ + 1) & kUdpFrameNumberMask;
    record->number = lastSent_;
    record->payloadBits = section.GetBitCount();
    record->sendTime = now;
    // Set one interval ahead, and UpdateFlowControl waits a further interval from it. With an
    // interval of 300, a frame built at 1000 is first resent at 1600. Until then the elapsed time
    // can be negative, so the comparison there is signed.
    record->lastSend = now + ResendInterval();
    record->continued = continued;
    // Counted now because the next loop empties the list.
    const std::uint32_t messageCount = carried.GetCount();
    while (UdpMessageNode* node = carried.PopFront()) record->messages.PushBack(node);
    // Records are appended in number order, so the head is the oldest frame, the one trickling
    // works on.
    if (sentTail_) {
        sentTail_->next = record;
    } else {
        sentHead_ = record;
    }
    sentTail_ = record;
    ++sentCount_;

    udp_WriteGuaranteedHeader(writer, record->number, continued);
    CPacketReader sectionBits;
    sectionBits.FromWriter(section);
    writer.WritePacket(sectionBits);
    writer.WriteBits(0, 1);
    if (Debug(1)) {
        sys_DebugPrint("UDP: Sent Guaranteed %d %d sub %s %s", static_cast<int>(record->number),
                       static_cast<int>(messageCount), messageCount ? "" : "(Empty)", continued ? "(Cont)" : "");
    }
    return true;
}

// Drops messages that have waited too long, then writes as many of the rest as budget and datagram
// allow. What is written goes straight back to the pool: no record is kept and nothing is resent.
bool CUDPConn::WriteUnguaranteed(CPacketWriter& writer, std::uint32_t now) {
    // Two pings, with the ping taken as at least 200 ms: a ping of 50 gives 400 ms, and 300 gives
    // 600.
    const std::uint32_t stale = 2 * static_cast<std::uint32_t>(std::max(averagePing_, 200.0f));
    std::uint32_t dropped = 0;
    while (UdpMessageNode* head = unguaranteed_.Head()) {
        // Messages are queued in order of time, so the first fresh one ends the search.
        if (now - head->queuedAt < stale) break;
        unguaranteedBits_ -= std::min<std::uint64_t>(unguaranteedBits_, MessageBits(head->packet.GetLength()));
        pool_.Give(unguaranteed_.PopFront());
        ++dropped;
    }
    staleRing_.Push(dropped ? static_cast<float>(unguaranteed_.GetCount()) / static_cast<float>(dropped) : 0.0f);

    if (unguaranteed_.IsEmpty() || FlowBlocked(udp_SendCost(writer.GetBitCount()), now)) {
        writer.WriteBits(0, 1);
        return false;
    }
    std::uint32_t written = 0;
    std::uint64_t writtenBits = 0;
    while (UdpMessageNode* head = unguaranteed_.Head()) {
        const std::uint32_t bits = MessageBits(head->packet.GetLength());
        // Unguaranteed data is charged half again, so it cannot crowd out
        // the guaranteed kind.
        const std::uint64_t weighted = writer.GetBitCount() + (static_cast<std::uint64_t>(bits) * 3 + 1) / 2;
        // Rounded to whole bytes with 224 bits added per datagram. With 10 bits in the writer and
        // a message of 100, the weighted size is 160 and the cost 168 + 224 = 392.
        const std::uint64_t cost = ((weighted + 15) & ~std::uint64_t{7}) + 224;
        if (FlowBlocked(cost, now)) break;
        // A message larger than a frame's share goes alone.
        if (written && writer.GetBitCount() + bits > kUdpFrameBudgetBits) break;
        // Nor may the datagram pass its limit: what does not fit beside the
        // rest of this frame waits for the next.
        if (std::uint64_t{kChecksumBits} + writer.GetBitCount() + (written ? 0 : 1) + bits > kDatagramBits) break;
        if (!written) writer.WriteBits(1, 1);
        udp_WriteMessage(writer, head->packet);
        pool_.Give(unguaranteed_.PopFront());
        unguaranteedBits_ -= std::min<std::uint64_t>(unguaranteedBits_, bits);
        writtenBits += bits;
        ++written;
    }
    if (!written) {
        writer.WriteBits(0, 1);
        return false;
    }
    if (Debug(1)) {
        sys_DebugPrint("UDP: Sending unguaranteed (%d packets, %d)", static_cast<int>(written),
                       static_cast<int>(writtenBits));
    }
    return true;
}

// Frees acknowledged frames, decides between normal, paused and trickling, and resends what is
// overdue. It runs before new frames are built, which rely on the paused_ it leaves behind.
bool CUDPConn::UpdateFlowControl(std::uint32_t now) {
    const bool wasPaused = paused_;
    paused_ = trickling_;
    const std::uint32_t interval = ResendInterval();

    // Only acknowledged records at the head are freed. If 5 is unacknowledged and 6 acknowledged,
    // 6 stays and still counts in sentCount_, so the pause limit covers the whole span of frames,
    // not just the missing ones.
    while (sentHead_ && sentHead_->acked) {
        UdpFrameRecord* const record = sentHead_;
        sentHead_ = record->next;
        if (!sentHead_) sentTail_ = nullptr;
        --sentCount_;
        pool_.Give(record);
    }

    bool trickle = false;
    bool resentTwice = false;
    for (const UdpFrameRecord* record = sentHead_; record; record = record->next) {
        if (record->acked) continue;
        // Counts above 10 mean the eleventh resend has gone out; counts above 2, the third.
        if (record->resendCount > kTrickleResends) trickle = true;
        if (record->resendCount > kPauseResends) resentTwice = true;
    }

    bool ok = true;
    if (trickle) {
        if (!trickling_) {
            trickling_ = true;
            trickleStart_ = now;
        }
        // Nothing new goes out while only the oldest frame is tried.
        paused_ = true;
        // The head exists and is unacknowledged, since acknowledged heads were removed above and
        // some record set trickle. Raising its count to 11 keeps trickling on until this frame is
        // acknowledged, even if a later record was the one that passed the limit.
        UdpFrameRecord& head = *sentHead_;
        head.resendCount = kTrickleResends + 1;
        const std::uint32_t trickleInterval = std::max(interval, kTrickleMinMs);
        if (udp_Elapsed(now, head.lastSend) >= static_cast<std::int32_t>(trickleInterval) &&
            !FlowBlocked(((head.payloadBits + 70) & ~7u) + 224, now)) {
            ok = ResendFrame(head, now);
            head.lastSend = now;
            if (Debug(0)) sys_DebugPrint("UDP: Trickling on frame %d", static_cast<int>(head.number));
        }
    } else {
        trickling_ = false;
        paused_ = sentCount_ > kUdpPauseFrames || resentTwice;
        for (UdpFrameRecord* record = sentHead_; record; record = record->next) {
            if (record->acked || udp_Elapsed(now, record->lastSend) < static_cast<std::int32_t>(interval)) continue;
            flow_.Update(0, now);
            // Resends are held against twice the window: with a window of 8000, spent 9000, owed
            // 5000 and a payload of 1500, the sum is 15788, below 16000, so the frame is tried. A
            // skipped record keeps its time and count and is looked at again on the next update.
            if (2 * flow_.GetWindow() <
                flow_.GetSpent() + flow_.GetOwed() + static_cast<std::int64_t>(record->payloadBits) + 288) {
                continue;
            }
            if (!ResendFrame(*record, now)) ok = false;
            // Set whether or not the send worked, so a failing socket is tried once per interval
            // and not on every update.
            record->lastSend = now;
            ++record->resendCount;
        }
    }
    if (Debug(0) && paused_ != wasPaused) {
        sys_DebugPrint(paused_ ? "UDP: Guaranteed messages paused" : "UDP: Guaranteed messages un-paused");
    }
    return ok;
}

// Rebuilds a frame from its record with the same number, continued bit and messages, so the peer
// can match it to the gap. The heartbeat and unguaranteed messages are current ones, not those of
// the first sending. It goes out through SendFrame directly, without simulated latency.
bool CUDPConn::ResendFrame(UdpFrameRecord& record, std::uint32_t now) {
    if (Debug(0)) sys_DebugPrint("UDP: Resent frame %d", static_cast<int>(record.number));
    CPacketWriter frame;
    if (HeartbeatWanted(now)) {
        WriteHeartbeat(frame, now);
    } else {
        frame.WriteBits(0, 1);
    }
    frame.WriteBits(0, 1);  // no stamp
    frame.WriteBits(0, 1);  // no echo
    udp_WriteGuaranteedHeader(frame, record.number, record.continued);
    if (record.messages.IsEmpty()) {
        udp_WriteLength(frame, 0);
    } else {
        for (const UdpMessageNode* node = record.messages.Head(); node; node = node->next) {
            // The same layout as in WriteGuaranteed: a 1 before every message but the first, and a
            // closing 0 after the last.
            if (node != record.messages.Head()) frame.WriteBits(1, 1);
            udp_WriteMessage(frame, node->packet);
        }
    }
    frame.WriteBits(0, 1);
    WriteUnguaranteed(frame, now);
    ackRing_.Push(0);
    return SendFrame(frame, now);
}

// Three steps in fixed order: build what is queued, send the frames still held by simulated
// latency, then send the notice. The notice goes straight to the send hook, so neither the flow
// budget nor the simulated delay can hold it back.
void CUDPConn::SendDisconnect(std::uint32_t reason) {
    CScopedLock lock(lock_);
    const std::uint32_t now = os_GetTimeMS();
    // What was queued last (a kick's reason) still goes, ahead of the notice.
    BuildFrame(now);
    // Release times are ignored, since a delayed frame would otherwise leave after the notice.
    for (Delayed& delayed : delayedOut_) SendFrameBits(delayed.bits, now);
    delayedOut_.clear();
    if (Debug(2)) sys_DebugPrint("UDP: Sending disconnect");
    if (seams_.send) seams_.send(seams_.context, socket_, udp_SealNotice(static_cast<std::uint8_t>(reason)), peer_);
}

void CUDPConn::ResetFlowControl() {
    flow_.Reset();
    // Printed after the reset, so it shows the window and target that the next frames start from.
    if (Debug(1)) {
        sys_DebugPrint("UDP: Reset flow control (%lld / %u)", static_cast<long long>(flow_.GetWindow()),
                       flow_.GetTarget());
    }
}
