// The UDP wire format: the length code, the send cost, datagram bytes, and
// the six unconnected messages (queries, connection requests, pings), which
// start with UDP_MAGIC and a 3-bit type. Pure functions over the packet
// writer and reader; no sockets. Connected frames are in udp_frame.h.
#pragma once

#include <cstdint>

#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"

inline constexpr std::uint32_t UDP_MAGIC = 0x01337F10u;
inline constexpr std::uint16_t kUdpDefaultPort = 27888;
inline constexpr std::uint32_t kUdpMaxDatagramBytes = 8192;
inline constexpr std::uint32_t kUdpGuidBytes = 16;
// Session names, terminator included.
inline constexpr std::uint32_t kUdpSessionNameUnits = 4096;
// The longest session name whose query answer fits one datagram: the
// header, the match bit, the name and its terminating unit, token, flag and
// value.
inline constexpr std::uint32_t kUdpLongestSessionName = 4091;
static_assert(32 + 3 + 1 + 16 * (kUdpLongestSessionName + 1) + 8 + 1 + 8 <= kUdpMaxDatagramBytes * 8);
static_assert(32 + 3 + 1 + 16 * (kUdpLongestSessionName + 2) + 8 + 1 + 8 > kUdpMaxDatagramBytes * 8);

enum UdpMessageType : std::uint32_t {
    UDP_QUERY = 0,
    UDP_QUERY_RESPONSE = 1,
    UDP_CONN_REQUEST = 2,
    UDP_CONN_RESPONSE = 3,
    UDP_PING_REQUEST = 4,
    UDP_PING_RESPONSE = 5,
};

// The length code of every message inside a frame: 7 bits and a more bit,
// then 3 bits and a more bit, then (bit, more) pairs for value >> 10.
void udp_WriteLength(CPacketWriter& writer, std::uint32_t value);
// False for a code with more than 32 significant bits; the reader has then
// moved past the bits it looked at.
bool udp_ReadLength(CPacketReader& reader, std::uint32_t* value);
std::uint32_t udp_LengthCodeBits(std::uint32_t value);
// What a frame of n bits (checksum byte not counted) costs on the wire: the
// checksum byte and the frame rounded up to bytes, plus the IP and UDP
// headers (28 bytes).
inline constexpr std::uint32_t udp_SendCost(std::uint32_t bits) { return ((bits + 15) & ~7u) + 224; }

// The checksum byte: the four bytes of the range's CRC-32 XOR-ed together.
std::uint8_t udp_Checksum(const CPacketReader& bits);

// Datagram bytes as a packet of size x 8 bits.
void udp_PacketFromBytes(const std::uint8_t* bytes, std::uint32_t size, CPacketReader* packet);
// The packet's bits as (bits + 7) / 8 bytes, the last one padded with zero
// bits. The byte count, or 0 when it does not fit the buffer.
std::uint32_t udp_PacketToBytes(const CPacketReader& packet, std::uint8_t* buffer, std::uint32_t capacity);

// True when the first 32 bits equal UDP_MAGIC (read from a copy, so the
// packet's position stays where it is).
bool udp_IsUnconnected(const CPacketReader& datagram);

void udp_WriteHeader(CPacketWriter& writer, UdpMessageType type);
void udp_WriteQuery(CPacketWriter& writer, const std::uint8_t guid[kUdpGuidBytes], std::uint8_t token);
// A foreign-GUID answer: the header and one 0 bit.
void udp_WriteQueryMismatch(CPacketWriter& writer);
void udp_WriteQueryResponse(CPacketWriter& writer, const char16_t* sessionName, std::uint8_t token, std::uint8_t flag,
                            std::uint8_t value);
void udp_WriteConnRequest(CPacketWriter& writer, const std::uint8_t guid[kUdpGuidBytes], std::uint32_t bandwidth);
// `full` only matters for a refusal: 1 the host is at its limit, 0 the
// application GUIDs differ.
void udp_WriteConnResponse(CPacketWriter& writer, bool accepted, bool full);
// The low 24 bits of the token.
void udp_WritePing(CPacketWriter& writer, UdpMessageType type, std::uint32_t token);

// One parsed unconnected message; only the fields of its type are set.
struct UdpUnconnected {
    std::uint32_t type = 0;
    std::uint8_t guid[kUdpGuidBytes] = {};
    std::uint32_t token = 0;
    std::uint32_t bandwidth = 0;
    bool match = false;
    bool accepted = false;
    bool full = false;
    std::uint8_t flag = 0;
    std::uint8_t value = 0;
    // The name as sent (its length in units), stored cut to the buffer and
    // always terminated.
    std::uint32_t nameLength = 0;
    char16_t name[kUdpSessionNameUnits] = {};
};

enum class UdpParse {
    kOk,
    kNotUnconnected,  // no magic: a connected frame
    kInvalidType,     // types 6 and 7
    kShort,           // the body runs past the end of the datagram
};
// Parses an unconnected datagram. Anything but kOk leaves `message` with
// only its type (when known) set, and the caller ignores it.
UdpParse udp_ReadUnconnected(const CPacketReader& datagram, UdpUnconnected* message);
