// The world's assets across a change of world: the new world's list takes
// over what is already loaded before the old list lets go, so the assets
// both worlds use stay in memory.
#include "core/base/strings.h"
#include "files/assets/asset_crc.h"
#include "files/assets/asset_list.h"
#include "files/manager/file_mgr.h"
#include "files/resources/extension_registry.h"
#include "files/resources/resource_mgr.h"
#include "objects/models/model_db.h"
#include "world/assets/world_asset_data.h"
#include "world/file/world_file_settings.h"
#include "world/file/world_shared_bsp.h"

namespace {

constexpr std::uint32_t kRealPathChars = 260;

}  // namespace

bool CWorldSharedBSP::LoadWorldAssets(IInStream& stream, const char* worldFileName) {
    QVOwned<CWorldAssetData> assets = qv_MakeOwned<CWorldAssetData>();
    if (!assets || !assets->Load(stream)) return false;
    GetAssetList().Close();
    assets->AdoptLoadedAssets();
    UnloadWorldAssets();
    if (cv::PrefetchAssets) {
        for (CAssetCRC* const listener : GetExtensionRegistry().GetListeners()) listener->BeginWorld(worldFileName);
        assets->LoadAssets(true);
    }
    assets_ = std::move(assets);
    char path[kRealPathChars];
    if (worldFileName && GetFileMgr().GetRealPath(worldFileName, path, sizeof(path))) {
        SetFileExtension(path, sizeof(path), "Asset00");
        GetAssetList().SetFile(path);
    }
    return true;
}

void CWorldSharedBSP::UnloadWorldAssets() {
    if (!assets_) return;
    assets_->UnloadAssets();
    assets_->UnloadGroupAssets();
    CModelDB::Instance().FreeUnusedModels();
    if (freeUnusedSoundsAndMaterials_) freeUnusedSoundsAndMaterials_();
    GetResourceMgr().DropAllPrefetches();
    assets_.reset();
}
