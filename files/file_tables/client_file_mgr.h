// The client's file table, registered as "IClientFileMgr.Default" (version
// 0): one record per (file name, kind), which the renderer and the sound
// manager use to keep the one object they made of a file. Names compare
// without regard to letter case and are interned in a string pool, so a
// record's name lives as long as the record. Main thread only.
#pragma once

#include <cstdint>

#include "core/base/string_pool.h"
#include "qv_registry.h"

inline constexpr const char* kClientFileMgrName = "IClientFileMgr.Default";
inline constexpr std::uint32_t kClientFileMgrVersion = 0;

// The kinds the client's users keep.
inline constexpr std::uint32_t kClientFileTextureAnim = 0;
inline constexpr std::uint32_t kClientFileSoundBuffer = 1;
inline constexpr std::uint32_t kClientFileEffect = 2;
inline constexpr std::uint32_t kClientFileMaterial = 3;

inline constexpr std::uint32_t kClientFileBuckets = 200;
inline constexpr std::uint32_t kClientFileRecordsPerBlock = 64;
inline constexpr std::uint32_t kClientFileMinChunkSize = 4096;

struct ClientFileRecord;
// Told that the table lets go of the record (Term); the record is gone after.
using ClientFileReleaseFn = void (*)(ClientFileRecord* record);

// A link of a bucket's circular list; a bucket's sentinel has no record.
struct ClientFileLink {
    ClientFileLink* prev;
    ClientFileLink* next;
    ClientFileRecord* record;
};

struct ClientFileRecord {
    // Both null when the record is made; its user fills them.
    ClientFileReleaseFn release;
    void* object;
    ClientFileLink link;
    std::uint32_t kind;
    const char* name;
};

class IClientFileMgr : public IQVInterface {
public:
    // Slot 0 is the class name (inherited).
    // Empties the table (as Term does, for anything left) and readies it.
    virtual void Init() = 0;  // 1
    // Lets go of every record: each one's release callback, when it has one,
    // is called once before the record goes.
    virtual void Term() = 0;  // 2
    // The record of the name and kind, made empty when there is none; null
    // for a null name or when no record can be made.
    virtual ClientFileRecord* FindOrAdd(const char* name, std::uint32_t kind) = 0;  // 3

protected:
    ~IClientFileMgr() = default;
};

class CClientFileMgr final : public IClientFileMgr {
public:
    // Ready for use: the table is initialised when it is built.
    CClientFileMgr();
    // At exit the records' users are gone already: nobody is told.
    ~CClientFileMgr() = default;
    CClientFileMgr(const CClientFileMgr&) = delete;
    CClientFileMgr& operator=(const CClientFileMgr&) = delete;

    const char* GetClassName() const override { return "CClientFileMgr"; }
    void Init() override;
    void Term() override;
    ClientFileRecord* FindOrAdd(const char* name, std::uint32_t kind) override;

    std::uint32_t GetBucketRecordCount(std::uint32_t bucket) const;
    std::uint32_t GetRecordCount() const { return recordCount_; }
    static std::uint32_t BucketOf(const char* name);

private:
    void EmptyBuckets();

    ClientFileLink buckets_[kClientFileBuckets];
    std::uint32_t recordCount_ = 0;
    CStringPool names_;
};
