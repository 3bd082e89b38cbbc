// One range of a render block's triangles, drawn with one material slot and
// up to 24 bone matrices.
#pragma once

#include <cstdint>

#include "core/memory/owned.h"
#include "platform/gfx/gfx_device.h"
#include "render/mesh/mesh_format.h"

class CLEFieldReader;

struct RenderPiece {
    // The lowest vertex the indices reach, plus the base vertex.
    std::uint32_t firstVertex = 0;
    std::uint32_t vertexCount = 0;
    std::uint32_t startIndex = 0;
    std::uint32_t baseVertex = 0;
    std::uint32_t triangleCount = 0;
    std::uint16_t materialIndex = 0;
    std::uint8_t stride = 0;
    std::uint8_t boneCount = 0;
    // Model nodes whose matrices feed the bone palette.
    std::uint8_t boneNodes[kMaxPieceBones] = {};
    QVRef<gfx::IVertexDeclaration> declaration;

    // Reads one piece record; the declaration index goes to the caller.
    // Null when it passes, else the name of the failed check.
    const char* Read(CLEFieldReader& reader, std::uint32_t* declarationIndex);
};

// What a piece is checked against before the device may draw it.
struct PieceBounds {
    std::uint32_t declarationCount = 0;
    // Bytes of one vertex of each declaration.
    const std::uint32_t* declarationVertexBytes = nullptr;
    const unsigned char* indices = nullptr;  // 16-bit, little-endian
    std::uint32_t indexCount = 0;
    std::uint32_t vertexDataBytes = 0;
};

// Null when every index the piece draws, moved by its base vertex, lands on
// one of its own vertices inside the vertex data; else the failed check.
const char* CheckPiece(const RenderPiece& piece, std::uint32_t declarationIndex, const PieceBounds& bounds);
