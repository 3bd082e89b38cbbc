// Video textures, "IQVVideoTexture.Default" (version 0): videos played into
// textures, opened and found by file name, paused, restarted and watched
// for their end. Shared by the engine and the game modules; the declaration
// order is the slot order.
#pragma once

#include <cstdint>

#include "qv_registry.h"
#include "qv_result.h"

inline constexpr const char* kQVVideoTextureName = "IQVVideoTexture.Default";
inline constexpr std::uint32_t kQVVideoTextureVersion = 0;

class CVideoTexture;  // an open video and its texture, reference-counted

class IQVVideoTexture : public IQVInterface {
public:
    // 0: GetClassName, "CQVVideoTexture".
    // Where a destructor would sit; does nothing.
    virtual void ReservedSlot1() {}  // 1
    // The open video of that name and flags with one more reference, else a
    // newly opened one; null when it does not open.
    virtual CVideoTexture* CreateVideoTexture(const char* fileName, std::uint32_t flags) = 0;  // 2
    // The open video of that name (letter case ignored) with one more
    // reference, or null.
    virtual CVideoTexture* FindVideoTexture(const char* fileName) = 0;  // 3
    virtual QVResult ReleaseVideoTexture(CVideoTexture* video) = 0;     // 4
    virtual QVResult AddRefVideoTexture(CVideoTexture* video) = 0;      // 5
    // All four 0 first; the video's own size and that of its texture.
    virtual QVResult GetVideoTextureDims(CVideoTexture* video, std::uint32_t* videoWidth, std::uint32_t* videoHeight,
                                         std::uint32_t* textureWidth, std::uint32_t* textureHeight) = 0;  // 6
    // Non-zero raises the pause count (the first pauses the video), zero
    // lowers it (reaching 0 resumes it).
    virtual QVResult PauseVideoTexture(CVideoTexture* video, std::uint32_t pause) = 0;  // 7
    // Back to the first frame, no longer finished.
    virtual QVResult RestartVideoTexture(CVideoTexture* video) = 0;  // 8
    // 1 once the video played to its end; 1 for null too.
    virtual QVResult IsVideoTextureFinished(CVideoTexture* video, std::uint8_t* finished) = 0;  // 9
    // Slot 7 for every open video.
    virtual QVResult PauseAllVideoTextures(std::uint32_t pause) = 0;  // 10

protected:
    ~IQVVideoTexture() = default;
};
