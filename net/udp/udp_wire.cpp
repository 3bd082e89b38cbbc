/*
 * Writes and parses the bit-packed messages of the UDP layer on top of the packet writer and
 * reader. The unconnected message writers begin with udp_WriteHeader, and udp_ReadUnconnected
 * takes the same fields back in the same order, so a change of layout has to be made on both
 * sides. The length code is spread over three functions that must agree: one writes it, one reads
 * it and one counts its bits. No state is kept between calls.
 */
#include "net/udp/udp_wire.h"

#include <cstring>

namespace {

constexpr std::uint32_t kTypeBits = 3;
constexpr std::uint32_t kGuidBits = kUdpGuidBytes * 8;
constexpr std::uint32_t kPingTokenBits = 24;
// Value bits above the first ten that a length may have: 2^10 up to 2^31.
constexpr std::uint32_t kLengthHighBits = 22;

// True when n more bits lie inside the datagram.
bool Has(const CPacketReader& reader, std::uint32_t n) { return reader.GetBitsLeft() >= n; }

// A zero-terminated 16-bit string that ends inside the datagram.
bool ReadTerminatedName(CPacketReader& reader, UdpUnconnected* message) {
    const std::uint32_t start = reader.GetPosition();
    const std::uint32_t length = reader.ReadWString(message->name, kUdpSessionNameUnits);
    message->nameLength = length;
    // ReadWString stops at the end as if a terminator were there; the real
    // one must be inside.
    const std::uint64_t needed = (std::uint64_t{length} + 1) * 16;
    // The name and its terminating unit must both fit: an empty name still needs 16 bits and a
    // name of 3 units needs 64. The sum is done in 64 bits so that a large length cannot wrap.
    return start + needed <= reader.GetLength();
}

}  // namespace

// Small values get short codes. 300 is written as 44 (its low 7 bits), a 1, then 2 (300 >> 7) and
// a 0: 12 bits. 1024 has both more bits set and one pair for its single high bit: 14 bits.
void udp_WriteLength(CPacketWriter& writer, std::uint32_t value) {
    writer.WriteBits(value & 0x7F, 7);
    writer.WriteBits(value >= 128 ? 1 : 0, 1);
    if (value < 128) return;
    writer.WriteBits((value >> 7) & 0x7, 3);
    writer.WriteBits(value >= 1024 ? 1 : 0, 1);
    if (value < 1024) return;
    for (std::uint32_t high = value >> 10; high; high >>= 1) {
        writer.WriteBits(high & 1, 1);
        writer.WriteBits(high > 1 ? 1 : 0, 1);
    }
}

// Undoes udp_WriteLength. A null value pointer just skips the code, and a refused code leaves
// *value untouched.
bool udp_ReadLength(CPacketReader& reader, std::uint32_t* value) {
    std::uint32_t result = reader.ReadBits(7);
    if (reader.ReadBits(1)) {
        result |= reader.ReadBits(3) << 7;
        std::uint32_t highBits = 0;
        while (reader.ReadBits(1)) {
            // A 23rd high bit would be 2^32: no length is that long.
            if (highBits == kLengthHighBits) return false;
            // High bits arrive lowest first, so the first lands at bit 10 and the 22nd at bit 31.
            result |= reader.ReadBits(1) << (10 + highBits);
            ++highBits;
        }
    }
    if (value) *value = result;
    return true;
}

// Has to follow udp_WriteLength step for step. For 5000 the high part is 4, which is three bits
// long, so the code takes 12 + 3 * 2 = 18 bits.
std::uint32_t udp_LengthCodeBits(std::uint32_t value) {
    if (value < 128) return 8;
    if (value < 1024) return 12;
    std::uint32_t bits = 12;
    for (std::uint32_t high = value >> 10; high; high >>= 1) bits += 2;
    return bits;
}

std::uint8_t udp_Checksum(const CPacketReader& bits) {
    const std::uint32_t crc = bits.CalcCRC();
    // The cast keeps the low byte, where the shifts have lined up all four bytes: a CRC of
    // 0x12345678 gives 0x12 ^ 0x34 ^ 0x56 ^ 0x78 = 0x08.
    return static_cast<std::uint8_t>(crc ^ (crc >> 8) ^ (crc >> 16) ^ (crc >> 24));
}

// Null or empty input still replaces the packet, with one of no bits. The size must stay below
// 2^29, since the bit count is 32 bits wide.
void udp_PacketFromBytes(const std::uint8_t* bytes, std::uint32_t size, CPacketReader* packet) {
    if (!packet) return;
    CPacketWriter writer;
    if (bytes && size) writer.WriteData(bytes, size * 8);
    packet->FromWriter(writer);
}

// A 35-bit packet becomes 5 bytes, so the receiver sees 40 bits and must tolerate the padding. An
// empty packet also returns 0, the same as one that does not fit.
std::uint32_t udp_PacketToBytes(const CPacketReader& packet, std::uint8_t* buffer, std::uint32_t capacity) {
    const std::uint32_t bits = packet.GetLength();
    const std::uint32_t bytes = (bits + 7) / 8;
    if (!buffer || bytes > capacity) return 0;
    CPacketReader copy(packet);
    copy.SetPosition(0);
    // ReadData fills the last byte's missing high bits with zeros.
    copy.ReadData(buffer, bits);
    return bytes;
}

