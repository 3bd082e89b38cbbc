/*
 * Plays a video through the module into a texture. Open gets a handle from a loose file or from
 * cached memory, makes the texture and decodes the first frame. Advance then keeps the module's
 * frame number in step with the elapsed time, while the decoded picture reaches the texture later,
 * in CopyToTexture, when the texture is asked for. Two fields join these halves: decodePending_
 * says that the current frame still has to be decoded, pendingCopies_ that the texture is behind.
 */
#include "render/video/video_texture.h"

#include <cstring>

#include "files/manager/file_mgr.h"
#include "render/video/bink_library.h"
#include "render/video/video_lod_name.h"
#include "render/video/video_settings.h"
#include "render/video/video_texture_mgr.h"

namespace {

const BinkFunctions& Bink() { return BinkLibrary::Instance().Functions(); }

constexpr std::uint32_t kOpenFlagsDefault = kQVVideoOpenDefault;
constexpr std::uint32_t kOpenFlagsPreload = kQVVideoOpenPreload;

}  // namespace

// A 640 by 480 video gets a 1024 by 512 texture. Open refuses sides above kQVVideoMaxSide before
// it calls this, so the shift does not overflow there.
std::uint32_t video_TextureSide(std::uint32_t side) {
    std::uint32_t texture = 16;
    while (texture < side) texture <<= 1;
    return texture;
}

// With the loose-file flag a file on disk is tried first, by its detail-level name and then by its
// own. Failing that, or without the flag, the video plays from the file cache.
bool CVideoTexture::OpenHandle(const char* name, std::uint32_t openFlags) {
    if (flags_ & kVideoLooseFile) {
        char path[kOsMaxPath];
        if (GetFileMgr().GetRealPath(name, path, sizeof path)) {
            char lodPath[kOsMaxPath];
            MakeVideoLODName(path, lodPath, sizeof lodPath);
            handle_ = Bink().open(lodPath, openFlags);
            if (!handle_) handle_ = Bink().open(path, openFlags);
        }
    }
    if (handle_) return true;
    if (!VideoFileCache::Instance().Open(name, &entry_)) return false;
    const QVVideoMemory memory{entry_->bytes, entry_->size};
    // The module plays from the entry's bytes, so entry_ keeps its cache reference for as long as
    // the handle is open.
    handle_ = Bink().open(&memory, openFlags | kQVVideoOpenFromMemory);
    if (handle_) return true;
    VideoFileCache::Instance().Release(entry_);
    entry_ = nullptr;
    return false;
}

bool CVideoTexture::Open(const char* name, std::uint32_t flags, const VideoDevice& device) {
    Close();
    pauseCount_ = 0;
    used_ = false;
    inUse_ = false;
    if (!name || !BinkLibrary::Instance().IsLoaded()) return false;
    flags_ = flags;
    if (!OpenHandle(name, (flags & kVideoPreload) ? kOpenFlagsPreload : kOpenFlagsDefault)) {
        Close();
        return false;
    }
    // Frame timing divides by the frame count and the rate's second value,
    // and a first value of 0 would never move: such a video is refused.
    if (handle_->width > kQVVideoMaxSide || handle_->height > kQVVideoMaxSide || handle_->frameCount == 0 ||
        handle_->rateNum == 0 || handle_->rateDen == 0) {
        Close();
        return false;
    }
    textureWidth_ = video_TextureSide(handle_->width);
    textureHeight_ = video_TextureSide(handle_->height);
    name_ = name;
    if (!CreateTexture(device)) {
        Close();
        return false;
    }
    // Frame 1 is decoded and the module moves on to frame 2, the number IsFrameDue expects at time
    // 0 when there are at least two frames. The copy waits until the texture is asked for.
    DecodePending();
    NextFrame();
    // Starts paused to match inUse_ being false; the first SetInUse(true) takes this pause back.
    if (flags_ & kVideoPauseUndrawn) Pause(true);
    return true;
}

void CVideoTexture::ReleaseTexture() {
    if (texture_) texture_->Release();
    texture_ = nullptr;
    dynamic_ = false;
}

