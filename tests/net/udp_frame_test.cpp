// Connected frames: the sections' exact bits, the checksum, and the decoder
// that validates a whole frame before anything uses it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/packets/packet.h"
#include "net/udp/udp_frame.h"
#include "net/udp/udp_wire.h"
#include "tools/udp/udp_datagram_writer.h"

namespace {

// Reads from a copy, so the caller's packet keeps its position and the same section can be read
// several times. Numbers come out lowest bit first: 5 starts with 101.
std::string Bits(const CPacketReader& packet, std::uint32_t first, std::uint32_t n) {
    CPacketReader copy(packet);
    copy.SetPosition(first);
    std::string text;
    for (std::uint32_t i = 0; i < n; ++i) text += copy.ReadBits(1) ? '1' : '0';
    return text;
}

std::string Strip(std::string text) {
    // The spaces in the expected strings only separate the fields for the reader; what Bits
    // returns has none.
    std::erase(text, ' ');
    return text;
}

// The messages of a section as bit strings.
std::vector<std::string> Messages(const CPacketReader& section, bool guaranteed) {
    std::vector<std::string> out;
    // The flag has to match the kind of section, since guaranteed and unguaranteed sections mark
    // their messages differently. An empty guaranteed message is not handed out, so the result can
    // be shorter than the list that was written.
    CUdpMessageCursor cursor(section, guaranteed);
    CPacketReader message;
    while (cursor.Next(&message)) out.push_back(Bits(message, 0, message.GetLength()));
    return out;
}

std::string MessageBits(const UdpToolMessage& message) {
    // Uses the length in bits, because the byte buffer is padded: a 13-bit message takes two
    // bytes, and three of those bits are not part of it.
    return Bits(udptool_Packet(message.bytes), 0, message.bits);
}

// A frame with every section: stamp, echo, three guaranteed messages (one
// empty) and two unguaranteed ones.
UdpToolFrame RichFrame() {
    UdpToolFrame frame;
    frame.heartbeat = true;
    frame.ackedFrame = 4000;
    frame.hasMask = true;
    frame.mask = 0x81;
    frame.hasStamp = true;
    frame.stamp = 0xDEADBEEF;
    frame.hasEcho = true;
    frame.echo = 12345;
    frame.guaranteed = true;
    frame.frameNumber = 77;
    frame.continued = true;
    // The empty message sits between two others, so the decoder has to step over it without losing
    // the one behind. Lengths such as 13, 129 and 300 make the fields after them start in the
    // middle of a byte.
    frame.guaranteedMessages = {udptool_Message(40, 1), udptool_Message(0, 2), udptool_Message(300, 3)};
    frame.unguaranteedMessages = {udptool_Message(13, 4), udptool_Message(129, 5)};
    return frame;
}

}  // namespace

TEST(UdpFrame, AckOnlyFrameGoldenBits) {
    UdpToolFrame frame;
    frame.heartbeat = true;
    frame.ackedFrame = 5;
    const CPacketReader bits = udptool_FrameBits(frame);
    // In order: heartbeat present, no disconnect, the 13-bit frame number 5 with its lowest bit
    // first, then mask, stamp, echo and guaranteed section all absent. That is 1 + 1 + 13 + 4 = 19
    // bits.
    EXPECT_EQ(Bits(bits, 0, 19), Strip("1 0 1010000000000 0 0 0 0"));

    // The datagram is the checksum byte, those bits and zero padding.
    const UdpBytes bytes = udptool_WriteFrame(frame);
    // The frame's bits are rounded up to whole bytes: 20 bits would take 3, and the checksum byte
    // makes 4.
    ASSERT_EQ(bytes.size(), 1u + (bits.GetLength() + 7) / 8);
    EXPECT_EQ(bytes[0], udp_Checksum(bits));
    UdpFrame decoded;
    ASSERT_EQ(udp_DecodeFrame(udptool_Packet(bytes), &decoded), UdpDecode::kOk);
    EXPECT_TRUE(decoded.heartbeat.present);
    EXPECT_FALSE(decoded.heartbeat.disconnect);
    EXPECT_EQ(decoded.heartbeat.ackedFrame, 5u);
    EXPECT_FALSE(decoded.heartbeat.hasMask);
    EXPECT_FALSE(decoded.hasStamp);
    EXPECT_FALSE(decoded.hasEcho);
    EXPECT_EQ(decoded.guaranteed, UdpSection::kAbsent);
    EXPECT_EQ(decoded.unguaranteed, UdpSection::kAbsent);
}

