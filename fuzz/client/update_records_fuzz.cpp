// The client's readers of STC_UPDATE's lists over arbitrary bits: byte 0's
// low bit says whether the session is local; the rest is read as the three
// lists through the client manager's readers, then what is left as
// unguaranteed object records. Nothing may read outside the input, crash or
// leave a table naming freed memory.
#include <cstdint>
#include <cstdlib>

#include "client/manager/client_mgr.h"
#include "client/manager/client_replication.h"
#include "client/objects/record_bits.h"
#include "client/objects/update_readers.h"
#include "client/session/client_shell.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "net/replication/client_id_table.h"

namespace {

CClientMgr& Manager() {
    static CClientMgr* const manager = [] {
        CClientMgr* const made = CreateClientMgr();
        made->GetReplicationIds().SetCallbacks(cl_ReplicationCallbacks(*made));
        return made;
    }();
    return *manager;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4096) return 0;
    CClientMgr& manager = Manager();
    static CClientShell* const session = new CClientShell(manager.GetNetMgr(), 2);
    session->SetLocal((data[0] & 1) != 0);

    CPacketWriter writer;
    writer.WriteData(data + 1, static_cast<std::uint32_t>((size - 1) * 8));
    CPacketReader reader;
    reader.FromWriter(writer);
    const CPacketReader whole = reader;
    manager.GetReplicationIds().ReadLists(session, reader);
    if (reader.GetPosition() > reader.GetLength()) std::abort();
    while (reader.GetBitsLeft() >= 16) {
        const auto id = static_cast<std::uint16_t>(reader.ReadBits(16));
        if (!cl_ReadUnguaranteedObject(manager, session, id, reader, 1.0)) break;
    }
    CPacketReader tracks = whole;
    RecordBits bits(tracks);
    cl_ReadAnimTrackers(nullptr, bits, true, false);
    manager.GetReplicationIds().Reset();
    return 0;
}
