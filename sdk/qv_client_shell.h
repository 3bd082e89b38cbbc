// The game's client shell, implemented by the client game module and
// registered as "IClientShell.Default" (version 4). The engine calls it every
// frame and on the events of the window, the session, the renderer, objects,
// sounds and the console. Slot 0 is the class name; the engine never asks it.
//
// Messages handed to the shell are readers valid only during the call: a
// shell that wants to keep one copies its bits. ProcessPacket, OnMessage and
// OnSFXMessage carry what a peer sent and must be read as untrusted.
#pragma once

#include <cstdint>

#include "qv_common.h"
#include "qv_console_print.h"
#include "qv_math_rotation.h"
#include "qv_math_vector.h"
#include "qv_model.h"
#include "qv_parsed_command.h"
#include "qv_registry.h"
#include "qv_render_mode.h"
#include "qv_result.h"
#include "qv_sound_info.h"

inline constexpr const char* kClientShellName = "IClientShell.Default";
inline constexpr std::uint32_t kClientShellVersion = 4;

class CQVObject;  // an object handle as the engine hands it out
class IQVMessageReader;
// The segment hit a sound's occlusion test offers the game.
struct QVSoundOcclusionHit;

// The application's identity: the client's network peers compare it.
struct QVGuid {
    std::uint8_t bytes[16] = {};
};

// Buffers the engine hands to the sound filter slots.
inline constexpr std::uint32_t kSoundFilterNameChars = 80;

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
    // Every frame, around Update.
    virtual void PreUpdate() = 0;   // 1
    virtual void PostUpdate() = 0;  // 2
    virtual void Update() = 0;      // 3
    // Told before the engine rotates the object (jump: no smoothing).
    virtual void OnObjectRotate(CQVObject* object, bool jump, QVRotation* rotation) = 0;  // 4
    // The shell fills the application GUID; the result becomes the result
    // of the client manager's Init (0 success).
    virtual QVResult OnEngineInitialized(RenderMode* mode, QVGuid* applicationGuid) = 0;  // 5
    // The first thing the engine does when it shuts down.
    virtual void OnEngineTerm() = 0;                                      // 6
    virtual void OnEvent(std::uint32_t code, std::uint32_t value) = 0;    // 7
    // The touch record describes the contact; it is the engine's.
    virtual void OnObjectTouch(CQVObject* object, CollisionInfo* touch, float force) = 0;  // 8
    // After each sound the engine started for the game or the server.
    virtual void OnPlaySound(PlaySoundInfo* info) = 0;  // 9
    // How much a hit between the listener and a sound dampens it:
    // occlusion (the smallest of all hits counts) and obstruction (the largest).
    virtual void OnSoundOcclusionHit(const QVSoundOcclusionHit* hit, float* occlusion, float* obstruction) = 0;  // 10
    // The secondary reverb of a place: a terminated name of at most 79
    // characters; false for none.
    virtual bool GetSoundFilterName(const QVVector& position, char* name) = 0;  // 11
    virtual bool GetSoundFilterParamCount(const char* filterName, std::uint32_t* count) = 0;  // 12
    // Parameter `index` of the filter: its name (at most size - 1 characters)
    // and value.
    virtual bool GetSoundFilterParam(const char* filterName, std::uint32_t index, char* paramName,
                                     std::uint32_t size, float* value) = 0;  // 13
    // A datagram from outside any connection: from anyone. The sender is
    // its address (four bytes in network order, as they lie in memory) and
    // its port.
    virtual void ProcessPacket(IQVMessageReader* message, std::uint32_t senderAddress,
                               std::uint32_t senderPort) = 0;  // 14
    // Every console print; the shell may change the record, and a null text
    // drops the line.
    virtual void OnConsolePrint(QVConsolePrintRecord* record) = 0;  // 15
    // Virtual-key codes (qv_key_codes.h).
    virtual void OnKeyUp(std::uint32_t key) = 0;                            // 16
    virtual void OnKeyDown(std::uint32_t key, std::uint32_t repeat) = 0;    // 17
    // An animation key of an object whose client flags ask for them.
    virtual void OnModelKey(CQVObject* object, TrackerId tracker, QVParsedCommand* command) = 0;  // 18
    virtual void OnEnterWorld() = 0;  // 19
    virtual void OnExitWorld() = 0;   // 20
    // A game message from the server.
    virtual void OnMessage(IQVMessageReader* message) = 0;  // 21
    // Before a remote session loads its world.
    virtual void PreLoadWorld(const char* worldName) = 0;  // 22
    // Told before the engine moves the object (jump: no smoothing).
    virtual void OnObjectMove(CQVObject* object, bool jump, QVVector* position) = 0;  // 23
    // A special-effect message, for an object or for none.
    virtual void OnSFXMessage(CQVObject* object, IQVMessageReader* message) = 0;  // 24
    virtual void OnObjectRemoved(CQVObject* object) = 0;  // 25
    virtual void OnObjectAdded(CQVObject* object) = 0;    // 26

protected:
    ~IClientShell() = default;
};
