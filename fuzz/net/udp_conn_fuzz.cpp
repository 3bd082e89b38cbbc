// Any bytes as a stream of frames from a peer (see udptool_NextStreamFrame):
// each is sealed with its right checksum, so every section gets parsed, and
// received by one connection while its clock moves on between frames. The
// connection is serviced after each frame, as the listen thread does, and
// its received messages are read to their last bit. Its records must all
// come back when it goes.
#include <cstddef>
#include <cstdint>

#include "core/os/os_time.h"
#include "net/udp/udp_conn.h"
#include "tools/udp/udp_datagram_writer.h"

namespace {

std::uint64_t g_nanos = 0;
std::uint64_t ReadClock() { return g_nanos; }

bool Sink(void*, OsSocket, const CPacketReader&, const UdpAddress&) { return true; }
void Pause(void*, std::uint32_t ms) { g_nanos += std::uint64_t{ms} * 1000000; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    g_nanos = 1000000000ull;
    os_SetClockSource(&ReadClock);
    os_InitTimer();
    // Start close to the wrap of the millisecond count.
    g_nanos += (0xFFFFFFFFull - 20000) * 1000000;

    UdpSeams seams;
    seams.send = &Sink;
    seams.sleep = &Pause;
    UdpAddress peer;
    peer.port = 1;
    CUdpRecordPool records;
    {
        CUDPConn conn(peer, kOsInvalidSocket, seams, records);
        // Something of its own in flight, so acknowledgements and masks
        // find frames to act on.
        CPacketWriter writer;
        for (int i = 0; i < 40; ++i) writer.WriteBits(0xA5A5A5A5u, 32);
        CPacketReader own;
        own.FromWriter(writer);
        for (int i = 0; i < 4; ++i) conn.QueueMessage(own, i != 3);
        conn.Service();

        volatile std::uint32_t sink = 0;
        std::size_t offset = 0;
        UdpStreamRecord record;
        while (udptool_NextStreamFrame(data, size, &offset, &record)) {
            g_nanos += std::uint64_t{record.stepMs} * 1000000;
            if (conn.ReceivePacket(record.datagram)) break;
            conn.Service();
            CPacketReader message;
            while (conn.PopMessage(&message)) {
                while (!message.IsAtEnd()) sink = sink + message.ReadBits(32);
            }
            if (conn.GetHeldCount() > kUdpHeldFrames) __builtin_trap();
            // Everything was read: nothing may count as held.
            if (conn.GetHeldMessages() != 0 || conn.GetHeldBytes() != 0) __builtin_trap();
        }
        conn.SendDisconnect(4);
    }
    if (records.GetInUse() != 0) __builtin_trap();
    os_SetClockSource(nullptr);
    return 0;
}
