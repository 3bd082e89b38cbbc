// One light's shadow volumes into the stencil buffer, the optional blur of
// that stencil mask into destination alpha, and the full-screen passes the
// blur draws with.
#pragma once

#include <cstdint>

#include "render/scene/view_params.h"

class CMaterial;
class CObjectBatchList;

// Pass types of the shadow-volume effects: depth-pass and depth-fail, for
// point-like lights and for directional ones.
inline constexpr std::uint32_t kShadowPassDepthFail = 8;
inline constexpr std::uint32_t kShadowPassDepthPass = 9;
inline constexpr std::uint32_t kShadowPassDirectionalDepthFail = 11;
inline constexpr std::uint32_t kShadowPassDirectionalDepthPass = 12;

// Render-target flag of a target whose depth texture the blur may use.
inline constexpr std::uint32_t kTargetFlagShadowBlur = 0x200;

// How the caller draws one of its volume lists sorted with a technique
// (the light's per-object callback goes in user).
struct ShadowListDrawer {
    void (*draw)(CObjectBatchList& list, std::uint32_t technique, void* user) = nullptr;
    void* user = nullptr;
};

// With "Light_ShadowVolume" on: stencil on, Z less, stencil cleared, the
// fast list then the robust list, Z equal again; the stencil stays on for
// the lit draw. Then the blur when "Light_ShadowBlur" asks for it.
void RenderShadowVolumes(const ViewParams& view, CObjectBatchList& fastList, CObjectBatchList& robustList,
                         const ShadowListDrawer& drawer, std::uint32_t fastTechnique, std::uint32_t robustTechnique);
// After the lit draw: stencil off and source blending back to source alpha.
void EndShadowVolumes();

// The stencil mask turned into a blurred destination alpha the lit draw is
// modulated by; false, with no state touched, when the view's target cannot
// take it or a blur material or its technique is missing.
bool RenderShadowBlur(const ViewParams& view);

// One clip-space triangle over the whole target per pass of the material's
// technique; false when the material has no such technique.
bool DrawFullScreenPass(const ViewParams& view, CMaterial* material, std::uint32_t detail, std::uint32_t technique);
// Whether DrawFullScreenPass would draw anything.
bool HasFullScreenTechnique(CMaterial* material, std::uint32_t detail, std::uint32_t technique);

// The clip-space corners of the full-screen triangle, stride 12.
inline constexpr float kFullScreenTriangle[9] = {-1, 1, 1, 3, 1, 1, -1, -3, 1};

// The two engine materials of the blur, loaded at renderer start and freed
// with the scene resources.
class CShadowBlurMaterials {
public:
    static CShadowBlurMaterials& Instance();
    // Loads what it can; a missing file leaves that material null.
    void Load();
    void Release();
    CMaterial* GetCopyStencil() const { return copyStencil_; }
    CMaterial* GetBlurBuffer() const { return blurBuffer_; }

private:
    CMaterial* copyStencil_ = nullptr;
    CMaterial* blurBuffer_ = nullptr;
};

inline constexpr char kCopyStencilMaterial[] = "ShadowBlur_CopyStencil.Mat00";
inline constexpr char kBlurBufferMaterial[] = "ShadowBlur_BlurBuffer.Mat00";
