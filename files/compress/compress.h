// CCompress, the engine's ICompress ("ICompress.Default"), and the packing of
// whole chunk lists built on its zlib calls.
#pragma once

#include <cstdint>

#include "files/streams/chunk_list.h"
#include "qv_compress.h"

class CCompress final : public ICompress {
public:
    const char* GetClassName() const override { return "CCompress"; }

    void CompressVector(QVCompressedVector& out, const QVVector& vector) const override;
    void UncompressVector(QVVector& out, const QVCompressedVector& packed) const override;
    void CompressPosition(QVCompressedPosition& out, const QVVector& position, const QVVector& minimum,
                          const QVVector& scale, bool extended) const override;
    void UncompressPosition(QVVector& out, const QVCompressedPosition& packed, const QVVector& minimum,
                            const QVVector& maximum, bool extended) const override;
    void CompressRotation(const QVRotation& rotation, QVCompressedRotation& out) const override;
    void UncompressRotation(const QVCompressedRotation& packed, QVRotation& out) const override;
    bool CompressBound(std::uint32_t length, std::uint32_t* bound) const override;
    bool CompressBuffer(const void* source, std::uint32_t sourceLength, void* target, std::uint32_t targetCapacity,
                        std::uint32_t* written) const override;
    bool UncompressBuffer(const void* source, std::uint32_t sourceLength, void* target,
                          std::uint32_t targetCapacity, std::uint32_t* written) const override;

    // Packs every chunk of the list starting at `source`, written or not,
    // into the list `*out` names (a new one when it names none): per chunk
    // {u32 packed size, zlib data}, then u32 0. 0 on success; 1 on failure,
    // when a list made here is freed again and `*out` is null.
    std::uint32_t CompressChunkList(ChunkHeader* source, ChunkHeader** out) const;
    // The reverse, with the same rules for `*out`. A cut, damaged or
    // oversized packing fails with 1.
    std::uint32_t DecompressChunkList(ChunkHeader* source, ChunkHeader** out) const;
};

// The process's one instance, the same object as "ICompress.Default".
CCompress& GetCompress();