bool udp_IsUnconnected(const CPacketReader& datagram) {
    if (datagram.GetLength() < 32) return false;
    CPacketReader copy(datagram);
    // The caller may have read part of the datagram already, but the magic is at its front.
    copy.SetPosition(0);
    return copy.ReadBits(32) == UDP_MAGIC;
}

void udp_WriteHeader(CPacketWriter& writer, UdpMessageType type) {
    writer.WriteBits(UDP_MAGIC, 32);
    writer.WriteBits(type, kTypeBits);
}

void udp_WriteQuery(CPacketWriter& writer, const std::uint8_t guid[kUdpGuidBytes], std::uint8_t token) {
    udp_WriteHeader(writer, UDP_QUERY);
    writer.WriteData(guid, kGuidBits);
    writer.WriteBits(token, 8);
}

void udp_WriteQueryMismatch(CPacketWriter& writer) {
    udp_WriteHeader(writer, UDP_QUERY_RESPONSE);
    writer.WriteBits(0, 1);
}

// The name's length is not checked here: above kUdpLongestSessionName units the message no longer
// fits one datagram.
void udp_WriteQueryResponse(CPacketWriter& writer, const char16_t* sessionName, std::uint8_t token, std::uint8_t flag,
                            std::uint8_t value) {
    udp_WriteHeader(writer, UDP_QUERY_RESPONSE);
    writer.WriteBits(1, 1);
    writer.WriteWString(sessionName);
    writer.WriteBits(token, 8);
    writer.WriteBits(flag ? 1 : 0, 1);
    writer.WriteBits(value, 8);
}

void udp_WriteConnRequest(CPacketWriter& writer, const std::uint8_t guid[kUdpGuidBytes], std::uint32_t bandwidth) {
    udp_WriteHeader(writer, UDP_CONN_REQUEST);
    writer.WriteData(guid, kGuidBits);
    writer.WriteBits(bandwidth, 32);
}

void udp_WriteConnResponse(CPacketWriter& writer, bool accepted, bool full) {
    udp_WriteHeader(writer, UDP_CONN_RESPONSE);
    writer.WriteBits(accepted ? 1 : 0, 1);
    // The second bit exists only in a refusal; the parser stops after the first one when it is
    // set.
    if (!accepted) writer.WriteBits(full ? 1 : 0, 1);
}

void udp_WritePing(CPacketWriter& writer, UdpMessageType type, std::uint32_t token) {
    udp_WriteHeader(writer, type);
    // An answer can only echo these 24 bits: 0x12345678 travels as 0x345678, so compare tokens
    // under the same mask.
    writer.WriteBits(token & 0xFFFFFF, kPingTokenBits);
}

// Checks that the bits are there before it reads each fixed part. Bits left over after the body
// are accepted, because sending pads a message to whole bytes. A datagram without the magic leaves
// the message untouched.
UdpParse udp_ReadUnconnected(const CPacketReader& datagram, UdpUnconnected* message) {
    if (!message || !udp_IsUnconnected(datagram)) return UdpParse::kNotUnconnected;
    CPacketReader reader(datagram);
    reader.SetPosition(32);
    if (!Has(reader, kTypeBits)) return UdpParse::kShort;
    message->type = reader.ReadBits(kTypeBits);
    switch (message->type) {
        case UDP_QUERY:
            if (!Has(reader, kGuidBits + 8)) return UdpParse::kShort;
            reader.ReadData(message->guid, kGuidBits);
            message->token = reader.ReadBits(8);
            return UdpParse::kOk;
        case UDP_QUERY_RESPONSE:
            if (!Has(reader, 1)) return UdpParse::kShort;
            message->match = reader.ReadBits(1) != 0;
            if (!message->match) return UdpParse::kOk;
            // The order matters: reading the name moves the reader, and only then can the space
            // for token, flag and value be measured. On failure the name is emptied, so no partial
            // name stays behind.
            if (!ReadTerminatedName(reader, message) || !Has(reader, 8 + 1 + 8)) {
                message->name[0] = 0;
                message->nameLength = 0;
                return UdpParse::kShort;
            }
            message->token = reader.ReadBits(8);
            message->flag = static_cast<std::uint8_t>(reader.ReadBits(1));
            message->value = static_cast<std::uint8_t>(reader.ReadBits(8));
            return UdpParse::kOk;
        case UDP_CONN_REQUEST:
            if (!Has(reader, kGuidBits + 32)) return UdpParse::kShort;
            reader.ReadData(message->guid, kGuidBits);
            message->bandwidth = reader.ReadBits(32);
            return UdpParse::kOk;
        case UDP_CONN_RESPONSE:
            if (!Has(reader, 1)) return UdpParse::kShort;
            message->accepted = reader.ReadBits(1) != 0;
            if (message->accepted) return UdpParse::kOk;
            if (!Has(reader, 1)) return UdpParse::kShort;
            message->full = reader.ReadBits(1) != 0;
            return UdpParse::kOk;
        case UDP_PING_REQUEST:
        case UDP_PING_RESPONSE:
            if (!Has(reader, kPingTokenBits)) return UdpParse::kShort;
            message->token = reader.ReadBits(kPingTokenBits);
            return UdpParse::kOk;
        default:
            return UdpParse::kInvalidType;
    }
}
