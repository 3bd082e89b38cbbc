// Writes the seed corpus of the connection fuzzer: frame streams with
// acknowledgements and masks, frames out of order, a message split across
// frames, time stamps and echoes, and a disconnect notice.
#include <cstdio>
#include <string>

#include "fuzz/support/seed_file.h"
#include "tools/udp/udp_datagram_writer.h"

namespace {

bool WriteSeed(const std::string& folder, const char* name, const std::vector<UdpToolStreamFrame>& frames) {
    const UdpBytes bytes = udptool_WriteFrameStream(frames);
    return fuzz_WriteSeedFile(folder, name, bytes);
}

// A guaranteed frame to be received after the given time step. With continued set, its last
// message runs on into the next frame number.
UdpToolStreamFrame Guaranteed(std::uint8_t step, std::uint32_t number, std::vector<UdpToolMessage> messages,
                              bool continued = false) {
    UdpToolStreamFrame entry;
    entry.step = step;
    entry.frame.guaranteed = true;
    entry.frame.frameNumber = number;
    entry.frame.continued = continued;
    entry.frame.guaranteedMessages = std::move(messages);
    return entry;
}

// A frame that only acknowledges. A mask of 0 leaves the mask out altogether, so an empty mask
// cannot be written through this helper.
UdpToolStreamFrame Ack(std::uint8_t step, std::uint32_t acked, std::uint8_t mask) {
    UdpToolStreamFrame entry;
    entry.step = step;
    entry.frame.heartbeat = true;
    entry.frame.ackedFrame = acked;
    entry.frame.hasMask = mask != 0;
    entry.frame.mask = mask;
    return entry;
}

}  // namespace

static int WriteSeeds(const std::string& folder) {
    // From here on ok stands first, so the first failed write skips all later seeds.
    bool ok = WriteSeed(folder, "in_order", {Guaranteed(5, 1, {udptool_Message(64, 1)}),
                                             Guaranteed(5, 2, {udptool_Message(700, 2), udptool_Message(9, 3)})});
    // Frames 2 and 3 arrive ahead of frame 1, so the connection has to hold them until the gap is
    // closed.
    ok = ok && WriteSeed(folder, "held", {Guaranteed(5, 2, {udptool_Message(50, 1)}),
                                          Guaranteed(5, 3, {udptool_Message(51, 2)}),
                                          Guaranteed(50, 1, {udptool_Message(52, 3)})});
    // Frames 1 and 2 are continued, so their messages and the first one of frame 3 form a single
    // message; the last one stands alone.
    ok = ok && WriteSeed(folder, "split", {Guaranteed(5, 1, {udptool_Message(3000, 1)}, true),
                                           Guaranteed(5, 2, {udptool_Message(3000, 2)}, true),
                                           Guaranteed(5, 3, {udptool_Message(100, 3), udptool_Message(40, 4)})});
    // These answer the messages the fuzzer queues itself before it reads the stream. The
    // acknowledged number goes 1, 0, 2, 4, so it also steps back once.
    ok = ok && WriteSeed(folder, "acks", {Ack(60, 1, 0), Ack(60, 0, 0x03), Ack(250, 2, 0x01), Ack(250, 4, 0)});

    UdpToolStreamFrame timing;
    timing.step = 100;
    timing.frame.hasStamp = true;
    // 256 short of the 32-bit wrap, while the echo below is 479 less than the 0xFFFFFFFF - 20000
    // milliseconds the fuzzer adds to its clock before the first frame.
    timing.frame.stamp = 0xFFFFFF00u;
    timing.frame.hasEcho = true;
    timing.frame.echo = 0xFFFFB000u;
    timing.frame.unguaranteedMessages = {udptool_Message(33, 5), udptool_Message(1200, 6)};
    // The same frame twice: the second brings an unchanged stamp and echo after the clock has
    // moved on.
    ok = ok && WriteSeed(folder, "timing", {timing, timing});

    UdpToolStreamFrame notice;
    notice.frame.heartbeat = true;
    notice.frame.disconnect = true;
    notice.frame.reason = 5;
    // The notice comes last, behind a delivered message, because the fuzzer stops reading once
    // ReceivePacket returns true.
    ok = ok && WriteSeed(folder, "notice", {Guaranteed(5, 1, {udptool_Message(64, 1)}), notice});
    return ok ? 0 : 1;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
