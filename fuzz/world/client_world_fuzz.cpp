// The client world file over arbitrary bytes, through the client world with
// the renderer's world data reading its render section on a recording
// device: it loads, or is refused with the client world unloaded, no
// sectors and no render data left.
#include <cstddef>
#include <cstdint>

#include "fuzz/core/timer_fuzz_streams.h"
#include "fuzz/support/recording_device_rig.h"
#include "render/world/render_world_data.h"
#include "world/parts/world_client_bsp.h"
#include "world/parts/world_render_hooks.h"

namespace {

void Count(WorldSector&, void* user) { ++*static_cast<std::uint32_t*>(user); }

CRenderWorldData& RenderData() {
    static CRenderWorldData data(RenderWorldCleanup{});
    return data;
}

std::uint32_t LoadRenderData(IInStream& stream) { return RenderData().Load(stream, &fuzz::RecordingDevice()) ? 1 : 0; }
void FreeRenderData() { RenderData().Free(); }
void FreeNothing() {}

void InstallHooks() {
    WorldRenderHooks hooks;
    hooks.loadWorldRenderData = LoadRenderData;
    hooks.freeWorldRenderData = FreeRenderData;
    hooks.freeUnusedRenderResources = FreeNothing;
    world_SetRenderHooks(hooks);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool installed = (InstallHooks(), true);
    (void)installed;
    CWorldClientBSP& client = world_GetClientBSP();
    BytesInStream stream(data, size);
    if (client.LoadClientFile(*stream)) {
        WorldSectorData& sectors = *client.GetSectorData();
        if (!sectors.IsLoaded()) __builtin_trap();
        std::uint32_t reports = 0;
        const float box[6] = {-100, -100, -100, 100, 100, 100};
        sectors.FindSectorsInBox(box, Count, &reports);
        sectors.FindSectorAtPoint({1, 2, 3});
    } else if (client.IsLoaded() || client.GetSectorData()->IsLoaded() || client.GetWorldName()[0]) {
        __builtin_trap();
    }
    client.Unload();
    if (client.GetSectorData()->IsLoaded() || RenderData().IsLoaded()) __builtin_trap();
    if (fuzz::HoldsBuffers(fuzz::RecordingDevice())) __builtin_trap();
    return 0;
}
