// The textures every effect may sample that never change: the engine's
// normalisation and clip maps (texture files), a noise volume, a sine table,
// the depth-encode maps, and the black and white defaults. Built once when
// the device's resources are set up; Free lets the next Init build again.
#pragma once

#include <cstdint>

#include "core/memory/owned.h"
#include "platform/gfx/gfx_device.h"

class CResource;

inline constexpr std::uint32_t kNoiseVolumeSide = 16;
inline constexpr std::uint32_t kNoiseSeed = 42;
inline constexpr std::uint32_t kSineTableL16Texels = 2048;
inline constexpr std::uint32_t kSineTableTexels = 256;
inline constexpr std::uint32_t kDepthEncodeSide = 256;
inline constexpr std::uint32_t kDefaultTextureSide = 4;

// Texel i of n: s = sin((i / n * 2 - 1) * pi) scaled to the format.
std::uint16_t r_SineTexelL16(std::uint32_t i, std::uint32_t n);
std::uint8_t r_SineTexelL8(std::uint32_t i, std::uint32_t n);
// The A8R8G8B8 table drops the rounding term.
std::uint8_t r_SineTexelARGB(std::uint32_t i, std::uint32_t n);
// One noise channel from a 0..32767 draw.
std::uint8_t r_NoiseChannel(std::int32_t draw);

class CGlobalShaderTextures {
public:
    static CGlobalShaderTextures& Instance();
    CGlobalShaderTextures();
    ~CGlobalShaderTextures() { Term(); }
    CGlobalShaderTextures(const CGlobalShaderTextures&) = delete;
    CGlobalShaderTextures& operator=(const CGlobalShaderTextures&) = delete;

    // Once; later calls return at once until Free. Always true: whatever
    // cannot be made stays empty and binds as black.
    bool Init();
    void BindParams();
    void UnbindParams();
    // Releases everything and clears the loaded flag.
    void Free();
    void Term() { Free(); }

    bool IsLoaded() const { return loaded_; }
    gfx::ITexture* GetBlack() const { return black_.Get(); }
    gfx::ITexture* GetWhite() const { return white_.Get(); }
    gfx::IVolumeTexture* GetNoise() const { return noise_.Get(); }
    gfx::ITexture* GetSineTable() const { return sine_.Get(); }
    gfx::ITexture* GetDepthEncodeRG() const { return depthRG_.Get(); }
    gfx::ITexture* GetDepthEncodeBA() const { return depthBA_.Get(); }
    CResource* GetNormalizationMap() const { return normalize_; }
    CResource* GetClipMap() const { return clip_; }
    CResource* GetDirectionalClipMap() const { return directionalClip_; }
    // How many times the textures were built (tests).
    std::uint32_t GetBuildCount() const { return builds_; }

private:
    void BuildNoise(gfx::IDevice* device);
    void BuildSineTable(gfx::IDevice* device);
    void BuildDepthEncode(gfx::IDevice* device);

    bool loaded_ = false;
    std::uint32_t builds_ = 0;
    QVRef<gfx::ITexture> black_;
    QVRef<gfx::ITexture> white_;
    CResource* normalize_ = nullptr;
    CResource* clip_ = nullptr;
    CResource* directionalClip_ = nullptr;
    QVRef<gfx::IVolumeTexture> noise_;
    QVRef<gfx::ITexture> sine_;
    QVRef<gfx::ITexture> depthRG_;
    QVRef<gfx::ITexture> depthBA_;
};
