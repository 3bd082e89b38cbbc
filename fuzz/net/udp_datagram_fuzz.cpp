// Any bytes as one received datagram: the unconnected parser, then the frame
// decoder with and without the checksum test, then every message the
// decoder let through, read to its last bit.
#include <cstddef>
#include <cstdint>

#include "net/packets/packet.h"
#include "net/udp/udp_frame.h"
#include "net/udp/udp_wire.h"

namespace {

std::uint32_t ReadAll(const CPacketReader& section, bool guaranteed, std::uint32_t expected) {
    CUdpMessageCursor cursor(section, guaranteed);
    CPacketReader message;
    std::uint32_t count = 0;
    std::uint32_t sum = 0;
    while (cursor.Next(&message)) {
        ++count;
        while (!message.IsAtEnd()) sum += message.ReadBits(32);
    }
    // The cursor must agree with the decoder's count.
    if (count != expected) __builtin_trap();
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kUdpMaxDatagramBytes) return 0;
    CPacketReader datagram;
    udp_PacketFromBytes(data, static_cast<std::uint32_t>(size), &datagram);

    static UdpUnconnected message;
    message = UdpUnconnected{};
    if (udp_ReadUnconnected(datagram, &message) == UdpParse::kOk && message.type == UDP_QUERY_RESPONSE &&
        message.name[kUdpSessionNameUnits - 1] != 0) {
        __builtin_trap();
    }

    volatile std::uint32_t sink = 0;
    for (const bool checked : {true, false}) {
        UdpFrame frame;
        if (udp_DecodeFrame(datagram, &frame, checked) != UdpDecode::kOk) continue;
        if (frame.guaranteed == UdpSection::kPresent) {
            sink = sink + ReadAll(frame.guaranteedMessages, true, frame.guaranteedCount);
        }
        if (frame.unguaranteed == UdpSection::kPresent) {
            sink = sink + ReadAll(frame.unguaranteedMessages, false, frame.unguaranteedCount);
        }
    }
    return 0;
}
