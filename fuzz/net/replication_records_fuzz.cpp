// Input: one control byte (bit 0: a local session; bit 1: an
// STC_UNGUARANTEED_UPDATE follows; bits 2-4: unused bits of the last
// byte), then STC_UPDATE lists with their
// records, read as the client reads them, twice in a row so the second
// message meets the ids the first one made; or the unguaranteed update
// whole. A record the decoder takes is written again from its fields and
// must read back the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "tools/net/replication_records.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void Rewrite(const reprec::UpdateElement& element, bool local) {
    if (element.kind != 0) return;
    CPacketWriter writer;
    reprec::WriteObjectCreation(writer, local, element.objectCreation);
    CPacketReader reader;
    reader.FromWriter(writer);
    reprec::ObjectCreationRecord again;
    Check(reprec::DecodeObjectCreation(reader, local, again));
    Check(again.change.bits == element.objectCreation.change.bits);
    Check(again.objectId == element.objectCreation.objectId);
}

void RewriteUnguaranteed(const reprec::UnguaranteedRecord& record, bool local) {
    CPacketWriter writer;
    reprec::WriteUnguaranteedRecord(writer, local, record);
    CPacketReader reader;
    reader.FromWriter(writer);
    Check(reader.ReadBits(16) == record.objectId);
    reprec::UnguaranteedRecord again;
    Check(reprec::DecodeUnguaranteedRecord(reader, local, again));
    Check(again.sections == record.sections && again.dataWord == record.dataWord);
    Check(again.trackers.size() == record.trackers.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    reprec::ClientView view;
    view.local = (data[0] & 1) != 0;
    CPacketWriter writer;
    const std::uint32_t unused = (data[0] >> 2) & 7;
    for (std::size_t i = 1; i < size; ++i) writer.WriteBits(data[i], i + 1 == size ? 8 - unused : 8);
    CPacketReader reader;
    reader.FromWriter(writer);
    if (data[0] & 2) {
        reprec::UnguaranteedMessage message;
        if (!reprec::DecodeUnguaranteedMessage(reader, view.local, message)) return 0;
        Check(reader.GetBitsLeft() == 0);
        for (const reprec::UnguaranteedRecord& record : message.records) RewriteUnguaranteed(record, view.local);
        return 0;
    }
    for (int pass = 0; pass < 2; ++pass) {
        reprec::UpdateMessage message;
        const std::uint32_t before = reader.GetBitsLeft();
        const bool ok = reprec::DecodeUpdateLists(reader, view, message);
        Check(reader.GetBitsLeft() <= before);
        if (!ok) break;
        for (const reprec::UpdateElement& element : message.additions) Rewrite(element, view.local);
    }
    return 0;
}
