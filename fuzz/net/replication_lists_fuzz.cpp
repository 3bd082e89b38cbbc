// Input: one control byte (bit 0: the client cannot make any item), then the
// bits of the three replication lists of STC_UPDATE, read by a client id
// table over stand-in item handlers. Whatever the lists say, the table must
// hold exactly the items the handlers made, never an id past the u16 range,
// and give every item back when emptied.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/packets/packet_reader.h"
#include "net/replication/client_id_table.h"
#include "net/replication/object_id_code.h"
#include "tests/support/replication_fake_client.h"
#include "tools/transfer/transfer_message_writer.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckTableMatches(const CClientObjectIDTable& table, const FakeReplicationClient& client) {
    Check(table.GetSlotCount() <= kReplicationIdLimit);
    std::size_t withItem = 0;
    for (std::uint32_t id = 0; id < table.GetSlotCount(); ++id) {
        const std::uint32_t kind = table.GetKind(id);
        Check(kind <= kReplicationFree);
        void* const item = table.GetItem(id);
        // A handler item behind a free slot shows in the count at the end.
        if (kind == kReplicationFree) {
            Check(!item);
            continue;
        }
        const auto found = client.items.find(id);
        Check(kind != kReplicationObject || item);
        if (!item) {
            Check(found == client.items.end());
            continue;
        }
        Check(found != client.items.end() && found->second.get() == item && found->second->kind == kind);
        ++withItem;
    }
    Check(withItem == client.items.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    FakeReplicationClient client;
    client.failCreates = (data[0] & 1) != 0;
    {
        CClientObjectIDTable table(client.Callbacks());
        CPacketReader reader = ReaderFromBytes(data + 1, size - 1);
        // A second read of what follows goes on from the same table, as the
        // next message of a session would.
        const bool first = table.ReadLists(nullptr, reader);
        CheckTableMatches(table, client);
        if (first) {
            table.ReadLists(nullptr, reader);
            CheckTableMatches(table, client);
        }
    }
    Check(client.items.empty());
    return 0;
}
