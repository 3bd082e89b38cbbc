// The game's client shell, implemented by the client game module and
// registered as "IClientShell.Default" (version 4). The engine calls it every
// frame and on the events of the window, the session and the renderer.
//
// Later slots (touch, sounds, packets, console prints, keys, world and object
// notifications) follow OnEvent in this order as the engine comes to call them.
#pragma once

#include <cstdint>

#include "qv_registry.h"
#include "qv_result.h"

inline constexpr const char* kClientShellName = "IClientShell.Default";
inline constexpr std::uint32_t kClientShellVersion = 4;

class CQVObject;   // an object handle as the engine hands it out
struct QVRotation;
struct RenderMode;  // the renderer's display-mode record
struct QVGuid;      // 16 bytes

// The codes of OnEvent.
enum : std::uint32_t {
    CLIENTSHELL_EVENT_ERROR = 1,         // value: the code, 81 when kicked, or 0
    CLIENTSHELL_EVENT_MODE_APPLIED = 3,
    CLIENTSHELL_EVENT_RENDERER_DOWN = 4,
    CLIENTSHELL_EVENT_RENDERER_UP = 5,
    CLIENTSHELL_EVENT_FOCUS_LOST = 6,
    CLIENTSHELL_EVENT_FOCUS_BACK = 7,
};

class IClientShell : public IQVInterface {
public:
    virtual void PreUpdate() = 0;                                                        // 1
    virtual void PostUpdate() = 0;                                                       // 2
    virtual void Update() = 0;                                                           // 3
    virtual void OnObjectRotate(CQVObject* object, bool jump, QVRotation* rotation) = 0; // 4
    // The result becomes the result of the client manager's Init; 0 success.
    virtual QVResult OnEngineInitialized(RenderMode* mode, QVGuid* applicationGuid) = 0;  // 5
    virtual void OnEngineTerm() = 0;                                                     // 6
    virtual void OnEvent(std::uint32_t code, std::uint32_t value) = 0;                   // 7

protected:
    ~IClientShell() = default;
};
