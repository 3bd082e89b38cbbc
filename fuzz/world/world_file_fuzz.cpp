// The whole world file over arbitrary bytes, through the shared world: it
// loads or is refused and left released, and the lookups over what loaded
// stay inside it; on streams with and without a length.
#include <cstddef>
#include <cstdint>

#include "fuzz/core/timer_fuzz_streams.h"
#include "fuzz/support/lengthless_stream.h"
#include "world/file/world_shared_bsp.h"
#include "world/physics/physics_system.h"
#include "world/tree/world_tree.h"

namespace {

void WalkLoadedWorld(const CWorldSharedBSP& world) {
    for (std::uint32_t i = 0; i < world.GetNameCount(); ++i) {
        // A table out of order may hide names from the search; what it
        // finds is in range.
        std::uint32_t index = 0;
        const char* const name = world.GetBspName(i);
        if (!name || (world.FindBspIndex(name, index) && !world.GetBsp(index))) __builtin_trap();
    }
    for (std::uint32_t b = 0; b < world.GetNumBsps(); ++b) {
        const WorldBsp* const bsp = world.GetBsp(b);
        if (!bsp || bsp->index != b) __builtin_trap();
        IsPointOutsideSolid(bsp->root, {0, 0, 0});
        for (std::uint32_t p = 0; p < bsp->polyCount; ++p) {
            const WorldPoly* const poly = world.GetPoly({p, b});
            if (!poly || poly->GetIndex() != p) __builtin_trap();
        }
    }
    for (std::uint32_t i = 0; i < world.GetStringTableCount(); ++i) {
        const WorldStringEntry* const entry = world.GetStringTableEntryAt(i);
        const char* name = nullptr;
        std::uint32_t value = 0;
        if (!world.GetStringTableEntry(i, entry->kind, name, value) || name != entry->name) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The shape records make kit shapes.
    static const bool started = CPhysicsSystem::Instance().Init();
    (void)started;
    CWorldSharedBSP& world = world_GetSharedBSP();
    CWorldTree tree;
    BytesInStream stream(data, size);
    // Inputs of odd size are read as through a stream without a length.
    LengthlessInStream lengthless(*stream);
    IInStream& input = (size & 1) ? static_cast<IInStream&>(lengthless) : *stream;
    if (world.Load(input, tree, "worlds\\fuzz.World00p")) {
        WalkLoadedWorld(world);
    } else if (world.IsLoaded() || world.GetNumBsps() || world.GetNameCount() || world.GetStringTableCount()) {
        __builtin_trap();
    }
    world.Release();
    world.UnloadWorldAssets();
    return 0;
}
