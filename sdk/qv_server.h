// The server interface the engine offers the server game module, registered
// as "IQVServer.Default" (version 104) and handed to "ObjectDLLSetup".
//
// Its operations follow the class name in the order the engine comes to
// offer them.
#pragma once

#include <cstdint>

#include "qv_registry.h"

inline constexpr const char* kQVServerName = "IQVServer.Default";
inline constexpr std::uint32_t kQVServerVersion = 104;

class IQVServer : public IQVInterface {
protected:
    ~IQVServer() = default;
};
