#include "render/startup/render_steps.h"

#include "core/base/strings.h"
#include "render/custom/custom_render_device.h"
#include "render/effects/global_shader_textures.h"
#include "render/materials/material_asset_handler.h"
#include "render/mesh/mesh_format.h"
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

// Only the material, mesh and texture handlers exist so far.
void r_RegisterFileHandler(const char* extension) {
    if (SafeStrEqualNoCase(extension, "Mat00")) r_RegisterMaterialHandler();
    if (SafeStrEqualNoCase(extension, kMeshExtension)) r_RegisterMeshFileHandler();
    if (SafeStrEqualNoCase(extension, "dds")) r_RegisterTextureHandler();
}
// Only the mesh and texture types exist so far.
void r_RegisterResourceType(const char* extension) {
    if (SafeStrEqualNoCase(extension, kMeshExtension)) r_RegisterMeshResourceType();
    if (SafeStrEqualNoCase(extension, "dds")) r_RegisterTextureResourceType();
}
void r_LoadDrawPrimEffects() {}
void r_InitGlobalShaderTextures() { CGlobalShaderTextures::Instance().Init(); }
void r_LoadShadowBlurMaterials() { CShadowBlurMaterials::Instance().Load(); }
void r_StartVideoLibrary() {}
void r_InitModelDecals() {}

void r_ReleaseDrawPrim() {}
void r_TermTextureAnims() {}
void r_UnregisterFileHandler(const char* extension) {
    if (SafeStrEqualNoCase(extension, "Mat00")) r_UnregisterMaterialHandler();
    if (SafeStrEqualNoCase(extension, "dds")) r_UnregisterTextureHandler();
}
void r_TermModelDecals() {}

void r_ReleaseGlobalShaderTextures() { CGlobalShaderTextures::Instance().Free(); }
void r_ReleaseShadowBlurMaterials() { CShadowBlurMaterials::Instance().Release(); }
void r_FreeUnusedTextureAnims() {}

void r_ReleaseCustomRenderBuffers() { CCustomRenderDevice::Instance().ReleaseBuffers(); }
bool r_RestoreCustomRenderBuffers() { return CCustomRenderDevice::Instance().CreateBuffers(); }
void r_NewCustomRenderFrame() {
    r_TraceStep("r_NewCustomRenderFrame");
    CCustomRenderDevice::Instance().NewFrame();
}
void r_MakeCubicEnvMap(float, float, float, std::uint32_t, const char*) { r_TraceStep("r_MakeCubicEnvMap"); }
void r_ScreenShot(const char*) { r_TraceStep("r_ScreenShot"); }
// No other owner has device objects yet, so each has all of them back.
void r_ReleaseVideoTextureObjects() {}
bool r_RestoreVideoTextureObjects() { return true; }


double r_MeasureFillRateOf(CMaterial*) { return 0; }
