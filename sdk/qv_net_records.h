// The game's view of the net records it reads or fills: a record of the
// service list GetServiceList hands out, and the host settings that fill
// StartGameRequest::hostBlock for STARTGAME_HOST. The engine checks that
// its own records have this layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qv_start_game.h"

struct NetService;
struct NetServiceIdentity;

struct QVServiceRecord {
    NetServiceIdentity* handle;  // what SelectService takes
    std::uint32_t one;
    std::uint8_t reserved[16];
    char name[128];
    NetService* next;
};

struct QVHostSettings {
    std::uint16_t port;           // 0: the default port
    char16_t bindAddress[34];     // dotted IPv4 text; empty: any address
    std::uint32_t maxConnections;
    char16_t sessionName[4096];
    std::uint8_t sessionFlag;
    std::uint8_t sessionValue;
};
static_assert(sizeof(QVHostSettings) == kStartGameHostBlockBytes);

// The records of a service list, walked without knowing the engine's type.
inline const QVServiceRecord* qv_ServiceRecord(const NetService* service) {
    return reinterpret_cast<const QVServiceRecord*>(service);
}
