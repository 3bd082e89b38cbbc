/*
 * Turns plain descriptions into three bit lists sent back to back, each element behind a 1 bit and
 * each list closed by a 0 bit.
 */
#include "tools/net/replication_list_writer.h"

#include <algorithm>

#include "net/replication/object_id_code.h"

namespace {

void WriteList(CPacketWriter& writer, const std::vector<ReplicationListElement>& list, bool withKind) {
    for (const ReplicationListElement& element : list) {
        writer.WriteBits(1, 1);
        WriteReplicationId(writer, element.id);
        if (withKind) writer.WriteBits(element.kind, 2);
        for (std::uint8_t byte : element.record) writer.WriteBits(byte, 8);
    }
    // An empty list is just this bit, so three empty lists take 3 bits.
    writer.WriteBits(0, 1);
}

}  // namespace

// No tag separates the lists: a reader tells them apart by this order alone.
void WriteReplicationLists(CPacketWriter& writer, const ReplicationLists& lists) {
    WriteList(writer, lists.removals, false);
    WriteList(writer, lists.additions, true);
    WriteList(writer, lists.updates, false);
}

std::vector<std::uint8_t> FakeItemRecord(const std::vector<std::uint8_t>& payload) {
    // The count must fit one byte: a 300-byte payload gives count 255 and a 256-byte record, the
    // last 45 bytes dropped.
    const std::size_t count = payload.size() > 255 ? 255 : payload.size();
    // Sized up front: growing a one-byte vector by an insert trips a false
    // out-of-bounds warning in g++ 12's optimiser.
    std::vector<std::uint8_t> record(count + 1);
    record[0] = static_cast<std::uint8_t>(count);
    std::copy_n(payload.begin(), count, record.begin() + 1);
    return record;
}

void WriteFakeItemRecord(CPacketWriter& writer, const std::vector<std::uint8_t>& payload) {
    for (std::uint8_t byte : FakeItemRecord(payload)) writer.WriteBits(byte, 8);
}
