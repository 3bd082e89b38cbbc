/*
 * Makes the textures that effects share: three loaded from engine files, and a noise volume, a
 * sine table, two depth encoding maps and solid black and white computed here. Init builds them
 * once, BindParams then hands seven of them to the global shader parameters, and UnbindParams
 * takes those back. Free clears its computed textures out of any global parameter before releasing
 * everything, after which Init can build again. A texture that cannot be made stays null and does
 * not stop the others.
 */
#include "render/effects/global_shader_textures.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "core/base/rt_rand.h"
#include "files/manager/file_mgr.h"
#include "files/resources/resource_mgr.h"
#include "render/device/d3d_device.h"
#include "platform/gfx/gfx_owned.h"
#include "render/device/d3d_shell.h"
#include "render/effects/global_shader_params.h"
#include "render/effects/texture_params.h"
#include "render/textures/texture_resource_type.h"

namespace {

// Packed with alpha in the top byte, then red, green and blue; both are opaque.
inline constexpr std::uint32_t kBlack = 0xFF000000u;
inline constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// Single precision as the tables were first made: sin(-pi) in floats is a
// hair above 0, so texel 0 rounds to the middle value.
float Sine(std::uint32_t i, std::uint32_t n) {
    // Spreads one period from -pi over n texels. With n = 256, texel 64 gives -1, 128 gives 0 and
    // 192 gives 1; texel 255 stops one step short of pi, so a repeating table does not hold the
    // same angle twice.
    return std::sin((static_cast<float>(i) / static_cast<float>(n) * 2.0f - 1.0f) * std::numbers::pi_v<float>);
}

// One mip level, in the managed pool. Null when there is no device or creation fails; otherwise
// the reference from CreateTexture passes to the returned holder.
QVRef<gfx::ITexture> MakeTexture(gfx::IDevice* device, std::uint32_t width, std::uint32_t height, gfx::Format format) {
    gfx::ITexture* texture = nullptr;
    if (!device || gfx::Failed(device->CreateTexture(width, height, 1, 0, format, gfx::POOL_MANAGED, &texture))) {
        return nullptr;
    }
    return QVRef<gfx::ITexture>::Adopt(texture);
}

// Fills level 0 row by row; false, leaving the texture unfilled, when it
// does not lock.
template <typename Fill>
bool FillRows(gfx::ITexture* texture, std::uint32_t height, Fill fill) {
    gfx::LockedRect locked;
    if (!texture || gfx::Failed(texture->LockRect(0, &locked, nullptr, 0)) || !locked.bits) return false;
    // Rows are stepped by the locked pitch, which may exceed width times texel size. The 64-bit
    // product keeps the offset signed and clear of 32-bit overflow.
    for (std::uint32_t y = 0; y < height; ++y) fill(y, static_cast<std::uint8_t*>(locked.bits) + std::int64_t{locked.pitch} * y);
    texture->UnlockRect(0);
    return true;
}

// Copies bytes because rows are addressed as bytes; on a little-endian machine they land as blue,
// green, red, alpha, the A8R8G8B8 layout.
void StoreTexel(std::uint8_t* at, std::uint32_t argb) { std::memcpy(at, &argb, sizeof(argb)); }

QVRef<gfx::ITexture> MakeSolid(gfx::IDevice* device, std::uint32_t colour) {
    QVRef<gfx::ITexture> texture = MakeTexture(device, kDefaultTextureSide, kDefaultTextureSide, gfx::FMT_A8R8G8B8);
    const bool filled = FillRows(texture.Get(), kDefaultTextureSide, [colour](std::uint32_t, std::uint8_t* row) {
        for (std::uint32_t x = 0; x < kDefaultTextureSide; ++x) StoreTexel(row + 4 * x, colour);
    });
    // A texture that did not lock has undefined texels, so it is dropped.
    return filled ? texture : nullptr;
}

// The device takes the format for plain textures of the current mode.
bool AcceptsTextureFormat(gfx::Format format) {
    const CD3DDevice& device = r_GetDevice();
    gfx::IShell* const shell = r_GetShell().GetShell();
    const D3DAdapterRecord* const adapter = device.GetAdapterRecord();
    const D3DDeviceRecord* const record = device.GetDeviceRecord();
    // Also false when the shell or a record is missing, which sends BuildSineTable to its A8R8G8B8
    // branch.
    if (!shell || !adapter || !record) return false;
    return gfx::Succeeded(shell->CheckDeviceFormat(adapter->ordinal, record->type, device.GetMode().format, 0,
                                                   gfx::RTYPE_TEXTURE, format));
}

// The caller owns the reference returned and gives it back through ReleaseResource, as Free does.
CResource* EngineTexture(const char* name) {
    char path[260];
    MakeEngineFilePath(0, name, path, sizeof(path));
    CResource* resource = nullptr;
    r_GetTextureResource(path, &resource);
    return resource;
}

void ReleaseResource(CResource*& resource) {
    if (resource) resource->Release();
    resource = nullptr;
}

}  // namespace

