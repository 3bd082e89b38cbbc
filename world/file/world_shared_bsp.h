// The world file ("World00p") and the one object that holds its contents,
// shared by the client world and the server world: the world-model BSPs and
// their names, the shape records, the blockers, the string table and the
// world's assets. Registered as "IWorldSharedBSP.Default". Main thread only.
//
// Each side sets its in-use flag after a load of its own and clears it when
// it unloads, then calls Release; the data goes once no flag holds it. A
// load while the other side still holds the previous world keeps that
// world's block alive beside the new one until its last holder releases, so
// that side's objects never point into freed memory.
#pragma once

#include <cstdint>
#include <vector>

#include "core/memory/owned.h"
#include "objects/base/chunk_allocator.h"
#include "qv_math_vector.h"
#include "qv_object_create_info.h"
#include "qv_registry.h"
#include "qv_stream.h"
#include "world/assets/world_asset_data.h"
#include "world/bsp/world_bsp.h"
#include "world/physics/shape_array.h"

class CPhysicsWorld;
class CQVObject;
class CWorldTree;

inline constexpr const char* kWorldSharedBSPName = "IWorldSharedBSP.Default";
inline constexpr std::uint32_t kWorldSharedBSPVersion = 0;

inline constexpr std::uint32_t kWorldFileTag = 0x50444C57;  // "WLDP"
inline constexpr std::uint32_t kWorldFileVersion = 113;
// The physics world reaches this far past the extents on every side.
inline constexpr float kPhysicsWorldMargin = 100.0f;
// A BSP's index and a name's index are 16 bits wide in the objects bound to
// them (0xFFFF meaning none).
inline constexpr std::uint32_t kMaxWorldBsps = 0x10000;
inline constexpr std::uint32_t kMaxWorldModelNames = 0xFFFF;

struct WorldModelName {
    const char* name = nullptr;
    std::uint32_t bspIndex = 0;
};

struct WorldStringEntry {
    std::uint32_t value = 0;
    std::uint32_t kind = 0;
    const char* name = nullptr;
};

enum class WorldSide : std::uint8_t { kClient, kServer };

class IWorldSharedBSP : public IQVInterface {
public:
    virtual void Release() = 0;                                                                      // 1
    virtual void UnloadWorldAssets() = 0;                                                            // 2
    virtual bool Load(IInStream& stream, CWorldTree& tree, const char* worldFileName) = 0;           // 3
    virtual bool BindWorldModel(CQVObject& object, const char* name, const ObjectCreateInfo& info) = 0;  // 4
    virtual const WorldPoly* GetPoly(PolyHandle handle) const = 0;                                   // 5
    virtual const WorldBsp* GetBspFromHandle(PolyHandle handle) const = 0;                           // 6
    virtual const QVVector* GetWorldOffset() const = 0;                                              // 7
    virtual QVOwned<CPhysicsWorld> CreatePhysicsWorld() const = 0;                                   // 8
    virtual const char* GetBspName(std::uint32_t index) const = 0;                                   // 9
    virtual const WorldBsp* GetBspByName(const char* name) const = 0;                                // 10
    virtual bool FindBspIndex(const char* name, std::uint32_t& index) const = 0;                     // 11
    virtual const WorldBsp* GetBsp(std::uint32_t index) const = 0;                                   // 12
    virtual std::uint32_t GetNumBsps() const = 0;                                                    // 13
    virtual bool GetStringTableEntry(std::uint32_t index, std::uint32_t kind, const char*& name,
                                     std::uint32_t& value) const = 0;                                // 14

protected:
    ~IWorldSharedBSP() = default;
};

// What one loaded world file holds besides its assets and the registered
// blocker sections. The current world's shapes are the shared shape array
// the world models bind from; a previous world kept for its holders takes
// its own.
struct WorldFileData {
    CChunkBlock modelBlock;
    WorldModelName* names = nullptr;
    std::uint32_t nameCount = 0;
    const QVVector* normals = nullptr;
    std::uint32_t normalCount = 0;
    WorldBsp* bsps = nullptr;
    std::uint32_t bspCount = 0;
    CChunkBlock stringBlock;
    WorldStringEntry* strings = nullptr;
    std::uint32_t stringCount = 0;
    CPhysicsShapeArray shapes;
};

