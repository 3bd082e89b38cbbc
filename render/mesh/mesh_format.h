// The "Mesh00p" file and the block record it shares with the render sections
// of models and worlds (little-endian throughout).
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kMeshMagic = 0x4853454Du;  // "MESH"
inline constexpr std::uint32_t kMeshVersion = 1;
inline constexpr const char* kMeshExtension = "Mesh00p";

// Magic, version, block, piece, declaration and element counts, data bytes.
inline constexpr std::uint32_t kMeshHeaderWords = 7;
inline constexpr std::uint32_t kMaxPieceBones = 24;
// A declaration's elements, the end element included (512 bytes).
inline constexpr std::uint32_t kMaxDeclElements = 64;
inline constexpr std::uint32_t kDeclElementBytes = 8;
inline constexpr std::uint32_t kMaxDeclBytes = kMaxDeclElements * kDeclElementBytes;
inline constexpr std::uint32_t kMaxMeshNameChars = 260;

// Fixed parts of the records, for what a count needs of the stream before
// anything is allocated for it: reserved, material count, vertex and index
// sizes, declaration and piece counts; a piece's nine words.
inline constexpr std::uint32_t kBlockRecordMinBytes = 6 * 4;
inline constexpr std::uint32_t kPieceRecordMinBytes = 9 * 4;

// Arrays inside a mesh's kept data start at 4-byte boundaries.
constexpr std::uint64_t RoundUpTo4(std::uint64_t bytes) { return (bytes + 3) & ~std::uint64_t{3}; }
