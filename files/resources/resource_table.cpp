/*
 * Each bucket is a ring closed by its own head, so linking and unlinking need no null checks.
 */
#include "files/resources/resource_table.h"

#include "core/base/strings.h"

CResourceTable::CResourceTable() {
    for (ResourceLink& head : buckets_) head.next = head.prev = &head;
}

CResource* CResourceTable::Find(const char* name, std::uint32_t hash) const {
    // The mask keeps the low six bits: hash 133 goes to bucket 5.
    const ResourceLink& head = buckets_[hash & (kBucketCount - 1)];
    for (ResourceLink* link = head.next; link != &head; link = link->next) {
        CResource* resource = CResource::FromLink(link);
        // Comparing hashes first spares most string compares; names differing only in case match
        // only if their hashes are equal.
        if (resource->nameHash_ == hash && SafeStrEqualNoCase(resource->name_, name)) return resource;
    }
    return nullptr;
}

void CResourceTable::Insert(CResource* resource) {
    ResourceLink& head = buckets_[resource->nameHash_ & (kBucketCount - 1)];
    ResourceLink* link = resource->Link();
    link->prev = &head;
    link->next = head.next;
    head.next->prev = link;
    head.next = link;
    ++count_;
}

void CResourceTable::Remove(CResource* resource) {
    ResourceLink* link = resource->Link();
    link->prev->next = link->next;
    link->next->prev = link->prev;
    link->next = link->prev = link;
    // Lowered unconditionally, so the resource must be in the table.
    --count_;
}
