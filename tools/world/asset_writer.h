// Writes the world file's asset section (the asset lists, groups, convex
// volumes and their tree), for tests, fuzz seeds and tools.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv_math_vector.h"
#include "tools/world/bsp_writer.h"

struct AssetSource {
    std::string directory;
    std::string fileName;
};

struct AssetGroupSource {
    std::string name;
    std::uint32_t value = 0;
    std::vector<std::uint32_t> values;
    std::vector<AssetSource> assets;
};

struct VolumePlaneSource {
    QVVector normal;
    float distance = 0.0f;
    std::vector<QVVector> faceVertices;
};

struct VolumeSource {
    std::uint32_t primaryGroup = 0;
    std::int32_t secondaryGroup = -1;
    std::vector<VolumePlaneSource> planes;
};

struct VolumeNodeSource {
    std::vector<std::uint32_t> volumes;
    std::uint32_t axis = 3;  // a leaf
    float split = 0.0f;
    std::int32_t below = -1;
    std::int32_t above = -1;
};

struct AssetSectionSource {
    std::uint32_t valueA = 0;
    std::uint32_t valueB = 0;
    std::vector<AssetSource> assets;
    std::vector<AssetGroupSource> groups;
    std::vector<VolumeSource> volumes;
    std::vector<VolumeNodeSource> nodes;
    std::int32_t defaultVolume = -1;
    bool flag = false;
};

// The twelve header fields, in file order.
struct AssetSectionHeader {
    std::uint32_t stringBytes = 0;
    std::uint32_t valueA = 0;
    std::uint32_t valueB = 0;
    std::uint32_t groups = 0;
    std::uint32_t records = 0;  // the main list and every group's
    std::uint32_t volumes = 0;
    std::uint32_t planes = 0;
    std::uint32_t faceVertices = 0;
    std::uint32_t nodes = 0;
    std::uint32_t defaultVolume = 0xFFFFFFFFu;
    std::uint32_t items = 0;  // group values and node volume references
    std::uint32_t flag = 0;
};
inline constexpr std::uint32_t kAssetHeaderBytes = 12 * 4;

// The header that matches the source.
AssetSectionHeader AssetHeaderFor(const AssetSectionSource& source);
void WriteAssetSection(CWorldRecordWriter& writer, const AssetSectionSource& source);
// With the header given as is, for damaged fixtures; the string block is the
// source's whatever the header says its size is.
void WriteAssetSection(CWorldRecordWriter& writer, const AssetSectionSource& source,
                       const AssetSectionHeader& header);
// The byte offset within the section where the string block starts.
inline constexpr std::uint32_t AssetStringsOffset() { return kAssetHeaderBytes; }

// A small valid section for fixtures and seeds: four assets, two groups,
// two box volumes (x < 0 and x >= 0 of a 200-unit cube around the origin)
// and a tree that splits them on x, the second volume the default.
AssetSectionSource SampleAssetSource();
// An axis box as a volume: six planes facing inwards, each with its face.
VolumeSource BoxVolume(const QVVector& boxMin, const QVVector& boxMax, std::uint32_t primary,
                       std::int32_t secondary);
