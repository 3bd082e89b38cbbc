/*
 * Creates message writers and readers and takes them back. The family functions choose a creator,
 * and each object's Free returns it to the place its creator took it from. The two must stay
 * paired by type: memory from a pool must not reach the heap deleter, nor the reverse.
 */
#include "net/messages/message_factory.h"

#include "core/memory/object_pool.h"
#include "core/memory/owned.h"
#include "net/messages/message_reader.h"
#include "net/messages/message_writer.h"

namespace {

// Each type T gets its own static pool, built on the first call for that type. Create and Free
// reach the same pool because they name the same T.
template <class T>
CObjectPool<T>& Pool() {
    static CObjectPool<T> pool(kMessagePoolObjectsPerBlock);
    return pool;
}

}  // namespace

// The object is destroyed inside its own member function, so nothing may touch it after this call.
void CClientMessageWriter::Free() { Pool<CClientMessageWriter>().Destroy(this); }
void CServerMessageWriter::Free() { Pool<CServerMessageWriter>().Destroy(this); }
void CClientMessageReader::Free() { Pool<CClientMessageReader>().Destroy(this); }
void CServerMessageReader::Free() { Pool<CServerMessageReader>().Destroy(this); }
void CMessageWriter::Free() { QVHeapDeleter()(this); }
void CMessageReader::Free() { QVHeapDeleter()(this); }

IQVMessageWriter* CreateClientMessageWriter() { return Pool<CClientMessageWriter>().Make(); }
IQVMessageWriter* CreateServerMessageWriter() { return Pool<CServerMessageWriter>().Make(); }

IQVMessageReader* CreateClientMessageReader(const CPacketReader& reader) {
    return Pool<CClientMessageReader>().Make(reader);
}

IQVMessageReader* CreateServerMessageReader(const CPacketReader& reader) {
    return Pool<CServerMessageReader>().Make(reader);
}

// The count, not the owner, decides when a heap message goes: Free deletes it.
IQVMessageWriter* CreateMessageWriter() { return qv_MakeOwned<CMessageWriter>().release(); }

IQVMessageReader* CreateMessageReader(const CPacketReader& reader) {
    return qv_MakeOwned<CMessageReader>(reader).release();
}

IQVMessageWriter* CreateFamilyMessageWriter(MessageFamily family) {
    switch (family) {
        case MessageFamily::Client:
            return CreateClientMessageWriter();
        case MessageFamily::Server:
            return CreateServerMessageWriter();
        // Saved leaves the switch and takes the heap writer below, as would a value outside the
        // enumeration.
        case MessageFamily::Saved:
            break;
    }
    return CreateMessageWriter();
}

IQVMessageReader* CreateFamilyMessageReader(MessageFamily family, const CPacketReader& reader) {
    switch (family) {
        case MessageFamily::Client:
            return CreateClientMessageReader(reader);
        case MessageFamily::Server:
            return CreateServerMessageReader(reader);
        case MessageFamily::Saved:
            break;
    }
    return CreateMessageReader(reader);
}

MessagePoolCounts msg_GetPoolCounts() {
    // The values fill MessagePoolCounts by position and share one type, so a swapped pair would
    // still compile; keep the order of the struct. Heap messages are not counted.
    return {Pool<CClientMessageWriter>().InUse(), Pool<CClientMessageReader>().InUse(),
            Pool<CServerMessageWriter>().InUse(), Pool<CServerMessageReader>().InUse()};
}
