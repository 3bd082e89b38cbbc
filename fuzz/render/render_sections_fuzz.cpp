// Reads arbitrary bytes as a world render section or a model render section
// on the recording device. The first byte picks: bit 0 set, a model section;
// bit 1 set, a stream that cannot tell its length. A refusal keeps nothing;
// what is accepted points only inside itself.
#include <cstdint>
#include <cstdlib>

#include "files/streams/streams.h"
#include "fuzz/support/lengthless_stream.h"
#include "fuzz/support/recording_device_rig.h"
#include "render/mesh/render_block.h"
#include "render/mesh/vertex_decl_cache.h"
#include "render/models/model_render_data.h"
#include "render/world/render_world_data.h"

namespace {

// Tests the half-open range from first to first + count * size, in bytes. With two elements of 48
// bytes, offset 95 is inside and offset 96 is not. A count of 0 makes the range empty, so every
// pointer is refused. A pointer into the middle of an element passes, since alignment to an
// element is not tested.
bool Inside(const void* p, const void* first, std::uint64_t count, std::uint64_t size) {
    const auto* const at = static_cast<const unsigned char*>(p);
    const auto* const begin = static_cast<const unsigned char*>(first);
    return at >= begin && at < begin + count * size;
}

void CheckWorld(const CRenderWorldData& data) {
    if (!data.GetMainBsp()) std::abort();
    for (std::uint32_t b = 0; b < data.GetBspCount(); ++b) {
        const RenderBsp& bsp = *data.GetBsp(b);
        for (std::uint32_t n = 0; n < bsp.nodeCount; ++n) {
            const RenderSectorNode& node = bsp.nodes[n];
            // Checked before the entries, because the shadow test below treats the first
            // shadowBlockCount of them as the shadow blocks.
            if (node.shadowBlockCount > node.blockCount) std::abort();
            for (std::uint32_t i = 0; i < node.blockCount; ++i) {
                const WorldBlockEntry& entry = node.blocks[i];
                // Has to come before the inline block is fetched, which follows entry.object.
                if (!Inside(entry.object, data.GetObjects(), data.GetObjectCount(), sizeof(RenderObject))) std::abort();
                // The shadow level is nonzero exactly for the leading shadow blocks. With
                // shadowBlockCount 1 and blockCount 3, entry 0 needs a level and entries 1 and 2
                // must have 0.
                if ((entry.shadowLevel != 0) != (i < node.shadowBlockCount)) std::abort();
                // A mesh without an inline block gives null here, and its piece number then goes
                // unchecked.
                const RenderBlock* const block = entry.object->mesh->GetInlineBlock();
                if (block && entry.piece >= block->GetPieceCount()) std::abort();
            }
        }
    }
}

void FuzzWorld(gfx::IDevice& device, IInStream& stream) {
    // The braces matter: with parentheses after RenderWorldCleanup this line would declare a
    // function instead of an object.
    CRenderWorldData data(RenderWorldCleanup{});
    // A refused section must report itself as not loaded and hold no objects.
    if (data.Load(stream, &device)) CheckWorld(data);
    else if (data.IsLoaded() || data.GetObjectCount() != 0) std::abort();
}

void FuzzModel(gfx::IDevice& device, IInStream& stream) {
    CModelRenderData data;
    if (data.Load(stream, device)) {
        // Building an instance runs its constructor over the accepted data. The inner scope
        // destroys it before the data it was made from.
        const CModelInstanceRenderData instance(data);
        (void)instance;
    } else if (data.GetRefCount() != 0 || data.GetMemorySize() != 0) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    gfx::IDevice& device = fuzz::RecordingDevice();
    const std::uint8_t mode = data[0];
    IInStream* const memory = CreateMemInStream(data + 1, static_cast<std::uint32_t>(size - 1), false);
    if (!memory) return 0;
    LengthlessInStream lengthless(*memory);
    IInStream& stream = (mode & 2) ? static_cast<IInStream&>(lengthless) : *memory;
    if (mode & 1) {
        FuzzModel(device, stream);
    } else {
        FuzzWorld(device, stream);
    }
    memory->Release();
    // The section objects are locals of FuzzWorld and FuzzModel, so they are destroyed by now and
    // a buffer still held on the device was left behind by this input.
    if (fuzz::HoldsBuffers(device)) std::abort();
    // The cache lives on from one input to the next, so it is emptied once it passes 256
    // declarations. This input's section is already gone at that point.
    if (VertexDeclCache::Instance().Count() > 256) VertexDeclCache::Instance().Clear();
    return 0;
}
