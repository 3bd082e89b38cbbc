#include "render/startup/render_steps.h"

#include "core/base/strings.h"
#include "render/capture/cube_env_map.h"
#include "render/capture/fill_rate.h"
#include "render/capture/screenshot.h"
#include "render/custom/custom_render_device.h"
#include "render/decals/model_decals.h"
#include "render/drawprim/draw_prim.h"
#include "render/effects/global_shader_textures.h"
#include "render/materials/material_asset_handler.h"
#include "render/mesh/mesh_format.h"
#include "render/textures/anim/texture_anim_asset_handler.h"
#include "render/textures/anim/texture_anim_mgr.h"
#include "render/scene/shadows/shadow_volume_material.h"
#include "render/scene/shadows/shadow_volume_pass.h"
#include "render/textures/mesh_resource_type.h"
#include "render/textures/texture_ref.h"
#include "render/textures/texture_resource_type.h"

namespace {

std::vector<std::string>* g_trace = nullptr;

}  // namespace

void r_SetStepTrace(std::vector<std::string>* trace) { g_trace = trace; }

void r_TraceStep(const char* name) {
    if (g_trace && name) g_trace->emplace_back(name);
}

// Only the material, mesh, texture and texture-animation handlers exist so far.
void r_RegisterFileHandler(const char* extension) {
    if (SafeStrEqualNoCase(extension, "Mat00")) r_RegisterMaterialHandler();
    if (SafeStrEqualNoCase(extension, kTextureAnimExtension)) r_RegisterTextureAnimHandler();
    if (SafeStrEqualNoCase(extension, kMeshExtension)) r_RegisterMeshFileHandler();
    if (SafeStrEqualNoCase(extension, "dds")) r_RegisterTextureHandler();
}
// Only the mesh and texture types exist so far.
void r_RegisterResourceType(const char* extension) {
    if (SafeStrEqualNoCase(extension, kMeshExtension)) r_RegisterMeshResourceType();
    if (SafeStrEqualNoCase(extension, "dds")) r_RegisterTextureResourceType();
}
void r_LoadDrawPrimEffects() { r_DrawPrim().LoadEffects(); }
void r_InitGlobalShaderTextures() { CGlobalShaderTextures::Instance().Init(); }
// The blur's two materials and the rigid shadow-volume one live together.
void r_LoadShadowBlurMaterials() {
    CShadowBlurMaterials::Instance().Load();
    CShadowVolumeMaterial::Instance().Load();
}
void r_StartVideoLibrary() {}
void r_InitModelDecals() { InitModelDecals(); }

void r_ReleaseDrawPrim() { r_DrawPrim().ReleaseEffects(); }
void r_TermTextureAnims() { CTextureAnimMgr::Instance().Term(); }
void r_UnregisterFileHandler(const char* extension) {
    if (SafeStrEqualNoCase(extension, "Mat00")) r_UnregisterMaterialHandler();
    if (SafeStrEqualNoCase(extension, "dds")) r_UnregisterTextureHandler();
}
void r_TermModelDecals() { TermModelDecals(); }

void r_ReleaseGlobalShaderTextures() { CGlobalShaderTextures::Instance().Free(); }
void r_ReleaseShadowBlurMaterials() {
    CShadowBlurMaterials::Instance().Release();
    CShadowVolumeMaterial::Instance().Release();
}
void r_FreeUnusedTextureAnims() { CTextureAnimMgr::Instance().FreeUnused(); }

void r_ReleaseCustomRenderBuffers() { CCustomRenderDevice::Instance().ReleaseBuffers(); }
bool r_RestoreCustomRenderBuffers() { return CCustomRenderDevice::Instance().CreateBuffers(); }
void r_NewCustomRenderFrame() {
    r_TraceStep("r_NewCustomRenderFrame");
    CCustomRenderDevice::Instance().NewFrame();
}
void r_MakeCubicEnvMap(float x, float y, float z, std::uint32_t size, const char* fileName) {
    r_TraceStep("r_MakeCubicEnvMap");
    r_SaveCubicEnvMap(QVVector(x, y, z), size, fileName);
}
void r_ScreenShot(const char* fileName) {
    r_TraceStep("r_ScreenShot");
    r_SaveScreenShot(fileName);
}
// No other owner has device objects yet, so each has all of them back.
void r_ReleaseVideoTextureObjects() {}
bool r_RestoreVideoTextureObjects() { return true; }


double r_MeasureFillRateOf(CMaterial* material) { return r_MeasureFillRateWith(material); }
