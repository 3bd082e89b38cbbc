// A video played into a texture: the module decodes, the texture receives the
// decoded frames when it is drawn. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/memory/mem.h"
#include "render/video/video_device.h"
#include "render/video/video_file_cache.h"
#include "qv_video.h"

// Open flags.
inline constexpr std::uint32_t kVideoLooseFile = 0x1;
inline constexpr std::uint32_t kVideoAutoMipMaps = 0x2;
inline constexpr std::uint32_t kVideoPreload = 0x4;
inline constexpr std::uint32_t kVideoPlayOnce = 0x8;
inline constexpr std::uint32_t kVideoLibraryTiming = 0x10;
inline constexpr std::uint32_t kVideoPauseUndrawn = 0x20;

// The module's copy flags: what changed, or the whole frame.
inline constexpr std::uint32_t kVideoCopyChanged = kQVVideoSurfaceBGRA;
inline constexpr std::uint32_t kVideoCopyWhole = kQVVideoCopyAll | kQVVideoSurfaceBGRA;

class CVideoTexture {
public:
    QV_ENGINE_HEAP_OPERATORS

    CVideoTexture() = default;
    CVideoTexture(const CVideoTexture&) = delete;
    CVideoTexture& operator=(const CVideoTexture&) = delete;
    ~CVideoTexture() { Close(); }

    // False, with nothing held, when the library is not loaded, the file does
    // not open, the video is refused (a side above 2048, no frames, a zero
    // rate value) or its texture cannot be made.
    bool Open(const char* name, std::uint32_t flags, const VideoDevice& device);
    void Close();
    // A new texture of the texture size, zero-filled, with whole-frame copies
    // pending.
    bool CreateTexture(const VideoDevice& device);
    void ReleaseTexture();

    void AddRef() { ++references_; }
    // The last reference hands the video to its manager, which frees it.
    void Release();
    std::uint32_t GetReferences() const { return references_; }

    bool IsFrameDue();
    void NextFrame();
    void DecodePending();
    void Advance(std::uint32_t elapsedMs);
    // Coming into use also decodes the current frame, unless a decoded one
    // still waits to be shown.
    void SetInUse(bool inUse);
    // Copies what is pending into the texture; false without a handle or a
    // texture, or when the texture does not lock.
    bool CopyToTexture();
    void Pause(bool pause);
    void Restart();
    // Copies a pending frame first; the texture stays the video's.
    gfx::ITexture* GetTexture();
    // What drawing does: in use, used this frame, the current texture.
    gfx::ITexture* UseForDrawing();
    void GetVideoSize(std::uint32_t* width, std::uint32_t* height) const;

    const std::string& GetName() const { return name_; }
    std::uint32_t GetFlags() const { return flags_; }
    std::uint32_t GetTextureWidth() const { return textureWidth_; }
    std::uint32_t GetTextureHeight() const { return textureHeight_; }
    std::uint8_t GetPendingCopies() const { return pendingCopies_; }
    void SetPendingCopies(std::uint8_t copies) { pendingCopies_ = copies; }
    bool IsDynamic() const { return dynamic_; }
    bool IsFinished() const { return finished_; }
    std::uint32_t GetPauseCount() const { return pauseCount_; }
    bool HasTexture() const { return texture_ != nullptr; }
    bool WasUsed() const { return used_; }
    void ClearUsed() { used_ = false; }
    QVVideoHandle* GetHandle() const { return handle_; }

private:
    bool OpenHandle(const char* name, std::uint32_t openFlags);

    std::string name_;
    gfx::ITexture* texture_ = nullptr;
    std::uint32_t flags_ = 0;
    QVVideoHandle* handle_ = nullptr;
    std::uint32_t elapsedMs_ = 0;
    VideoFileEntry* entry_ = nullptr;
    std::uint32_t textureWidth_ = 0;
    std::uint32_t textureHeight_ = 0;
    std::uint8_t pendingCopies_ = 0;
    bool decodePending_ = true;
    bool dynamic_ = false;
    bool finished_ = false;
    std::uint32_t references_ = 0;
    std::uint32_t pauseCount_ = 0;
    bool used_ = false;
    bool inUse_ = false;
};

// The smallest power of two at least the side and at least 16.
std::uint32_t video_TextureSide(std::uint32_t side);
