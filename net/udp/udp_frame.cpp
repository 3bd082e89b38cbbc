/*
 * Writes the sections of a connected frame bit by bit, seals them behind a checksum byte, and
 * reads such a datagram back. The writers must be called in the order the decoder reads:
 * heartbeat, stamp, echo, guaranteed section, unguaranteed section. Decoding scans each message
 * run for its bounds and keeps it as a sub-reader, and the cursor later walks that run again to
 * hand out single messages.
 */
#include "net/udp/udp_frame.h"

#include "net/udp/udp_wire.h"

namespace {

constexpr std::uint32_t kChecksumBits = 8;

// Checks a {length, bits[, more]} run from the reader's position and leaves
// the reader just past it. False when a length code is too wide or a
// message runs past the end.
bool ScanMessages(CPacketReader& reader, bool guaranteed, std::uint32_t* count) {
    *count = 0;
    for (;;) {
        // An unguaranteed run may stop at the end of the datagram without its closing zero length;
        // a guaranteed run ends only on a clear "more" bit.
        if (!guaranteed && reader.IsAtEnd()) return true;
        std::uint32_t length = 0;
        if (!udp_ReadLength(reader, &length)) return false;
        if (!guaranteed && length == 0) return true;
        // Checked before the position moves, so a length taken from the wire cannot carry the
        // reader past the end.
        if (length > reader.GetBitsLeft()) return false;
        reader.SetPosition(reader.GetPosition() + length);
        // An empty guaranteed message is stepped over and left out of the count, but its "more"
        // bit is still read.
        if (length) ++*count;
        if (guaranteed && !reader.ReadBits(1)) return true;
    }
}

}  // namespace

void udp_WriteHeartbeat(CPacketWriter& writer, std::uint32_t ackedFrame, bool hasMask, std::uint8_t mask) {
    writer.WriteBits(1, 1);
    writer.WriteBits(0, 1);
    // Frame numbers wrap at 13 bits: 8191 is written as is, 8192 as 0.
    writer.WriteBits(ackedFrame & kUdpFrameNumberMask, kUdpFrameNumberBits);
    writer.WriteBits(hasMask ? 1 : 0, 1);
    if (hasMask) writer.WriteBits(mask, 8);
}

void udp_WriteDisconnect(CPacketWriter& writer, std::uint8_t reason) {
    writer.WriteBits(1, 1);
    writer.WriteBits(1, 1);
    writer.WriteBits(reason, 8);
}

CPacketReader udp_SealNotice(std::uint8_t reason) {
    CPacketWriter frame;
    udp_WriteDisconnect(frame, reason);
    CPacketReader datagram;
    udp_SealFrame(frame, &datagram);
    return datagram;
}

void udp_WriteOptionalU32(CPacketWriter& writer, bool present, std::uint32_t value) {
    writer.WriteBits(present ? 1 : 0, 1);
    if (present) writer.WriteBits(value, 32);
}

void udp_WriteGuaranteedHeader(CPacketWriter& writer, std::uint32_t frameNumber, bool continued) {
    writer.WriteBits(1, 1);
    writer.WriteBits(frameNumber & kUdpFrameNumberMask, kUdpFrameNumberBits);
    writer.WriteBits(continued ? 1 : 0, 1);
}

void udp_WriteMessage(CPacketWriter& writer, const CPacketReader& message) {
    udp_WriteLength(writer, message.GetLength());
    writer.WritePacket(message);
}

void udp_SealFrame(CPacketWriter& frame, CPacketReader* datagram) {
    CPacketReader body;
    body.FromWriter(frame);
    CPacketWriter sealed;
    // The sum covers only the bits behind the checksum byte, the same range the decoder checks.
    sealed.WriteBits(udp_Checksum(body), kChecksumBits);
    sealed.WritePacket(body);
    if (datagram) datagram->FromWriter(sealed);
}

