// The variable-length code of replication ids, shared by the replication
// lists and by object references inside messages. The id goes out in chunks
// of 8, 4, 2, 2, ... bits, lowest first, each followed by a bit that says
// whether any higher bits remain: ids below 256 take 9 bits, below 4096 14,
// below 16384 17.
#pragma once

#include <cstdint>

class CPacketWriter;
class CPacketReader;

// Ids are u16 on both sides; nothing at or past this is ever handed out.
inline constexpr std::uint32_t kReplicationIdLimit = 65536;
// What ReadReplicationId gives for a code whose value is kReplicationIdLimit
// or more.
inline constexpr std::uint32_t kReplicationBadId = 0xFFFFFFFF;

void WriteReplicationId(CPacketWriter& writer, std::uint32_t id);
// Reads one whole code, however long, so the reader stays aligned with what
// follows; a value past the u16 range gives kReplicationBadId. So does a
// code cut by the end of the reader (which is then left at its end): its
// missing bits would read as zeros and give another, smaller id.
std::uint32_t ReadReplicationId(CPacketReader& reader);
// Bits WriteReplicationId takes for the id.
std::uint32_t GetReplicationIdBits(std::uint32_t id);
