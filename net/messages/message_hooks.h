// What message objects need from above the network layer, per side: how an
// object is named in a message and found again, and how the side's world
// packs a position. The client and the server install theirs while they
// run; without them an object reference is written as null and a packed
// world position as zeros. Main thread only.
#pragma once

#include <cstdint>

#include "qv_compress.h"

class CQVObject;
class CTimerSide;
class ICompress;

// The three families of message objects: pooled client and server objects,
// and the heap objects of saved games.
enum class MessageFamily : std::uint8_t { Client, Server, Saved };

// Pooled families: objects by their replication id.
struct MessageObjectHooks {
    void* context = nullptr;
    // The object's id; false for an object the side cannot name now.
    bool (*getId)(void* context, CQVObject* object, std::uint32_t* id) = nullptr;
    // The object of the id; null when there is none (on the server also
    // while the item is anything but an object).
    CQVObject* (*find)(void* context, std::uint32_t id) = nullptr;
};

// Saved games: objects by their type (0-6) and 16-bit object id.
struct MessageSavedObjectHooks {
    void* context = nullptr;
    // False for an object being removed from the world.
    bool (*getTypeAndId)(void* context, CQVObject* object, std::uint32_t* type, std::uint32_t* id) = nullptr;
    CQVObject* (*find)(void* context, std::uint32_t type, std::uint32_t id) = nullptr;
};

// The side's world: positions relative to its extents.
struct MessageWorldHooks {
    void* context = nullptr;
    void (*pack)(void* context, const QVVector& position, QVCompressedPosition& packed) = nullptr;
    void (*unpack)(void* context, const QVCompressedPosition& packed, QVVector& position) = nullptr;
};

// Null (or a default-made table) removes the side's hooks.
void msg_SetObjectHooks(MessageFamily family, const MessageObjectHooks* hooks);
void msg_SetSavedObjectHooks(const MessageSavedObjectHooks* hooks);
// The client's world serves the client family, the server's the server and
// saved-game families.
void msg_SetWorldHooks(MessageFamily family, const MessageWorldHooks* hooks);

const MessageObjectHooks& msg_GetObjectHooks(MessageFamily family);
const MessageSavedObjectHooks& msg_GetSavedObjectHooks();
const MessageWorldHooks& msg_GetWorldHooks(MessageFamily family);

// The compression the position and rotation packing uses: the engine's
// ICompress unless another is set (tests; null restores the engine's).
void msg_SetCompress(const ICompress* compress);
const ICompress& msg_GetCompress();

// The timers a family's readers resolve against: the client's for the
// client family, the server's otherwise; null while that side has none.
const CTimerSide* msg_GetTimerSide(MessageFamily family);
