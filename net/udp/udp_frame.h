// Connected frames: the helpers that write their sections and seal them with
// the checksum byte, and a decoder that reads a whole frame into a record of
// sub-readers before anything acts on it, so a malformed frame changes no
// connection state.
//
// Frame layout after the checksum byte: heartbeat (flag; 0, 13-bit ack,
// optional 8-bit mask; or 1 and an 8-bit disconnect reason, which ends the
// frame), optional 32-bit stamp, optional 32-bit echo, the guaranteed section
// (flag, 13-bit frame number, continued bit, {length, bits, more} messages)
// and the unguaranteed section (flag, {length, bits} up to a length of 0).
#pragma once

#include <cstdint>

#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"

inline constexpr std::uint32_t kUdpFrameNumberBits = 13;
inline constexpr std::uint32_t kUdpFrameNumberMask = (1u << kUdpFrameNumberBits) - 1;

void udp_WriteHeartbeat(CPacketWriter& writer, std::uint32_t ackedFrame, bool hasMask, std::uint8_t mask);
// The heartbeat flag and a disconnect notice; nothing may follow it.
void udp_WriteDisconnect(CPacketWriter& writer, std::uint8_t reason);
// The whole disconnect datagram, checksum byte included.
CPacketReader udp_SealNotice(std::uint8_t reason);
// The time stamp or echo: a flag, and the 32 bits when present.
void udp_WriteOptionalU32(CPacketWriter& writer, bool present, std::uint32_t value);
// The guaranteed flag (1), the frame number and the continued bit.
void udp_WriteGuaranteedHeader(CPacketWriter& writer, std::uint32_t frameNumber, bool continued);
// The length code and every bit of the message.
void udp_WriteMessage(CPacketWriter& writer, const CPacketReader& message);
// Prepends the checksum byte to the frame's bits (which are consumed) and
// hands back the datagram.
void udp_SealFrame(CPacketWriter& frame, CPacketReader* datagram);

struct UdpHeartbeat {
    bool present = false;
    bool disconnect = false;
    std::uint8_t reason = 0;
    std::uint32_t ackedFrame = 0;
    bool hasMask = false;
    std::uint8_t mask = 0;
};

enum class UdpSection {
    kAbsent,
    kPresent,
    // A length code wider than 32 bits, or a message longer than the bits
    // left: the section is dropped, and everything behind it with it.
    kMalformed,
};

struct UdpFrame {
    std::uint8_t checksum = 0;
    UdpHeartbeat heartbeat;
    bool hasStamp = false;
    std::uint32_t stamp = 0;
    bool hasEcho = false;
    std::uint32_t echo = 0;

    UdpSection guaranteed = UdpSection::kAbsent;
    std::uint32_t frameNumber = 0;
    bool continued = false;
    // The {length, bits, more} run, checked to the last message.
    CPacketReader guaranteedMessages;
    // Messages with at least one bit; empty ones (a keep-alive) are skipped.
    std::uint32_t guaranteedCount = 0;

    UdpSection unguaranteed = UdpSection::kAbsent;
    // The {length, bits} run up to its terminating length of 0.
    CPacketReader unguaranteedMessages;
    std::uint32_t unguaranteedCount = 0;
};

enum class UdpDecode {
    kOk,
    kEmpty,        // no bits beyond the checksum byte
    kBadChecksum,  // nothing in it may be used
};
// Reads the whole frame. With checkChecksum off (tests, fuzzing) a wrong
// checksum byte is ignored.
UdpDecode udp_DecodeFrame(const CPacketReader& datagram, UdpFrame* frame, bool checkChecksum = true);

// Walks the messages of a section the decoder accepted, oldest first.
class CUdpMessageCursor {
public:
    CUdpMessageCursor(const CPacketReader& section, bool guaranteed);
    // The next message with at least one bit, as a sub-reader at position 0;
    // false after the last.
    bool Next(CPacketReader* message);

private:
    CPacketReader section_;
    bool guaranteed_;
    bool done_ = false;
};
