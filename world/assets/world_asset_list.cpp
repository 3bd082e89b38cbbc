// The operations every asset list (the main list or a group's) shares.
#include <cstdint>
#include <vector>

#include "files/assets/asset_crc.h"
#include "files/assets/load_order_list.h"
#include "files/assets/loading_progress.h"
#include "files/resources/extension_registry.h"
#include "world/assets/world_asset_data.h"
#include "world/assets/world_asset_paths.h"

namespace {

// The asset's path and the handler of its extension; null when the asset is
// to be skipped (no extension, no handler, or a path too long to build).
IAssetHandler* ResolveAsset(const WorldAssetRecord& record, char (&path)[kAssetPathBufferSize]) {
    wa_BuildAssetPath(record.directory, record.fileName, path, sizeof(path));
    const char* const extension = wa_AssetExtension(record.fileName);
    if (!extension || path[0] == '\0') return nullptr;
    return GetExtensionRegistry().Find(extension);
}

}  // namespace

void wa_BuildAssetPath(const WorldAssetList& list, std::uint32_t index, char* buffer, std::size_t bufferSize) {
    if (index >= list.count) {
        if (bufferSize) buffer[0] = '\0';
        return;
    }
    const WorldAssetRecord& record = list.records[index];
    wa_BuildAssetPath(record.directory, record.fileName, buffer, bufferSize);
}

void wa_AdoptLoadedAssets(WorldAssetList& list) {
    char path[kAssetPathBufferSize];
    for (std::uint32_t i = 0; i < list.count; ++i) {
        WorldAssetRecord& record = list.records[i];
        if (record.loaded) continue;
        IAssetHandler* const handler = ResolveAsset(record, path);
        if (handler && handler->IsAssetLoaded(path)) record.loaded = handler->LoadAsset(path) ? 1 : 0;
    }
}

void wa_UnloadAssets(WorldAssetList& list) {
    char path[kAssetPathBufferSize];
    for (std::uint32_t i = 0; i < list.count; ++i) {
        WorldAssetRecord& record = list.records[i];
        if (!record.loaded) continue;
        IAssetHandler* const handler = ResolveAsset(record, path);
        if (!handler) continue;
        handler->UnloadAsset(path);
        record.loaded = 0;
    }
}

WorldAssetStats wa_GetAssetStats(const WorldAssetList& list) {
    WorldAssetStats stats;
    char path[kAssetPathBufferSize];
    for (std::uint32_t i = 0; i < list.count; ++i) {
        const WorldAssetRecord& record = list.records[i];
        if (!record.loaded) continue;
        ++stats.loaded;
        IAssetHandler* const handler = ResolveAsset(record, path);
        std::uint32_t bytes = 0;
        if (handler && handler->GetAssetMemory(path, &bytes)) {
            ++stats.withMemory;
            // A total past what 32 bits hold reads as the most they hold.
            stats.bytes = bytes > UINT32_MAX - stats.bytes ? UINT32_MAX : stats.bytes + bytes;
        }
    }
    return stats;
}

void wa_LoadAssets(WorldAssetList& list, bool reportProgress) {
    const AssetProgressPlan plan = wa_PlanAssetProgress(list.count);
    char path[kAssetPathBufferSize];
    CLoadOrderList order;
    order.Reserve(list.count);
    for (std::uint32_t i = 0; i < list.count; ++i) {
        wa_BuildAssetPath(list.records[i].directory, list.records[i].fileName, path, sizeof(path));
        order.AddFile(path, i);
    }
    // A checksum listener must see the assets in the file's order, which
    // both sides share; otherwise read each archive front to back.
    const std::vector<CAssetCRC*> listeners = GetExtensionRegistry().GetListeners();
    if (listeners.empty()) order.Sort();

    for (std::uint32_t position = 0; position < order.GetCount(); ++position) {
        WorldAssetRecord& record = list.records[order.GetUserIndex(position)];
        IAssetHandler* const handler = ResolveAsset(record, path);
        if (path[0] != '\0') {
            for (CAssetCRC* listener : listeners) listener->OnAsset(path, record.loaded != 0);
        }
        if (record.loaded) continue;
        if (handler) record.loaded = handler->LoadAsset(path) ? 1 : 0;
        if (reportProgress && wa_ReportsAt(plan, position))
            lp_ReportProgress(kProgressStageWorldAssets, wa_ProgressFraction(position, order.GetCount()));
    }
    if (reportProgress) lp_ReportProgress(kProgressStageWorldAssets, 1.0f);
}
