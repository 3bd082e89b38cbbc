// The records inside STC_UPDATE, field by field as the client reads them:
// objects, sound trackers, physics bodies and one-shot sounds, and the
// three lists that carry them. A decoder for tests and fuzzing, and a
// writer of the same records from their fields. Every decoder checks that
// the bits it needs are there and answers false, never reading past the
// message, for a record that is cut or says more than the client takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv_math_rotation.h"
#include "qv_math_vector.h"

class CPacketReader;
class CPacketWriter;

namespace reprec {

// A position or rotation as it travels: full floats, a packed world
// position (three 16-bit fields, unpacked only by a world), the compressed
// forms (their values unpacked) or a yaw byte.
enum class Precision : std::uint8_t { Raw, Packed, Compressed, Yaw };
struct WirePosition {
    Precision precision = Precision::Raw;
    QVVector value;
    std::uint16_t packed[3] = {};
};
struct WireRotation {
    Precision precision = Precision::Raw;
    QVRotation value;
    std::uint8_t yaw = 0;
};

struct AnimTrackerRecord {
    bool interpolate = true;
    bool longForm = false;
    std::uint32_t animIndex = 0;
    bool playing = true;
    bool looping = false;
    std::uint32_t sizeCode = 0;
    std::uint32_t timeUnits = 0;  // 8 ms each
    // Every entry after the first.
    std::uint32_t trackerId = 255;
    bool wideWeightSet = false;
    std::uint32_t weightSet = 0;
    bool hasRate = false;
    float rate = 1.0f;
    bool hasBlendWeight = false;
    float blendWeight = 1.0f;
};

struct ModelFilesRecord {
    std::uint16_t modelFile = 0;
    std::vector<std::uint16_t> childModels;
    std::vector<std::uint16_t> materials;
};

struct LightRecord {
    std::uint8_t lightType = 0;
    float radius = 0.0f;
    float intensityScale = 0.0f;
    float fade[2] = {};
    std::uint8_t translucent[3] = {};
    std::uint8_t specular[3] = {};
    float spot[3] = {};
    QVVector directionalDims;
    std::uint8_t detail[3] = {};
    std::string lightTexture;
    std::string attenuationTexture;
};

struct AttachmentRecord {
    std::uint16_t childId = 0;
    std::uint8_t node = 0;
    bool hasOffset = false;
    WirePosition offset;
    bool hasRotation = false;
    WireRotation rotation;
};

// What a change record is read against: the object's type, whether the
// session is local, and the object's current flags (the record's own flag
// field replaces bits 0-12 as it is read).
struct ObjectContext {
    std::uint8_t type = 0;
    bool local = false;
    std::uint32_t objectFlags = 0;
};

struct ObjectChangeRecord {
    std::uint32_t bits = 0;  // the 16 change bits, 0x80 excluded
    bool twoByteHeader = false;
    ModelFilesRecord modelFiles;
    bool hasTrackers = false;  // the section's leading bit
    std::vector<AnimTrackerRecord> trackers;
    std::uint16_t objectFlags = 0;
    std::uint16_t flags2 = 0;
    std::uint32_t userFlags = 0;
    bool coloured = false;
    std::uint8_t colour[4] = {255, 255, 255, 255};
    LightRecord light;
    std::uint8_t shadowLod = 0;
    float scale = 1.0f;
    bool shortWeightSet = false;
    std::uint32_t weightSet = 0;
    WirePosition position;
    WireRotation rotation;
    std::vector<AttachmentRecord> attachments;
    std::uint64_t hiddenPieces = 0;
    QVVector dims;
    std::uint32_t unguaranteedData = 0;
};

struct ObjectCreationRecord {
    std::uint8_t typeByte = 0;
    std::uint8_t type = 0;
    std::uint16_t objectId = 0;
    std::vector<std::uint8_t> sfxMessage;  // its bits, lowest first, padded with zeros
    std::uint32_t sfxBits = 0;
    ModelFilesRecord modelFiles;
    std::uint16_t worldModelIndex = 0;
    std::uint16_t containerCode = 0;
    ObjectChangeRecord change;
};

// The fields a one-shot record and a tracker's creation share. The
// position sits in the middle for a one-shot record of a positional sound
// not played at the listener; a tracker carries its own after.
struct SoundRecord {
    std::uint16_t fileId = 0;
    std::uint8_t presentMask = 7;
    std::uint32_t flags = 0;
    std::uint8_t priority = 0;
    std::uint16_t outerRadius = 0;
    std::uint8_t innerRatio = 0;
    float dopplerFactor = 0.0f;
    std::uint8_t volume = 100;
    float pitch = 1.0f;
    bool hasPosition = false;
    WirePosition position;
    WirePosition velocity;
    std::uint16_t soundClass = 0;
    std::uint32_t serverInfo = 0;
    float alternateDistance = 0.0f;
    std::uint16_t alternateFileId = 0;
};

struct TrackerCreationRecord {
    std::uint16_t soundId = 0;
    SoundRecord sound;
};

struct TrackerChangeRecord {
    bool moved = false;
    WirePosition position;
    bool ended = false;
    bool loopEnded = false;  // else killed
    bool volumeChanged = false;
    std::uint8_t volume = 0;
    float fadeSeconds = 0.0f;
};

struct BodyCreationRecord {
    bool hasOwner = false;
    std::uint32_t ownerId = 0;
    bool hasNode = false;
    std::uint16_t node = 0;
    std::uint32_t stateBits = 0;  // the length of the body's state record
};

// --- decoding ---------------------------------------------------------------
bool DecodeModelFiles(CPacketReader& reader, ModelFilesRecord& out);
bool DecodeAnimTrackers(CPacketReader& reader, bool& present, std::vector<AnimTrackerRecord>& out);
bool DecodeObjectChange(CPacketReader& reader, ObjectContext& context, ObjectChangeRecord& out);
bool DecodeObjectCreation(CPacketReader& reader, bool local, ObjectCreationRecord& out);
// A one-shot record after its leading 1 bit. A tracker's creation carries
// no position among the shared fields but its own behind a bit after them
// (sound.hasPosition, sound.position).
bool DecodeOneShotSound(CPacketReader& reader, SoundRecord& out);
bool DecodeTrackerCreation(CPacketReader& reader, TrackerCreationRecord& out);
bool DecodeTrackerChange(CPacketReader& reader, TrackerChangeRecord& out);
bool DecodeTrackerRemoval(CPacketReader& reader, bool& letFinish);
bool DecodeBodyCreation(CPacketReader& reader, BodyCreationRecord& out);
bool DecodeBodyChange(CPacketReader& reader, std::uint32_t& stateBits);

// One element of the lists.
struct UpdateElement {
    std::uint32_t id = 0;
    std::uint32_t kind = 0;
    ObjectCreationRecord objectCreation;
    ObjectChangeRecord objectChange;
    TrackerCreationRecord trackerCreation;
    TrackerChangeRecord trackerChange;
    bool letFinish = false;
    BodyCreationRecord bodyCreation;
    std::uint32_t bodyStateBits = 0;
};

// What the client knows between messages: the kind and the object context
// of every id it holds.
struct ClientView {
    bool local = false;
    struct Item {
        std::uint32_t kind = 0;
        ObjectContext object;
    };
    std::vector<Item> items;  // by id; kind 3 for none
};

// u16 0xFFFF, then these two.
struct TimeHeader {
    std::uint32_t gameMs = 0;
    std::uint32_t systemMs = 0;
};

struct UpdateMessage {
    bool hasTimeHeader = false;
    TimeHeader time;
    std::vector<UpdateElement> removals;
    std::vector<UpdateElement> additions;
    std::vector<UpdateElement> changes;
    std::vector<SoundRecord> sounds;
};

// The three lists and the one-shot sounds after them (absent when the
// message ends first), as the client reads them; the view follows.
bool DecodeUpdateLists(CPacketReader& reader, ClientView& view, UpdateMessage& out);
// STC_UPDATE whole: the id, the optional time header, then the lists.
bool DecodeUpdateMessage(CPacketReader& reader, ClientView& view, UpdateMessage& out);

// One record of STC_UNGUARANTEED_UPDATE: the object id, the 5 section
// bits (0x04 position, 0x08 yaw or 0x02 rotation, 0x01 trackers, 0x10 the
// data word as bytes) and what they carry. Positions and rotations are
// packed and compressed unless the session is local.
struct UnguaranteedRecord {
    std::uint16_t objectId = 0;
    std::uint32_t sections = 0;
    WirePosition position;
    WireRotation rotation;
    bool hasTrackers = false;
    std::vector<AnimTrackerRecord> trackers;
    std::uint32_t dataBytes = 0;
    std::uint32_t dataWord = 0;
};

struct UnguaranteedMessage {
    std::vector<TimeHeader> timeHeaders;
    std::vector<UnguaranteedRecord> records;
    // Each u16 in the order read: true for a time header.
    std::vector<bool> order;
};

// A record after its u16 object id.
bool DecodeUnguaranteedRecord(CPacketReader& reader, bool local, UnguaranteedRecord& out);
// STC_UNGUARANTEED_UPDATE whole: the id, then time headers and records
// while bits remain. A data word of more than four bytes is refused.
bool DecodeUnguaranteedMessage(CPacketReader& reader, bool local, UnguaranteedMessage& out);

// --- writing ------------------------------------------------------------------
// The same records from their fields. The compressed forms are packed from
// their values again.
void WriteModelFiles(CPacketWriter& writer, const ModelFilesRecord& record);
void WriteAnimTrackers(CPacketWriter& writer, bool present, const std::vector<AnimTrackerRecord>& trackers);
void WriteObjectChange(CPacketWriter& writer, const ObjectContext& context, const ObjectChangeRecord& record);
void WriteObjectCreation(CPacketWriter& writer, bool local, const ObjectCreationRecord& record);
void WriteSoundFields(CPacketWriter& writer, const SoundRecord& record);
// A position or rotation in the precision it names.
void WriteWirePosition(CPacketWriter& writer, const WirePosition& position);
void WriteWireRotation(CPacketWriter& writer, const WireRotation& rotation);
// The sound's own position follows the shared fields behind a bit
// (sound.hasPosition).
void WriteTrackerCreation(CPacketWriter& writer, const TrackerCreationRecord& record);
void WriteTrackerChange(CPacketWriter& writer, const TrackerChangeRecord& record);
void WriteTimeHeader(CPacketWriter& writer, const TimeHeader& header);
// With its object id. The data word goes as dataBytes bytes.
void WriteUnguaranteedRecord(CPacketWriter& writer, bool local, const UnguaranteedRecord& record);

}  // namespace reprec
