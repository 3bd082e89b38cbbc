// The run-time binding of the video module "Binkw32.dll": its ten required
// operations and the optional memory and sound hooks, looked up by the names
// of one table. Video playback is available exactly while it is loaded.
// Main thread only.
#pragma once

#include "core/os/os_module.h"
#include "qv_video.h"

struct BinkFunctions {
    QVVideoOpenFn open = nullptr;
    QVVideoCloseFn close = nullptr;
    QVVideoWaitFn wait = nullptr;
    QVVideoCopyToBufferFn copyToBuffer = nullptr;
    QVVideoDoFrameFn doFrame = nullptr;
    QVVideoNextFrameFn nextFrame = nullptr;
    QVVideoPauseFn pause = nullptr;
    QVVideoSetOnOffFn setVideoOnOff = nullptr;
    QVVideoSetOnOffFn setSoundOnOff = nullptr;
    QVVideoGotoFn gotoFrame = nullptr;
    // Optional.
    QVVideoSetMemoryFn setMemory = nullptr;
    QVVideoSetSoundSystemFn setSoundSystem = nullptr;
    QVVideoSoundOpenFn openDirectSound = nullptr;
};

// An export of an in-process stand-in for the module (tests).
struct BinkTestExport {
    const char* name;
    void* address;
};

class BinkLibrary {
public:
    static BinkLibrary& Instance();

    // Nothing when already loaded. Loads the module (next to the running
    // binary, or the file QV_VIDEO_MODULE names), hands it the engine heap
    // and binds every entry; false, with a console line, when it is missing
    // or lacks a required entry, and then nothing stays loaded.
    bool Load();
    void Unload();
    bool IsLoaded() const { return loaded_; }
    const BinkFunctions& Functions() const { return functions_; }

    // Tests: from now on Load binds these exports (ending at a null name)
    // instead of loading a module; null goes back to the module.
    void SetTestExports(const BinkTestExport* exports) { testExports_ = exports; }

private:
    bool OpenModule();
    void* FindExport(const char* name) const;

    OsModule module_ = nullptr;
    bool loaded_ = false;
    const BinkTestExport* testExports_ = nullptr;
    BinkFunctions functions_;
};

// The allocator the module is given: the engine heap, null when it is out of
// memory (never an invalid non-null answer).
void* bink_EngineAlloc(std::size_t bytes);
void bink_EngineFree(void* block);