// Maps -1..1 onto 0..65535; the added half makes the truncation round to nearest. A sine of 0
// gives 32767.5 + 0.5 = 32768.
std::uint16_t r_SineTexelL16(std::uint32_t i, std::uint32_t n) {
    return static_cast<std::uint16_t>(std::trunc((Sine(i, n) + 1.0f) * 0.5f * 65535.0f + 0.5f));
}

std::uint8_t r_SineTexelL8(std::uint32_t i, std::uint32_t n) {
    return static_cast<std::uint8_t>(std::trunc((Sine(i, n) + 1.0f) * 0.5f * 255.0f + 0.5f));
}

// No half is added here, so a sine of 0 gives 127.5 cut to 127, where r_SineTexelL8 gives 128.
std::uint8_t r_SineTexelARGB(std::uint32_t i, std::uint32_t n) {
    return static_cast<std::uint8_t>(std::trunc((Sine(i, n) + 1.0f) * 0.5f * 255.0f));
}

// Expects a draw from 0 to 32767. The 0.5 / 255 term is half a step, so the result rounds to
// nearest: 0 becomes 0.5 and then 0, 16384 becomes 128, and 32767 becomes 255.5 and then 255. A
// larger draw could leave the byte range.
std::uint8_t r_NoiseChannel(std::int32_t draw) {
    return static_cast<std::uint8_t>(std::trunc((static_cast<double>(draw) / 32767.0 + 0.5 / 255.0) * 255.0));
}

CGlobalShaderTextures& CGlobalShaderTextures::Instance() {
    static CGlobalShaderTextures textures;
    return textures;
}

// What Term releases at exit must outlive this object: made first, those
// statics go after it.
CGlobalShaderTextures::CGlobalShaderTextures() {
    gfx::HeldObjectCount();
    GetResourceMgr();
}

// Returns true even when some textures are null, and loaded_ then keeps them from being tried
// again until Free. Binding is a separate step.
bool CGlobalShaderTextures::Init() {
    if (loaded_) return true;
    normalize_ = EngineTexture("Normalize.dds");
    clip_ = EngineTexture("Clip.dds");
    directionalClip_ = EngineTexture("DirectionalClip.dds");
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    BuildNoise(device);
    BuildSineTable(device);
    BuildDepthEncode(device);
    black_ = MakeSolid(device, kBlack);
    white_ = MakeSolid(device, kWhite);
    ++builds_;
    loaded_ = true;
    return true;
}

void CGlobalShaderTextures::BuildNoise(gfx::IDevice* device) {
    // The fixed seed gives the same noise at each build. One number drawn beforehand reseeds the
    // generator at the end, on failure too, so later users do not all continue from the fixed
    // noise sequence.
    const std::int32_t resume = rt_rand();
    rt_srand(kNoiseSeed);
    gfx::IVolumeTexture* volume = nullptr;
    gfx::LockedBox locked;
    if (device && gfx::Succeeded(device->CreateVolumeTexture(kNoiseVolumeSide, kNoiseVolumeSide, kNoiseVolumeSide, 1, 0,
                                                             gfx::FMT_A8R8G8B8, gfx::POOL_MANAGED, &volume))) {
        if (gfx::Succeeded(volume->LockBox(0, &locked, nullptr, 0)) && locked.bits) {
            for (std::uint32_t z = 0; z < kNoiseVolumeSide; ++z) {
                for (std::uint32_t y = 0; y < kNoiseVolumeSide; ++y) {
                    auto* const row = static_cast<std::uint8_t*>(locked.bits) + std::int64_t{locked.slicePitch} * z +
                                      std::int64_t{locked.rowPitch} * y;
                    for (std::uint32_t x = 0; x < kNoiseVolumeSide; ++x) {
                        // Separate declarators fix the order of the draws as alpha, blue, green,
                        // red. Inside one expression the order would be unspecified and the noise
                        // could differ between compilers.
                        const std::uint32_t a = r_NoiseChannel(rt_rand()), b = r_NoiseChannel(rt_rand());
                        const std::uint32_t g = r_NoiseChannel(rt_rand()), r = r_NoiseChannel(rt_rand());
                        StoreTexel(row + 4 * x, a << 24 | r << 16 | g << 8 | b);
                    }
                }
            }
            volume->UnlockBox(0);
            // The member takes the volume only once it is filled; a volume that does not lock is
            // released instead.
            noise_ = QVRef<gfx::IVolumeTexture>::Adopt(volume);
        } else {
            volume->Release();
        }
    }
    rt_srand(static_cast<std::uint32_t>(resume));
}

