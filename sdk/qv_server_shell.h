// The game's server shell, implemented by the server game module and
// registered as "IServerShell.Default" (version 4). Loading the server module
// fails when it registers none.
//
// Later slots (the end of a world, then, after an unused slot 3, clients
// joining and leaving, world loading, the frame, messages and packets)
// follow OnServerInitialized in this order as the engine comes to call them.
#pragma once

#include <cstdint>

#include "qv_registry.h"
#include "qv_result.h"

inline constexpr const char* kServerShellName = "IServerShell.Default";
inline constexpr std::uint32_t kServerShellVersion = 4;

class IServerShell : public IQVInterface {
public:
    // Right after the module's classes are known; non-zero aborts the load.
    virtual QVResult OnServerInitialized() = 0;  // 1

protected:
    ~IServerShell() = default;
};
