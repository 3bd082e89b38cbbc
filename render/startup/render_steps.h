// The steps of the renderer's start-up, shutdown and lost-device handling
// whose work belongs to other parts of the renderer. Each is declared here so
// that the orders that call them are written once; a part that is built
// gives its steps their bodies (materials, targets, effects), and the others
// keep the least body that is honest about it (nothing done, nothing made:
// false or null).
//
// While a step trace is set, the orders append the name of every step they
// run to it (tests read the orders back).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CMaterial;
class CModelInstance;
class CTextureRef;
class IInStream;
class IModelRenderData;
class IModelRenderInstance;

void r_SetStepTrace(std::vector<std::string>* trace);
void r_TraceStep(const char* name);

// Start-up (r_RegisterResourceTypes).
void r_LoadShaderLibraries();
void r_LoadMaterialLibraries();
void r_RegisterResourceType(const char* extension);
void r_RegisterFileHandler(const char* extension);
void r_LoadDrawPrimEffects();
void r_InitGlobalShaderTextures();
void r_LoadShadowBlurMaterials();
void r_StartVideoLibrary();
void r_InitModelDecals();

// Shutdown (r_ShutdownRenderer).
void r_TermMaterials();
// Effects are device objects: they go before the device does.
void r_TermShaders();
void r_ReleaseDrawPrim();
void r_TermTextureAnims();
void r_TermMaterialLibraries();
void r_UnregisterFileHandler(const char* extension);
void r_TermModelDecals();
// Every video closes; the video library stays loaded.
void r_CloseVideoTextures();

// Scene resources and unused resources.
void r_ReleaseGlobalShaderTextures();
void r_ReleaseShadowBlurMaterials();
void r_FreeUnusedTextureAnims();
void r_FreeUnusedMaterials();

// The device objects of the other owners: released when the device is lost
// or reset, made again afterwards (false when some could not be).
void r_ReleaseEffectObjects();
bool r_RestoreEffectObjects();
void r_ReleaseSurfaceList();
bool r_RestoreSurfaceList();
void r_ReleaseCustomRenderBuffers();
bool r_RestoreCustomRenderBuffers();
void r_ReleaseVideoTextureObjects();
bool r_RestoreVideoTextureObjects();

// The renderer interface's frame and files.
// The custom-render device's buffer rings start a new frame after each present.
void r_NewCustomRenderFrame();
// A cube map of the scene around the position, saved under the file name.
void r_MakeCubicEnvMap(float x, float y, float z, std::uint32_t size, const char* fileName);
// The screen saved under the file name.
void r_ScreenShot(const char* fileName);

// The gamma ramp, rebuilt so that the device always receives a fresh one.
void RefreshGammaRamp();

// Behind the table's entries.
bool r_SetInstanceMaterial(IModelRenderInstance& instance, std::uint32_t index, CMaterial* material);
CMaterial* r_GetInstanceMaterial(IModelRenderInstance& instance, std::uint32_t index);
IModelRenderData* r_ReadModelRenderData(IInStream& stream);
IModelRenderInstance* r_MakeInstanceRenderData(CModelInstance& instance);
void r_ApplyOverrideEffect(const char* effectFile);
double r_MeasureFillRateOf(CMaterial* material);
