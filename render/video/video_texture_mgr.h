// The open video textures, in opening order. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/memory/owned.h"
#include "render/video/video_device.h"
#include "render/video/video_texture.h"

class CVideoTextureMgr {
public:
    static CVideoTextureMgr& Instance();

    CVideoTextureMgr() = default;
    CVideoTextureMgr(const CVideoTextureMgr&) = delete;
    CVideoTextureMgr& operator=(const CVideoTextureMgr&) = delete;
    ~CVideoTextureMgr() { Term(); }

    // The device new textures are made on; the renderer's device object sets
    // it when a device starts and clears it when the device ends.
    void SetDevice(const VideoDevice& device) { device_ = device; }
    const VideoDevice& GetDevice() const { return device_; }

    // An open video of that name (letter case ignored) and flags with one
    // more reference, else a newly opened one with one reference; null when
    // it does not open.
    CVideoTexture* FindOrOpen(const char* name, std::uint32_t flags);
    // The first open video of that name, whatever its flags, with one more
    // reference; null when none is open.
    CVideoTexture* Find(const char* name);
    // Each video in list order: one not used since the last update is marked
    // not in use first; then it advances.
    void Update(std::uint32_t elapsedMs);
    void PauseAll(bool pause);
    // Lost device: dynamic textures go and their videos owe two whole
    // copies; every video without a texture gets one back.
    void ReleaseDeviceObjects();
    void RestoreDeviceObjects();
    // Closes and frees every video.
    void Term();
    // Takes the video out of the list, closes and frees it.
    void Remove(CVideoTexture* video);

    std::size_t Count() const { return videos_.size(); }

private:
    std::vector<QVOwned<CVideoTexture>> videos_;
    VideoDevice device_;
};

// The client frame's advance of every video texture.
void r_UpdateVideoTextures(std::uint32_t elapsedMs);
