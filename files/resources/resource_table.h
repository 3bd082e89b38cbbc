// Named resources and the table that finds them by name, letter case
// ignored. Everything here belongs to the main thread; the loader thread
// only ever reads a queued resource's name string.
#pragma once

#include <cstdint>

#include "qv_resource.h"

// A resource's data holder: the loaded data, then the final data once
// finalised, with its own references to the type and the load context.
struct CResourceLoadJob {
    std::uint32_t useCount;  // GetData uses not yet ended
    void* data;
    IResourceType* type;
    IResourceLoadContext* context;
};

struct ResourceLink {
    ResourceLink* next;
    ResourceLink* prev;
};

// One named resource. Three separate counts keep it: references (holders of
// the object), loads (requests for its data) and uses of its data. It is
// destroyed once it has no reference and no load, is not queued on the
// loader and holds no data.
class CResource : private ResourceLink {
public:
    static constexpr std::uint8_t kFlagQueued = 1;
    static constexpr std::uint8_t kFlagAutoPrefetched = 2;
    static constexpr std::uint16_t kMaxLoadCount = 0xFFFF;

    CResource(const CResource&) = delete;
    CResource& operator=(const CResource&) = delete;

    void AddRef() { ++refCount_; }
    // May destroy the resource.
    void Release();
    // The final data with one use added, or null while there is none (a
    // prefetch starts when loading on demand is on and nothing asked for
    // the data yet).
    void* GetData();
    // Ends one use of the data; with no use and no load left the data is
    // freed, and the resource too when nothing holds it.
    void UnloadIfUnused();

    const char* GetName() const { return name_; }
    std::uint32_t GetNameHash() const { return nameHash_; }
    std::uint32_t GetRefCount() const { return refCount_; }
    std::uint16_t GetLoadCount() const { return loadCount_; }
    bool IsQueued() const { return (flags_ & kFlagQueued) != 0; }
    bool IsAutoPrefetched() const { return (flags_ & kFlagAutoPrefetched) != 0; }
    bool HasData() const { return job_ != nullptr; }
    // Uses of the data not yet ended (0 without data).
    std::uint32_t GetUseCount() const { return job_ ? job_->useCount : 0; }
    // The bytes the data holds, as its type tells (0 without data).
    std::uint32_t GetMemory() const { return job_ ? job_->type->GetMemory(job_->data) : 0; }

private:
    friend class CResourceTable;
    friend class CResourceMgr;

    CResource(char* name, std::uint32_t hash) : ResourceLink{this, this}, name_(name), nameHash_(hash) {}
    ~CResource() = default;

    static CResource* FromLink(ResourceLink* link) { return static_cast<CResource*>(link); }
    ResourceLink* Link() { return this; }

    char* name_;  // owned, engine heap
    std::uint32_t nameHash_;
    std::uint32_t refCount_ = 1;
    std::uint16_t loadCount_ = 0;
    std::uint8_t flags_ = 0;
    CResourceLoadJob* job_ = nullptr;  // the final data, or null
};

// 64 circular lists with sentinel heads; a resource goes into bucket
// (name hash & 63), at the head.
class CResourceTable {
public:
    static constexpr std::uint32_t kBucketCount = 64;

    CResourceTable();
    CResourceTable(const CResourceTable&) = delete;
    CResourceTable& operator=(const CResourceTable&) = delete;

    CResource* Find(const char* name, std::uint32_t hash) const;
    void Insert(CResource* resource);
    void Remove(CResource* resource);
    std::uint32_t GetCount() const { return count_; }

    // fn(resource) bucket by bucket, 0 to 63, each from its head. fn must
    // not add or remove resources.
    template <class Fn>
    void ForEach(Fn fn) const {
        for (const ResourceLink& head : buckets_) {
            for (ResourceLink* link = head.next; link != &head; link = link->next) fn(CResource::FromLink(link));
        }
    }

private:
    ResourceLink buckets_[kBucketCount];
    std::uint32_t count_ = 0;
};
