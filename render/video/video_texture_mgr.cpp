/*
 * Owns the open videos and drives them. Callers share a video by name and flags through counted
 * references, Update advances them all, and the two device methods drop and remake textures around
 * a lost device. The last CVideoTexture::Release comes back here through Remove.
 */
#include "render/video/video_texture_mgr.h"

#include <utility>

#include "core/base/strings.h"

CVideoTextureMgr& CVideoTextureMgr::Instance() {
    static CVideoTextureMgr manager;
    return manager;
}

CVideoTexture* CVideoTextureMgr::FindOrOpen(const char* name, std::uint32_t flags) {
    if (!name) return nullptr;
    for (const auto& video : videos_) {
        if (video->GetFlags() == flags && SafeStrEqualNoCase(video->GetName().c_str(), name)) {
            video->AddRef();
            return video.get();
        }
    }
    QVOwned<CVideoTexture> video = qv_MakeOwned<CVideoTexture>();
    // A video enters the list only after it has opened, so a failed one is freed here and never
    // found.
    if (!video || !video->Open(name, flags, device_)) return nullptr;
    video->AddRef();
    videos_.push_back(std::move(video));
    return videos_.back().get();
}

CVideoTexture* CVideoTextureMgr::Find(const char* name) {
    if (!name) return nullptr;
    for (const auto& video : videos_) {
        if (SafeStrEqualNoCase(video->GetName().c_str(), name)) {
            video->AddRef();
            return video.get();
        }
    }
    return nullptr;
}

void CVideoTextureMgr::Update(std::uint32_t elapsedMs) {
    for (const auto& video : videos_) {
        // This goes before Advance, so an undrawn video that pauses when undrawn does not gain
        // this frame's time.
        if (!video->WasUsed()) video->SetInUse(false);
        video->ClearUsed();
        video->Advance(elapsedMs);
    }
}

void CVideoTextureMgr::PauseAll(bool pause) {
    for (const auto& video : videos_) video->Pause(pause);
}

void CVideoTextureMgr::ReleaseDeviceObjects() {
    for (const auto& video : videos_) {
        // Managed textures survive a device reset; default-pool ones must be gone before it.
        if (!video->IsDynamic()) continue;
        video->ReleaseTexture();
        // A count of 3 makes CopyToTexture do two whole copies.
        video->SetPendingCopies(3);
    }
}

void CVideoTextureMgr::RestoreDeviceObjects() {
    for (const auto& video : videos_) {
        if (!video->HasTexture()) video->CreateTexture(device_);
    }
}

void CVideoTextureMgr::Term() {
    // Freed one by one from the back, so a video's close never sees the list
    // half torn down.
    while (!videos_.empty()) videos_.pop_back();
}

void CVideoTextureMgr::Remove(CVideoTexture* video) {
    for (auto it = videos_.begin(); it != videos_.end(); ++it) {
        if (it->get() != video) continue;
        // The video is destroyed when this local leaves scope, after the list is whole again.
        QVOwned<CVideoTexture> gone = std::move(*it);
        videos_.erase(it);
        return;
    }
}

void r_UpdateVideoTextures(std::uint32_t elapsedMs) { CVideoTextureMgr::Instance().Update(elapsedMs); }
