// The receiving side of a UDP connection: acknowledgements, in-order
// delivery with the frames held ahead of order, reassembly, time echoes.
#include <algorithm>

#include "core/base/random.h"
#include "core/errors/error_report.h"
#include "core/memory/sys_memory.h"
#include "core/os/os_time.h"
#include "net/packets/packet_data.h"
#include "net/udp/udp_conn.h"
#include "net/udp/udp_frame.h"
#include "net/udp/udp_wire.h"

namespace {

// Has to match the length of pingSamples_ in the class, because UpdatePing wraps its index with
// this count.
constexpr std::uint32_t kPingSamples = 4;
constexpr std::uint32_t kChecksumBits = 8;

}  // namespace

// A simulated loss or delay comes first, then the rate count, then decoding. In a decoded frame
// the heartbeat is read before the message sections, so acknowledgements count even when a section
// turns out to be malformed.
std::uint32_t CUDPConn::ReceivePacket(const CPacketReader& datagram, bool fromLatencyQueue) {
    CScopedLock lock(lock_);
    // The peer has said goodbye: anything from its address now (the repeated
    // notices, a stray resend) belongs to no connection of ours.
    if (peerDisconnected_) return 0;
    const std::uint32_t now = os_GetTimeMS();
    // A datagram released from the latency queue skips this block; otherwise it could be dropped
    // or delayed a second time.
    if (!fromLatencyQueue) {
        const UdpSimulation simulation = udp_GetLiveSettings().simulation;
        if (simulation.packetLoss > 0 &&
            rnd_NextBelow(100) < static_cast<std::uint32_t>(simulation.packetLoss)) {
            return 0;
        }
        if (simulation.LatencyOn()) {
            Delayed entry{LatencyRelease(simulation, now), datagram};
            auto it = delayedIn_.end();
            // Walks back from the newest entry to keep the queue in release order. Comparing times
            // relative to now survives a wrap of the clock, and the strict comparison leaves equal
            // releases in arrival order. With releases at now+50 and now+80, a new now+60 goes
            // between them.
            while (it != delayedIn_.begin() &&
                   udp_Elapsed(entry.release, now) < udp_Elapsed((it - 1)->release, now)) {
                --it;
            }
            delayedIn_.insert(it, std::move(entry));
            return 0;
        }
    }

    const std::uint32_t length = datagram.GetLength();
    // Counted before decoding, so corrupt datagrams show in the raw rate too. A datagram shorter
    // than the checksum counts as length 0 instead of wrapping to a huge unsigned value.
    rawReceive_.Add(udp_SendCost(length > kChecksumBits ? length - kChecksumBits : 0), now);
    UdpFrame frame;
    const UdpDecode decoded = udp_DecodeFrame(datagram, &frame);
    if (decoded == UdpDecode::kBadChecksum) {
        if (Debug(0)) sys_DebugPrint("UDP: Dropping corrupt incoming packet");
        return 0;
    }
    if (decoded != UdpDecode::kOk) return 0;
    lastReceive_ = now;

    // A disconnect notice ends the work here: stamps, echoes and messages in the same frame are
    // not read.
    if (frame.heartbeat.present && ReadHeartbeat(frame, now)) return 1;
    if (frame.hasStamp) {
        echoPending_ = true;
        peerStamp_ = frame.stamp;
        peerStampArrival_ = now;
    }
    if (frame.hasEcho) {
        // An echo from the future counts as no time at all.
        const std::int32_t sample = udp_Elapsed(now, frame.echo);
        UpdatePing(sample > 0 ? static_cast<std::uint32_t>(sample) : 0);
        lastEchoArrival_ = now;
    }
    if (frame.guaranteed == UdpSection::kMalformed) {
        if (Debug(0)) sys_DebugPrint("UDP: Short guaranteed message received!");
        return 0;
    }
    if (frame.guaranteed == UdpSection::kPresent) {
        ReadGuaranteed(frame.guaranteedMessages, frame.frameNumber, frame.continued, false);
    }
    if (frame.unguaranteed == UdpSection::kMalformed) {
        if (Debug(0)) sys_DebugPrint("UDP: Short un-guaranteed message received!");
    } else if (frame.unguaranteed == UdpSection::kPresent) {
        ReadUnguaranteed(frame.unguaranteedMessages);
    }
    return 0;
}

