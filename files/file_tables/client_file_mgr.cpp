/*
 * Keeps records in a fixed array of hash buckets, each a circular doubly linked list around a
 * sentinel that points to itself when empty. FindOrAdd hashes the name, walks that one bucket and
 * links a new record at its head when nothing matches. Term takes the records off one by one, runs
 * their callbacks, returns them to the pool and then drops all the names together.
 */
#include "files/file_tables/client_file_mgr.h"

#include "core/base/strings.h"
#include "core/memory/object_pool.h"

namespace {

// Records of every table; a pool lives until the process ends.
CObjectPool<ClientFileRecord>& RecordPool() {
    static CObjectPool<ClientFileRecord> pool(kClientFileRecordsPerBlock);
    return pool;
}

CClientFileMgr g_clientFileMgr;
QV_REGISTER_IMPL(g_clientFileMgr, kClientFileMgrName, kClientFileMgrVersion);

void Unlink(ClientFileLink& link) {
    link.prev->next = link.next;
    link.next->prev = link.prev;
    // Pointing the link at itself makes a second Unlink harmless.
    link.prev = link.next = &link;
}

void LinkAtHead(ClientFileLink& head, ClientFileLink& link) {
    link.next = head.next;
    link.prev = &head;
    // On an empty list head.next is still the head itself here, so this sets the sentinel's own
    // prev.
    head.next->prev = &link;
    head.next = &link;
}

}  // namespace

CClientFileMgr::CClientFileMgr() {
    EmptyBuckets();
    names_.SetMinChunkSize(kClientFileMinChunkSize);
}

std::uint32_t CClientFileMgr::BucketOf(const char* name) { return StrHashNoCase(name) % kClientFileBuckets; }

void CClientFileMgr::EmptyBuckets() {
    for (ClientFileLink& head : buckets_) head = {&head, &head, nullptr};
}

void CClientFileMgr::Init() {
    Term();
    names_.SetMinChunkSize(kClientFileMinChunkSize);
}

void CClientFileMgr::Term() {
    for (ClientFileLink& head : buckets_) {
        while (head.next != &head) {
            ClientFileRecord* const record = head.next->record;
            // Taken off the list first, so a lookup made by the callback cannot return the record
            // being released.
            Unlink(record->link);
            if (record->release) record->release(record);
            RecordPool().Destroy(record);
            --recordCount_;
        }
    }
    // No record refers to a name any more.
    names_.FreeAll();
}

ClientFileRecord* CClientFileMgr::FindOrAdd(const char* name, std::uint32_t kind) {
    if (!name) return nullptr;
    ClientFileLink& head = buckets_[BucketOf(name)];
    for (ClientFileLink* link = head.next; link != &head; link = link->next) {
        ClientFileRecord* const record = link->record;
        // One name may have a record per kind; they share a bucket because the hash covers the
        // name alone.
        if (record->kind == kind && SafeStrEqualNoCase(record->name, name)) return record;
    }
    ClientFileRecord* const record = RecordPool().Make();
    if (!record) return nullptr;
    record->name = names_.AddString(name, true);
    if (!record->name) {
        // Not yet linked or counted, so returning it to the pool undoes everything.
        RecordPool().Destroy(record);
        return nullptr;
    }
    ++recordCount_;
    record->kind = kind;
    record->link.record = record;
    LinkAtHead(head, record->link);
    return record;
}

std::uint32_t CClientFileMgr::GetBucketRecordCount(std::uint32_t bucket) const {
    if (bucket >= kClientFileBuckets) return 0;
    std::uint32_t count = 0;
    const ClientFileLink& head = buckets_[bucket];
    for (const ClientFileLink* link = head.next; link != &head; link = link->next) ++count;
    return count;
}
