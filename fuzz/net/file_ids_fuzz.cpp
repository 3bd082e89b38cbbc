// Input: the body of an STC_FILE_IDS after its message id. An accepted
// message is applied to a table and must read back entry by entry, and the
// engine's own writer must reproduce it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "net/file_ids/file_id_table.h"
#include "net/file_ids/file_ids_message.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "tools/transfer/transfer_message_writer.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CPacketReader reader = ReaderFromBytes(data, size);
    FileIdsMessage message;
    if (!ReadFileIdsMessage(reader, &message)) return 0;
    CFileIDTable table;
    Check(ApplyFileIdsMessage(table, message));
    // The last entry of an id wins.
    std::set<std::uint16_t> seen;
    for (std::size_t i = message.entries.size(); i-- > 0;) {
        const auto& [id, name] = message.entries[i];
        if (!seen.insert(id).second) continue;
        Check(table.GetName(id) && name == table.GetName(id));
    }
    std::vector<CFileIDTable::Entry> records(message.entries.size());
    std::vector<const CFileIDTable::Entry*> entries;
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].id = message.entries[i].first;
        records[i].name = message.entries[i].second;
        entries.push_back(&records[i]);
    }
    CPacketWriter writer;
    WriteFileIdsMessage(writer, entries);
    CPacketReader again;
    again.FromWriter(writer);
    Check(again.ReadBits(8) == STC_FILE_IDS);
    FileIdsMessage second;
    Check(ReadFileIdsMessage(again, &second) && second.entries == message.entries);
    return 0;
}
