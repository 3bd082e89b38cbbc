/*
 * Connects the engine's function table to the renderer. r_SetupRenderBridge keeps the table's
 * address in a global and writes the entries; some point at the small adapters below it, the
 * others at renderer functions directly. An adapter tests pointers where the function behind it
 * takes a reference, then forwards the call and hands back its result unchanged.
 */
#include "render/startup/render_entries.h"

#include "render/device/device_caps.h"
#include "render/startup/render_steps.h"
#include "render/textures/texture_ref.h"
#include "render/video/video_texture_mgr.h"
#include "render/world/render_world_data.h"

RenderBridge* g_pRenderBridge = nullptr;

void r_SetupRenderBridge(RenderBridge* bridge) {
    // Stored before the null test, so a null argument sets the global to null as well and writes
    // no entries.
    g_pRenderBridge = bridge;
    if (!bridge) return;
    bridge->InitDevice = r_InitDevice;
    bridge->ReleaseDeviceObjects = r_ReleaseDeviceObjects;
    bridge->FreeSceneResources = r_FreeSceneResources;
    bridge->ShutdownRenderer = r_ShutdownRenderer;
    bridge->FreeUnusedRenderResources = r_FreeUnusedRenderResources;
    bridge->UpdateVideoTextures = r_UpdateVideoTextures;
    bridge->SetObjectMaterial = r_SetObjectMaterial;
    bridge->GetObjectMaterial = r_GetObjectMaterial;
    bridge->CreateModelRenderData = r_CreateModelRenderData;
    bridge->CreateModelInstanceRenderData = r_CreateModelInstanceRenderData;
    bridge->AllocTextureRef = r_AllocTextureRef;
    bridge->FreeTextureRef = r_FreeTextureRef;
    bridge->LoadTextureRef = r_LoadTextureRef;
    bridge->LoadWorldRenderData = r_LoadWorldRenderData;
    bridge->FreeWorldRenderData = r_FreeWorldRenderData;
    bridge->SetOverrideEffect = r_SetOverrideEffect;
    bridge->MeasureFillRate = r_MeasureFillRate;
    bridge->GetDeviceCaps = r_GetDeviceCaps;
}

// Only the instance is tested; a null material goes on to the step as it is.
bool r_SetObjectMaterial(IModelRenderInstance* instance, std::uint32_t index, CMaterial* material) {
    return instance && r_SetInstanceMaterial(*instance, index, material);
}

CMaterial* r_GetObjectMaterial(IModelRenderInstance* instance, std::uint32_t index) {
    return instance ? r_GetInstanceMaterial(*instance, index) : nullptr;
}

IModelRenderData* r_CreateModelRenderData(IInStream* stream) { return stream ? r_ReadModelRenderData(*stream) : nullptr; }

IModelRenderInstance* r_CreateModelInstanceRenderData(CModelInstance* instance) {
    return instance ? r_MakeInstanceRenderData(*instance) : nullptr;
}

CTextureRef* r_AllocTextureRef() { return r_TakeTextureRef(); }

// Null is not filtered here but passed to r_GiveTextureRef.
void r_FreeTextureRef(CTextureRef* ref) { r_GiveTextureRef(ref); }

// The tests run left to right, so Load is reached only with both pointers set.
bool r_LoadTextureRef(CTextureRef* ref, const char* fileName) { return ref && fileName && ref->Load(fileName); }

void r_SetOverrideEffect(const char* effectFile) { r_ApplyOverrideEffect(effectFile); }

double r_MeasureFillRate(CMaterial* material) { return r_MeasureFillRateOf(material); }
