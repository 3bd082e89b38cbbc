// Writes world-model BSP records and world-tree sections as the world file
// carries them, for tests, fuzz seeds and the world tools. Little-endian.
#pragma once

#include <cstdint>
#include <vector>

#include "qv_math_vector.h"

// A polygon that the renderer does not draw.
inline constexpr std::uint32_t kNoRenderMaterial = 0xFFFFFFFFu;

struct BspSourcePoly {
    std::uint8_t flags = 0;
    std::uint8_t occlusionIndex = 0;
    std::uint16_t textureFlags = 0;
    std::uint32_t normalIndex = 0;
    float distance = 0.0f;
    std::vector<std::uint32_t> vertexIndices;
    // For the world compiler's render geometry; not part of the record.
    std::uint32_t material = kNoRenderMaterial;
};

struct BspSourceNode {
    std::uint32_t poly = 0;
    std::int32_t back = -1;
    std::int32_t front = -1;
};

// One model: indices as in the file (-1 empty leaf, -2 solid leaf).
struct BspSource {
    std::uint32_t flags = 0;
    std::vector<QVVector> vertices;
    std::vector<BspSourcePoly> polys;
    std::vector<BspSourceNode> nodes;
    QVVector boxMin;
    QVVector boxMax;
    std::int32_t root = -1;

    // The box of the vertices (unchanged when there are none).
    void FitBox();
};

class CWorldRecordWriter {
public:
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

    void U8(std::uint8_t value) { bytes_.push_back(value); }
    void U16(std::uint16_t value);
    void U32(std::uint32_t value);
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void F32(float value);
    void Vector(const QVVector& v);

    // The record's total of vertex references is the sum over its polygons.
    void BspRecord(const BspSource& bsp);
    // Box, node count, the unused word, then the bits packed least
    // significant first.
    void WorldTreeSection(const QVVector& boxMin, const QVVector& boxMax, std::uint32_t nodeCount,
                          const std::vector<bool>& subdivisionBits);

private:
    std::vector<std::uint8_t> bytes_;
};

// Subdivision bits in pre-order of a tree split evenly `levels` times (0: the
// root alone), and its node count.
std::vector<bool> UniformTreeBits(std::uint32_t levels);
std::uint32_t UniformTreeNodeCount(std::uint32_t levels);
// Node count a pre-order bit string describes (1 + 4 per set bit).
std::uint32_t TreeNodeCountOfBits(const std::vector<bool>& subdivisionBits);