// Searches from the oldest frame. Null means the number is not in the list, for example because
// AckUpTo already released it. A frame marked through the mask is still found until then.
UdpFrameRecord* CUDPConn::FindRecord(std::uint32_t number) {
    for (UdpFrameRecord* record = sentHead_; record; record = record->next) {
        if (record->number == number) return record;
    }
    return nullptr;
}

// Returns 1 only for a disconnect notice. Otherwise it releases the frames acknowledged in order,
// then marks those the mask reports as held past a gap.
std::uint32_t CUDPConn::ReadHeartbeat(const UdpFrame& frame, std::uint32_t now) {
    const UdpHeartbeat& heartbeat = frame.heartbeat;
    if (heartbeat.disconnect) {
        peerReason_ = heartbeat.reason;
        peerDisconnected_ = true;
        return 1;
    }
    const std::uint32_t acked = heartbeat.ackedFrame;
    const bool inFlight = FindRecord(acked) != nullptr;
    if (Debug(1)) sys_DebugPrint("UDP: Received heartbeat %d %s", static_cast<int>(acked), inFlight ? "" : "(OLD)");
    // AckUpTo may run only for a number that is in the list, so an old or repeated heartbeat
    // releases nothing. Its mask is still read below.
    if (inFlight) {
        AckUpTo(acked);
        lastAckProgress_ = now;
    }

    if (!heartbeat.hasMask) return 0;
    bool marked = false;
    for (std::uint32_t i = 0; i < 8; ++i) {
        if (!(heartbeat.mask & (1u << i))) continue;
        // Bit i stands for frame acked + 2 + i, since acked + 1 is the one the peer is missing.
        // With acked at 100, bit 0 is 102 and bit 7 is 109; with acked at 8190, bit 0 wraps to 0.
        UdpFrameRecord* const record = FindRecord((acked + 2 + i) & kUdpFrameNumberMask);
        // A repeated mask finds its frames already marked, so it neither adds to the loss
        // statistics twice nor counts as progress.
        if (!record || record->acked) continue;
        record->acked = true;
        ackRing_.Push(1);
        marked = true;
    }
    if (!marked) return 0;
    lastAckProgress_ = now;
    // The peer holds frames past a gap: the frame that makes the gap is
    // sent again now.
    for (UdpFrameRecord* record = sentHead_; record; record = record->next) {
        if (record->acked) continue;
        const std::uint32_t ago = static_cast<std::uint32_t>(std::max(averagePing_, 200.0f));
        // Only the oldest unmarked frame is backdated, and only if it was sent more recently than
        // that. With an average ping of 120 ms and a send 30 ms ago, lastSend becomes now - 200; a
        // send 500 ms ago keeps its time.
        if (udp_Elapsed(now, record->lastSend) < static_cast<std::int32_t>(ago)) record->lastSend = now - ago;
        break;
    }
    ackPending_ = true;
    return 0;
}

// Releases records from the oldest up to and including frameNumber. The number must be in the
// list: the loop stops only on a match or when the list is empty, so an unknown number would
// release every frame.
void CUDPConn::AckUpTo(std::uint32_t frameNumber) {
    while (UdpFrameRecord* record = sentHead_) {
        const bool last = record->number == frameNumber;
        // A frame the mask marked was counted then.
        if (!record->acked) ackRing_.Push(1);
        sentHead_ = record->next;
        if (!sentHead_) sentTail_ = nullptr;
        --sentCount_;
        pool_.Give(record);
        if (last) break;
    }
    for (UdpFrameRecord* record = sentHead_; record; record = record->next) {
        record->resendCount = std::min<std::uint32_t>(record->resendCount, 3);
    }
}