// Prefers 16-bit luminance, then 8-bit, then A8R8G8B8. The choice rests on the format check alone:
// if creating or locking the chosen one fails, sine_ is left null and no other format is tried.
// FillRows accepts a null texture, so both failures end in the same Reset.
void CGlobalShaderTextures::BuildSineTable(gfx::IDevice* device) {
    if (AcceptsTextureFormat(gfx::FMT_L16)) {
        sine_ = MakeTexture(device, kSineTableL16Texels, 1, gfx::FMT_L16);
        if (!FillRows(sine_.Get(), 1, [](std::uint32_t, std::uint8_t* row) {
                for (std::uint32_t i = 0; i < kSineTableL16Texels; ++i) {
                    const std::uint16_t value = r_SineTexelL16(i, kSineTableL16Texels);
                    std::memcpy(row + 2 * i, &value, sizeof(value));
                }
            })) {
            sine_.Reset();
        }
    } else if (AcceptsTextureFormat(gfx::FMT_L8)) {
        sine_ = MakeTexture(device, kSineTableTexels, 1, gfx::FMT_L8);
        if (!FillRows(sine_.Get(), 1, [](std::uint32_t, std::uint8_t* row) {
                for (std::uint32_t i = 0; i < kSineTableTexels; ++i) row[i] = r_SineTexelL8(i, kSineTableTexels);
            })) {
            sine_.Reset();
        }
    } else {
        sine_ = MakeTexture(device, kSineTableTexels, 1, gfx::FMT_A8R8G8B8);
        if (!FillRows(sine_.Get(), 1, [](std::uint32_t, std::uint8_t* row) {
                for (std::uint32_t i = 0; i < kSineTableTexels; ++i) {
                    const std::uint32_t c = r_SineTexelARGB(i, kSineTableTexels);
                    // The value goes into all four channels, so a shader reads it from whichever
                    // one it samples.
                    StoreTexel(row + 4 * i, c << 24 | c << 16 | c << 8 | c);
                }
            })) {
            sine_.Reset();
        }
    }
}

void CGlobalShaderTextures::BuildDepthEncode(gfx::IDevice* device) {
    depthRG_ = MakeTexture(device, kDepthEncodeSide, kDepthEncodeSide, gfx::FMT_A8R8G8B8);
    depthBA_ = MakeTexture(device, kDepthEncodeSide, 1, gfx::FMT_A8R8G8B8);
    const bool rg = FillRows(depthRG_.Get(), kDepthEncodeSide, [](std::uint32_t y, std::uint8_t* row) {
        // The column goes to red and the row to green: x = 2, y = 3 stores 0x00020300. The second
        // map stores its column in blue, and alpha is 0 in both.
        for (std::uint32_t x = 0; x < kDepthEncodeSide; ++x) StoreTexel(row + 4 * x, x << 16 | y << 8);
    });
    const bool ba = rg && FillRows(depthBA_.Get(), 1, [](std::uint32_t, std::uint8_t* row) {
        for (std::uint32_t x = 0; x < kDepthEncodeSide; ++x) StoreTexel(row + 4 * x, x);
    });
    // The two maps are kept as a pair: if either fails, both are dropped.
    if (!rg || !ba) {
        depthRG_.Reset();
        depthBA_.Reset();
    }
}

// Needs Init first, since it passes on whatever the members hold. The black and white textures are
// not bound here.
void CGlobalShaderTextures::BindParams() {
    r_SetTextureParamFromResource(normalize_, sp::tNormalizationMap);
    r_SetTextureParamFromResource(clip_, sp::tClipMap);
    r_SetTextureParamFromResource(directionalClip_, sp::tDirectional_ClipMap);
    r_SetTextureParam(noise_.Get(), sp::tNoiseMap3D);
    r_SetTextureParam(sine_.Get(), sp::tSinTable);
    r_SetTextureParam(depthRG_.Get(), sp::tDepth_EncodeMapRG);
    r_SetTextureParam(depthBA_.Get(), sp::tDepth_EncodeMapBA);
}

void CGlobalShaderTextures::UnbindParams() {
    // Has to name the same parameters as BindParams, or one left out would stay bound.
    for (CTextureShaderParam* param : {&sp::tNormalizationMap, &sp::tClipMap, &sp::tDirectional_ClipMap,
                                       &sp::tNoiseMap3D, &sp::tSinTable, &sp::tDepth_EncodeMapRG,
                                       &sp::tDepth_EncodeMapBA}) {
        r_ClearTextureParam(*param);
    }
}

// No global parameter may keep a texture released here.
void CGlobalShaderTextures::Free() {
    const gfx::IBaseTexture* const owned[] = {noise_.Get(), sine_.Get(), depthRG_.Get(), depthBA_.Get(), black_.Get(),
                                              white_.Get()};
    // Walks the whole registry, because code elsewhere may have put one of these textures, such as
    // the black one, into some other parameter. This must come before the releases below, while
    // the addresses still identify live textures.
    for (CShaderParam* param = CShaderParam::GetFirst(); param; param = param->GetNext()) {
        if (param->GetType() != SPT_TEXTURE) continue;
        auto* const texture = dynamic_cast<CTextureShaderParam*>(param);
        if (!texture) continue;
        for (const gfx::IBaseTexture* held : owned) {
            // Without the null test, a texture that was never made would match each empty
            // parameter.
            if (held && texture->Get() == held) r_ClearTextureParam(*texture);
        }
    }
    ReleaseResource(normalize_);
    ReleaseResource(clip_);
    ReleaseResource(directionalClip_);
    noise_.Reset();
    sine_.Reset();
    depthRG_.Reset();
    depthBA_.Reset();
    black_.Reset();
    white_.Reset();
    loaded_ = false;
}
