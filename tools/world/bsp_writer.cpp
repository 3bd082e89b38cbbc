/*
 * Serialises BSP models and world trees into a growing byte buffer, and computes the subdivision
 * bits and node counts of such trees. Every wider value goes through U8 byte by byte, lowest byte
 * first, so the output does not depend on the host's byte order. Counts precede the data they
 * describe.
 */
#include "tools/world/bsp_writer.h"

#include <algorithm>
#include <cstring>

void BspSource::FitBox() {
    if (vertices.empty()) return;
    boxMin = boxMax = vertices.front();
    for (const QVVector& v : vertices) {
        boxMin = {std::min(boxMin.x, v.x), std::min(boxMin.y, v.y), std::min(boxMin.z, v.z)};
        boxMax = {std::max(boxMax.x, v.x), std::max(boxMax.y, v.y), std::max(boxMax.z, v.z)};
    }
}

void CWorldRecordWriter::U16(std::uint16_t value) {
    U8(static_cast<std::uint8_t>(value & 0xFF));
    U8(static_cast<std::uint8_t>(value >> 8));
}

void CWorldRecordWriter::U32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(value >> (8 * i)));
}

void CWorldRecordWriter::F32(float value) {
    std::uint32_t bits;
    // Copying the bits keeps the float's exact pattern and avoids reading it through a pointer of
    // another type.
    std::memcpy(&bits, &value, sizeof(bits));
    U32(bits);
}

void CWorldRecordWriter::Vector(const QVVector& v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
}

void CWorldRecordWriter::BspRecord(const BspSource& bsp) {
    std::uint32_t refs = 0;
    for (const BspSourcePoly& poly : bsp.polys) refs += static_cast<std::uint32_t>(poly.vertexIndices.size());
    U32(bsp.flags);
    U32(static_cast<std::uint32_t>(bsp.vertices.size()));
    U32(static_cast<std::uint32_t>(bsp.polys.size()));
    U32(refs);
    U32(static_cast<std::uint32_t>(bsp.nodes.size()));
    Vector(bsp.boxMin);
    Vector(bsp.boxMax);
    I32(bsp.root);
    // The vertex counts of all polygons come before the first polygon, each in one byte, so a
    // polygon can have at most 255 vertices.
    for (const BspSourcePoly& poly : bsp.polys) U8(static_cast<std::uint8_t>(poly.vertexIndices.size()));
    for (const BspSourcePoly& poly : bsp.polys) {
        U8(poly.flags);
        U8(poly.occlusionIndex);
        U16(poly.textureFlags);
        U32(poly.normalIndex);
        F32(poly.distance);
        for (const std::uint32_t index : poly.vertexIndices) U32(index);
    }
    for (const BspSourceNode& node : bsp.nodes) {
        U32(node.poly);
        I32(node.back);
        I32(node.front);
    }
    for (const QVVector& v : bsp.vertices) Vector(v);
}

void CWorldRecordWriter::WorldTreeSection(const QVVector& boxMin, const QVVector& boxMax, std::uint32_t nodeCount,
                                          const std::vector<bool>& subdivisionBits) {
    Vector(boxMin);
    Vector(boxMax);
    U32(nodeCount);
    U32(0);
    std::uint8_t byte = 0;
    std::size_t used = 0;
    for (const bool bit : subdivisionBits) {
        // Bits 1, 0, 1 give the byte 5. A last byte that is not full is written with its upper
        // bits zero.
        if (bit) byte = static_cast<std::uint8_t>(byte | (1u << (used % 8)));
        if (++used % 8 == 0) {
            U8(byte);
            byte = 0;
        }
    }
    if (used % 8 != 0) U8(byte);
}

namespace {
void AppendUniform(std::vector<bool>& bits, std::uint32_t levels) {
    // Leaves get a bit too, a zero. One level gives 1, 0, 0, 0, 0: the root and its four children.
    bits.push_back(levels > 0);
    if (levels == 0) return;
    for (int child = 0; child < 4; ++child) AppendUniform(bits, levels - 1);
}
}  // namespace

std::vector<bool> UniformTreeBits(std::uint32_t levels) {
    std::vector<bool> bits;
    AppendUniform(bits, levels);
    return bits;
}

std::uint32_t UniformTreeNodeCount(std::uint32_t levels) {
    std::uint32_t count = 0;
    std::uint32_t layer = 1;
    // Two levels give 1 + 4 + 16 = 21 nodes. The sum fits 32 bits up to 15 levels.
    for (std::uint32_t i = 0; i <= levels; ++i, layer *= 4) count += layer;
    return count;
}

std::uint32_t TreeNodeCountOfBits(const std::vector<bool>& subdivisionBits) {
    return 1 + 4 * static_cast<std::uint32_t>(std::count(subdivisionBits.begin(), subdivisionBits.end(), true));
}
