// The world's asset section: the content files a world needs, split into
// the list of all assets and named groups with lists of their own, and the
// convex volumes (found through an axis tree) that tie regions of space to
// one or two groups. Everything lives in one block owned by the data.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "objects/base/chunk_allocator.h"
#include "world/assets/world_asset_paths.h"
#include "qv_math_vector.h"
#include "qv_stream.h"

struct WorldAssetRecord {
    const char* directory = nullptr;
    const char* fileName = nullptr;
    // Set while this list holds a load of the asset.
    std::uint8_t loaded = 0;
    // The strings' true lengths: a long directory must not pass the fit
    // test of a path buffer.
    std::uint32_t directoryLength = 0;
    std::uint32_t fileNameLength = 0;
};

// The records of the main list or of one group; every list operation below
// works on either.
struct WorldAssetList {
    WorldAssetRecord* records = nullptr;
    std::uint32_t count = 0;
};

struct WorldAssetGroup {
    WorldAssetList assets;
    // Kept for the game, never read by the engine.
    const std::uint32_t* values = nullptr;
    std::uint32_t valueCount = 0;
    std::uint32_t value = 0;
    const char* name = nullptr;
};

struct VolumePlane {
    QVVector normal;
    float distance = 0.0f;
    const QVVector* faceVertices = nullptr;
    std::uint32_t faceVertexCount = 0;
};

// Points this far behind a plane still count as inside.
inline constexpr float kVolumePlaneTolerance = 0.001f;

struct ConvexVolume {
    const WorldAssetGroup* primary = nullptr;
    const WorldAssetGroup* secondary = nullptr;
    const VolumePlane* planes = nullptr;
    std::uint32_t planeCount = 0;

    bool Contains(const QVVector& point) const;
};

// Split axes 0..2; anything larger is a leaf.
inline constexpr std::uint32_t kVolumeLeafAxis = 3;

struct VolumeTreeNode {
    const ConvexVolume* const* volumes = nullptr;
    std::uint32_t volumeCount = 0;
    const VolumeTreeNode* below = nullptr;
    const VolumeTreeNode* above = nullptr;
    std::uint32_t axis = kVolumeLeafAxis;
    float split = 0.0f;
};

struct WorldAssetStats {
    std::uint32_t loaded = 0;
    // Loaded assets whose handler gave a memory figure, and their bytes
    // (UINT32_MAX when the sum does not fit).
    std::uint32_t withMemory = 0;
    std::uint32_t bytes = 0;
};

// The list operations. An asset is skipped by all of them when its file
// name has no extension, no handler serves that extension, or its path does
// not fit a path buffer.
void wa_AdoptLoadedAssets(WorldAssetList& list);
// Loads in archive order unless an asset checksum listener wants the file's
// order; reports stage 2 when asked.
void wa_LoadAssets(WorldAssetList& list, bool reportProgress);
void wa_UnloadAssets(WorldAssetList& list);
WorldAssetStats wa_GetAssetStats(const WorldAssetList& list);
// Empty when the index is out of range or the path does not fit.
void wa_BuildAssetPath(const WorldAssetList& list, std::uint32_t index, char* buffer, std::size_t bufferSize);

class CWorldAssetData {
public:
    CWorldAssetData() = default;
    CWorldAssetData(const CWorldAssetData&) = delete;
    CWorldAssetData& operator=(const CWorldAssetData&) = delete;
    // Frees the block only: unloading is the owner's call (UnloadAssets).
    ~CWorldAssetData() = default;

    // Reads the section. Any bad count, index, offset, a cycle in the
    // volume tree or a failed read refuses it whole and leaves the data
    // empty.
    bool Load(IInStream& stream);
    void Clear();

    void AdoptLoadedAssets() { wa_AdoptLoadedAssets(assets_); }
    void LoadAssets(bool reportProgress) { wa_LoadAssets(assets_, reportProgress); }
    void UnloadAssets() { wa_UnloadAssets(assets_); }
    // The loads the game's group lists still hold; the data is about to go,
    // and nobody could drop them after.
    void UnloadGroupAssets();
    WorldAssetStats GetAssetStats() const { return wa_GetAssetStats(assets_); }
    void BuildAssetPath(std::uint32_t index, char* buffer, std::size_t bufferSize) const {
        wa_BuildAssetPath(assets_, index, buffer, bufferSize);
    }

    // Letter case ignored; a null name finds a group without a name.
    WorldAssetGroup* FindNamedEntry(const char* name);
    const ConvexVolume* FindVolumeAtPoint(const QVVector& point) const;

    WorldAssetList& GetAssets() { return assets_; }
    const WorldAssetList& GetAssets() const { return assets_; }
    std::uint32_t GetAssetCount() const { return assets_.count; }
    // Null when out of range.
    WorldAssetGroup* GetGroup(std::uint32_t index);
    // Whether the pointer is one of this data's groups: a group handle the
    // game kept may belong to a world that is gone.
    bool HoldsGroup(const WorldAssetGroup* group) const;
    std::uint32_t GetGroupCount() const { return groupCount_; }
    const ConvexVolume* GetVolume(std::uint32_t index) const;
    std::uint32_t GetVolumeCount() const { return volumeCount_; }
    std::uint32_t GetNodeCount() const { return nodeCount_; }
    const ConvexVolume* GetDefaultVolume() const { return defaultVolume_; }
    // Both null when no volume holds the point (or there is no default).
    void GetGroupsAtPoint(const QVVector& point, const WorldAssetGroup** primary,
                          const WorldAssetGroup** secondary) const;
    void GetDefaultGroups(const WorldAssetGroup** primary, const WorldAssetGroup** secondary) const;
    std::uint32_t GetHeaderValueA() const { return headerA_; }
    std::uint32_t GetHeaderValueB() const { return headerB_; }
    bool GetHeaderFlag() const { return headerFlag_; }

private:
    WorldAssetList assets_;
    WorldAssetGroup* groups_ = nullptr;
    std::uint32_t groupCount_ = 0;
    ConvexVolume* volumes_ = nullptr;
    std::uint32_t volumeCount_ = 0;
    VolumeTreeNode* nodes_ = nullptr;
    std::uint32_t nodeCount_ = 0;
    const ConvexVolume* defaultVolume_ = nullptr;
    std::uint32_t headerA_ = 0;
    std::uint32_t headerB_ = 0;
    bool headerFlag_ = false;
    CChunkBlock block_;
};
