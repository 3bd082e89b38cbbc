/*
 * Turns a flat message description into packet bits: the id goes first, a switch on it picks the
 * body fields, and optional tail bits come last. Description fields that the chosen id does not
 * use are ignored. Sounds, positions, rotations and animation trackers are encoded by the reprec
 * writers, so their layout is shared with the replication records. The small builder functions
 * fill descriptions, and EveryServerMessage gathers a list of samples from them.
 */
#include "tools/net/server_messages_writer.h"

#include <bit>

#include "net/messages/message_ids.h"

namespace {

// The length is never sent, so the terminator is the reader's only sign of the end. The cast keeps
// a char above 0x7F from being sign-extended into a wider value.
void WriteText(CPacketWriter& writer, const std::string& text, bool terminated) {
    for (const char c : text) writer.WriteBits(static_cast<std::uint8_t>(c), 8);
    if (terminated) writer.WriteBits(0, 8);
}

void WriteFloat(CPacketWriter& writer, float value) { writer.WriteBits(std::bit_cast<std::uint32_t>(value), 32); }

void WriteTime(CPacketWriter& writer, const TimeHeaderDesc& time) {
    writer.WriteBits(0xFFFF, 16);
    writer.WriteBits(time.gameMs, 32);
    writer.WriteBits(time.sendMs, 32);
}

// Unlike reprec::WriteUnguaranteedRecord, this keeps the precision given in the item and does not
// derive it from the section bits, so a readable record needs the two to agree.
void WriteUnguaranteedItem(CPacketWriter& writer, const UnguaranteedItemDesc& item) {
    if (item.timeHeader) {
        WriteTime(writer, item.time);
        return;
    }
    writer.WriteBits(item.objectId, 16);
    writer.WriteBits(item.sections, 5);
    if (item.sections & 0x04) reprec::WriteWirePosition(writer, item.position);
    // Either bit writes one rotation, even when both are set. The item's precision decides whether
    // that is a yaw byte or a fuller form.
    if (item.sections & 0x0A) reprec::WriteWireRotation(writer, item.rotation);
    if (item.sections & 0x01) reprec::WriteAnimTrackers(writer, !item.trackers.empty(), item.trackers);
    if (item.sections & 0x10) {
        for (const std::uint8_t byte : item.dataBytes) {
            writer.WriteBits(1, 1);
            writer.WriteBits(byte, 8);
        }
        writer.WriteBits(0, 1);
    }
}

// Three parts in fixed order: time header or substitute word, raw list bits, then sounds. By
// default the list bits are three 0 bits, so the sounds start right after three empty lists.
void WriteUpdate(CPacketWriter& writer, const ServerMessageDesc& message) {
    if (message.hasTimeHeader) {
        WriteTime(writer, message.time);
    } else {
        writer.WriteBits(message.firstWord, 16);
    }
    for (const bool bit : message.listBits) writer.WriteBits(bit ? 1 : 0, 1);
    for (const reprec::SoundRecord& sound : message.sounds) {
        // A 1 bit announces each sound. The closing 0 depends on soundList, not on there being
        // sounds, so an open list or an empty closed one can both be written.
        writer.WriteBits(1, 1);
        reprec::WriteSoundFields(writer, sound);
    }
    if (message.soundList) writer.WriteBits(0, 1);
}

}  // namespace

void WriteServerMessage(CPacketWriter& writer, const ServerMessageDesc& message) {
    writer.WriteBits(message.id, kMessageIdBits);
    switch (message.id) {
        case STC_PROTOCOL_VERSION:
            writer.WriteBits(message.version, 32);
            writer.WriteBits(message.bandwidth, 32);
            break;
        case STC_LOAD_WORLD:
            // The double is sent as its 64-bit pattern, so no precision is lost.
            writer.WriteBits64(std::bit_cast<std::uint64_t>(message.gameTime), 64);
            writer.WriteBits(message.fileId, 16);
            break;
        case STC_CLIENT_OBJECT:
            writer.WriteBits(message.objectId, 16);
            break;
        case STC_UPDATE:
            WriteUpdate(writer, message);
            break;
        case STC_UNGUARANTEED_UPDATE:
            for (const UnguaranteedItemDesc& item : message.items) WriteUnguaranteedItem(writer, item);
            break;
        case STC_CLIENT_ID:
            writer.WriteBits(message.clientId, 16);
            writer.WriteBits(message.local, 8);
            break;
        case STC_CONSOLE_VAR:
            WriteText(writer, message.name, true);
            WriteText(writer, message.value, !message.unterminated);
            break;
        case STC_GLOBAL_STATE:
            for (const float word : message.sky) WriteFloat(writer, word);
            break;
        case STC_FILE_IDS:
            // Any negative declaredCount means the real number of files. With declaredCount 5 and
            // two files, the count reads 5 but two entries follow.
            writer.WriteBits(message.declaredCount >= 0 ? static_cast<std::uint32_t>(message.declaredCount)
                                                        : static_cast<std::uint32_t>(message.files.size()),
                             16);
            for (const auto& [fileId, name] : message.files) {
                writer.WriteBits(fileId, 16);
                WriteText(writer, name, true);
            }
            break;
        // With bytes empty, nothing follows the id, which is the whole of a message such as
        // STC_UNLOAD_WORLD.
        default:
            // The game's messages, the content transfer and the bodiless ones.
            for (const std::uint8_t byte : message.bytes) writer.WriteBits(byte, 8);
            break;
    }
    // Runs for every id, after the body; a tailBits of 0 adds nothing.
    if (message.tailBits) writer.WriteBits(message.tailValue, message.tailBits);
}