bool CVideoTexture::CreateTexture(const VideoDevice& device) {
    ReleaseTexture();
    if (!handle_ || !textureWidth_ || !textureHeight_ || !device.device) return false;
    gfx::IDevice* const gpu = device.device;
    const bool wantMips = (flags_ & kVideoAutoMipMaps) != 0;
    if (video_cv::DisableDynamicTextures == 0 && device.dynamicTextures) {
        const bool mips = wantMips && device.autoGenMipMapsDynamic;
        // Default-pool textures compete with managed ones for video memory, so the managed ones
        // are evicted first.
        gpu->EvictManagedResources();
        const std::uint32_t usage = gfx::usage::DYNAMIC | (mips ? gfx::usage::AUTOGENMIPMAP : 0);
        if (gfx::Succeeded(gpu->CreateTexture(textureWidth_, textureHeight_, mips ? 0 : 1, usage, gfx::FMT_A8R8G8B8,
                                              gfx::POOL_DEFAULT, &texture_)) &&
            texture_) {
            dynamic_ = true;
        }
    }
    if (!texture_) {
        const bool mips = wantMips && device.autoGenMipMaps;
        if (gfx::Failed(gpu->CreateTexture(textureWidth_, textureHeight_, mips ? 0 : 1,
                                           mips ? gfx::usage::AUTOGENMIPMAP : 0, gfx::FMT_A8R8G8B8,
                                           gfx::POOL_MANAGED, &texture_)) ||
            !texture_) {
            texture_ = nullptr;
            return false;
        }
    }
    gfx::LockedRect locked{};
    if (gfx::Failed(texture_->LockRect(0, &locked, nullptr, dynamic_ ? gfx::lock::DISCARD : 0)) || !locked.bits) {
        ReleaseTexture();
        return false;
    }
    for (std::uint32_t row = 0; row < textureHeight_; ++row) {
        std::memset(static_cast<std::uint8_t*>(locked.bits) + std::size_t{row} * static_cast<std::size_t>(locked.pitch),
                    0, std::size_t{textureWidth_} * 4);
    }
    texture_->UnlockRect(0);
    // A new texture holds no earlier frame to build on, so a changed-only copy would not do. A
    // higher count, set when the device was lost, is kept.
    if (pendingCopies_ < 2) pendingCopies_ = 2;
    return true;
}

void CVideoTexture::Close() {
    ReleaseTexture();
    // The handle goes before the cache entry, whose bytes it may be playing from.
    if (handle_ && Bink().close) Bink().close(handle_);
    handle_ = nullptr;
    if (entry_) VideoFileCache::Instance().Release(entry_);
    entry_ = nullptr;
    elapsedMs_ = 0;
    textureWidth_ = 0;
    textureHeight_ = 0;
    finished_ = false;
    flags_ = 0;
    decodePending_ = true;
    pendingCopies_ = 0;
    name_.clear();
}

void CVideoTexture::Release() {
    if (references_ == 0) return;
    // Remove destroys this object when the manager owns it, so no member may be touched after the
    // call.
    if (--references_ == 0) CVideoTextureMgr::Instance().Remove(this);
}

// True means the video is in step and Advance has nothing to do.
bool CVideoTexture::IsFrameDue() {
    if (!handle_) return true;
    // In step while the library says the current frame is not due yet.
    if (flags_ & kVideoLibraryTiming) return Bink().wait(handle_) != 0;
    // At 30 frames a second, 40 ms make 30 * 40 / 1000 = 1 elapsed frame, so frame 3 is due. In a
    // 300-frame video, 299 elapsed frames give (299 + 1) % 300 + 1 = 1, the wrap to the start. The
    // product is taken in 64 bits because it can outgrow 32.
    const std::uint64_t elapsedFrames =
        std::uint64_t{handle_->rateNum} * elapsedMs_ / (std::uint64_t{handle_->rateDen} * 1000u);
    const std::uint64_t dueFrame = (elapsedFrames + 1) % handle_->frameCount + 1;
    return handle_->frameNum == dueFrame;
}

void CVideoTexture::NextFrame() {
    if (finished_ || !handle_) return;
    // Advance decodes before it steps, so the last frame is already decoded here and stays as the
    // final picture.
    if ((flags_ & kVideoPlayOnce) && handle_->frameNum == handle_->frameCount) {
        finished_ = true;
        return;
    }
    Bink().nextFrame(handle_);
    decodePending_ = true;
}

