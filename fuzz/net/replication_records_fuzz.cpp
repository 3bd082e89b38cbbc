// Input: one control byte (bit 0: a local session), then STC_UPDATE lists
// with their records, read as the client reads them, twice in a row so the
// second message meets the ids the first one made. A record the decoder
// takes is written again from its fields and must read back the same way.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    reprec::ClientView view;
    view.local = (data[0] & 1) != 0;
    CPacketWriter writer;
    for (std::size_t i = 1; i < size; ++i) writer.WriteBits(data[i], 8);
    CPacketReader reader;
    reader.FromWriter(writer);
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