TEST(UdpFrame, KeepAliveAtTheLastFrameNumberWrapsToZero) {
    UdpToolFrame frame;
    frame.guaranteed = true;
    frame.frameNumber = 8191;
    const CPacketReader bits = udptool_FrameBits(frame);
    // No heartbeat, stamp or echo; frame 8191, not continued, one empty
    // message with its more bit 0; no unguaranteed section.
    EXPECT_EQ(Bits(bits, 0, bits.GetLength()), Strip("0 0 0 1 1111111111111 0 00000000 0 0"));

    UdpFrame decoded;
    ASSERT_EQ(udp_DecodeFrame(udptool_Packet(udptool_WriteFrame(frame)), &decoded), UdpDecode::kOk);
    EXPECT_EQ(decoded.guaranteed, UdpSection::kPresent);
    EXPECT_EQ(decoded.frameNumber, 8191u);
    // The empty message is on the wire but is not counted, so a keep-alive uses up a frame number
    // without delivering anything.
    EXPECT_EQ(decoded.guaranteedCount, 0u);
    EXPECT_TRUE(Messages(decoded.guaranteedMessages, true).empty());

    // Frame numbers have 13 bits, so 8191 + 1 = 8192 is masked back to 0. Unmasked, the value
    // would not fit its field.
    frame.frameNumber = (decoded.frameNumber + 1) & kUdpFrameNumberMask;
    ASSERT_EQ(udp_DecodeFrame(udptool_Packet(udptool_WriteFrame(frame)), &decoded), UdpDecode::kOk);
    EXPECT_EQ(decoded.frameNumber, 0u);
}

TEST(UdpFrame, EverySectionRoundTrips) {
    const UdpToolFrame frame = RichFrame();
    UdpFrame decoded;
    ASSERT_EQ(udp_DecodeFrame(udptool_Packet(udptool_WriteFrame(frame)), &decoded), UdpDecode::kOk);
    EXPECT_EQ(decoded.heartbeat.ackedFrame, 4000u);
    EXPECT_TRUE(decoded.heartbeat.hasMask);
    EXPECT_EQ(decoded.heartbeat.mask, 0x81u);
    EXPECT_EQ(decoded.stamp, 0xDEADBEEFu);
    EXPECT_EQ(decoded.echo, 12345u);
    EXPECT_EQ(decoded.frameNumber, 77u);
    EXPECT_TRUE(decoded.continued);
    ASSERT_EQ(decoded.guaranteed, UdpSection::kPresent);
    // Three messages were written, but the empty one in the middle does not count; the comparison
    // below leaves out index 1 for the same reason.
    EXPECT_EQ(decoded.guaranteedCount, 2u);
    EXPECT_EQ(Messages(decoded.guaranteedMessages, true),
              (std::vector<std::string>{MessageBits(frame.guaranteedMessages[0]),
                                        MessageBits(frame.guaranteedMessages[2])}));
    ASSERT_EQ(decoded.unguaranteed, UdpSection::kPresent);
    EXPECT_EQ(decoded.unguaranteedCount, 2u);
    EXPECT_EQ(Messages(decoded.unguaranteedMessages, false),
              (std::vector<std::string>{MessageBits(frame.unguaranteedMessages[0]),
                                        MessageBits(frame.unguaranteedMessages[1])}));
}

TEST(UdpFrame, DisconnectNoticeEndsTheFrame) {
    UdpToolFrame frame;
    frame.heartbeat = true;
    frame.disconnect = true;
    frame.reason = 5;
    const CPacketReader bits = udptool_FrameBits(frame);
    // After the flags for heartbeat and disconnect comes only the 8-bit reason. No section flags
    // follow, so the decoder must stop here and report the sections as absent.
    EXPECT_EQ(Bits(bits, 0, bits.GetLength()), Strip("1 1 10100000"));
    UdpFrame decoded;
    ASSERT_EQ(udp_DecodeFrame(udptool_Packet(udptool_WriteFrame(frame)), &decoded), UdpDecode::kOk);
    EXPECT_TRUE(decoded.heartbeat.disconnect);
    EXPECT_EQ(decoded.heartbeat.reason, 5u);
    EXPECT_EQ(decoded.guaranteed, UdpSection::kAbsent);
}