// Takes a frame only when it is the next in order; one slightly ahead is held, the rest are
// dropped. With replay set, the frame comes from held_ and the outer call runs the draining loop,
// so the recursion is one level deep.
void CUDPConn::ReadGuaranteed(const CPacketReader& messages, std::uint32_t number, bool continued, bool replay) {
    if (overrun_) return;
    const std::uint32_t expected = (lastReceived_ + 1) & kUdpFrameNumberMask;
    const bool inOrder = number == expected;
    if (Debug(1)) {
        CUdpMessageCursor counter(messages, true);
        std::uint32_t count = 0;
        while (counter.Next(nullptr)) ++count;
        sys_DebugPrint("UDP: Received guaranteed packet (%d/%d) %d sub %s %s", static_cast<int>(number),
                       static_cast<int>(expected), static_cast<int>(count), inOrder ? "" : "(NAK)",
                       continued ? "(Cont)" : "");
    }
    if (!inOrder) {
        // The distance is taken modulo the number range. Expecting 8191, frame 1 is 2 ahead and is
        // held; a duplicate of 8190 comes out as 8191 ahead and is dropped.
        const std::uint32_t ahead = (number - expected) & kUdpFrameNumberMask;
        if (ahead <= kUdpHeldFrames) SaveOutOfOrder(messages, number, continued);
        return;
    }
    DeliverInOrder(messages, continued);
    // An overrun leaves lastReceived_ where it was, so the refused frame is not recorded as
    // received.
    if (overrun_) return;
    lastReceived_ = number;
    ackPending_ = true;
    if (replay) return;

    // Each pass looks for the one frame that is now due. If 5 arrives while 6, 7 and 9 are held, 6
    // and 7 are delivered and 9 stays until 8 comes.
    while (heldCount_) {
        const std::uint32_t next = (lastReceived_ + 1) & kUdpFrameNumberMask;
        HeldFrame* found = nullptr;
        for (HeldFrame& held : held_) {
            if (held.inUse && held.number == next) found = &held;
        }
        if (!found) break;
        if (Debug(0)) sys_DebugPrint("UDP: Handle out of order packet (%d)", static_cast<int>(next));
        // The slot is emptied and the count lowered before the replay, so both agree even if the
        // replay ends in an overrun.
        const CPacketReader heldMessages = std::move(found->messages);
        const bool heldContinued = found->continued;
        found->messages.Reset();
        found->inUse = false;
        --heldCount_;
        ReadGuaranteed(heldMessages, next, heldContinued, true);
        if (overrun_) return;
    }
    // Frames held from before a wrap of the numbers can never come due.
    for (HeldFrame& held : held_) {
        if (!held.inUse) continue;
        const std::uint32_t ahead = (held.number - lastReceived_ - 1) & kUdpFrameNumberMask;
        if (ahead == 0 || ahead > kUdpHeldFrames) {
            held.messages.Reset();
            held.inUse = false;
            --heldCount_;
        }
    }
}

// The first piece continues an open split message, the last one starts a new one when continued is
// set, and those between are whole. Frame [a, b1] with continued, then [b2, c] without, delivers
// a, then b1+b2, then c.
void CUDPConn::DeliverInOrder(const CPacketReader& messages, bool continued) {
    // The section was checked whole by the decoder; nothing here can fail
    // half-way except the size limit, which is checked before anything moves.
    std::vector<CPacketReader> pieces;
    {
        CUdpMessageCursor cursor(messages, true);
        CPacketReader message;
        while (cursor.Next(&message)) pieces.push_back(message);
    }
    const std::size_t count = pieces.size();
    // A frame without messages still uses up its number in the caller and leaves an open split
    // message open.
    if (count == 0) return;

    const bool extendsPartial = partialOpen_;
    // A lone piece that extends the open message and is itself continued is a middle part, not the
    // start of another message.
    const bool lastStartsPartial = continued && !(extendsPartial && count == 1);
    // The larger of the two sizes is tested, not their sum, because the old message is finished
    // before the new one starts. The limit is 33554432 bits: 30000000 held plus 3000000 passes,
    // plus 4000000 is an overrun.
    std::uint64_t partialBits = extendsPartial ? partial_.GetBitCount() + pieces.front().GetLength() : 0;
    if (lastStartsPartial && partialBits <= kUdpMaxPartialBits) {
        partialBits = std::max<std::uint64_t>(partialBits, pieces.back().GetLength());
    }
    if (partialBits > kUdpMaxPartialBits) {
        partial_.Reset();
        partialOpen_ = false;
        overrun_ = true;
        if (Debug(0)) sys_DebugPrint("UDP: Split message from the peer is larger than %u bits", kUdpMaxPartialBits);
        return;
    }

    std::size_t first = 0;
    if (extendsPartial) {
        partial_.WritePacket(pieces.front());
        first = 1;
        if (count == 1 && continued) return;
        CPacketReader whole;
        whole.FromWriter(partial_);
        partialOpen_ = false;
        Deliver(whole);
    }
    const std::size_t end = lastStartsPartial ? count - 1 : count;
    for (std::size_t i = first; i < end; ++i) Deliver(pieces[i]);
    if (lastStartsPartial) {
        // Completing a message above clears only partialOpen_, so the writer is reset here before
        // the next message begins in it.
        partial_.Reset();
        partial_.WritePacket(pieces.back());
        partialOpen_ = true;
    }
}

