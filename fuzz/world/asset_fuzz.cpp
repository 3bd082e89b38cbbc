// The world-asset section over arbitrary bytes: it loads or is refused
// whole; what loads answers point searches and balances its loads.
#include <cstddef>
#include <cstdint>

#include "files/resources/extension_registry.h"
#include "fuzz/core/timer_fuzz_streams.h"
#include "world/assets/world_asset_data.h"

namespace {

// Counts loads against unloads for assets with the "dds" extension, while the entry point loads a
// section, searches it, then loads and unloads its assets and groups. The count lives in one
// global handler and carries over from input to input, so each run has to bring it back to 0 or
// the next would start out of balance.
class BalanceHandler final : public IAssetHandler {
public:
    // Succeeds as long as the count was not below zero, so a surplus unload shows up as a failed
    // load.
    bool LoadAsset(const char*) override { return ++held > 0; }
    // Goes by the name alone, whatever was loaded before, so an input can hold both assets found
    // already loaded and assets that are not.
    bool IsAssetLoaded(const char* name) override { return name[0] == 'a'; }
    void UnloadAsset(const char*) override { --held; }
    bool GetAssetMemory(const char*, std::uint32_t* bytes) override {
        *bytes = 1;
        return true;
    }
    long held = 0;
};

BalanceHandler g_handler;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A function-local static, so the handler is registered once for the process and not again for
    // every input.
    static const bool registered = GetExtensionRegistry().Register("dds", &g_handler);
    (void)registered;
    BytesInStream stream(data, size);
    CWorldAssetData assets;
    if (!assets.Load(*stream)) {
        // A refused section must leave nothing half read behind.
        if (assets.GetAssetCount() || assets.GetGroupCount() || assets.GetVolumeCount() || assets.GetNodeCount())
            __builtin_trap();
        return 0;
    }
    for (const QVVector& point : {QVVector{0, 0, 0}, QVVector{-50, 10, 5}, QVVector{1e6f, -1e6f, 3}})
        assets.FindVolumeAtPoint(point);
    assets.FindNamedEntry("West");
    assets.FindNamedEntry(nullptr);
    char path[kAssetPathBufferSize];
    // The bound is inclusive on purpose: the last call passes an index equal to the count, one
    // past the final asset.
    for (std::uint32_t i = 0; i <= assets.GetAssetCount(); ++i) assets.BuildAssetPath(i, path, sizeof(path));
    assets.AdoptLoadedAssets();
    assets.LoadAssets(false);
    // Groups hold their own asset lists, so they are loaded here and unloaded below apart from the
    // section's list.
    for (std::uint32_t g = 0; g < assets.GetGroupCount(); ++g) wa_LoadAssets(assets.GetGroup(g)->assets, false);
    if (assets.GetAssetStats().loaded > assets.GetAssetCount()) __builtin_trap();
    assets.UnloadAssets();
    for (std::uint32_t g = 0; g < assets.GetGroupCount(); ++g) wa_UnloadAssets(assets.GetGroup(g)->assets);
    if (g_handler.held != 0) __builtin_trap();
    return 0;
}