CPacketReader ServerMessagePacket(const ServerMessageDesc& message) {
    CPacketWriter writer;
    WriteServerMessage(writer, message);
    CPacketReader packet;
    packet.FromWriter(writer);
    return packet;
}

ServerMessageDesc ProtocolVersionDesc(std::uint32_t version, std::uint32_t bandwidth) {
    ServerMessageDesc message;
    message.id = STC_PROTOCOL_VERSION;
    message.version = version;
    message.bandwidth = bandwidth;
    return message;
}

ServerMessageDesc ConsoleVarDesc(std::string name, std::string value) {
    ServerMessageDesc message;
    message.id = STC_CONSOLE_VAR;
    message.name = std::move(name);
    message.value = std::move(value);
    return message;
}

ServerMessageDesc UpdateDesc(std::vector<reprec::SoundRecord> sounds) {
    ServerMessageDesc message;
    message.id = STC_UPDATE;
    // Has to be read before the move below empties the vector. Without sounds the message ends
    // after its three list bits.
    message.soundList = !sounds.empty();
    message.sounds = std::move(sounds);
    return message;
}

// The one description is reused for most entries, and push_back stores a copy, so later changes do
// not reach entries already in the list.
std::vector<ServerMessageDesc> EveryServerMessage() {
    std::vector<ServerMessageDesc> all;
    all.push_back(ProtocolVersionDesc(7, 80000));
    ServerMessageDesc message;
    message.id = STC_CLIENT_ID;
    message.clientId = 3;
    all.push_back(message);
    // Resetting here and below keeps fields of the previous message, such as bytes or tailBits,
    // out of the next.
    message = {};
    message.id = STC_FILE_IDS;
    message.files = {{1, "sounds\\bell.wav"}, {2, "worlds\\box.World00p"}};
    all.push_back(message);
    all.push_back(ConsoleVarDesc("GravityScale", "2"));
    message = {};
    message.id = STC_LOAD_WORLD;
    message.gameTime = 1.5;
    message.fileId = 2;
    all.push_back(message);
    message = {};
    message.id = STC_CLIENT_OBJECT;
    message.objectId = 4;
    all.push_back(message);
    reprec::SoundRecord sound;
    sound.fileId = 1;
    // Positional through 0x2, with volume, velocity and alternate sound, so the conditional
    // branches of the sound layout for these are taken.
    sound.flags = 0x2 | 0x40 | 0x4000 | 0x10000;
    sound.outerRadius = 300;
    sound.innerRatio = 128;
    sound.volume = 60;
    sound.position.precision = reprec::Precision::Packed;
    sound.velocity.precision = reprec::Precision::Compressed;
    sound.velocity.value = QVVector{1.0f, 2.0f, 3.0f};
    sound.alternateDistance = 500.0f;
    sound.alternateFileId = 1;
    // Two sounds make the list bits 1, 1 and a closing 0.
    all.push_back(UpdateDesc({sound, sound}));
    message = {};
    message.id = STC_UNGUARANTEED_UPDATE;
    UnguaranteedItemDesc header;
    header.timeHeader = true;
    header.time = {1000, 2000};
    UnguaranteedItemDesc moved;
    moved.objectId = 4;
    // Gives 0x17, every section but yaw, which fits the compressed rotation set below.
    moved.sections = 0x1F & ~0x08;
    moved.position.precision = reprec::Precision::Packed;
    moved.rotation.precision = reprec::Precision::Compressed;
    // Two are needed to reach the id and weight set, which the first tracker does not carry.
    moved.trackers.resize(2);
    moved.trackers[1].trackerId = 3;
    moved.trackers[1].hasRate = true;
    moved.trackers[1].rate = 2.0f;
    moved.dataBytes = {1, 2};
    message.items = {header, moved};
    all.push_back(message);
    message = {};
    message.id = STC_SHELL_MESSAGE;
    message.bytes = {0x12, 0x34, 0x56};
    all.push_back(message);
    // No reset here: the same three body bytes are sent under the second id.
    message.id = STC_SFX_MESSAGE;
    all.push_back(message);
    message = {};
    message.id = STC_GLOBAL_STATE;
    message.sky = {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    all.push_back(message);
    message = {};
    message.id = STC_CONTENT_TRANSFER;
    message.bytes = {3};
    all.push_back(message);
    message = {};
    message.id = STC_UNLOAD_WORLD;
    all.push_back(message);
    return all;
}
