// Writes the seed corpus of the datagram fuzzer into the folder given: each
// unconnected message, the invalid types, and connected frames from an
// acknowledgement alone to one with every section and a split message.
#include <cstdio>
#include <string>

#include "fuzz/support/seed_file.h"
#include "tools/udp/udp_datagram_writer.h"

// Every write is chained with &&, here and through ok below, so the first failure skips the
// remaining seeds and the function returns 1.
static int WriteSeeds(const std::string& folder) {
    const std::uint8_t guid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    bool ok = fuzz_WriteSeedFile(folder, "query", udptool_WriteQuery(guid, 3)) &&
              fuzz_WriteSeedFile(folder, "query_mismatch", udptool_WriteQueryMismatch()) &&
              fuzz_WriteSeedFile(folder, "query_response", udptool_WriteQueryResponse(u"Session", 3, 1, 9)) &&
              fuzz_WriteSeedFile(folder, "conn_request", udptool_WriteConnRequest(guid, 256000)) &&
              fuzz_WriteSeedFile(folder, "conn_accepted", udptool_WriteConnResponse(true, false)) &&
              fuzz_WriteSeedFile(folder, "conn_full", udptool_WriteConnResponse(false, true)) &&
              fuzz_WriteSeedFile(folder, "ping_request", udptool_WritePingRequest(0x123456)) &&
              fuzz_WriteSeedFile(folder, "ping_response", udptool_WritePingResponse(0x123456)) &&
              fuzz_WriteSeedFile(folder, "type7", udptool_WriteHeaderOnly(7));

    // The smallest connected frame of the set: an acknowledged number and no messages.
    UdpToolFrame ack;
    ack.heartbeat = true;
    ack.ackedFrame = 5;
    ok = ok && fuzz_WriteSeedFile(folder, "frame_ack", udptool_WriteFrame(ack));

    // The acknowledged frame keeps its default, as only the notice and its reason matter here.
    UdpToolFrame notice;
    notice.heartbeat = true;
    notice.disconnect = true;
    notice.reason = 4;
    ok = ok && fuzz_WriteSeedFile(folder, "frame_disconnect", udptool_WriteFrame(notice));

    // A guaranteed section with a frame number but no messages, so the decoder's message count and
    // the fuzzer's cursor must both come to 0. The number 8191 is the largest that 13 bits can
    // hold.
    UdpToolFrame keepAlive;
    keepAlive.guaranteed = true;
    keepAlive.frameNumber = 8191;
    ok = ok && fuzz_WriteSeedFile(folder, "frame_keepalive", udptool_WriteFrame(keepAlive));

    // Mask, stamp and echo each need their has flag set beside the value. The disconnect notice is
    // left out, since the seed above covers it.
    UdpToolFrame rich;
    rich.heartbeat = true;
    rich.ackedFrame = 100;
    rich.hasMask = true;
    rich.mask = 0x05;
    rich.hasStamp = true;
    rich.stamp = 5000;
    rich.hasEcho = true;
    rich.echo = 4800;
    rich.guaranteed = true;
    rich.frameNumber = 101;
    // The second guaranteed message is left unfinished at the end of this frame. The fuzzer
    // decodes single datagrams, so no later frame ever completes it.
    rich.continued = true;
    rich.guaranteedMessages = {udptool_Message(64, 1), udptool_Message(1500, 2)};
    rich.unguaranteedMessages = {udptool_Message(9, 3), udptool_Message(2100, 4)};
    rich.terminate = true;
    ok = ok && fuzz_WriteSeedFile(folder, "frame_rich", udptool_WriteFrame(rich));

    // No flag marks unguaranteed messages; filling the list is enough. With heartbeat and
    // guaranteed left unset, the decoder meets this section without the others before it.
    UdpToolFrame unguaranteedOnly;
    unguaranteedOnly.unguaranteedMessages = {udptool_Message(200, 5)};
    ok = ok && fuzz_WriteSeedFile(folder, "frame_unguaranteed", udptool_WriteFrame(unguaranteedOnly));
    return ok ? 0 : 1;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
