// The renderer's half of the table: the pointer to the engine's table and the
// eighteen entries the renderer writes into it at every start.
#pragma once

#include "render/render_bridge.h"

// The engine's table, as the renderer reaches it; set by r_SetupRenderBridge
// and never cleared.
extern RenderBridge* g_pRenderBridge;

// Stores the table's address and writes the renderer's entries; nothing else.
void r_SetupRenderBridge(RenderBridge* bridge);

// Starts or restarts the device for the requested mode.
bool r_InitDevice(const RenderInitRecord* record);
// The device objects go, then the cursor shows again.
void r_ReleaseDeviceObjects();
// The global shader textures, the shadow-blur materials and the world's
// render data.
void r_FreeSceneResources();
// The whole shutdown, once, at client shutdown.
void r_ShutdownRenderer();
// False for a null record or an index past its materials.
bool r_SetObjectMaterial(IModelRenderInstance* instance, std::uint32_t index, CMaterial* material);
// Null for a null record or an index past its materials; else the material
// with a use added for the caller.
CMaterial* r_GetObjectMaterial(IModelRenderInstance* instance, std::uint32_t index);
IModelRenderData* r_CreateModelRenderData(IInStream* stream);
IModelRenderInstance* r_CreateModelInstanceRenderData(CModelInstance* instance);
// A cleared reference from the pool; null when the pool does not exist.
CTextureRef* r_AllocTextureRef();
// Releases what the reference holds and gives it back; nothing for null.
void r_FreeTextureRef(CTextureRef* ref);
// False for a null reference or name.
bool r_LoadTextureRef(CTextureRef* ref, const char* fileName);
void r_SetOverrideEffect(const char* effectFile);
double r_MeasureFillRate(CMaterial* material);
