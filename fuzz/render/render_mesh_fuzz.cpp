// Reads arbitrary bytes as a "Mesh00p" file (loaded, then given its buffers
// on the recording device) or as an inline mesh reference of a render
// section. The first byte picks: bit 0 set, a mesh file; bit 1 set, a stream
// that cannot tell its length. A refusal keeps nothing; what is accepted
// draws only indices inside its buffers.
#include <cstdint>
#include <cstdlib>

#include "files/resources/counting_allocator.h"
#include "files/streams/streams.h"
#include "fuzz/support/lengthless_stream.h"
#include "fuzz/support/recording_device_rig.h"
#include "platform/gfx/recording/recording_gfx.h"
#include "render/mesh/render_mesh.h"
#include "render/mesh/render_mesh_ref.h"
#include "render/mesh/section_carver.h"
#include "render/mesh/vertex_decl_cache.h"

namespace {

struct Rig {
    Rig() : device(&fuzz::RecordingDevice()), allocator(CCountingAllocator::Create()) {
        if (!allocator) std::abort();
    }
    gfx::IDevice* device = nullptr;
    CCountingAllocator* allocator = nullptr;
};

Rig& TheRig() {
    static Rig rig;
    return rig;
}

// Every piece's indices, moved by its base vertex, stay inside its block.
void CheckBlock(const RenderBlock& block) {
    for (std::uint32_t i = 0; i < block.GetPieceCount(); ++i) {
        const RenderPiece& piece = block.GetPieces()[i];
        if (!piece.declaration || piece.stride == 0 || piece.boneCount > 24 || piece.firstVertex < piece.baseVertex) {
            std::abort();
        }
        if (std::uint64_t{piece.startIndex} + 3ull * piece.triangleCount > block.GetIndexDataSize() / 2) std::abort();
        if ((std::uint64_t{piece.firstVertex} + piece.vertexCount) * piece.stride > block.GetVertexDataSize()) std::abort();
    }
}

void FuzzMesh(Rig& rig, IInStream& stream) {
    CRenderMesh mesh;
    if (mesh.Load(stream, *rig.allocator) && mesh.CreateBuffers(*rig.device)) {
        for (std::uint32_t i = 0; i < mesh.GetBlockCount(); ++i) CheckBlock(*mesh.GetBlock(i));
    }
    mesh.Release(*rig.allocator);
    if (rig.allocator->GetTotal() != 0 || mesh.GetBlockCount() != 0) std::abort();
}

void FuzzInlineRef(Rig& rig, IInStream& stream, const std::uint8_t* record, std::size_t size) {
    // External references reach the resource manager, which is not here.
    if (size < 4 || (record[0] | record[1] | record[2] | record[3]) != 0) return;
    alignas(16) static unsigned char section[16384];
    CSectionCarver room(section, sizeof(section));
    RenderMeshRef ref;
    if (ref.Read(stream, room, *rig.device)) {
        const RenderBlock* const block = ref.Lock();
        if (!block) std::abort();
        CheckBlock(*block);
        ref.Unlock();
    } else if (ref.Lock()) {
        std::abort();
    }
    ref.Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Rig& rig = TheRig();
    const std::uint8_t mode = data[0];
    IInStream* const memory = CreateMemInStream(data + 1, static_cast<std::uint32_t>(size - 1), false);
    if (!memory) return 0;
    LengthlessInStream lengthless(*memory);
    IInStream& stream = (mode & 2) ? static_cast<IInStream&>(lengthless) : *memory;
    if (mode & 1) {
        FuzzMesh(rig, stream);
    } else {
        FuzzInlineRef(rig, stream, data + 1, size - 1);
    }
    memory->Release();
    if (fuzz::HoldsBuffers(*rig.device)) std::abort();
    // The cache's declarations stay, as they do for the renderer's life,
    // but not past a few hundred kinds.
    if (VertexDeclCache::Instance().Count() > 256) VertexDeclCache::Instance().Clear();
    return 0;
}
