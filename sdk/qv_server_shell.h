// The game's server shell, implemented by the server game module and
// registered as "IServerShell.Default" (version 4). Loading the server module
// fails when it registers none, or one of another version (the registry then
// never hands it over).
//
// Clients are the engine's records of connected players, opaque to the game.
// Messages are pooled server readers that the engine references only for the
// length of the call: a shell that keeps one adds a reference.
#pragma once

#include <cstdint>

#include "qv_registry.h"
#include "qv_result.h"

inline constexpr const char* kServerShellName = "IServerShell.Default";
inline constexpr std::uint32_t kServerShellVersion = 4;

class CGameObject;
class CServerClient;
class IQVMessageReader;

class IServerShell : public IQVInterface {
public:
    // Right after the module's classes are known; non-zero aborts the load
    // and becomes its result.
    virtual QVResult OnServerInitialized() = 0;  // 1
    // The world ended and its objects are gone.
    virtual void OnEndWorld() = 0;  // 2
    // Kept for the layout; the engine never calls it.
    virtual void ReservedSlot3() {}  // 3
    // The client's connect data arrived; the game lets it in later through
    // the server interface.
    virtual void OnAddClient(CServerClient* client) = 0;     // 4
    virtual void OnRemoveClient(CServerClient* client) = 0;  // 5
    virtual void PreLoadWorld(bool worldWasRunning) = 0;     // 6
    virtual void PostStartWorld() = 0;                       // 7
    // The client's game object; null is an error, and the engine asks again.
    virtual CGameObject* OnClientEnterWorld(CServerClient* client) = 0;  // 8
    virtual void OnClientExitWorld(CServerClient* client) = 0;          // 9
    // First step of every server frame.
    virtual void PreUpdate() = 0;  // 10
    // The frame's time (0 while the frame holds).
    virtual void Update(float frameSeconds) = 0;  // 11
    // Last step of every server frame.
    virtual void PostUpdate() = 0;  // 12
    virtual void OnMessage(CServerClient* client, IQVMessageReader* message) = 0;     // 13
    virtual void OnObjectMessage(CGameObject* sender, IQVMessageReader* message) = 0;  // 14
    virtual void PreStartWorld() = 0;                                                  // 15
    // The engine seeded the runtime's random generator with the same seed.
    virtual void SRand(std::uint32_t seed) = 0;  // 16
    // A packet the engine does not know, with the sender's two words as the
    // driver gave them. The result is not used.
    virtual QVResult ProcessPacket(IQVMessageReader* message, std::uint32_t sender1, std::uint32_t sender2) = 0;  // 17

protected:
    ~IServerShell() = default;
};
