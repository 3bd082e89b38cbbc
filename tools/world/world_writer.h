// Writes a whole world file ("World00p") from a plain description, for the
// world compiler, the tests, the fuzz seeds and the benchmarks. It composes
// the section writers beside it: the world tree, the world-model BSPs, the
// blockers, the shape records, the assets, the particle blockers and the
// string table.
//
// The description is plain data with defaults everywhere, so a test sets
// only what it looks at:
//   - `normals` is the table every polygon's normal index points into (the
//     brush builder and MakeBoxBsp append to it);
//   - each model has a name (an empty name is left out of the name table),
//     its BSP (flags bit 0 marks the main world model) and the kind of shape
//     written for it at its BSP index;
//   - the world tree is split evenly `treeDepth` times over the extents;
//   - the assets are the asset section's own description (empty: a
//     section that lists nothing);
//   - the name table is sorted with the readers' comparison unless the
//     description asks for model order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qv_math_vector.h"
#include "tools/world/asset_writer.h"
#include "tools/world/blocker_writer.h"
#include "tools/world/bsp_writer.h"

inline constexpr std::uint32_t kWorldFileTagValue = 0x50444C57;  // "WLDP"
inline constexpr std::uint32_t kWorldFileVersionValue = 113;

enum class WorldShapeKind : std::uint8_t {
    kAuto,    // a mesh for the main world model, a box for the others
    kMesh,    // the BSP's polygons as triangles
    kBox,     // the BSP's box around its centre
    kConvex,  // the hull of the BSP's vertices around its centre
};

struct WorldModelDesc {
    std::string name;
    BspSource bsp;
    WorldShapeKind shape = WorldShapeKind::kAuto;
};

struct WorldStringDesc {
    std::string name;
    std::uint32_t value = 0;
    std::uint32_t kind = 0;
};

struct WorldDesc {
    QVVector extentsMin{-1024, -256, -1024};
    QVVector extentsMax{1024, 256, 1024};
    QVVector offset;
    std::uint32_t treeDepth = 0;
    std::vector<QVVector> normals;
    std::vector<WorldModelDesc> models;
    std::vector<BlockerSource> blockers;
    std::vector<ParticleBlockerSource> particleBlockers;
    AssetSectionSource assets;
    std::vector<WorldStringDesc> strings;
    // Writes the name table in model order instead of sorting it, as
    // another writer may have ordered it.
    bool namesInModelOrder = false;
    // When not empty, written as the shape-record section instead of the
    // models' shapes (for damaged fixtures).
    std::vector<std::uint8_t> shapeSection;
    // The world tree's box; the extents when not given.
    struct Box {
        QVVector min;
        QVVector max;
    };
    std::optional<Box> treeBox;
};

// Where each part of a written file starts, for tests that damage one.
struct WorldFileLayout {
    std::size_t tree = 0;
    std::size_t models = 0;
    std::size_t blockers = 0;
    std::size_t shapes = 0;
    std::size_t assets = 0;
    std::size_t particleBlockers = 0;
    std::size_t strings = 0;
    std::size_t end = 0;
};

std::vector<std::uint8_t> WriteWorldFile(const WorldDesc& world, WorldFileLayout* layout = nullptr);

// The sections on their own.
void WriteWorldModelSection(CWorldRecordWriter& writer, const WorldDesc& world);
void WriteWorldShapeSection(CWorldRecordWriter& writer, const WorldDesc& world);
void WriteWorldStringSection(CWorldRecordWriter& writer, const std::vector<WorldStringDesc>& strings);
