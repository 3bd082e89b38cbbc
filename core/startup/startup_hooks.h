// What start-up, the main loop and the window procedure call in the client
// manager, the renderer and the sound manager. Those subsystems sit above the
// core, so the executable hands their functions over once before EngineMain
// (app/main.cpp); tests hand over recording fakes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qv_result.h"

class CClientMgr;
class ICommandLineArgs;

struct StartupHooks {
    // System-dependent start-up and shutdown (sys_Init, sys_Term).
    std::uint32_t (*systemInit)() = nullptr;
    void (*systemTerm)() = nullptr;

    // The client manager: CreateClientMgr (null when the allocation failed),
    // CClientMgr::Init with the process's command line and the configuration
    // files, one frame, Term, and the destructor followed by mem_Free.
    CClientMgr* (*createClientMgr)() = nullptr;
    QVResult (*initClientMgr)(CClientMgr* manager, const ICommandLineArgs* commandLine, std::uint32_t fileCount,
                              const char* const* files) = nullptr;
    QVResult (*updateClientMgr)(CClientMgr* manager) = nullptr;
    void (*termClientMgr)(CClientMgr* manager) = nullptr;
    void (*deleteClientMgr)(CClientMgr* manager) = nullptr;

    // A user file's path in the user folder (the file manager's
    // GetUserFilePath), bounded by size.
    void (*userFilePath)(const char* name, char* out, std::size_t size) = nullptr;

    // The renderer: the bridge's "initialised" byte, r_RestartRender, r_TermRender.
    bool (*isRendererInitialised)() = nullptr;
    QVResult (*restartRender)() = nullptr;
    QVResult (*termRender)() = nullptr;

    // The sound manager: its "initialised" byte, PauseSounds, ResumeSounds
    // and its stop-all slot.
    bool (*isSoundInitialised)() = nullptr;
    void (*pauseSounds)() = nullptr;
    void (*resumeSounds)() = nullptr;
    void (*stopAllSounds)(bool keepFlagged) = nullptr;
};

// Replaces the hooks; a null member takes its default: sys_Init and sys_Term,
// no client manager (creation fails), the data folder for user files, the
// renderer down and the sound manager not started.
void sys_SetStartupHooks(const StartupHooks& hooks);
const StartupHooks& sys_GetStartupHooks();

// The data folder followed by the name, bounded by size (the default).
void sys_DefaultUserFilePath(const char* name, char* out, std::size_t size);

// The one client manager while start-up owns it; null before it was created
// and after shutdown deleted it.
CClientMgr* sys_GetClientMgr();
void sys_SetClientMgr(CClientMgr* manager);
