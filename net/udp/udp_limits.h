// The bounds that keep a hostile peer from making a connection or the
// driver hold without end. Each default lies far above what an honest peer
// sends: a full datagram every frame at 60 frames a second for a minute is
// under 30 MiB and 216,000 datagrams.
#pragma once

#include <cstdint>

struct UdpConnLimits {
    // Received and not yet handed on: past either, the peer is refused
    // (reason 6, with notice). The bytes are those of the datagrams the
    // messages keep alive.
    std::uint64_t maxHeldBytes = 32ull * 1024 * 1024;
    std::uint32_t maxHeldMessages = 262144;
    // Guaranteed data waiting for the peer, queued or in flight: past it, or
    // after this long with data waiting and nothing acknowledged, the peer
    // counts as gone (reason 3, with notice).
    std::uint64_t maxQueuedBytes = 64ull * 1024 * 1024;
    std::uint32_t maxUnackedMs = 120000;
};

struct UdpDriverLimits {
    UdpConnLimits conn;
    // Messages one connection hands on in one pass of GetPacket (a pass ends
    // when GetPacket reports nothing more); the rest waits for the next.
    std::uint32_t sliceMessages = 4096;
    // Answers to queries and pings per source address per second, and the
    // slots per row of the table that counts them (fixed, so forged sources
    // cannot grow it).
    std::uint32_t answersPerSecond = 32;
    std::uint32_t answerSlots = 4096;
};
