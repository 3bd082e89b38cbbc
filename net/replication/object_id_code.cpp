#include "net/replication/object_id_code.h"

#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"

namespace {

constexpr std::uint32_t kFirstChunkBits = 8;

// The chunk sizes halve while they are 3 or more, so they stay 2 from the
// third chunk on.
constexpr std::uint32_t NextChunkBits(std::uint32_t bits) { return bits >= 3 ? bits / 2 : bits; }

}  // namespace

void WriteReplicationId(CPacketWriter& writer, std::uint32_t id) {
    std::uint32_t chunk = kFirstChunkBits;
    for (;;) {
        writer.WriteBits(id, chunk);
        id >>= chunk;
        writer.WriteBits(id != 0 ? 1 : 0, 1);
        if (id == 0) return;
        chunk = NextChunkBits(chunk);
    }
}

std::uint32_t ReadReplicationId(CPacketReader& reader) {
    std::uint32_t value = 0;
    std::uint32_t shift = 0;
    bool tooLarge = false;
    std::uint32_t chunk = kFirstChunkBits;
    for (;;) {
        if (reader.GetBitsLeft() < chunk + 1) {
            reader.SetPosition(reader.GetLength());
            return kReplicationBadId;
        }
        const std::uint32_t bits = reader.ReadBits(chunk);
        // Any set bit at or above bit 16 puts the id out of range; checking
        // before shifting also keeps the shift below 32.
        if (bits != 0) {
            if (shift >= 16 || (std::uint64_t{bits} << shift) >= kReplicationIdLimit) {
                tooLarge = true;
            } else {
                value |= bits << shift;
            }
        }
        if (reader.ReadBits(1) == 0) break;
        shift += chunk;
        chunk = NextChunkBits(chunk);
        // Keep the shift counter from wrapping on an endless run of chunks;
        // the value is already out of range by then.
        if (shift > 64) shift = 64;
    }
    return tooLarge ? kReplicationBadId : value;
}

std::uint32_t GetReplicationIdBits(std::uint32_t id) {
    std::uint32_t total = 0;
    std::uint32_t chunk = kFirstChunkBits;
    for (;;) {
        total += chunk + 1;
        id >>= chunk;
        if (id == 0) return total;
        chunk = NextChunkBits(chunk);
    }
}
