// Small helpers over the harness: messages of known bits, frames written by
// the datagram tool, and what the sent datagrams carried.
#pragma once

#include <string>
#include <vector>

#include "net/udp/udp_harness.h"

inline CPacketReader ToolPacket(const UdpToolMessage& message) {
    CPacketWriter writer;
    writer.WriteData(message.bytes.data(), message.bits);
    CPacketReader packet;
    packet.FromWriter(writer);
    return packet;
}

inline CPacketReader Pattern(std::uint32_t bits, std::uint32_t seed) { return ToolPacket(udptool_Message(bits, seed)); }

inline std::string BitsOf(const CPacketReader& packet) {
    CPacketReader copy(packet);
    copy.SetPosition(0);
    std::string text;
    text.reserve(copy.GetLength());
    while (!copy.IsAtEnd()) text += copy.ReadBits(1) ? '1' : '0';
    return text;
}

inline std::vector<std::string> BitsOfAll(const std::vector<CPacketReader>& packets) {
    std::vector<std::string> texts;
    for (const CPacketReader& packet : packets) texts.push_back(BitsOf(packet));
    return texts;
}

// A guaranteed frame from the peer with the given messages.
inline CPacketReader GuaranteedFrame(std::uint32_t number, const std::vector<UdpToolMessage>& messages,
                                     bool continued = false) {
    UdpToolFrame frame;
    frame.guaranteed = true;
    frame.frameNumber = number;
    frame.continued = continued;
    frame.guaranteedMessages = messages;
    return udptool_Packet(udptool_WriteFrame(frame));
}

inline CPacketReader HeartbeatFrame(std::uint32_t acked, bool hasMask = false, std::uint8_t mask = 0) {
    UdpToolFrame frame;
    frame.heartbeat = true;
    frame.ackedFrame = acked;
    frame.hasMask = hasMask;
    frame.mask = mask;
    return udptool_Packet(udptool_WriteFrame(frame));
}

// The guaranteed frame numbers of the link's datagrams from `first` on.
inline std::vector<std::uint32_t> GuaranteedNumbers(const HarnessLink& link, std::size_t first = 0) {
    std::vector<std::uint32_t> numbers;
    for (std::size_t i = first; i < link.sent.size(); ++i) {
        const UdpFrame frame = DecodeSent(link.sent[i]);
        if (frame.guaranteed == UdpSection::kPresent) numbers.push_back(frame.frameNumber);
    }
    return numbers;
}

// The frame numbers that carried at least one message (no keep-alives).
inline std::vector<std::uint32_t> DataFrameNumbers(const HarnessLink& link, std::size_t first = 0) {
    std::vector<std::uint32_t> numbers;
    for (std::size_t i = first; i < link.sent.size(); ++i) {
        const UdpFrame frame = DecodeSent(link.sent[i]);
        if (frame.guaranteed == UdpSection::kPresent && frame.guaranteedCount) numbers.push_back(frame.frameNumber);
    }
    return numbers;
}
