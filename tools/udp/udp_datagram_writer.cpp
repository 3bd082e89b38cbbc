/*
 * Turns plain descriptions into datagram bytes by running them through a packet writer and the
 * udp_ wire functions. Connected frames start in udptool_FrameBits, which gives unsealed bits.
 * udptool_WriteFrame seals them at once, while udptool_WriteFrameStream stores them unsealed
 * behind a step and a length, and udptool_NextStreamFrame seals each one as it cuts it out again.
 * Unconnected messages take the shorter path through Finish, with no sealing step here.
 */
#include "tools/udp/udp_datagram_writer.h"

#include "net/packets/packet_writer.h"
#include "net/udp/udp_frame.h"
#include "net/udp/udp_wire.h"

namespace {

CPacketReader MessageReader(const UdpToolMessage& message) {
    CPacketWriter writer;
    // The bit count, not the size of the byte vector, sets the message's length, so the vector
    // must hold at least that many bits.
    writer.WriteData(message.bytes.data(), message.bits);
    CPacketReader reader;
    reader.FromWriter(writer);
    return reader;
}

UdpBytes Finish(CPacketWriter& writer) {
    CPacketReader reader;
    reader.FromWriter(writer);
    return udptool_Bytes(reader);
}

}  // namespace

UdpToolMessage udptool_Message(std::uint32_t bits, std::uint32_t seed) {
    UdpToolMessage message;
    message.bits = bits;
    // Rounds up to whole bytes and adds one, so 13 bits get 3 bytes and even a 0-bit message has a
    // non-empty buffer.
    message.bytes.resize((bits + 7) / 8 + 1);
    // Unsigned arithmetic wraps, so a given seed yields the same bytes on each run.
    std::uint32_t state = seed * 2654435761u + 12345u;
    for (auto& byte : message.bytes) {
        state = state * 1103515245u + 12345u;
        // Bits 16 to 23 are used because the low bits of such a generator repeat after very short
        // cycles.
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    return message;
}

CPacketReader udptool_FrameBits(const UdpToolFrame& frame) {
    CPacketWriter writer;
    // A disconnect replaces all the other sections. Without the heartbeat flag, disconnect is
    // ignored and an ordinary frame is written.
    if (frame.heartbeat && frame.disconnect) {
        udp_WriteDisconnect(writer, frame.reason);
    } else {
        if (frame.heartbeat) {
            udp_WriteHeartbeat(writer, frame.ackedFrame, frame.hasMask, frame.mask);
        } else {
            writer.WriteBits(0, 1);
        }
        udp_WriteOptionalU32(writer, frame.hasStamp, frame.stamp);
        udp_WriteOptionalU32(writer, frame.hasEcho, frame.echo);
        if (frame.guaranteed) {
            udp_WriteGuaranteedHeader(writer, frame.frameNumber, frame.continued);
            if (frame.guaranteedMessages.empty()) {
                // A zero length and a clear "more follows" bit; the loop below then has nothing to
                // add.
                udp_WriteLength(writer, 0);
                writer.WriteBits(0, 1);
            }
            for (std::size_t i = 0; i < frame.guaranteedMessages.size(); ++i) {
                udp_WriteMessage(writer, MessageReader(frame.guaranteedMessages[i]));
                // Each message is followed by a bit telling whether another comes, so three
                // messages write 1, 1, 0.
                writer.WriteBits(i + 1 < frame.guaranteedMessages.size() ? 1 : 0, 1);
            }
        } else {
            writer.WriteBits(0, 1);
        }
        if (!frame.unguaranteedMessages.empty()) {
            writer.WriteBits(1, 1);
            for (const auto& message : frame.unguaranteedMessages) udp_WriteMessage(writer, MessageReader(message));
            // This list has no bit between messages, so a zero length is what marks its end.
            if (frame.terminate) udp_WriteLength(writer, 0);
        } else {
            writer.WriteBits(0, 1);
        }
    }
    CPacketReader bits;
    bits.FromWriter(writer);
    return bits;
}

UdpBytes udptool_WriteFrame(const UdpToolFrame& frame) {
    CPacketWriter writer;
    writer.WritePacket(udptool_FrameBits(frame));
    CPacketReader datagram;
    udp_SealFrame(writer, &datagram);
    return udptool_Bytes(datagram);
}

UdpBytes udptool_WriteQuery(const std::uint8_t guid[16], std::uint8_t token) {
    CPacketWriter writer;
    udp_WriteQuery(writer, guid, token);
    return Finish(writer);
}

UdpBytes udptool_WriteQueryMismatch() {
    CPacketWriter writer;
    udp_WriteQueryMismatch(writer);
    return Finish(writer);
}

UdpBytes udptool_WriteQueryResponse(const std::u16string& name, std::uint8_t token, std::uint8_t flag,
                                    std::uint8_t value) {
    CPacketWriter writer;
    udp_WriteQueryResponse(writer, name.c_str(), token, flag, value);
    return Finish(writer);
}

UdpBytes udptool_WriteConnRequest(const std::uint8_t guid[16], std::uint32_t bandwidth) {
    CPacketWriter writer;
    udp_WriteConnRequest(writer, guid, bandwidth);
    return Finish(writer);
}

UdpBytes udptool_WriteConnResponse(bool accepted, bool full) {
    CPacketWriter writer;
    udp_WriteConnResponse(writer, accepted, full);
    return Finish(writer);
}

UdpBytes udptool_WritePingRequest(std::uint32_t token) {
    CPacketWriter writer;
    udp_WritePing(writer, UDP_PING_REQUEST, token);
    return Finish(writer);
}

UdpBytes udptool_WritePingResponse(std::uint32_t token) {
    CPacketWriter writer;
    udp_WritePing(writer, UDP_PING_RESPONSE, token);
    return Finish(writer);
}

UdpBytes udptool_WriteHeaderOnly(std::uint32_t type) {
    CPacketWriter writer;
    writer.WriteBits(UDP_MAGIC, 32);
    // The type field is 3 bits wide, which gives the range 0 to 7.
    writer.WriteBits(type, 3);
    return Finish(writer);
}

UdpBytes udptool_Bytes(const CPacketReader& packet) {
    // Rounds up, so a 13-bit packet takes 2 bytes.
    UdpBytes bytes((packet.GetLength() + 7) / 8);
    if (!bytes.empty()) udp_PacketToBytes(packet, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return bytes;
}

CPacketReader udptool_Packet(const UdpBytes& bytes) {
    CPacketReader packet;
    udp_PacketFromBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &packet);
    return packet;
}

UdpBytes udptool_WriteFrameStream(const std::vector<UdpToolStreamFrame>& frames) {
    UdpBytes stream;
    for (const UdpToolStreamFrame& entry : frames) {
        // Storing whole bytes loses the exact bit count: 13 bits of frame become a 2-byte body.
        const UdpBytes body = udptool_Bytes(udptool_FrameBits(entry.frame));
        // The length field is 16 bits, so a longer body is cut to 65535 bytes and the copy below
        // uses the same length to keep the next record aligned.
        const auto length = static_cast<std::uint16_t>(body.size() < 0xFFFF ? body.size() : 0xFFFF);
        stream.push_back(entry.step);
        stream.push_back(static_cast<std::uint8_t>(length & 0xFF));
        stream.push_back(static_cast<std::uint8_t>(length >> 8));
        stream.insert(stream.end(), body.begin(), body.begin() + length);
    }
    return stream;
}

bool udptool_NextStreamFrame(const std::uint8_t* data, std::size_t size, std::size_t* offset,
                             UdpStreamRecord* record) {
    constexpr std::size_t kHeader = 3;
    // Testing *offset against size first keeps the unsigned subtraction from wrapping.
    if (!data || !offset || !record || *offset > size || size - *offset < kHeader) return false;
    const std::uint8_t* const head = data + *offset;
    const std::size_t length = head[1] | (static_cast<std::size_t>(head[2]) << 8);
    // The extra 1 leaves room for the checksum byte that sealing adds. With size 10 and *offset 4,
    // 6 bytes remain, so a body of up to 3 fits after the header.
    if (length > size - *offset - kHeader || length + 1 > kUdpMaxDatagramBytes) return false;
    CPacketReader body;
    udp_PacketFromBytes(head + kHeader, static_cast<std::uint32_t>(length), &body);
    CPacketWriter frame;
    frame.WritePacket(body);
    udp_SealFrame(frame, &record->datagram);
    record->stepMs = head[0] * kUdpStreamStepMs;
    *offset += kHeader + length;
    return true;
}
