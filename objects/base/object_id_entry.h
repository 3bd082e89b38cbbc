// What a 16-bit object id of the server names: one entry of the id table
// each side keeps (the server of its objects and sound trackers, the client
// of what the server told it of).
#pragma once

#include <cstdint>

enum ObjectIdKind : std::uint32_t {
    kObjectIdEmpty = 0,
    kObjectIdObject = 1,
    kObjectIdSound = 2,  // a sound tracker on the server, its sound instance on the client
};

struct ObjectIdEntry {
    std::uint32_t kind = kObjectIdEmpty;
    void* item = nullptr;
};