// Keeps a frame that arrived ahead of order until ReadGuaranteed reaches its number. A duplicate
// of a held frame is ignored, and a frame that finds no free slot is dropped.
void CUDPConn::SaveOutOfOrder(const CPacketReader& messages, std::uint32_t number, bool continued) {
    if (heldCount_ >= kUdpHeldFrames) return;
    HeldFrame* freeSlot = nullptr;
    for (HeldFrame& held : held_) {
        if (held.inUse && held.number == number) return;
        if (!held.inUse && !freeSlot) freeSlot = &held;
    }
    if (!freeSlot) return;
    freeSlot->messages = messages;
    freeSlot->number = number;
    freeSlot->continued = continued;
    freeSlot->inUse = true;
    ++heldCount_;
    if (Debug(0)) sys_DebugPrint("UDP: Saving out of order packet (%d)", static_cast<int>(number));
    ackPending_ = true;
}

// Has no order or duplicate check. Messages delivered before an overrun stay in the queue.
void CUDPConn::ReadUnguaranteed(const CPacketReader& messages) {
    CUdpMessageCursor cursor(messages, false);
    CPacketReader message;
    while (!overrun_ && cursor.Next(&message)) Deliver(message);
}

// Puts one message at the end of received_ and charges the storage it keeps alive to heldBytes_.
// Going past either limit sets overrun_, after which further messages are refused.
void CUDPConn::Deliver(const CPacketReader& message) {
    if (overrun_) return;
    // A message read out of a datagram keeps the whole datagram alive, so a
    // run of messages from one datagram counts the datagram once, on its
    // newest message: popped last, it frees what was counted.
    const CPacketData* const data = message.GetData();
    UdpMessageNode* const tail = received_.Tail();
    const bool sameStorage = data && tail && tail->packet.GetData() == data;
    const std::uint64_t bytes =
        sameStorage ? 0 : (std::uint64_t{data ? data->GetLength() : message.GetLength()} + 7) / 8;
    // A peer that sends faster than the application takes would otherwise
    // grow the host without end.
    if (received_.GetCount() >= limits_.maxHeldMessages || heldBytes_ + bytes > limits_.maxHeldBytes) {
        overrun_ = true;
        if (Debug(0)) {
            sys_DebugPrint("UDP: Peer sent more than is held for it (%u messages, %llu bytes); refusing it",
                           received_.GetCount(), static_cast<unsigned long long>(heldBytes_));
        }
        return;
    }
    UdpMessageNode* const node = pool_.TakeMessage(message);
    if (!node) {
        sys_OutOfMemory();
        return;
    }
    node->packet.SetPosition(0);
    // The charge moves to the new tail while heldBytes_ stays the same. Three messages from one
    // 1200-byte datagram end up with 0, 0 and 1200, and the total grows by 1200 once.
    if (sameStorage) {
        node->heldBytes = tail->heldBytes;
        tail->heldBytes = 0;
    } else {
        node->heldBytes = static_cast<std::uint32_t>(bytes);
        heldBytes_ += bytes;
    }
    received_.PushBack(node);
}

// Averages the last four samples, or fewer until the ring fills: 100 then 140 gives 120. The first
// sample replaces the starting value of 200 entirely.
void CUDPConn::UpdatePing(std::uint32_t sample) {
    pingSamples_[nextPingSample_] = sample;
    nextPingSample_ = (nextPingSample_ + 1) % kPingSamples;
    if (pingSampleCount_ < kPingSamples) ++pingSampleCount_;
    std::uint64_t sum = 0;
    for (std::uint32_t i = 0; i < pingSampleCount_; ++i) sum += pingSamples_[i];
    averagePing_ = static_cast<float>(sum) / static_cast<float>(pingSampleCount_);
    awaitingEcho_ = false;
    if (Debug(2)) sys_DebugPrint("UDP: Ping update %3.2f (%d)", static_cast<double>(averagePing_), static_cast<int>(sample));
}