TEST(UdpFrame, AnyOneBitFlipFailsTheChecksum) {
    UdpToolFrame frame = RichFrame();
    const UdpBytes good = udptool_WriteFrame(frame);
    const std::uint32_t frameBits = udptool_FrameBits(frame).GetLength();
    // The loop flips the bits of the checksum byte, the frame and the padding alike. This makes
    // sure that there is padding, so a decoder that ignored changes in it would be noticed.
    ASSERT_NE(frameBits % 8, 0u) << "the frame must end in padding";
    for (std::size_t bit = 0; bit < good.size() * 8; ++bit) {
        UdpBytes bad = good;
        bad[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        UdpFrame decoded;
        EXPECT_EQ(udp_DecodeFrame(udptool_Packet(bad), &decoded), UdpDecode::kBadChecksum) << "bit " << bit;
    }
}

TEST(UdpFrame, EmptyAndChecksumOnlyDatagramsAreEmpty) {
    UdpFrame decoded;
    EXPECT_EQ(udp_DecodeFrame(udptool_Packet({}), &decoded), UdpDecode::kEmpty);
    // A single zero byte is a checksum with no frame behind it. It is reported as empty, not as a
    // bad checksum, so the length is judged first.
    EXPECT_EQ(udp_DecodeFrame(udptool_Packet({0}), &decoded), UdpDecode::kEmpty);
}

TEST(UdpFrame, MalformedSectionsAreDropped) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*write)(CPacketWriter&);
        UdpSection guaranteed;
        UdpSection unguaranteed;
    };
    const Case cases[] = {
        {"guaranteed message longer than the datagram",
         [](CPacketWriter& w) {
             w.WriteBits(0, 3);  // no heartbeat, stamp, echo
             udp_WriteGuaranteedHeader(w, 1, false);
             udp_WriteLength(w, 500);
             w.WriteBits(0x3, 20);
         },
         UdpSection::kMalformed, UdpSection::kAbsent},
        {"unguaranteed length code of more than 32 bits",
         [](CPacketWriter& w) {
             w.WriteBits(0, 4);  // no heartbeat, stamp, echo, guaranteed
             w.WriteBits(1, 1);
             // Again only set bits: 7 + 3 value bits in the first two groups and 30 in the pairs
             // make 40, more than a 32-bit length can hold.
             w.WriteBits(0xFF, 8);
             w.WriteBits(0xF, 4);
             for (int i = 0; i < 30; ++i) w.WriteBits(0x3, 2);
         },
         UdpSection::kAbsent, UdpSection::kMalformed},
        {"unguaranteed message longer than the datagram",
         [](CPacketWriter& w) {
             w.WriteBits(0, 4);
             w.WriteBits(1, 1);
             udp_WriteLength(w, 100);
             w.WriteBits(0x1, 30);
         },
         UdpSection::kAbsent, UdpSection::kMalformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPacketWriter writer;
        c.write(writer);
        CPacketReader datagram;
        udp_SealFrame(writer, &datagram);
        UdpFrame decoded;
        // The checksum is correct, so the decode as a whole succeeds and the damage is reported
        // per section. A caller has to look at the section states as well as at the result.
        ASSERT_EQ(udp_DecodeFrame(datagram, &decoded), UdpDecode::kOk);
        EXPECT_EQ(decoded.guaranteed, c.guaranteed);
        EXPECT_EQ(decoded.unguaranteed, c.unguaranteed);
        // A malformed section must not leave a partial count behind, or its messages might be used
        // although the section was rejected.
        EXPECT_EQ(decoded.guaranteedCount + decoded.unguaranteedCount, 0u);
    }
}

TEST(UdpFrame, EveryTruncationIsRefusedOrYieldsOnlyWholeMessages) {
    const UdpToolFrame frame = RichFrame();
    const UdpBytes full = udptool_WriteFrame(frame);
    const std::vector<std::string> guaranteed = {MessageBits(frame.guaranteedMessages[0]),
                                                 MessageBits(frame.guaranteedMessages[2])};
    const std::vector<std::string> unguaranteed = {MessageBits(frame.unguaranteedMessages[0]),
                                                   MessageBits(frame.unguaranteedMessages[1])};
    // The 8-bit checksum lets about one cut in 256 through; what such a
    // frame gives is checked like every other cut below.
    std::size_t passed = 0;
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        // Only the end is cut off; the checksum byte at the front still belongs to the full frame.
        // The loop stops one byte short of the full size, so the intact frame is not among the
        // cuts.
        const UdpBytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        UdpFrame decoded;
        const UdpDecode result = udp_DecodeFrame(udptool_Packet(prefix), &decoded);
        // Uses the result of the normal decode. The second decode below overwrites decoded, with
        // the checksum test switched off so that the section checks run for every cut and not just
        // for the few that pass.
        passed += result == UdpDecode::kOk;

        // Past the checksum, a cut frame reads as zeros: what it still gives
        // is whole messages of the full frame, in order, and nothing else.
        ASSERT_NE(udp_DecodeFrame(udptool_Packet(prefix), &decoded, false), UdpDecode::kBadChecksum);
        const auto g = Messages(decoded.guaranteedMessages, true);
        const auto u = Messages(decoded.unguaranteedMessages, false);
        EXPECT_EQ(g.size(), decoded.guaranteedCount);
        EXPECT_EQ(u.size(), decoded.unguaranteedCount);
        // Contents are compared only for a section reported as present. The counts above have to
        // match what the cursor yields in every case, including malformed and absent sections.
        if (decoded.guaranteed == UdpSection::kPresent) {
            ASSERT_LE(g.size(), guaranteed.size());
            for (std::size_t i = 0; i < g.size(); ++i) EXPECT_EQ(g[i], guaranteed[i]);
        }
        for (std::size_t i = 0; i < u.size() && i < unguaranteed.size(); ++i) EXPECT_EQ(u[i], unguaranteed[i]);
        // Only the whole frame gives the whole second unguaranteed message.
        EXPECT_LE(u.size(), unguaranteed.size());
    }
    // The frame is far shorter than 256 bytes, so at one chance in 256 per cut fewer than one is
    // expected to pass. More than 2 would point to a checksum that misses truncation.
    EXPECT_LE(passed, 2u) << "of " << full.size() << " cuts";
}
