// A reference to one render block: a block of a "Mesh00p" resource (the
// resource held, the block found when locked), or a block inline in a model
// or world render section.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx_device.h"

class CResource;
class CSectionCarver;
class IInStream;
class RenderBlock;

class RenderMeshRef {
public:
    // A reference record: u32 kind; non-zero an external mesh (u32 material
    // count, its name of at most 260 characters, u32 block index), zero an
    // inline block taken from the section's allocation. False, with nothing
    // held, when the record is refused or its resource cannot be had.
    bool Read(IInStream& stream, CSectionCarver& allocation, gfx::IDevice& device);

    // The inline block, or the mesh's block while its data is locked; null
    // when the mesh has no data or no such block.
    RenderBlock* Lock();
    // Ends a Lock that gave a block (nothing for inline blocks).
    void Unlock();
    void Release();
    // The inline block's vertex and index bytes; 0 for an external mesh.
    std::uint32_t GetInlineSize() const;

    CResource* GetMeshResource() const { return mesh_; }
    RenderBlock* GetInlineBlock() const { return inline_; }
    std::uint32_t GetBlockIndex() const { return blockIndex_; }
    std::uint32_t GetMaterialCount() const { return materialCount_; }

private:
    CResource* mesh_ = nullptr;
    std::uint32_t blockIndex_ = 0;
    std::uint32_t materialCount_ = 0;
    std::uint32_t locks_ = 0;
    RenderBlock* inline_ = nullptr;
};
