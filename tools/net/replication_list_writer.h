// Writes the three replication lists of STC_UPDATE (removals, additions,
// updates) from plain descriptions, for tests and fuzz seeds. It writes
// whatever it is given: kind 3, ids past the u16 range, records that do not
// match anything, so tests can build hostile lists too.
//
// Item records here are stand-ins of the real object, sound and body
// records: a u8 byte count, then the bytes (FakeItemRecord).
#pragma once

#include <cstdint>
#include <vector>

#include "net/packets/packet_writer.h"

struct ReplicationListElement {
    std::uint32_t id = 0;
    // Written for additions only, in 2 bits.
    std::uint32_t kind = 0;
    // Bits written after the id (and kind), as whole bytes.
    std::vector<std::uint8_t> record;
};

struct ReplicationLists {
    std::vector<ReplicationListElement> removals;
    std::vector<ReplicationListElement> additions;
    std::vector<ReplicationListElement> updates;
};

void WriteReplicationLists(CPacketWriter& writer, const ReplicationLists& lists);

// The stand-in record: a count byte, then the payload (at most 255 bytes).
std::vector<std::uint8_t> FakeItemRecord(const std::vector<std::uint8_t>& payload);
void WriteFakeItemRecord(CPacketWriter& writer, const std::vector<std::uint8_t>& payload);
