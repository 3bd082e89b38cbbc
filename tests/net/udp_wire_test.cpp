// The UDP codec: length codes, costs, the unconnected messages and their
// exact bits, checked against bit strings written out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "net/packets/packet.h"
#include "net/udp/udp_wire.h"
#include "tools/udp/udp_datagram_writer.h"

namespace {

// The first n bits as '0'/'1', in stream order; spaces in `expected`
// strings are only for reading.
std::string Bits(const CPacketReader& packet, std::uint32_t first, std::uint32_t n) {
    // Reading moves the position, so a copy keeps the caller's packet where it was.
    CPacketReader copy(packet);
    copy.SetPosition(first);
    std::string text;
    for (std::uint32_t i = 0; i < n; ++i) text += copy.ReadBits(1) ? '1' : '0';
    return text;
}

std::string Strip(std::string text) {
    std::erase(text, ' ');
    return text;
}

// The bits of a value, least significant first.
std::string ValueBits(std::uint32_t value, std::uint32_t n) {
    std::string text;
    // For example, 13 in 4 bits gives "1011". The shift is defined only for n up to 32.
    for (std::uint32_t i = 0; i < n; ++i) text += ((value >> i) & 1) ? '1' : '0';
    return text;
}

// Takes a plain function pointer, so a lambda passed here can't capture anything.
CPacketReader Written(void (*write)(CPacketWriter&)) {
    CPacketWriter writer;
    write(writer);
    CPacketReader reader;
    reader.FromWriter(writer);
    return reader;
}

// All sixteen bytes differ, so a swapped pair shows up in the comparisons.
constexpr std::uint8_t kGuid[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                                    0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

// 0x01337F10: the bytes 10 7F 33 01, each least significant bit first.
const std::string kMagicBits = "00001000" "11111110" "11001100" "10000000";

}  // namespace

TEST(UdpLengthCode, SizesAndRoundTrips) {
    struct Case {
        std::uint32_t value;
        std::uint32_t bits;
    };
    // The values sit on both sides of each size step. Up to 127 the code is 7 value bits and a
    // flag; up to 1023 it adds 3 value bits and another flag. Above that each further bit up to
    // the highest set one costs 2, so 1 << 20 needs 12 + 2 x 11 = 34.
    const Case cases[] = {{0, 8},        {1, 8},           {127, 8},         {128, 12},
                          {1023, 12},    {1024, 14},       {2047, 14},       {2048, 16},
                          {1u << 20, 34}, {1u << 31, 56},  {0xFFFFFFFFu, 56}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CPacketWriter writer;
        udp_WriteLength(writer, c.value);
        writer.WriteBits(0x5, 3);  // a marker right behind the code
        CPacketReader reader;
        reader.FromWriter(writer);
        EXPECT_EQ(reader.GetLength(), c.bits + 3);
        EXPECT_EQ(udp_LengthCodeBits(c.value), c.bits);
        std::uint32_t value = 0;
        ASSERT_TRUE(udp_ReadLength(reader, &value));
        EXPECT_EQ(value, c.value);
        // The reader must stop exactly behind the code, or the marker and whatever follows a
        // length in a real message would be misread.
        EXPECT_EQ(reader.GetPosition(), c.bits);
        EXPECT_EQ(reader.ReadBits(3), 0x5u);
    }
}

// The round trip above would also pass if writer and reader shared the same wrong layout; fixed
// strings pin the layout itself. In 300, the low 7 bits hold 44, a 1 announces the next group, 010
// is 2 with its lowest bit first, and the last 0 ends the code.
TEST(UdpLengthCode, GoldenBits) {
    struct Case {
        std::uint32_t value;
        const char* bits;
    };
    // 300 = 44 + 2 x 128; 1024 = one high bit; 3000 = 952 + 2 x 1024.
    const Case cases[] = {
        {5, "1010000 0"},
        {300, "0011010 1 010 0"},
        {1024, "0000000 1 000 1 1 0"},
        {3000, "0001110 1 111 1 0 1 1 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CPacketWriter writer;
        udp_WriteLength(writer, c.value);
        CPacketReader reader;
        reader.FromWriter(writer);
        EXPECT_EQ(Bits(reader, 0, reader.GetLength()), Strip(c.bits));
    }
}

TEST(UdpLengthCode, MoreThan32BitsIsRefused) {
    CPacketWriter writer;
    writer.WriteBits(0x7F, 7);
    writer.WriteBits(1, 1);
    writer.WriteBits(0x7, 3);
    // The first 7 + 3 bits leave room for 22 more in a 32-bit value. The 23rd pair would be bit
    // 32, so the code must be refused and the output keep its 7.
    for (int i = 0; i < 23; ++i) {
        writer.WriteBits(1, 1);  // more
        writer.WriteBits(1, 1);  // value bit
    }
    writer.WriteBits(0, 1);
    CPacketReader reader;
    reader.FromWriter(writer);
    std::uint32_t value = 7;
    EXPECT_FALSE(udp_ReadLength(reader, &value));
    EXPECT_EQ(value, 7u);
}

TEST(UdpWire, SendCostTable) {
    struct Case {
        std::uint32_t bits;
        std::uint32_t cost;
    };
    // The size is rounded up to whole bytes and 232 bits are added: 19 bits become 24, and 24 +
    // 232 = 256. Even an empty payload pays the fixed part.
    const Case cases[] = {{0, 232}, {1, 240}, {8, 240}, {9, 248}, {19, 256}, {8800, 8808 + 224}};
    for (const Case& c : cases) EXPECT_EQ(udp_SendCost(c.bits), c.cost) << c.bits;
}

TEST(UdpWire, ConnResponseGoldenBits) {
    const CPacketReader full = udptool_Packet(udptool_WriteConnResponse(false, true));
    const CPacketReader other = udptool_Packet(udptool_WriteConnResponse(false, false));
    const CPacketReader accepted = udptool_Packet(udptool_WriteConnResponse(true, false));
    // The 37 bits are 32 of magic, 3 of type and 2 of answer. Type 3 reads 110 because its lowest
    // bit comes first. A refusal has a second bit telling whether the host is full; the accepted
    // case is compared only up to its first answer bit.
    EXPECT_EQ(Bits(full, 0, 37), kMagicBits + "110" + "01");
    EXPECT_EQ(Bits(other, 0, 37), kMagicBits + "110" + "00");
    EXPECT_EQ(Bits(accepted, 0, 36), kMagicBits + "110" + "1");

    UdpUnconnected message;
    ASSERT_EQ(udp_ReadUnconnected(full, &message), UdpParse::kOk);
    EXPECT_FALSE(message.accepted);
    EXPECT_TRUE(message.full);
    // A fresh message keeps the full flag of the previous parse from leaking into this check.
    message = UdpUnconnected{};
    ASSERT_EQ(udp_ReadUnconnected(other, &message), UdpParse::kOk);
    EXPECT_FALSE(message.accepted);
    EXPECT_FALSE(message.full);
}

TEST(UdpWire, ForeignGuidAnswerIsMagicTypeAndOneZeroBit) {
    const CPacketReader answer = Written([](CPacketWriter& w) { udp_WriteQueryMismatch(w); });
    // The exact length proves that nothing follows the zero bit.
    EXPECT_EQ(answer.GetLength(), 36u);
    EXPECT_EQ(Bits(answer, 0, 36), kMagicBits + "100" + "0");
}

TEST(UdpWire, QueryAndPingGoldenBits) {
    const CPacketReader query = udptool_Packet(udptool_WriteQuery(kGuid, 0x81));
    // The GUID goes in memory order, each byte least significant bit first.
    std::string guidBits;
    for (std::uint8_t byte : kGuid) guidBits += ValueBits(byte, 8);
    EXPECT_EQ(Bits(query, 0, 35 + 128 + 8), kMagicBits + "000" + guidBits + "10000001");

    // The value is wider than the 24 bits on the wire, so its top part is dropped: 0x1ABCDEF is
    // sent as 0xABCDEF.
    const CPacketReader ping = udptool_Packet(udptool_WritePingRequest(0x1ABCDEF));
    EXPECT_EQ(Bits(ping, 0, 35 + 24), kMagicBits + "001" + ValueBits(0xABCDEF, 24));
}

TEST(UdpWire, UnconnectedRoundTrips) {
    UdpUnconnected m;
    ASSERT_EQ(udp_ReadUnconnected(udptool_Packet(udptool_WriteQuery(kGuid, 31)), &m), UdpParse::kOk);
    EXPECT_EQ(m.type, UDP_QUERY);
    EXPECT_EQ(std::memcmp(m.guid, kGuid, 16), 0);
    EXPECT_EQ(m.token, 31u);

    m = UdpUnconnected{};
    ASSERT_EQ(udp_ReadUnconnected(udptool_Packet(udptool_WriteQueryResponse(u"Deep Hall", 7, 1, 200)), &m),
              UdpParse::kOk);
    EXPECT_EQ(m.type, UDP_QUERY_RESPONSE);
    EXPECT_TRUE(m.match);
    // Building the string from the bare array relies on the parser ending the name with a zero
    // unit.
    EXPECT_EQ(std::u16string(m.name), u"Deep Hall");
    EXPECT_EQ(m.nameLength, 9u);
    EXPECT_EQ(m.token, 7u);
    EXPECT_EQ(m.flag, 1u);
    EXPECT_EQ(m.value, 200u);

    m = UdpUnconnected{};
    ASSERT_EQ(udp_ReadUnconnected(udptool_Packet(udptool_WriteConnRequest(kGuid, 256000)), &m), UdpParse::kOk);
    EXPECT_EQ(m.type, UDP_CONN_REQUEST);
    EXPECT_EQ(std::memcmp(m.guid, kGuid, 16), 0);
    EXPECT_EQ(m.bandwidth, 256000u);

    m = UdpUnconnected{};
    ASSERT_EQ(udp_ReadUnconnected(udptool_Packet(udptool_WritePingResponse(0xFEDCBA)), &m), UdpParse::kOk);
    EXPECT_EQ(m.type, UDP_PING_RESPONSE);
    EXPECT_EQ(m.token, 0xFEDCBAu);
}

TEST(UdpWire, LongSessionNameIsCutButFullyConsumed) {
    const std::u16string name(5000, u'x');
    UdpUnconnected m;
    ASSERT_EQ(udp_ReadUnconnected(udptool_Packet(udptool_WriteQueryResponse(name, 9, 0, 3)), &m), UdpParse::kOk);
    // nameLength reports the length on the wire, not what was stored. The stored text is one unit
    // shorter than the array, leaving room for the terminator. The token and value come after the
    // name, so they are right only if the units that didn't fit were read past as well.
    EXPECT_EQ(m.nameLength, 5000u);
    EXPECT_EQ(std::u16string(m.name).size(), kUdpSessionNameUnits - 1);
    EXPECT_EQ(m.token, 9u);
    EXPECT_EQ(m.value, 3u);
}

TEST(UdpWire, InvalidTypesAreRefusedAndMagicIsReadFromACopy) {
    for (std::uint32_t type : {6u, 7u}) {
        const CPacketReader packet = udptool_Packet(udptool_WriteHeaderOnly(type));
        UdpUnconnected m;
        EXPECT_EQ(udp_ReadUnconnected(packet, &m), UdpParse::kInvalidType);
        // The type is filled in even though the message is refused.
        EXPECT_EQ(m.type, type);
    }
    CPacketReader packet = udptool_Packet(udptool_WritePingRequest(1));
    // The magic sits at bit 0, so finding it from position 5 shows that the check doesn't depend
    // on the caller's position, and the next line that it doesn't move it.
    packet.SetPosition(5);
    EXPECT_TRUE(udp_IsUnconnected(packet));
    EXPECT_EQ(packet.GetPosition(), 5u);

    // Anything without the magic is a connected frame.
    EXPECT_FALSE(udp_IsUnconnected(udptool_Packet({0x10, 0x7F, 0x33})));
    // Only the lowest bit of the first byte differs from the magic.
    EXPECT_FALSE(udp_IsUnconnected(udptool_Packet({0x11, 0x7F, 0x33, 0x01, 0})));
    UdpUnconnected m;
    EXPECT_EQ(udp_ReadUnconnected(udptool_Packet({1, 2, 3, 4, 5, 6}), &m), UdpParse::kNotUnconnected);
}

TEST(UdpWire, EveryTruncatedUnconnectedMessageIsRefused) {
    const UdpBytes messages[] = {
        udptool_WriteQuery(kGuid, 4),
        udptool_WriteQueryResponse(u"Hall", 4, 1, 2),
        udptool_WriteConnRequest(kGuid, 10000),
        udptool_WriteConnResponse(false, true),
        udptool_WritePingRequest(77),
        udptool_WritePingResponse(78),
    };
    for (const UdpBytes& full : messages) {
        UdpUnconnected whole;
        ASSERT_EQ(udp_ReadUnconnected(udptool_Packet(full), &whole), UdpParse::kOk);
        for (std::size_t cut = 0; cut < full.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << "type " << whole.type << " cut at " << cut);
            const UdpBytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
            UdpUnconnected m;
            const UdpParse result = udp_ReadUnconnected(udptool_Packet(prefix), &m);
            // With fewer than 4 bytes the magic itself is incomplete, so the data counts as a
            // connected frame. From 4 bytes on the magic is whole and the body is what's missing:
            // a connection response cut at 4 has lost its type.
            if (cut < 4) {
                EXPECT_EQ(result, UdpParse::kNotUnconnected);
            } else {
                EXPECT_EQ(result, UdpParse::kShort);
            }
        }
    }
}

TEST(UdpWire, BytesRoundTripWithZeroPadding) {
    CPacketWriter writer;
    writer.WriteBits(0x1FF, 9);
    CPacketReader packet;
    packet.FromWriter(writer);
    // The 0xAA fill makes the padding visible: 9 bits take 2 bytes, and the 7 unused bits of the
    // second must be cleared to give 0x01.
    std::uint8_t bytes[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    ASSERT_EQ(udp_PacketToBytes(packet, bytes, sizeof(bytes)), 2u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0x01);
    // A buffer too small for the whole packet yields 0, not a partial count.
    EXPECT_EQ(udp_PacketToBytes(packet, bytes, 1), 0u);

    CPacketReader back;
    udp_PacketFromBytes(bytes, 2, &back);
    // Bytes don't carry the bit count, so the 9-bit packet comes back as 16 bits with zeros on
    // top.
    EXPECT_EQ(back.GetLength(), 16u);
    EXPECT_EQ(back.ReadBits(16), 0x1FFu);
}