void CVideoTexture::DecodePending() {
    if (!decodePending_ || !handle_) return;
    // One decode since the last copy needs only the changed parts copied. A second one before that
    // copy raises the count to 2, a whole copy, since the earlier frame's changes never reached
    // the texture.
    if (Bink().doFrame(handle_) == 0) {
        if (pendingCopies_ == 0) {
            pendingCopies_ = 1;
        } else if (pendingCopies_ < 2) {
            pendingCopies_ = 2;
        }
    }
    decodePending_ = false;
}

void CVideoTexture::Advance(std::uint32_t elapsedMs) {
    if (pauseCount_ > 0 || finished_ || !handle_) return;
    elapsedMs_ += elapsedMs;
    if (IsFrameDue()) return;
    // One pass of the video at most: every frame number comes round within
    // it, and a library that never says "wait" cannot hold the frame.
    for (std::uint32_t step = 0; step < handle_->frameCount; ++step) {
        // Late frames are decoded one after another, not jumped over: at frame 2 with frame 3 due,
        // one step decodes 2 and moves to 3.
        DecodePending();
        if (!finished_) NextFrame();
        if (finished_ || IsFrameDue()) break;
    }
}

void CVideoTexture::SetInUse(bool inUse) {
    // Returning early on an unchanged state keeps each Pause(true) below paired with one
    // Pause(false).
    if (inUse == inUse_) return;
    inUse_ = inUse;
    if (flags_ & kVideoPauseUndrawn) Pause(!inUse);
    // A decoded frame not shown yet goes first: decoding now would replace it
    // with the next one before that is due (the first frame was never seen).
    if (inUse && pendingCopies_ == 0) DecodePending();
}

bool CVideoTexture::CopyToTexture() {
    if (!handle_ || !texture_) return false;
    if (pendingCopies_ == 0) return true;
    const bool whole = pendingCopies_ >= 2;
    // Discarding loses the old contents, so it is used only when the copy refills the entire
    // texture. A 640 by 480 video in a 1024 by 512 texture has to keep its zeroed border.
    const bool discard = dynamic_ && whole && handle_->width == textureWidth_ && handle_->height == textureHeight_;
    gfx::LockedRect locked{};
    if (gfx::Failed(texture_->LockRect(0, &locked, nullptr, discard ? gfx::lock::DISCARD : 0)) || !locked.bits) {
        return false;
    }
    std::uint32_t copyFlags = kVideoCopyChanged;
    if (whole) {
        --pendingCopies_;
        copyFlags = kVideoCopyWhole;
    }
    Bink().copyToBuffer(handle_, locked.bits, locked.pitch, handle_->height, 0, 0, copyFlags);
    texture_->UnlockRect(0);
    // A count of 2 gives one whole copy and drops through 1 to 0. A count of 3 drops to 2 and so
    // gives a second whole copy at the next call.
    if (pendingCopies_ < 2) pendingCopies_ = 0;
    return true;
}

// Pauses nest: the module hears only of the first pause and the last resume, and a resume too many
// is ignored.
void CVideoTexture::Pause(bool pause) {
    if (pause) {
        if (pauseCount_++ == 0 && handle_) Bink().pause(handle_, 1);
    } else if (pauseCount_ > 0) {
        if (--pauseCount_ == 0 && handle_) Bink().pause(handle_, 0);
    }
}

void CVideoTexture::Restart() {
    elapsedMs_ = 0;
    if (!handle_) return;
    Bink().gotoFrame(handle_, 1, kQVVideoGotoDefault);
    finished_ = false;
    // Frame 1 is decoded again before it is shown.
    decodePending_ = true;
    // The texture still shows a frame from elsewhere in the video, so the next copy has to be a
    // whole one.
    if (pendingCopies_ < 2) pendingCopies_ = 2;
}

gfx::ITexture* CVideoTexture::GetTexture() {
    // A failed lock is not reported: the texture comes back with its previous picture and the copy
    // stays pending.
    CopyToTexture();
    return texture_;
}

gfx::ITexture* CVideoTexture::UseForDrawing() {
    SetInUse(true);
    // The manager's Update reads and clears this mark, so a video has to be drawn again before
    // each update to stay in use.
    used_ = true;
    return GetTexture();
}

void CVideoTexture::GetVideoSize(std::uint32_t* width, std::uint32_t* height) const {
    if (width) *width = handle_ ? handle_->width : 0;
    if (height) *height = handle_ ? handle_->height : 0;
}