UdpDecode udp_DecodeFrame(const CPacketReader& datagram, UdpFrame* frame, bool checkChecksum) {
    if (!frame) return UdpDecode::kEmpty;
    *frame = UdpFrame{};
    // At least 9 bits are needed, one beyond the checksum. The record has been reset by now, so
    // nothing from an earlier decode survives an early return.
    if (datagram.GetLength() <= kChecksumBits) return UdpDecode::kEmpty;

    CPacketReader reader(datagram);
    // Works on a copy set to the start, so the position of the caller's reader plays no part.
    reader.SetPosition(0);
    frame->checksum = static_cast<std::uint8_t>(reader.ReadBits(kChecksumBits));
    if (checkChecksum) {
        CPacketReader rest;
        rest.InitSubRange(datagram, kChecksumBits, datagram.GetLength() - kChecksumBits);
        if (udp_Checksum(rest) != frame->checksum) return UdpDecode::kBadChecksum;
    }

    UdpHeartbeat& heartbeat = frame->heartbeat;
    heartbeat.present = reader.ReadBits(1) != 0;
    if (heartbeat.present) {
        heartbeat.disconnect = reader.ReadBits(1) != 0;
        if (heartbeat.disconnect) {
            heartbeat.reason = static_cast<std::uint8_t>(reader.ReadBits(8));
            // A disconnect ends the frame, so the stamp, echo and both sections keep their
            // defaults.
            return UdpDecode::kOk;
        }
        heartbeat.ackedFrame = reader.ReadBits(kUdpFrameNumberBits);
        heartbeat.hasMask = reader.ReadBits(1) != 0;
        if (heartbeat.hasMask) heartbeat.mask = static_cast<std::uint8_t>(reader.ReadBits(8));
    }
    frame->hasStamp = reader.ReadBits(1) != 0;
    if (frame->hasStamp) frame->stamp = reader.ReadBits(32);
    frame->hasEcho = reader.ReadBits(1) != 0;
    if (frame->hasEcho) frame->echo = reader.ReadBits(32);

    if (reader.ReadBits(1)) {
        frame->frameNumber = reader.ReadBits(kUdpFrameNumberBits);
        frame->continued = reader.ReadBits(1) != 0;
        const std::uint32_t first = reader.GetPosition();
        // A malformed section still returns kOk, because the heartbeat, stamp and echo before it
        // remain usable. Callers must therefore check the section's state and not just the result.
        // The unguaranteed section then stays kAbsent, as its start cannot be found.
        if (!ScanMessages(reader, true, &frame->guaranteedCount)) {
            frame->guaranteed = UdpSection::kMalformed;
            frame->guaranteedCount = 0;
            return UdpDecode::kOk;
        }
        frame->guaranteed = UdpSection::kPresent;
        // The range starts at the first length code and includes the last "more" bit, which the
        // cursor needs to stop.
        frame->guaranteedMessages.InitSubRange(datagram, first, reader.GetPosition() - first);
        frame->guaranteedMessages.SetPosition(0);
    }

    if (reader.ReadBits(1)) {
        const std::uint32_t first = reader.GetPosition();
        if (!ScanMessages(reader, false, &frame->unguaranteedCount)) {
            frame->unguaranteed = UdpSection::kMalformed;
            frame->unguaranteedCount = 0;
            return UdpDecode::kOk;
        }
        frame->unguaranteed = UdpSection::kPresent;
        frame->unguaranteedMessages.InitSubRange(datagram, first, reader.GetPosition() - first);
        frame->unguaranteedMessages.SetPosition(0);
    }
    return UdpDecode::kOk;
}

// The flag must match the section's kind, since it decides whether a "more" bit is read after each
// message.
CUdpMessageCursor::CUdpMessageCursor(const CPacketReader& section, bool guaranteed)
    : section_(section), guaranteed_(guaranteed) {
    section_.SetPosition(0);
}

bool CUdpMessageCursor::Next(CPacketReader* message) {
    while (!done_) {
        if (section_.IsAtEnd()) {
            done_ = true;
            break;
        }
        std::uint32_t length = 0;
        if (!udp_ReadLength(section_, &length) || length > section_.GetBitsLeft()) {
            done_ = true;
            break;
        }
        if (!guaranteed_ && length == 0) {
            done_ = true;
            break;
        }
        const std::uint32_t first = section_.GetPosition();
        section_.SetPosition(first + length);
        // Marks the end but still returns this message; the next call then finds done_ set and
        // gives false.
        if (guaranteed_ && !section_.ReadBits(1)) done_ = true;
        // Empty messages are passed over here too, so the number handed out agrees with the
        // decoder's count.
        if (length == 0) continue;
        if (message) {
            message->InitSubRange(section_, first, length);
            message->SetPosition(0);
        }
        return true;
    }
    return false;
}
