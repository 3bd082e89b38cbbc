// The client's world: its own world tree, sectors and physics world over the
// shared world data, read from the world file or taken over from the local
// server's world, plus the client world file ("WorldClient00p": tag "WLDC",
// version 113, the renderer's section, the sectors block). Registered as
// "IWorldClientBSP.Default". Main thread only.
#pragma once

#include <cstdint>

#include "core/memory/owned.h"
#include "qv_compress.h"
#include "qv_registry.h"
#include "qv_stream.h"
#include "world/query/segment_query.h"
#include "world/sectors/world_sectors.h"
#include "world/tree/world_tree.h"

class CPhysicsWorld;

inline constexpr const char* kWorldClientBSPName = "IWorldClientBSP.Default";
inline constexpr std::uint32_t kWorldClientBSPVersion = 0;

inline constexpr std::uint32_t kClientWorldFileTag = 0x43444C57;  // "WLDC"
inline constexpr std::uint32_t kClientWorldFileVersion = 113;
// The name buffer: 259 characters and the terminator.
inline constexpr std::uint32_t kWorldNameSize = 260;

class IWorldClientBSP : public IQVInterface {
public:
    virtual void CompressPosition(QVCompressedPosition& out, const QVVector& position) const = 0;    // 1
    virtual void DecompressPosition(QVVector& out, const QVCompressedPosition& packed) const = 0;    // 2
    virtual bool IntersectSegment(const SegmentQuery& query, SegmentQueryResult& result) const = 0;  // 3
    virtual void Unload() = 0;                                                                       // 4
    virtual bool LoadSharedWorld(IInStream& stream, const char* worldName) = 0;                      // 5
    virtual std::uint8_t IsLoaded() const = 0;                                                       // 6
    virtual std::uint8_t IsInherited() const = 0;                                                    // 7
    virtual const char* GetWorldName() const = 0;                                                    // 8
    virtual bool RecreatePhysicsWorld() = 0;                                                         // 9
    // Takes over the loaded world of the local server; false when the
    // server has none, or when its world is only held beside a newer load.
    virtual bool InheritServerWorld(const char* worldName) = 0;                                      // 10
    virtual bool LoadClientFile(IInStream& stream) = 0;                                              // 11
    virtual CWorldTree* GetWorldTree() = 0;                                                          // 12
    virtual WorldSectorData* GetSectorData() = 0;                                                    // 13
    virtual CPhysicsWorld* GetPhysicsWorld() const = 0;                                              // 14
    virtual bool LoadRenderWorldData(IInStream& stream) = 0;                                         // 15
    virtual bool LoadSectors(IInStream& stream) = 0;                                                 // 16

protected:
    ~IWorldClientBSP() = default;
};

class CWorldClientBSP final : public IWorldClientBSP {
public:
    CWorldClientBSP();
    ~CWorldClientBSP();
    CWorldClientBSP(const CWorldClientBSP&) = delete;
    CWorldClientBSP& operator=(const CWorldClientBSP&) = delete;

    const char* GetClassName() const override { return "CWorldClientBSP"; }
    void CompressPosition(QVCompressedPosition& out, const QVVector& position) const override;
    void DecompressPosition(QVVector& out, const QVCompressedPosition& packed) const override;
    bool IntersectSegment(const SegmentQuery& query, SegmentQueryResult& result) const override;
    void Unload() override;
    bool LoadSharedWorld(IInStream& stream, const char* worldName) override;
    std::uint8_t IsLoaded() const override { return loaded_; }
    std::uint8_t IsInherited() const override { return inherited_; }
    const char* GetWorldName() const override { return name_; }
    bool RecreatePhysicsWorld() override;
    bool InheritServerWorld(const char* worldName) override;
    bool LoadClientFile(IInStream& stream) override;
    // Null while no world is loaded: the client's answers without a world
    // (movement's QV_NOTINITIALIZED, empty container queries) rest on it.
    CWorldTree* GetWorldTree() override { return loaded_ ? &tree_ : nullptr; }
    WorldSectorData* GetSectorData() override { return &sectors_; }
    CPhysicsWorld* GetPhysicsWorld() const override { return physicsWorld_.get(); }
    bool LoadRenderWorldData(IInStream& stream) override;
    bool LoadSectors(IInStream& stream) override;

private:
    void TakeName(const char* worldName);

    CWorldTree tree_;
    WorldSectorData sectors_;
    QVOwned<CPhysicsWorld> physicsWorld_;
    std::uint8_t loaded_ = 0;
    std::uint8_t inherited_ = 0;
    char name_[kWorldNameSize] = {};
};

// The registered instance.
CWorldClientBSP& world_GetClientBSP();
