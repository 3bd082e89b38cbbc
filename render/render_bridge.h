// The one table through which the engine and the renderer reach each other.
// The engine owns it (g_RenderBridge): it zeroes it and writes its four
// entries when the client manager starts and at the end of its shutdown
// (r_ResetRenderBridge); at every renderer start the renderer stores its
// address and writes its eighteen entries (r_SetupRenderBridge, in
// render/startup/render_entries.h). The table is written before use and read
// without locks, on the main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/window/platform_window.h"
#include "qv_render_mode.h"
#include "qv_result.h"

class CMaterial;
class CModelInstance;
class CQVObject;
class CTextureRef;
class IInStream;
class IModelRenderData;
class IModelRenderInstance;
struct ConsoleVar;
struct PerformanceStats;

// What r_InitDevice receives: a copy of the requested mode and the main window.
struct RenderInitRecord {
    RenderMode mode;
    PlatformWindowHandle window;
};

// The sky camera transform: position (3) and rotation quaternion (4).
inline constexpr int kSkyTransformWords = 7;

struct RenderBridge {
    // Engine entries.
    void (*GetSkyDef)(CQVObject*** objects, std::int32_t* count, float* transform);
    void (*RunConsoleString)(const char* line);
    ConsoleVar* (*GetConsoleVar)(const char* name);
    float (*GetConsoleVarFloat)(ConsoleVar* variable);  // 0 for null

    // The mode last started, written by the renderer; the restart hands it
    // back and the game's GetRenderMode copies it out, as one record.
    RenderMode StartedMode;

    std::uint8_t RendererUp;       // 1 after a successful start, 0 once taken down
    std::uint8_t RendererStarted;  // set with RendererUp; cleared by the client manager's shutdown

    // Renderer entries.
    bool (*InitDevice)(const RenderInitRecord* record);
    void (*ReleaseDeviceObjects)();
    void (*FreeSceneResources)();
    void (*ShutdownRenderer)();
    void (*FreeUnusedRenderResources)();
    void (*UpdateVideoTextures)(std::uint32_t elapsedMs);
    bool (*SetObjectMaterial)(IModelRenderInstance* instance, std::uint32_t index, CMaterial* material);
    CMaterial* (*GetObjectMaterial)(IModelRenderInstance* instance, std::uint32_t index);
    IModelRenderData* (*CreateModelRenderData)(IInStream* stream);
    IModelRenderInstance* (*CreateModelInstanceRenderData)(CModelInstance* instance);
    CTextureRef* (*AllocTextureRef)();
    void (*FreeTextureRef)(CTextureRef* ref);
    bool (*LoadTextureRef)(CTextureRef* ref, const char* fileName);
    std::uint32_t (*LoadWorldRenderData)(IInStream& stream);  // non-zero when read
    void (*FreeWorldRenderData)();
    void (*SetOverrideEffect)(const char* effectFile);
    double (*MeasureFillRate)(CMaterial* material);
    bool (*GetDeviceCaps)(PerformanceStats* stats);
};

// The restart hands the started mode back as one record.
static_assert(offsetof(RenderBridge, StartedMode) == 4 * sizeof(void*));
static_assert(offsetof(RenderBridge, RendererUp) == offsetof(RenderBridge, StartedMode) + sizeof(RenderMode));
static_assert(offsetof(RenderBridge, RendererStarted) == offsetof(RenderBridge, RendererUp) + 1);

// The engine's one table.
extern RenderBridge g_RenderBridge;

// --- The engine's half ------------------------------------------------------

// What the engine's half needs of the client manager. Every member may be
// null: no error text is kept, the console view stays as it is, and the sky
// has no objects and the identity transform.
struct RenderGlueHooks {
    void (*setError)(QVResult code, const char* detail) = nullptr;
    void (*restartConsole)() = nullptr;
    void (*getSkyDef)(CQVObject*** objects, std::int32_t* count, float* transform) = nullptr;
};
void r_SetRenderGlueHooks(const RenderGlueHooks& hooks);

// The model loader's and the client instances' hooks, both through the
// table's entries: a model's render data read from the rest of its file and
// checked against it, and an instance's render object. Installed after the
// table is reset, removed at the client manager's shutdown.
void r_InstallModelRenderHooks();
void r_RemoveModelRenderHooks();

// Zeroes the whole table and writes the four engine entries.
void r_ResetRenderBridge();
// The RendererUp byte.
bool r_IsRendererInitialised();
// Starts (or restarts) the renderer in the mode: the game hears event 4
// before a running device goes, then 5 and 3 once the new one is up, and the
// console's "DeviceName", "ScreenWidth", "ScreenHeight" and "BitDepth"
// describe the started mode. Called again from inside those events it does
// nothing and returns 0. A device that does not start gives 51
// (QV_ERRORLOADINGRENDERDLL, "Init Failed") with RendererUp clear.
QVResult r_InitRender(const RenderMode& mode);
// When the renderer is up: tells the client shell (event 4), releases the
// device objects and clears RendererUp. Always 0.
QVResult r_TermRender();
// r_InitRender with the mode last started; 0 when no renderer was ever
// started (the engine never starts one by itself).
QVResult r_RestartRender();
