// Writes the seed corpus of the replication-record fuzzer: lists with an
// object creation of each type, a tracker and its change and removal, and
// one-shot sounds, behind their control byte; and unguaranteed updates.
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "net/replication/object_id_code.h"
#include "tools/net/replication_records.h"

namespace {

// Whole bytes first, then what is left in the low bits of one more: 19 bits give two full bytes
// and a third holding 3 bits.
std::vector<std::uint8_t> Bytes(CPacketWriter& writer) {
    CPacketReader reader;
    reader.FromWriter(writer);
    std::vector<std::uint8_t> bytes;
    while (reader.GetBitsLeft() >= 8) bytes.push_back(static_cast<std::uint8_t>(reader.ReadBits(8)));
    if (reader.GetBitsLeft() > 0) bytes.push_back(static_cast<std::uint8_t>(reader.ReadBits(reader.GetBitsLeft())));
    return bytes;
}

// Writes only the head of an added element: a 1 bit for "one more", the id, and the kind in 2
// bits. The caller must write the matching record straight after it, and a 0 bit once the list is
// done.
void Addition(CPacketWriter& writer, std::uint32_t id, std::uint32_t kind) {
    writer.WriteBits(1, 1);
    WriteReplicationId(writer, id);
    writer.WriteBits(kind, 2);
}

// The position and the flags 0x0009 are filled in whatever bits says. The object change written
// later repeats these flags, so the two must stay equal.
reprec::ObjectCreationRecord Object(std::uint8_t type, std::uint16_t id, std::uint32_t bits) {
    reprec::ObjectCreationRecord record;
    record.type = type;
    record.objectId = id;
    record.change.bits = bits;
    record.change.position.value = QVVector(1.0f, 2.0f, 3.0f);
    record.change.objectFlags = 0x0009;
    return record;
}

bool Seed(const std::string& folder, const char* name, std::uint8_t control, CPacketWriter& writer) {
    std::vector<std::uint8_t> bytes = Bytes(writer);
    bytes.insert(bytes.begin(), control);
    return fuzz_WriteSeedFile(folder, name, bytes);
}

int WriteSeeds(const std::string& folder) {
    bool ok = true;
    {
        CPacketWriter writer;
        // A 0 bit where an element could start ends a list, so the list ahead of the additions is
        // empty.
        writer.WriteBits(0, 1);
        Addition(writer, 0, 0);
        reprec::ObjectCreationRecord light = Object(3, 10, 0x024F);
        light.change.coloured = true;
        light.change.light.lightTexture = "tex.dds";
        reprec::WriteObjectCreation(writer, true, light);
        Addition(writer, 1, 0);
        reprec::ObjectCreationRecord model = Object(1, 11, 0x1321);
        model.modelFiles.childModels = {1, 2};
        model.change.hasTrackers = true;
        // Default entries are enough here; the record only needs two trackers and one attachment
        // to walk through.
        model.change.trackers.resize(2);
        model.change.attachments.resize(1);
        reprec::WriteObjectCreation(writer, true, model);
        Addition(writer, 2, 0);
        reprec::WriteObjectCreation(writer, true, Object(5, 12, 0x0001));
        // Kind 1 announces a tracker, so a tracker record follows where the kind 0 additions have
        // an object record.
        Addition(writer, 3, 1);
        reprec::TrackerCreationRecord tracker;
        tracker.sound.flags = 0x4042;
        tracker.sound.hasPosition = true;
        reprec::WriteTrackerCreation(writer, tracker);
        writer.WriteBits(0, 1);
        writer.WriteBits(1, 1);
        WriteReplicationId(writer, 0);
        reprec::ObjectChangeRecord change;
        change.bits = 0x4106;
        // Type 3 and flags 0x0009 are those of the light added as id 0. The change goes to that
        // id, so its context has to describe the same object.
        reprec::WriteObjectChange(writer, reprec::ObjectContext{3, true, 0x0009}, change);
        writer.WriteBits(1, 1);
        WriteReplicationId(writer, 3);
        reprec::TrackerChangeRecord moved;
        // All four are set so that one record carries every one of these changes.
        moved.moved = moved.ended = moved.loopEnded = moved.volumeChanged = true;
        reprec::WriteTrackerChange(writer, moved);
        writer.WriteBits(0, 1);
        reprec::SoundRecord sound;
        sound.flags = 0x10043;
        // A sound has no id: its fields follow the 1 bit directly.
        writer.WriteBits(1, 1);
        reprec::WriteSoundFields(writer, sound);
        writer.WriteBits(0, 1);
        // Control 1 marks a local session and must agree with the true given to the object writers
        // above.
        ok = Seed(folder, "local_lists", 1, writer) && ok;
    }
    {
        CPacketWriter writer;
        writer.WriteBits(0, 1);
        // Id 300 no longer fits in 8 bits, unlike the ids of the local seed.
        Addition(writer, 300, 0);
        reprec::WriteObjectCreation(writer, false, Object(2, 20, 0x0647));
        writer.WriteBits(0, 1);
        writer.WriteBits(0, 1);
        ok = Seed(folder, "remote_world_model", 0, writer) && ok;
    }
    for (const bool local : {false, true}) {
        CPacketWriter writer;
        writer.WriteBits(10, 8);
        reprec::WriteTimeHeader(writer, {1000, 2000});
        reprec::UnguaranteedRecord moving;
        moving.objectId = 5;
        // 0x16 here and 0x09 in the next record share no bit and together make 0x1F, so the two
        // records cover different sections.
        moving.sections = 0x16;
        moving.position.precision = reprec::Precision::Packed;
        moving.position.packed[0] = 7;
        // A unit rotation: 0.6 squared plus 0.8 squared is 1.
        moving.rotation.value = QVRotation(0.0f, 0.6f, 0.0f, 0.8f);
        moving.dataBytes = 2;
        moving.dataWord = 0x1234;
        reprec::WriteUnguaranteedRecord(writer, local, moving);
        reprec::UnguaranteedRecord animated;
        animated.objectId = 6;
        animated.sections = 0x09;
        animated.rotation.yaw = 64;
        animated.hasTrackers = true;
        animated.trackers.resize(2);
        animated.trackers[1].trackerId = 3;
        reprec::WriteUnguaranteedRecord(writer, local, animated);
        // Bits of the last byte that carry nothing. With 21 bits written, 21 % 8 = 5 and 8 - 5 = 3
        // are unused; with 24, the outer % 8 turns 8 into 0. The fuzzer drops that many bits,
        // since it wants the decoder to end exactly on the last one.
        const std::uint32_t unused = (8 - writer.GetBitCount() % 8) % 8;
        // Bit 1 picks the unguaranteed path and bit 0 the local session. With 3 unused bits the
        // control is 2 | 12 = 14 for remote and 15 for local.
        const auto control = static_cast<std::uint8_t>((local ? 3 : 2) | (unused << 2));
        ok = Seed(folder, local ? "unguaranteed_local" : "unguaranteed_remote", control, writer) && ok;
    }
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }
