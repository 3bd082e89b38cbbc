// Writing the records of STC_UPDATE from their fields.
#include <bit>

#include "net/messages/message_hooks.h"
#include "net/messages/message_packing.h"
#include "net/packets/packet_writer.h"
#include "tools/net/replication_records.h"

namespace reprec {

namespace {

// Types that add fields of their own: WriteObjectCreation tests for model, world model and
// container, WriteObjectChange for model, world model and light. An object of another type gets
// just the common fields.
constexpr std::uint32_t kTypeModel = 1;
constexpr std::uint32_t kTypeWorldModel = 2;
constexpr std::uint32_t kTypeLight = 3;
constexpr std::uint32_t kTypeContainer = 5;
// Width of timeUnits, indexed by a tracker's two-bit sizeCode. Code 2 gives 10 bits, so it holds
// times up to 1023.
constexpr std::uint32_t kTimeBits[4] = {1, 6, 10, 32};

// The bit pattern is copied, not converted, so negative zero and NaN reach the stream unchanged.
void Float(CPacketWriter& writer, float value) { writer.WriteBits(std::bit_cast<std::uint32_t>(value), 32); }

void Vector(CPacketWriter& writer, const QVVector& v) {
    Float(writer, v.x);
    Float(writer, v.y);
    Float(writer, v.z);
}

// The chosen precision is not written, so the reader has to know it from flags or context. The
// packed form takes its numbers from p.packed, the other forms from p.value.
void Position(CPacketWriter& writer, const WirePosition& p) {
    switch (p.precision) {
        case Precision::Packed:
            for (const std::uint16_t field : p.packed) writer.WriteBits(field, 16);
            break;
        case Precision::Compressed:
            WriteCompressedPosition(writer, p.value, msg_GetCompress());
            break;
        // Raw lands here, and so does a precision meant for rotations, such as Yaw.
        default:
            Vector(writer, p.value);
            break;
    }
}

// As with Position, no tag tells the reader which form follows. Yaw sends only the 8-bit r.yaw and
// ignores r.value; the default sends four full floats.
void Rotation(CPacketWriter& writer, const WireRotation& r) {
    switch (r.precision) {
        case Precision::Yaw:
            writer.WriteBits(r.yaw, 8);
            break;
        case Precision::Compressed:
            WriteCompressedRotation(writer, r.value, msg_GetCompress());
            break;
        default:
            Float(writer, r.value.x);
            Float(writer, r.value.y);
            Float(writer, r.value.z);
            Float(writer, r.value.w);
            break;
    }
}

// No presence bits here: a light section is complete each time it is sent, so field order and
// widths alone tell the reader where a value lies.
void Light(CPacketWriter& writer, const LightRecord& light) {
    writer.WriteBits(light.lightType, 8);
    Float(writer, light.radius);
    Float(writer, light.intensityScale);
    Float(writer, light.fade[0]);
    Float(writer, light.fade[1]);
    for (const std::uint8_t c : light.translucent) writer.WriteBits(c, 8);
    for (const std::uint8_t c : light.specular) writer.WriteBits(c, 8);
    for (const float s : light.spot) Float(writer, s);
    Vector(writer, light.directionalDims);
    for (const std::uint8_t d : light.detail) writer.WriteBits(d, 2);
    writer.WriteString(light.lightTexture.c_str());
    writer.WriteString(light.attenuationTexture.c_str());
}

// Shared by one-shot sounds and trackers, which differ only in how the position is sent. Two sets
// of bits shape the layout: presentMask for the optional leading fields, flags for the rest. The
// flags are tested even when mask bit 1 keeps them out of the stream, so the reader must then
// assume the same flags.
void SoundFields(CPacketWriter& writer, const SoundRecord& s, bool oneShot) {
    writer.WriteBits(s.fileId, 16);
    writer.WriteBits(s.presentMask, 8);
    if (s.presentMask & 1) writer.WriteBits(s.flags, 32);
    if (s.presentMask & 2) writer.WriteBits(s.priority, 8);
    // Either of the two lowest flags makes the sound positional. For flags 0x14042, bit 0x2 does
    // so, 0x40 adds the volume, 0x4000 the velocity and 0x10000 the alternate pair, while the
    // pitch is left out because 0x80 is clear.
    const bool positional = (s.flags & 3) != 0;
    if (positional && (s.presentMask & 4)) {
        writer.WriteBits(s.outerRadius, 16);
        writer.WriteBits(s.innerRatio, 8);
    }
    if (positional) Float(writer, s.dopplerFactor);
    if (s.flags & 0x40) writer.WriteBits(s.volume, 8);
    if (s.flags & 0x80) Float(writer, s.pitch);
    // A one-shot sound has no presence bit for its position: flag 0x800 alone suppresses it.
    // Trackers skip this, as WriteTrackerCreation sends the position after its own bit.
    if (oneShot && positional && !(s.flags & 0x800)) Position(writer, s.position);
    if (s.flags & 0x4000) Position(writer, s.velocity);
    writer.WriteBits(s.soundClass, 16);
    writer.WriteBits(s.serverInfo, 32);
    if (s.flags & 0x10000) {
        Float(writer, s.alternateDistance);
        writer.WriteBits(s.alternateFileId, 16);
    }
}

}  // namespace

// The 3-bit count can express 7 children and the 4-bit count 15 materials, which is also where the
// loops stop. Within those sizes the counts match the entries that follow.
void WriteModelFiles(CPacketWriter& writer, const ModelFilesRecord& record) {
    writer.WriteBits(record.modelFile, 16);
    writer.WriteBits(static_cast<std::uint32_t>(record.childModels.size()), 3);
    for (std::size_t i = 0; i < record.childModels.size() && i < 7; ++i) writer.WriteBits(record.childModels[i], 16);
    writer.WriteBits(static_cast<std::uint32_t>(record.materials.size()), 4);
    for (std::size_t i = 0; i < record.materials.size() && i < 15; ++i) writer.WriteBits(record.materials[i], 16);
}

// There is no tracker count. The leading bit says whether a list exists, and each tracker ends
// with a bit telling whether another follows, so present needs at least one tracker behind it.
void WriteAnimTrackers(CPacketWriter& writer, bool present, const std::vector<AnimTrackerRecord>& trackers) {
    writer.WriteBits(present ? 1 : 0, 1);
    if (!present) return;
    for (std::size_t i = 0; i < trackers.size(); ++i) {
        const AnimTrackerRecord& t = trackers[i];
        writer.WriteBits(t.interpolate ? 1 : 0, 1);
        writer.WriteBits(t.longForm ? 1 : 0, 1);
        if (t.longForm) {
            writer.WriteBits(t.animIndex, 14);
            writer.WriteBits(t.playing ? 1 : 0, 1);
        } else {
            writer.WriteBits(t.animIndex, 8);
        }
        writer.WriteBits(t.looping ? 1 : 0, 1);
        // The same mask is used for the written code and the table index, so the width always
        // agrees with what the reader sees and the index stays within four entries. A sizeCode of
        // 6 is written as 2 and gives 10 bits.
        writer.WriteBits(t.sizeCode & 3, 2);
        writer.WriteBits(t.timeUnits, kTimeBits[t.sizeCode & 3]);
        // The first tracker is known by its place in the list and carries neither id nor weight
        // set, so reordering the list changes what is sent.
        if (i != 0) {
            writer.WriteBits(t.trackerId, 8);
            writer.WriteBits(t.wideWeightSet ? 1 : 0, 1);
            writer.WriteBits(t.weightSet, t.wideWeightSet ? 8 : 3);
        }
        writer.WriteBits(t.hasRate ? 1 : 0, 1);
        if (t.hasRate) Float(writer, t.rate);
        writer.WriteBits(t.hasBlendWeight ? 1 : 0, 1);
        if (t.hasBlendWeight) Float(writer, t.blendWeight);
        // Three trackers end with 1, 1 and 0.
        writer.WriteBits(i + 1 < trackers.size() ? 1 : 0, 1);
    }
}

// Writes a flag header, then each flagged section in a fixed order that is not the order of the
// bits. Some sections also depend on context.type, which is not sent here, so the reader must
// already know the object's type.
void WriteObjectChange(CPacketWriter& writer, const ObjectContext& context, const ObjectChangeRecord& record) {
    // Bit 0x80 of the first byte announces a second one, so it is cleared from the caller's bits
    // and set again only in the two-byte form. Flags 0x0208 go out as 0x88, 0x02; flags 0x0008 as
    // the single byte 0x08, or as 0x88, 0x00 when twoByteHeader is set.
    const std::uint32_t flags = record.bits & ~0x80u;
    if (record.twoByteHeader || (flags & 0xCF00)) {
        writer.WriteBits((flags & 0xFF) | 0x80, 8);
        writer.WriteBits(flags >> 8, 8);
    } else {
        writer.WriteBits(flags, 8);
    }
    const bool isModel = context.type == kTypeModel;
    // For types other than model, this flag and the tracker flags still appear in the header but
    // bring no data.
    if ((flags & 0x0800) && isModel) WriteModelFiles(writer, record.modelFiles);
    if ((flags & 0x1020) && isModel) WriteAnimTrackers(writer, record.hasTrackers, record.trackers);
    if (flags & 0x0008) {
        writer.WriteBits(record.objectFlags, 16);
        writer.WriteBits(record.flags2, 16);
        writer.WriteBits(record.userFlags, 32);
    }
    if (flags & 0x0040) {
        writer.WriteBits(record.coloured ? 1 : 0, 1);
        if (record.coloured) {
            for (const std::uint8_t c : record.colour) writer.WriteBits(c, 8);
        }
        // The type decides what follows the colour: a full light record, two bits of shadowLod, or
        // nothing.
        if (context.type == kTypeLight) {
            Light(writer, record.light);
        } else if (isModel || context.type == kTypeWorldModel) {
            writer.WriteBits(record.shadowLod, 2);
        }
    }
    if (flags & 0x0010) {
        Float(writer, record.scale);
        if (isModel) {
            writer.WriteBits(record.shortWeightSet ? 1 : 0, 1);
            writer.WriteBits(record.weightSet, record.shortWeightSet ? 3 : 16);
        }
    }
    // Either flag of the pair writes one position, and likewise for the rotation below. The
    // precision comes from the record, not from the flag, so the caller has to keep the two in
    // agreement.
    if (flags & 0x0202) Position(writer, record.position);
    if (flags & 0x0404) Rotation(writer, record.rotation);
    if (flags & 0x0100) {
        // Each attachment is preceded by a 1 bit and the list is closed by a 0 bit; an empty list
        // is that 0 alone.
        for (const AttachmentRecord& a : record.attachments) {
            writer.WriteBits(1, 1);
            writer.WriteBits(a.childId, 16);
            writer.WriteBits(a.node, 7);
            writer.WriteBits(a.hasOffset ? 1 : 0, 1);
            if (a.hasOffset) Position(writer, a.offset);
            writer.WriteBits(a.hasRotation ? 1 : 0, 1);
            if (a.hasRotation) Rotation(writer, a.rotation);
        }
        writer.WriteBits(0, 1);
        if (isModel) {
            // The 64-bit mask goes out as two words, low half first.
            writer.WriteBits(static_cast<std::uint32_t>(record.hiddenPieces), 32);
            writer.WriteBits(static_cast<std::uint32_t>(record.hiddenPieces >> 32), 32);
        }
    }
    if (flags & 0x4000) Vector(writer, record.dims);
    if (flags & 0x8000) writer.WriteBits(record.unguaranteedData, 32);
}

// Writes the type byte, the id, an optional embedded message and the type's own fields, then
// always a change record for the starting state, whose header is sent even with no flags set.
void WriteObjectCreation(CPacketWriter& writer, bool local, const ObjectCreationRecord& record) {
    std::uint8_t typeByte = record.type & 0x3F;
    // The low six bits hold the type, 0x40 marks an embedded message and 0x80 a 16-bit length.
    // Type 1 with 200 message bits gives 0x41 and an 8-bit length; with 300 bits it gives 0xC1 and
    // a 16-bit length.
    if (record.sfxBits != 0) typeByte |= record.sfxBits < 256 ? 0x40 : 0xC0;
    writer.WriteBits(typeByte, 8);
    writer.WriteBits(record.objectId, 16);
    if (record.sfxBits != 0) {
        // The length counts bits, not bytes, and sfxMessage must hold at least that many.
        writer.WriteBits(record.sfxBits, (typeByte & 0x80) ? 16 : 8);
        writer.WriteData(record.sfxMessage.data(), record.sfxBits);
    }
    if (record.type == kTypeModel) WriteModelFiles(writer, record.modelFiles);
    if (record.type == kTypeWorldModel || record.type == kTypeContainer) writer.WriteBits(record.worldModelIndex, 16);
    if (record.type == kTypeContainer) writer.WriteBits(record.containerCode, 16);
    WriteObjectChange(writer, ObjectContext{record.type, local, 0}, record.change);
}

void WriteSoundFields(CPacketWriter& writer, const SoundRecord& record) { SoundFields(writer, record, true); }

void WriteWirePosition(CPacketWriter& writer, const WirePosition& position) { Position(writer, position); }

void WriteWireRotation(CPacketWriter& writer, const WireRotation& rotation) { Rotation(writer, rotation); }

void WriteTrackerCreation(CPacketWriter& writer, const TrackerCreationRecord& record) {
    writer.WriteBits(record.soundId, 16);
    SoundFields(writer, record.sound, false);
    // Sent whatever the sound's flags say, unlike the one-shot position, which depends on them.
    writer.WriteBits(record.sound.hasPosition ? 1 : 0, 1);
    if (record.sound.hasPosition) Position(writer, record.sound.position);
}

// Every part has its own bit, so a change with nothing set is three 0 bits. The loopEnded bit
// exists only after a set ended bit.
void WriteTrackerChange(CPacketWriter& writer, const TrackerChangeRecord& record) {
    writer.WriteBits(record.moved ? 1 : 0, 1);
    if (record.moved) Position(writer, record.position);
    writer.WriteBits(record.ended ? 1 : 0, 1);
    if (record.ended) writer.WriteBits(record.loopEnded ? 1 : 0, 1);
    writer.WriteBits(record.volumeChanged ? 1 : 0, 1);
    if (record.volumeChanged) {
        writer.WriteBits(record.volume, 8);
        Float(writer, record.fadeSeconds);
    }
}

void WriteTimeHeader(CPacketWriter& writer, const TimeHeader& header) {
    // This marker stands where an object record has its 16-bit id, so an object with id 0xFFFF
    // would be taken for a time header.
    writer.WriteBits(0xFFFF, 16);
    writer.WriteBits(header.gameMs, 32);
    writer.WriteBits(header.systemMs, 32);
}

// Sections follow in the order position, rotation, trackers, data, not in bit order. The precision
// of the rotation, and of a local position, is set here on copies, so the caller's record stays as
// it was.
void WriteUnguaranteedRecord(CPacketWriter& writer, bool local, const UnguaranteedRecord& record) {
    writer.WriteBits(record.objectId, 16);
    writer.WriteBits(record.sections, 5);
    if (record.sections & 0x04) {
        WirePosition p = record.position;
        if (local) p.precision = Precision::Raw;
        Position(writer, p);
    }
    // Yaw wins when both rotation bits are set, so at most one rotation is written.
    if (record.sections & 0x08) {
        WireRotation r = record.rotation;
        r.precision = Precision::Yaw;
        Rotation(writer, r);
    } else if (record.sections & 0x02) {
        WireRotation r = record.rotation;
        r.precision = local ? Precision::Raw : Precision::Compressed;
        Rotation(writer, r);
    }
    if (record.sections & 0x01) WriteAnimTrackers(writer, record.hasTrackers, record.trackers);
    if (record.sections & 0x10) {
        // Bytes go out lowest first, each after a 1 bit: dataWord 0x0201 with dataBytes 2 gives 1,
        // 0x01, 1, 0x02, 0. dataBytes must not exceed the size of the word, as a shift by its full
        // width is undefined.
        for (std::uint32_t i = 0; i < record.dataBytes; ++i) {
            writer.WriteBits(1, 1);
            writer.WriteBits((record.dataWord >> (8 * i)) & 0xFF, 8);
        }
        writer.WriteBits(0, 1);
    }
}

}  // namespace reprec
