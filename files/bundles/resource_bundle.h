// A resource bundle: one "BNDL" file holding many resources one after the
// other, read in a single pass (on the loader thread with background
// loading, else at once). Each member becomes an ordinary resource with one
// load, which the bundle drops again when it is unloaded.
//
// File layout, little-endian:
//   u32 magic "BNDL", u32 version 1, u32 member count N, u32 name-table size S,
//   S bytes of NUL-terminated names, N x u32 name offsets into those bytes,
//   then N x {u32 size, size bytes: what the member's type reads from a file}.
//
// One lock guards the counts, the flags and the member table between the
// reader and the main thread. The reader holds it while it hands a member
// over, which takes the loader's completed lock (bundle lock first, never
// the other way round); without background loading the member is finalised
// and marked while the lock is held, so the lock is recursive.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/memory/object_pool.h"
#include "core/os/lock.h"
#include "files/resources/resource_loader.h"
#include "qv_resource.h"

inline constexpr std::uint32_t kBundleMagic = 0x4C444E42;  // "BNDL"
inline constexpr std::uint32_t kBundleVersion = 1;
inline constexpr std::uint32_t kBundleHeaderSize = 16;
// Each member takes at least its name offset and its size field.
inline constexpr std::uint32_t kBundleMemberMinSize = 8;

struct ResourceBundleStats {
    std::uint32_t processed;  // members read (loaded, skipped or failed)
    std::uint32_t loaded;     // members attached to their resource
    std::uint32_t count;      // members in the file
    std::uint32_t memory;     // what the loaded members' data holds
};

class CResourceBundle final : public IResourceBundle {
public:
    // A bundle with one reference (the caller's) and its own reference to
    // the context; null when the pool has no room.
    static CResourceBundle* Create(IResourceLoadContext* context);
    // Bundles alive, for tests and statistics.
    static std::uint32_t GetLiveCount();

    CResourceBundle(const CResourceBundle&) = delete;
    CResourceBundle& operator=(const CResourceBundle&) = delete;

    void AddRef() override { refCount_.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the bundle at 0 (any thread).
    void Release() override;
    // Reads the file from where the stream stands. True when it was read to
    // the end or stopped by a cancel; false for a bad header or name table,
    // no load context, or damage past which nothing more is loaded (the
    // members before it stay loaded).
    bool Load(IInStream* stream) override;
    // Main thread: the member whose name is this very string (the first such
    // not yet marked) is attached to its resource.
    void MarkLoaded(const char* memberName, std::uint32_t memory) override;

    ResourceBundleStats GetStats();
    // The reader stops before its next member.
    void Cancel();
    // Main thread: drops the load of every member marked loaded.
    void UnloadMembers();

private:
    struct Member {
        const char* name;  // into names_
        bool loaded;
    };

    explicit CResourceBundle(IResourceLoadContext* context);
    ~CResourceBundle();
    friend class CObjectPool<CResourceBundle>;

    // Reads and checks the name table and the offsets, then installs the
    // table; false (nothing installed) when they do not fit the stream.
    bool ReadTable(IInStream& stream);
    // Reads member i; false for damage that stops the whole read. Sets
    // *cancelled when a cancel stopped it.
    bool LoadMember(IInStream& stream, std::uint32_t index, bool* cancelled);
    bool IsCancelled();
    void CountProcessed();

    std::atomic<std::uint32_t> refCount_{1};
    IResourceLoadContext* const context_;  // not under the lock: fixed at creation
    CCriticalSection lock_;
    bool cancelled_ = false;
    std::uint32_t processed_ = 0;
    std::uint32_t loaded_ = 0;
    std::uint32_t memory_ = 0;
    std::vector<Member> members_;
    std::vector<char> names_;
};