// Hooks the world reaches above its layer through; a side installs them.
using WorldFreeUnusedFn = void (*)();

class CWorldSharedBSP final : public IWorldSharedBSP {
public:
    const char* GetClassName() const override { return "CWorldSharedBSP"; }
    void Release() override;
    void UnloadWorldAssets() override;
    bool Load(IInStream& stream, CWorldTree& tree, const char* worldFileName) override;
    bool BindWorldModel(CQVObject& object, const char* name, const ObjectCreateInfo& info) override;
    const WorldPoly* GetPoly(PolyHandle handle) const override;
    const WorldBsp* GetBspFromHandle(PolyHandle handle) const override;
    const QVVector* GetWorldOffset() const override { return &offset_; }
    QVOwned<CPhysicsWorld> CreatePhysicsWorld() const override;
    const char* GetBspName(std::uint32_t index) const override;
    const WorldBsp* GetBspByName(const char* name) const override;
    bool FindBspIndex(const char* name, std::uint32_t& index) const override;
    const WorldBsp* GetBsp(std::uint32_t index) const override;
    std::uint32_t GetNumBsps() const override { return data_.bspCount; }
    bool GetStringTableEntry(std::uint32_t index, std::uint32_t kind, const char*& name,
                             std::uint32_t& value) const override;

    // The sides' in-use flags. Clearing one also lets go of a previous world
    // that side still held.
    void SetInUse(WorldSide side, bool inUse);
    bool IsInUse(WorldSide side) const { return side == WorldSide::kClient ? clientInUse_ : serverInUse_; }
    // Previous worlds kept alive for the side that still holds them.
    std::uint32_t GetHeldPreviousWorldCount() const { return static_cast<std::uint32_t>(previous_.size()); }

    std::uint32_t GetNameCount() const { return data_.nameCount; }
    const QVVector& GetExtentsMin() const { return extentsMin_; }
    const QVVector& GetExtentsMax() const { return extentsMax_; }
    const QVVector& GetReciprocalExtents() const { return reciprocalExtents_; }
    std::uint32_t GetStringTableCount() const { return data_.stringCount; }
    // Null for an index not below the count.
    const WorldStringEntry* GetStringTableEntryAt(std::uint32_t index) const {
        return index < data_.stringCount ? &data_.strings[index] : nullptr;
    }
    CWorldAssetData* GetAssetData() const { return assets_.get(); }
    bool IsLoaded() const { return loaded_; }

    // What the world frees besides models when its assets go (the client's
    // sounds and render materials); nothing until a side installs it.
    void SetFreeUnusedSoundsAndMaterials(WorldFreeUnusedFn fn) { freeUnusedSoundsAndMaterials_ = fn; }

    // The steps of Load, each false on a bad or cut section.
    bool LoadWorldModels(IInStream& stream);
    bool LoadWorldAssets(IInStream& stream, const char* worldFileName);
    bool LoadStringTable(IInStream& stream);

private:
    struct PreviousWorld {
        WorldFileData data;
        bool clientHolds = false;
        bool serverHolds = false;
    };

    void ReleaseCurrent();
    // False when the heap cannot take the record that keeps it.
    bool KeepCurrentForItsHolders();
    bool LoadSections(IInStream& stream, CWorldTree& tree, const char* worldFileName);
    const WorldModelName* FindName(const char* name) const;

    WorldFileData data_;
    QVOwned<CWorldAssetData> assets_;
    QVVector extentsMin_;
    QVVector extentsMax_;
    QVVector offset_;
    QVVector reciprocalExtents_;
    bool loaded_ = false;
    bool clientInUse_ = false;
    bool serverInUse_ = false;
    std::vector<QVOwned<PreviousWorld>> previous_;
    WorldFreeUnusedFn freeUnusedSoundsAndMaterials_ = nullptr;
};

// The registered instance.
CWorldSharedBSP& world_GetSharedBSP();
