// Builds UDP datagrams as bytes from plain descriptions: every unconnected
// message and connected frames with any mix of sections. Used by the tests
// (as fixtures and to script peers), and by the fuzzer's seed writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/packets/packet_reader.h"

using UdpBytes = std::vector<std::uint8_t>;

// A message of `bits` bits taken from the bytes, least significant first.
struct UdpToolMessage {
    UdpBytes bytes;
    std::uint32_t bits = 0;
};
// `bits` bits of a repeating pattern seeded by `seed`.
UdpToolMessage udptool_Message(std::uint32_t bits, std::uint32_t seed);

struct UdpToolFrame {
    bool heartbeat = false;
    bool disconnect = false;
    std::uint8_t reason = 0;
    std::uint32_t ackedFrame = 0;
    bool hasMask = false;
    std::uint8_t mask = 0;
    bool hasStamp = false;
    std::uint32_t stamp = 0;
    bool hasEcho = false;
    std::uint32_t echo = 0;
    bool guaranteed = false;
    std::uint32_t frameNumber = 0;
    bool continued = false;
    // An empty list writes the keep-alive's one empty message.
    std::vector<UdpToolMessage> guaranteedMessages;
    // Written behind a present flag when not empty; the terminating length
    // of 0 is left to the padding unless `terminate` is set.
    std::vector<UdpToolMessage> unguaranteedMessages;
    bool terminate = false;
};

// The frame's bits, without the checksum byte.
CPacketReader udptool_FrameBits(const UdpToolFrame& frame);
// The sealed datagram: checksum byte, frame bits, zero padding.
UdpBytes udptool_WriteFrame(const UdpToolFrame& frame);

UdpBytes udptool_WriteQuery(const std::uint8_t guid[16], std::uint8_t token);
UdpBytes udptool_WriteQueryMismatch();
UdpBytes udptool_WriteQueryResponse(const std::u16string& name, std::uint8_t token, std::uint8_t flag,
                                    std::uint8_t value);
UdpBytes udptool_WriteConnRequest(const std::uint8_t guid[16], std::uint32_t bandwidth);
UdpBytes udptool_WriteConnResponse(bool accepted, bool full);
UdpBytes udptool_WritePingRequest(std::uint32_t token);
UdpBytes udptool_WritePingResponse(std::uint32_t token);
// The header of an unconnected message of any type (6 and 7 included).
UdpBytes udptool_WriteHeaderOnly(std::uint32_t type);

UdpBytes udptool_Bytes(const CPacketReader& packet);
CPacketReader udptool_Packet(const UdpBytes& bytes);

// A stream of frames for the connection fuzzer: per frame a u8 clock step
// (in units of 4 ms), a u16 little-endian body length, and the frame's bits
// as bytes without the checksum byte, which the reader adds.
inline constexpr std::uint32_t kUdpStreamStepMs = 4;
struct UdpToolStreamFrame {
    std::uint8_t step = 0;
    UdpToolFrame frame;
};
UdpBytes udptool_WriteFrameStream(const std::vector<UdpToolStreamFrame>& frames);

// One frame cut from a stream: its clock step and its sealed datagram.
struct UdpStreamRecord {
    std::uint32_t stepMs = 0;
    CPacketReader datagram;
};
// Reads the next record at *offset and moves past it. False at the end and
// for a record whose body runs past the end (nothing is taken from it).
bool udptool_NextStreamFrame(const std::uint8_t* data, std::size_t size, std::size_t* offset,
                             UdpStreamRecord* record);
