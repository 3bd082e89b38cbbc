// Where message objects come from. The client and server families come from
// four fixed pools of 32 objects per block, made on first use; the saved-game
// family lives on the engine heap. Every object starts with count 0; Free
// gives it back. Null when the pool (or the heap) has nothing to give.
#pragma once

#include <cstdint>

#include "net/messages/message_hooks.h"
#include "qv_message.h"

class CPacketReader;

inline constexpr std::uint32_t kMessagePoolObjectsPerBlock = 32;

IQVMessageWriter* CreateClientMessageWriter();
IQVMessageWriter* CreateServerMessageWriter();
// Over a copy of the reader: the same range and position.
IQVMessageReader* CreateClientMessageReader(const CPacketReader& reader);
IQVMessageReader* CreateServerMessageReader(const CPacketReader& reader);
IQVMessageWriter* CreateMessageWriter();
IQVMessageReader* CreateMessageReader(const CPacketReader& reader);

// A writer or reader of the family.
IQVMessageWriter* CreateFamilyMessageWriter(MessageFamily family);
IQVMessageReader* CreateFamilyMessageReader(MessageFamily family, const CPacketReader& reader);

// Objects of each pool not yet given back.
struct MessagePoolCounts {
    std::uint32_t clientWriters;
    std::uint32_t clientReaders;
    std::uint32_t serverWriters;
    std::uint32_t serverReaders;
};
MessagePoolCounts msg_GetPoolCounts();
