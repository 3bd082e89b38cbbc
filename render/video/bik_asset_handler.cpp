/*
 * Passes asset requests for videos to the video file cache, by name. LoadAsset leaves the entry
 * open, and UnloadAsset finds it again by the same name to release it.
 */
#include "render/video/bik_asset_handler.h"

#include "render/video/video_file_cache.h"

BikAssetHandler& BikAssetHandler::Instance() {
    static BikAssetHandler handler;
    return handler;
}

bool BikAssetHandler::LoadAsset(const char* name) {
    VideoFileEntry* entry = nullptr;
    return VideoFileCache::Instance().Open(name, &entry);
}

bool BikAssetHandler::IsAssetLoaded(const char* name) { return VideoFileCache::Instance().Find(name) != nullptr; }

void BikAssetHandler::UnloadAsset(const char* name) {
    VideoFileCache& cache = VideoFileCache::Instance();
    // A name the cache does not find is ignored.
    if (VideoFileEntry* const entry = cache.Find(name)) cache.Release(entry);
}

bool BikAssetHandler::GetAssetMemory(const char* name, std::uint32_t* bytes) {
    const VideoFileEntry* const entry = VideoFileCache::Instance().Find(name);
    // The size is optional; an absent video reports 0 bytes as well as false.
    if (bytes) *bytes = entry ? entry->size : 0;
    return entry != nullptr;
}

bool video_RegisterAssetHandler() { return GetExtensionRegistry().Register("bik", &BikAssetHandler::Instance()); }

void video_UnregisterAssetHandler() { GetExtensionRegistry().Unregister("bik"); }
