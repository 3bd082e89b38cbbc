// The client interface the engine offers the client game module, registered
// as "IQVClient.Default" (version 104). It begins with the front shared with
// the server interface; the client's own operations follow it.
#pragma once

#include <cstdint>

#include "qv_client_server_base.h"

inline constexpr const char* kQVClientName = "IQVClient.Default";
inline constexpr std::uint32_t kQVClientVersion = 104;

class IQVClient : public IQVClientServerBase {
protected:
    IQVClient() = default;
    ~IQVClient() = default;
};
