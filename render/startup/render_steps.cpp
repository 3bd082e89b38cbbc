/*
 * Gives bodies to steps that the start-up, shutdown and lost-device orders call. A step does
 * little itself: it forwards to the singleton or function that owns the work, and the registration
 * steps first pick that function by file extension. The orders reach the steps through plain
 * function pointers, so a step keeps its signature and takes what else it needs from singletons. A
 * trace shared by all of them records names while one is set.
 */
#include "render/startup/render_steps.h"

#include "core/base/strings.h"
#include "render/capture/cube_env_map.h"
#include "render/capture/fill_rate.h"
#include "render/capture/screenshot.h"
#include "render/custom/custom_render_device.h"
#include "render/decals/model_decals.h"
#include "render/device/d3d_device.h"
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
#include "render/video/bik_asset_handler.h"
#include "render/video/bink_library.h"
#include "render/video/video_texture_mgr.h"

namespace {

// Borrowed, not owned: whoever sets the vector keeps it alive until another pointer or null is
// set. Null means no tracing.
std::vector<std::string>* g_trace = nullptr;

}  // namespace

void r_SetStepTrace(std::vector<std::string>* trace) { g_trace = trace; }

// The name is copied into the vector, so a caller may pass the text of a temporary string, as the
// lifecycle code does when it joins a step name and an extension.
void r_TraceStep(const char* name) {
    if (g_trace && name) g_trace->emplace_back(name);
}

namespace {

// What the video textures need of the running device.
VideoDevice DescribeVideoDevice(CD3DDevice& device) {
    VideoDevice facts;
    facts.device = device.GetDevice();
    // With no device the default facts go back and the capability questions are not asked.
    if (!facts.device) return facts;
    facts.dynamicTextures = (device.GetCaps().caps2 & kCaps2DynamicTextures) != 0;
    facts.autoGenMipMaps = device.CanAutoGenMipMaps(gfx::FMT_A8R8G8B8, false, false, false);
    // Differs from the question above only in its last argument, which asks about dynamic
    // textures; the two answers are kept apart.
    facts.autoGenMipMapsDynamic = device.CanAutoGenMipMaps(gfx::FMT_A8R8G8B8, false, false, true);
    return facts;
}

}  // namespace

// Separate tests rather than an else chain. Case is ignored, and an extension that matches none of
// them registers nothing and reports nothing.
void r_RegisterFileHandler(const char* extension) {
    if (SafeStrEqualNoCase(extension, "Mat00")) r_RegisterMaterialHandler();
    if (SafeStrEqualNoCase(extension, kTextureAnimExtension)) r_RegisterTextureAnimHandler();
    if (SafeStrEqualNoCase(extension, kMeshExtension)) r_RegisterMeshFileHandler();
    if (SafeStrEqualNoCase(extension, "dds")) r_RegisterTextureHandler();
    if (SafeStrEqualNoCase(extension, "bik")) video_RegisterAssetHandler();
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
// Without the module videos stay off; the library has said why.
void r_StartVideoLibrary() {
    BinkLibrary::Instance().Load();
    // Runs whatever Load achieved, so the manager has the facts of the current device even when
    // the module is absent.
    CVideoTextureMgr::Instance().SetDevice(DescribeVideoDevice(r_GetDevice()));
}
// The module stays loaded until the process ends: the next start finds it
// loaded, and unloading would lose what its libraries set up once.
void r_CloseVideoTextures() {
    // Term comes first, while the manager still has the device facts; only then do default facts
    // replace them, so it keeps no pointer to a device that is about to go.
    CVideoTextureMgr::Instance().Term();
    CVideoTextureMgr::Instance().SetDevice(VideoDevice{});
}
void r_InitModelDecals() { InitModelDecals(); }

void r_ReleaseDrawPrim() { r_DrawPrim().ReleaseEffects(); }
void r_TermTextureAnims() { CTextureAnimMgr::Instance().Term(); }
// Only the two extensions that the shutdown order passes have a branch; any other does nothing.
void r_UnregisterFileHandler(const char* extension) {
    if (SafeStrEqualNoCase(extension, "Mat00")) r_UnregisterMaterialHandler();
    if (SafeStrEqualNoCase(extension, "dds")) r_UnregisterTextureHandler();
}
void r_TermModelDecals() { TermModelDecals(); }

void r_ReleaseGlobalShaderTextures() { CGlobalShaderTextures::Instance().Free(); }
// The shutdown order calls this even when r_FreeSceneResources has already done so, therefore both
// Release calls have to accept having nothing loaded.
void r_ReleaseShadowBlurMaterials() {
    CShadowBlurMaterials::Instance().Release();
    CShadowVolumeMaterial::Instance().Release();
}
void r_FreeUnusedTextureAnims() { CTextureAnimMgr::Instance().FreeUnused(); }

void r_ReleaseCustomRenderBuffers() { CCustomRenderDevice::Instance().ReleaseBuffers(); }
// The result of CreateBuffers is passed on, so a restore can tell that buffers are lacking.
bool r_RestoreCustomRenderBuffers() { return CCustomRenderDevice::Instance().CreateBuffers(); }
// This step and the two after it write their own names to the trace, because they are not run
// through the lifecycle helper that does it for others.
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
void r_ReleaseVideoTextureObjects() { CVideoTextureMgr::Instance().ReleaseDeviceObjects(); }
// A video that cannot make its texture again shows nothing until the next
// restore; the device is back all the same.
bool r_RestoreVideoTextureObjects() {
    CVideoTextureMgr::Instance().RestoreDeviceObjects();
    return true;
}


double r_MeasureFillRateOf(CMaterial* material) { return r_MeasureFillRateWith(material); }
