// One loaded "Mesh00p" file: its render blocks and their pieces in one
// allocation of the resource loader's allocator, and, between loading and
// buffer creation, the file data the device objects are made from.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx_device.h"
#include "render/mesh/render_block.h"

class CLEFieldReader;
class CSectionCarver;
class CSectionStream;
class IInStream;
class IResourceAllocator;

class CRenderMesh {
public:
    CRenderMesh() = default;
    CRenderMesh(const CRenderMesh&) = delete;
    CRenderMesh& operator=(const CRenderMesh&) = delete;

    // Reads the file and keeps its data; may run on the loader thread, so it
    // touches no device object and no shared renderer state. False, with a
    // debug line naming the check and nothing kept, when it is refused.
    bool Load(IInStream& stream, IResourceAllocator& allocator);
    // Main thread: every block's declarations and buffers, then the kept
    // data goes. False, with every device object released, on a failure.
    bool CreateBuffers(gfx::IDevice& device);
    void ReleaseBuffers();
    // Device objects first, then both allocations; the mesh is empty after.
    void Release(IResourceAllocator& allocator);
    // Every block's vertex and index bytes plus the block-and-piece allocation.
    std::uint32_t GetMemorySize() const;

    std::uint32_t GetBlockCount() const { return blockCount_; }
    // Null past the last block.
    RenderBlock* GetBlock(std::uint32_t index) const { return index < blockCount_ ? &blocks_[index] : nullptr; }
    bool HasKeptData() const { return keptData_ != nullptr; }

private:
    const char* ReadBlock(CLEFieldReader& reader, CSectionStream& section, RenderBlock& block, CSectionCarver& pieceRoom,
                          CSectionCarver& keptData);

    RenderBlock* blocks_ = nullptr;
    std::uint32_t blockCount_ = 0;
    std::uint32_t allocationSize_ = 0;
    void* allocation_ = nullptr;
    void* keptData_ = nullptr;
    std::uint64_t keptSize_ = 0;
};
