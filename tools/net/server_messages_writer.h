// Writes the server-to-client messages field by field, for tests and fuzz
// seeds, each with its 8-bit id first. It writes whatever it is given, so
// hostile forms are easy to build: a file-id count beyond its entries, an
// unterminated string, a time header without its words, lists without
// their closing bits, and any packet cut at any bit (CutPacket of the
// client messages writer).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "tools/net/replication_records.h"

struct TimeHeaderDesc {
    std::uint32_t gameMs = 0;
    std::uint32_t sendMs = 0;
};

// One record of the unguaranteed update: a time header, or an object's.
struct UnguaranteedItemDesc {
    bool timeHeader = false;
    TimeHeaderDesc time;
    std::uint16_t objectId = 0;
    std::uint8_t sections = 0;  // 0x01 animation, 0x02 rotation, 0x04 position, 0x08 yaw, 0x10 data word
    reprec::WirePosition position;
    reprec::WireRotation rotation;
    std::vector<reprec::AnimTrackerRecord> trackers;
    std::vector<std::uint8_t> dataBytes;
};

struct ServerMessageDesc {
    std::uint8_t id = 0;
    // STC_PROTOCOL_VERSION.
    std::uint32_t version = 7;
    std::uint32_t bandwidth = 0;
    // STC_LOAD_WORLD.
    double gameTime = 0.0;
    std::uint16_t fileId = 0;
    // STC_CLIENT_OBJECT, STC_CLIENT_ID.
    std::uint16_t objectId = 0xFFFF;
    std::uint16_t clientId = 0;
    std::uint8_t local = 0;
    // STC_SHELL_MESSAGE, STC_SFX_MESSAGE, STC_CONTENT_TRANSFER: the body.
    std::vector<std::uint8_t> bytes;
    // STC_CONSOLE_VAR; unterminated leaves the value's terminator out.
    std::string name;
    std::string value;
    bool unterminated = false;
    // STC_GLOBAL_STATE: position, then rotation x, y, z, w.
    std::array<float, 7> sky{};
    // STC_FILE_IDS; a declared count other than -1 is written instead.
    std::vector<std::pair<std::uint16_t, std::string>> files;
    int declaredCount = -1;
    // STC_UPDATE: the time header, or this first word in its place; the
    // lists as raw bits (empty lists are their three closing 0 bits); the
    // one-shot sounds, with the list's closing bit when soundList.
    bool hasTimeHeader = true;
    TimeHeaderDesc time;
    std::uint16_t firstWord = 0;
    std::vector<bool> listBits{false, false, false};
    bool soundList = false;
    std::vector<reprec::SoundRecord> sounds;
    // STC_UNGUARANTEED_UPDATE.
    std::vector<UnguaranteedItemDesc> items;
    // Bits written at the end, taken from tailValue.
    std::uint32_t tailBits = 0;
    std::uint32_t tailValue = 0;
};

void WriteServerMessage(CPacketWriter& writer, const ServerMessageDesc& message);
// The message as one packet.
CPacketReader ServerMessagePacket(const ServerMessageDesc& message);

// The common forms.
ServerMessageDesc ProtocolVersionDesc(std::uint32_t version, std::uint32_t bandwidth);
ServerMessageDesc ConsoleVarDesc(std::string name, std::string value);
ServerMessageDesc UpdateDesc(std::vector<reprec::SoundRecord> sounds);
// Every message in a sound form, for seeds and cut tests.
std::vector<ServerMessageDesc> EveryServerMessage();
