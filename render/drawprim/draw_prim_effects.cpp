/*
 * Builds and keeps what draw-prim draws with: two vertex declarations made through the
 * custom-render interface and one effect per blend mode from the shader manager. Load fills the
 * single shared instance, the getters hand out its pointers without adding references, and Release
 * empties it. Declarations are given back to the interface that made them, while effects are
 * merely forgotten. Pointers fetched before a Load or Release must not be used after it.
 */
#include "render/drawprim/draw_prim_effects.h"

#include "files/manager/file_mgr.h"
#include "qv_custom_render.h"
#include "render/effects/shader_mgr.h"

namespace {

QV_HOLDER(IQVCustomRender, g_drawPrimCustomRender, kQVCustomRenderName, kQVCustomRenderVersion);

const QVVertexElement kTexturedElements[] = {{0, QVVERTEX_FLOAT3, QVUSAGE_POSITION, 0},
                                             {0, QVVERTEX_COLOR, QVUSAGE_COLOR, 0},
                                             {0, QVVERTEX_FLOAT2, QVUSAGE_TEXCOORD, 0}};
const QVVertexElement kMaterialElements[] = {{0, QVVERTEX_FLOAT3, QVUSAGE_POSITION, 0},
                                             {0, QVVERTEX_COLOR, QVUSAGE_COLOR, 0},
                                             {0, QVVERTEX_FLOAT2, QVUSAGE_TEXCOORD, 0},
                                             {0, QVVERTEX_FLOAT3, QVUSAGE_NORMAL, 0},
                                             {0, QVVERTEX_FLOAT3, QVUSAGE_TANGENT, 0},
                                             {0, QVVERTEX_FLOAT3, QVUSAGE_BINORMAL, 0}};

const char* const kEffectFiles[kDrawPrimBlendModes] = {"DrawPrimModulateNoBlend.fx", "DrawPrimModulateAdditive.fx",
                                                       "DrawPrimModulateTranslucent.fx"};

// The element count comes from the array type, so it cannot drift from the table. Without the
// interface the result is null, which Load reports as false.
template <std::uint32_t N>
CVertexDecl* MakeDecl(const QVVertexElement (&elements)[N]) {
    CVertexDecl* declaration = nullptr;
    if (g_drawPrimCustomRender) g_drawPrimCustomRender->CreateVertexDeclaration(N, elements, &declaration);
    return declaration;
}

void ReleaseDecl(CVertexDecl*& declaration) {
    if (declaration && g_drawPrimCustomRender) g_drawPrimCustomRender->ReleaseVertexDeclaration(declaration);
    // Cleared through the reference, so a second release does nothing.
    declaration = nullptr;
}

}  // namespace

CDrawPrimEffects& CDrawPrimEffects::Instance() {
    static CDrawPrimEffects effects;
    return effects;
}

bool CDrawPrimEffects::Load() {
    ReleaseDecl(textured_);
    ReleaseDecl(material_);
    textured_ = MakeDecl(kTexturedElements);
    material_ = MakeDecl(kMaterialElements);
    bool loaded = textured_ && material_;
    // A missing effect does not stop the loop; the other modes are still loaded.
    for (std::uint32_t mode = 0; mode < kDrawPrimBlendModes; ++mode) {
        char path[260] = {};
        MakeEngineFilePath(kEngineFileShader, kEffectFiles[mode], path, sizeof(path));
        effects_[mode] = CShaderMgr::Instance().LoadEffect(path);
        loaded = loaded && effects_[mode];
    }
    return loaded;
}

void CDrawPrimEffects::Release() {
    ReleaseDecl(textured_);
    ReleaseDecl(material_);
    for (CEffect*& effect : effects_) effect = nullptr;
}

CEffect* CDrawPrimEffects::GetEffect(std::int32_t blendMode) const {
    const bool known = blendMode >= 0 && blendMode < static_cast<std::int32_t>(kDrawPrimBlendModes);
    // Both -1 and 3 select entry 0. The entry may still be null if its effect failed to load.
    return effects_[known ? blendMode : 0];
}
