// The renderer's fixed orders: what it registers when the device is made,
// and how it goes down.
#include "core/startup/main_window.h"
#include "render/custom/custom_render_device.h"
#include "render/custom/vertex_decl_mgr.h"
#include "render/device/d3d_device.h"
#include "render/interface/renderer_interface.h"
#include "render/mesh/vertex_decl_cache.h"
#include "render/startup/render_entries.h"
#include "render/startup/render_steps.h"
#include "render/startup/resource_types.h"
#include "render/world/render_world_data.h"

namespace {

void Run(const char* name, void (*step)()) {
    r_TraceStep(name);
    step();
}

void Run(const char* name, void (*step)(const char*), const char* extension) {
    r_TraceStep((std::string(name) + " " + extension).c_str());
    step(extension);
}

void ShowCursor() {
    if (IPlatformWindow* const backend = sys_GetWindowBackend()) backend->ShowCursor(true);
}

void ReleaseDeviceObjectsAndShowCursor() {
    r_TraceStep("CD3DDevice::ReleaseDeviceObjects");
    r_GetDevice().ReleaseDeviceObjects();
    Run("ShowCursor", ShowCursor);
}

}  // namespace

void r_RegisterResourceTypes() {
    Run("CShaderLibMgr::LoadAll", r_LoadShaderLibraries);
    Run("CMaterialLibMgr::LoadAll", r_LoadMaterialLibraries);
    for (const char* type : {"dds", "Mesh00p"}) Run("RegisterType", r_RegisterResourceType, type);
    for (const char* extension : {"dds", "Mesh00p", "Mat00", "TxAnm00", "bik"}) {
        Run("RegisterHandler", r_RegisterFileHandler, extension);
    }
    Run("CD3DDrawPrim::LoadEffects", r_LoadDrawPrimEffects);
    Run("CGlobalShaderTextures::Init", r_InitGlobalShaderTextures);
    Run("CShadowBlurMaterials::Load", r_LoadShadowBlurMaterials);
    Run("StartVideoLibrary", r_StartVideoLibrary);
    Run("InitModelDecals", r_InitModelDecals);
}

void r_ReleaseDeviceObjects() { ReleaseDeviceObjectsAndShowCursor(); }

void r_FreeSceneResources() {
    Run("CGlobalShaderTextures::Release", r_ReleaseGlobalShaderTextures);
    Run("CShadowBlurMaterials::Release", r_ReleaseShadowBlurMaterials);
    Run("FreeWorldRenderData", r_FreeWorldRenderData);
}

void r_ShutdownRenderer() {
    // A frame left open keeps no target past its device.
    r_GetRendererInterface().ForgetTarget();
    ReleaseDeviceObjectsAndShowCursor();
    // The blur's materials would outlive the manager that deletes them
    // (nothing when the scene resources were freed first).
    r_ReleaseShadowBlurMaterials();
    Run("CMaterialMgr::Term", r_TermMaterials);
    Run("CShaderMgr::Term", r_TermShaders);
    Run("CD3DDrawPrim::Release", r_ReleaseDrawPrim);
    Run("CTextureAnimMgr::Term", r_TermTextureAnims);
    Run("CMaterialLibMgr::Term", r_TermMaterialLibraries);
    // The other handlers and both resource types stay registered.
    for (const char* extension : {"dds", "Mat00"}) Run("UnregisterHandler", r_UnregisterFileHandler, extension);
    Run("TermModelDecals", r_TermModelDecals);
    // Textures made on this device must not outlive it, even when the scene
    // resources were not freed first (nothing when they were).
    r_ReleaseGlobalShaderTextures();
    // Video textures live on this device too; draw-prim and the materials
    // have let go of theirs by now.
    r_CloseVideoTextures();
    r_TraceStep("CD3DDevice::Term");
    // The shared declarations were held for the renderer's life.
    VertexDeclCache::Instance().Clear();
    CCustomRenderDevice::Instance().ReleaseBuffers();
    CVertexDeclMgr::Instance().Term();
    r_GetDevice().Term();
    r_TraceStep("CD3DShell::Term");
    r_GetShell().Term();
}
