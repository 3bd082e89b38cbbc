// The server's world: its own world tree and physics world over the shared
// world data, and the world box objects must stay inside. Registered as
// "IWorldServerBSP.Default" and, the same object, as "IWorld.Default", the
// name the server manager loads worlds through. Main thread only.
#pragma once

#include <cstdint>

#include "core/memory/owned.h"
#include "qv_compress.h"
#include "qv_registry.h"
#include "qv_stream.h"
#include "world/query/segment_query.h"
#include "world/tree/world_tree.h"

class CPhysicsWorld;

inline constexpr const char* kWorldServerBSPName = "IWorldServerBSP.Default";
inline constexpr const char* kWorldName = "IWorld.Default";
inline constexpr std::uint32_t kWorldServerBSPVersion = 0;
inline constexpr std::uint32_t kWorldVersion = 0;
// The world box reaches this far past the shared extents on every side.
inline constexpr float kWorldBoxMargin = 100.0f;

class IWorldServerBSP : public IQVInterface {
public:
    virtual void CompressPosition(QVCompressedPosition& out, const QVVector& position) const = 0;          // 1
    virtual void DecompressPosition(QVVector& out, const QVCompressedPosition& packed) const = 0;          // 2
    virtual bool IntersectSegment(const SegmentQuery& query, SegmentQueryResult& result) const = 0;        // 3
    virtual void Unload() = 0;                                                                             // 4
    virtual bool Load(IInStream& stream, const char* worldName) = 0;                                       // 5
    virtual bool RecreatePhysicsWorld() = 0;                                                               // 6
    virtual std::uint8_t IsLoaded() const = 0;                                                             // 7
    virtual CWorldTree* GetWorldTree() = 0;                                                                // 8
    virtual CPhysicsWorld* GetPhysicsWorld() const = 0;                                                    // 9
    virtual void GetWorldBox(QVVector& boxMin, QVVector& boxMax) const = 0;                                // 10
    // Points on the box's faces are inside.
    virtual bool IsOutsideWorldBox(const QVVector& point) const = 0;                                      // 11

protected:
    ~IWorldServerBSP() = default;
};

// The same operations under the name the server manager uses.
using IWorld = IWorldServerBSP;

class CWorldServerBSP final : public IWorldServerBSP {
public:
    CWorldServerBSP();
    ~CWorldServerBSP();
    CWorldServerBSP(const CWorldServerBSP&) = delete;
    CWorldServerBSP& operator=(const CWorldServerBSP&) = delete;

    const char* GetClassName() const override { return "CWorldServerBSP"; }
    void CompressPosition(QVCompressedPosition& out, const QVVector& position) const override;
    void DecompressPosition(QVVector& out, const QVCompressedPosition& packed) const override;
    bool IntersectSegment(const SegmentQuery& query, SegmentQueryResult& result) const override;
    void Unload() override;
    bool Load(IInStream& stream, const char* worldName) override;
    bool RecreatePhysicsWorld() override;
    std::uint8_t IsLoaded() const override { return loaded_; }
    CWorldTree* GetWorldTree() override { return &tree_; }
    CPhysicsWorld* GetPhysicsWorld() const override { return physicsWorld_.get(); }
    void GetWorldBox(QVVector& boxMin, QVVector& boxMax) const override;
    bool IsOutsideWorldBox(const QVVector& point) const override;

private:
    QVVector boxMin_;
    QVVector boxMax_;
    CWorldTree tree_;
    std::uint8_t loaded_ = 0;
    QVOwned<CPhysicsWorld> physicsWorld_;
};

// The registered instance.
CWorldServerBSP& world_GetServerBSP();
