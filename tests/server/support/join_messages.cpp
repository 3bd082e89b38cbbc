/*
 * Each decoder works on a copy of the caller's reader, so one packet can be offered to several of
 * them in turn. Open rewinds the copy and checks the id, and the size is then settled before the
 * fields are read in wire order. The fixed-size messages leave their output untouched on false,
 * while ReadConsoleVar can leave it partly filled, since its texts show their length only as they
 * are read.
 */
#include "tests/server/support/join_messages.h"

#include <bit>

#include "net/messages/message_ids.h"

namespace {

// A reader at the body of the packet, when the packet has that id.
bool Open(const CPacketReader& packet, std::uint8_t id, CPacketReader* body) {
    *body = packet;
    // Makes the result independent of how far the caller had already read.
    body->SetPosition(0);
    // The length goes first, so an id is not read from a packet too short to hold one.
    return body->GetLength() >= kMessageIdBits && body->ReadBits(kMessageIdBits) == id;
}

// The body held exactly what was read.
bool Whole(const CPacketReader& body, std::uint32_t bodyBits) {
    // GetLength counts the whole packet, so the id's bits are added to those of the body.
    return body.GetLength() == kMessageIdBits + bodyBits;
}

// A zero-terminated text that ends inside the packet.
bool ReadText(CPacketReader& body, std::string* text) {
    // On false the text holds whatever came before the packet ran out; an immediate zero gives an
    // empty text and true.
    text->clear();
    while (body.GetBitsLeft() >= 8) {
        const auto c = static_cast<char>(body.ReadBits(8));
        if (c == '\0') return true;
        text->push_back(c);
    }
    return false;
}

// Takes the bits as they are, without a numeric conversion: 0x3F800000 becomes 1.0f.
float Word(CPacketReader& body) { return std::bit_cast<float>(body.ReadBits(32)); }

}  // namespace

bool ReadProtocolVersion(const CPacketReader& packet, ProtocolVersionMessage* message) {
    CPacketReader body;
    if (!Open(packet, STC_PROTOCOL_VERSION, &body) || !Whole(body, 64)) return false;
    message->version = body.ReadBits(32);
    message->bandwidthTarget = body.ReadBits(32);
    return true;
}

bool ReadClientId(const CPacketReader& packet, ClientIdMessage* message) {
    CPacketReader body;
    if (!Open(packet, STC_CLIENT_ID, &body) || !Whole(body, 24)) return false;
    message->id = static_cast<std::uint16_t>(body.ReadBits(16));
    message->local = static_cast<std::uint8_t>(body.ReadBits(8));
    return true;
}

bool ReadConsoleVar(const CPacketReader& packet, ConsoleVarMessage* message) {
    CPacketReader body;
    if (!Open(packet, STC_CONSOLE_VAR, &body)) return false;
    // The order of the operands is the wire order, and a failed name stops the value from being
    // read.
    return ReadText(body, &message->name) && ReadText(body, &message->value) && body.IsAtEnd();
}

bool ReadLoadWorld(const CPacketReader& packet, LoadWorldMessage* message) {
    CPacketReader body;
    if (!Open(packet, STC_LOAD_WORLD, &body) || !Whole(body, 80)) return false;
    message->gameSeconds = std::bit_cast<double>(body.ReadBits64(64));
    message->fileId = static_cast<std::uint16_t>(body.ReadBits(16));
    return true;
}

bool ReadClientObject(const CPacketReader& packet, std::uint16_t* objectId) {
    CPacketReader body;
    if (!Open(packet, STC_CLIENT_OBJECT, &body) || !Whole(body, 16)) return false;
    *objectId = static_cast<std::uint16_t>(body.ReadBits(16));
    return true;
}

bool ReadGlobalState(const CPacketReader& packet, GlobalStateMessage* message) {
    CPacketReader body;
    // Seven floats of 32 bits, three of position and four of rotation, make 224.
    if (!Open(packet, STC_GLOBAL_STATE, &body) || !Whole(body, 224)) return false;
    for (float& value : message->position) value = Word(body);
    for (float& value : message->rotation) value = Word(body);
    return true;
}

bool ReadEmptyMessage(const CPacketReader& packet, std::uint8_t id) {
    CPacketReader body;
    return Open(packet, id, &body) && Whole(body, 0);
}
