// The service, session and host records that drivers hand to the game and
// take from it. Natural C++ layout, fields in their documented order.
#pragma once

#include <cstdint>

#include "core/memory/mem.h"

class CNetDriver;

// What a service record's handle points at: a driver's identity, whose
// second word names the driver.
struct NetServiceIdentity {
    std::uint32_t reserved;
    CNetDriver* driver;
};

// One service of a driver's list; the list is freed by the net manager.
struct NetService {
    QV_ENGINE_HEAP_OPERATORS
    NetServiceIdentity* handle;
    std::uint32_t one;  // always 1
    std::uint8_t reserved[16];
    char name[128];
    NetService* next;
};

// One session found by a query; freed through its virtual destructor.
struct NetSession {
    QV_ENGINE_HEAP_OPERATORS
    virtual ~NetSession() = default;
    std::uint32_t reserved[2] = {};
    std::int32_t pingMs = 0;
    char16_t address[32] = {};  // "%d.%d.%d.%d"
    std::uint32_t port = 0xFFFF;  // host order; 0xFFFF until set
    char16_t name[4096] = {};
    std::uint8_t flag = 0;
    std::uint8_t value = 0;
    NetSession* next = nullptr;
    CNetDriver* driver = nullptr;
    std::uint8_t hostAddress[16] = {};  // IPv4 socket address
};

// What the game gives a driver to host a session.
struct NetHostInfo {
    std::uint16_t port;  // 0 means the default port
    char16_t bindAddress[34];  // dotted IPv4 text; empty means any address
    std::uint32_t maxConnections;
    char16_t sessionName[4096];
    std::uint8_t sessionFlag;
    std::uint8_t sessionValue;
};
