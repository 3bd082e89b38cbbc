// The client game module's receiver of its own module record, registered as
// "IInstanceHandleClient.Default" (version 4). Optional: the engine hands the
// record over right after loading the module, when the module registered one.
#pragma once

#include <cstdint>

#include "qv_registry.h"

inline constexpr const char* kInstanceHandleClientName = "IInstanceHandleClient.Default";
inline constexpr std::uint32_t kInstanceHandleClientVersion = 4;

// The engine's record of a loaded module; opaque to the game.
struct LoadedModule;

class IInstanceHandleClient : public IQVInterface {
public:
    // The record stays valid until the engine frees the module.
    virtual void SetInstanceHandle(LoadedModule* module) = 0;  // 1

protected:
    ~IInstanceHandleClient() = default;
};
