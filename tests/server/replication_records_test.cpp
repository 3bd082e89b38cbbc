// The tools' reading and writing of the records inside STC_UPDATE against
// bit strings worked out by hand, and every record cut short refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "tools/net/replication_records.h"

namespace {

// Checks the record codecs in both directions. ReaderOf turns a byte list into a reader holding an
// exact number of bits, and BytesOf turns what a codec wrote back into bytes, the two using the
// same layout. ExpectWholeAndCut runs a decoder over each shorter prefix and then over the full
// record, leaving the full result in the caller's record for the field checks. Three tests then
// write that record again and compare it with the hand-made bytes; the last starts from a filled
// record and compares fields after the trip.
CPacketReader ReaderOf(const std::vector<std::uint8_t>& bytes, std::uint32_t bits) {
    CPacketWriter writer;
    for (std::uint32_t done = 0; done < bits; done += 8) {
        const std::uint32_t n = bits - done < 8 ? bits - done : 8;
        writer.WriteBits(bytes[done / 8], n);
    }
    CPacketReader reader;
    reader.FromWriter(writer);
    return reader;
}

// Takes the writer's bits.
std::vector<std::uint8_t> BytesOf(CPacketWriter& writer) {
    CPacketReader reader;
    reader.FromWriter(writer);
    std::vector<std::uint8_t> bytes;
    while (reader.GetBitsLeft() >= 8) bytes.push_back(static_cast<std::uint8_t>(reader.ReadBits(8)));
    // A last partial byte keeps its bits at the low end, as ReaderOf expects: 241 bits give 30
    // full bytes and one more holding a single bit.
    if (reader.GetBitsLeft() > 0) bytes.push_back(static_cast<std::uint8_t>(reader.ReadBits(reader.GetBitsLeft())));
    return bytes;
}

using Decode = std::function<bool(CPacketReader&)>;

// Whole, the record decodes and uses every bit; cut anywhere, it fails.
void ExpectWholeAndCut(const std::vector<std::uint8_t>& bytes, std::uint32_t bits, const Decode& decode) {
    // Starts at 0, so an empty packet must be refused too; a 72-bit record is decoded 72 times
    // short and once whole. The decoder gets a new reader each time, but its captures persist, so
    // it must not rely on what an earlier failed call left.
    for (std::uint32_t cut = 0; cut < bits; ++cut) {
        CPacketReader part = ReaderOf(bytes, cut);
        EXPECT_FALSE(decode(part)) << "cut at bit " << cut;
    }
    // Last, so the record holds what the whole one says.
    CPacketReader whole = ReaderOf(bytes, bits);
    EXPECT_TRUE(decode(whole));
    EXPECT_EQ(whole.GetBitsLeft(), 0u);
}

TEST(ReplicationRecords, AnObjectFlagsChangeReadsAsWritten) {
    // Low byte first: 0x08 gives the change bits, the next four bytes the object flags 1, the last
    // four 0x12345678.
    const std::vector<std::uint8_t> golden = {0x08, 0x01, 0x00, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12};
    reprec::ObjectChangeRecord record;
    reprec::ObjectContext context{3, true, 0xFFFF0000};
    ExpectWholeAndCut(golden, 72, [&](CPacketReader& r) {
        // Decoding updates the context, so each attempt starts from a copy; otherwise one attempt
        // would see flags left by another.
        reprec::ObjectContext c = context;
        return reprec::DecodeObjectChange(r, c, record);
    });
    EXPECT_EQ(record.bits, 0x0008u);
    EXPECT_EQ(record.objectFlags, 0x0001u);
    EXPECT_EQ(record.userFlags, 0x12345678u);
    // The lambda's copies are gone, so this decodes once more to look at the updated context: the
    // high half 0xFFFF survives and the low bits become 0x0001.
    reprec::ObjectContext after = context;
    CPacketReader reader = ReaderOf(golden, 72);
    ASSERT_TRUE(reprec::DecodeObjectChange(reader, after, record));
    EXPECT_EQ(after.objectFlags, 0xFFFF0001u) << "bits 0-12 come from the record";

    CPacketWriter writer;
    // Writes against the context from before the change, the same state the decoder started from.
    reprec::WriteObjectChange(writer, context, record);
    EXPECT_EQ(BytesOf(writer), golden);
}

TEST(ReplicationRecords, AOneShotSoundReadsAsWritten) {
    // Position follows the float 1.0 (00 00 80 3F) directly here, as three 16-bit values 1, 2 and
    // 3 on byte boundaries.
    const std::vector<std::uint8_t> golden = {0x03, 0x00, 0x07, 0x01, 0x00, 0x00, 0x00, 0x05, 0x64, 0x00, 0x19,
                                              0x00, 0x00, 0x80, 0x3F, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x02,
                                              0x00, 0xDD, 0xCC, 0xBB, 0xAA};
    reprec::SoundRecord sound;
    ExpectWholeAndCut(golden, 8 * static_cast<std::uint32_t>(golden.size()),
                      [&](CPacketReader& r) { return reprec::DecodeOneShotSound(r, sound); });
    EXPECT_EQ(sound.fileId, 3u);
    EXPECT_EQ(sound.flags, 0x1u);
    EXPECT_EQ(sound.priority, 5u);
    EXPECT_EQ(sound.outerRadius, 100u);
    EXPECT_EQ(sound.innerRatio, 25u);
    EXPECT_EQ(sound.dopplerFactor, 1.0f);
    ASSERT_TRUE(sound.hasPosition);
    EXPECT_EQ(sound.position.packed[2], 3u);
    EXPECT_EQ(sound.soundClass, 2u);
    EXPECT_EQ(sound.serverInfo, 0xAABBCCDDu);

    CPacketWriter writer;
    // The shared sound fields are the entire one-shot record, with no id in front, so this call
    // alone must give all 27 bytes.
    reprec::WriteSoundFields(writer, sound);
    EXPECT_EQ(BytesOf(writer), golden);
}

TEST(ReplicationRecords, ATrackerCreationCarriesItsPositionAfterTheSharedFields) {
    // The first 24 bytes are whole fields, starting with the sound id 0x0102. One set bit then
    // announces the position, which shifts each coordinate up by one: 03 00 holds that bit and the
    // value 1, 04 00 holds 2, and 06 00 holds 3. In all 192 + 1 + 48 = 241 bits.
    const std::vector<std::uint8_t> golden = {0x02, 0x01, 0x03, 0x00, 0x07, 0x42, 0x00, 0x00, 0x00, 0x05, 0x64,
                                              0x00, 0x19, 0x00, 0x00, 0x80, 0x3F, 0x50, 0x02, 0x00, 0xDD, 0xCC,
                                              0xBB, 0xAA, 0x03, 0x00, 0x04, 0x00, 0x06, 0x00, 0x00};
    reprec::TrackerCreationRecord tracker;
    ExpectWholeAndCut(golden, 241, [&](CPacketReader& r) { return reprec::DecodeTrackerCreation(r, tracker); });
    EXPECT_EQ(tracker.soundId, 0x0102u);
    EXPECT_EQ(tracker.sound.flags, 0x42u);
    EXPECT_EQ(tracker.sound.volume, 80u);
    ASSERT_TRUE(tracker.sound.hasPosition);
    EXPECT_EQ(tracker.sound.position.packed[0], 1u);
    EXPECT_EQ(tracker.sound.position.packed[1], 2u);
    EXPECT_EQ(tracker.sound.position.packed[2], 3u);

    CPacketWriter writer;
    reprec::WriteTrackerCreation(writer, tracker);
    EXPECT_EQ(BytesOf(writer), golden);
}

TEST(ReplicationRecords, AModelCreationWithAttachmentsAndTrackersRoundTrips) {
    reprec::ObjectCreationRecord model;
    model.type = 1;
    model.objectId = 42;
    model.sfxBits = 12;
    // Twelve bits fill one byte and the low half of the next, so the second byte must stay below
    // 0x10 to compare equal after reading.
    model.sfxMessage = {0xAB, 0x0C};
    model.modelFiles.modelFile = 7;
    model.modelFiles.childModels = {8, 9};
    model.modelFiles.materials = {10};
    model.change.bits = 0x1321;
    reprec::AnimTrackerRecord main;
    main.animIndex = 3;
    main.sizeCode = 2;
    main.timeUnits = 500;
    reprec::AnimTrackerRecord second;
    second.longForm = true;
    // Too large for one byte, so it shows the long form keeps the full index.
    second.animIndex = 300;
    second.playing = false;
    second.trackerId = 1;
    second.wideWeightSet = true;
    second.weightSet = 200;
    second.hasRate = true;
    second.rate = 2.0f;
    model.change.hasTrackers = true;
    model.change.trackers = {main, second};
    model.change.position.value = QVVector(1.0f, 2.0f, 3.0f);
    reprec::AttachmentRecord attachment;
    attachment.childId = 43;
    attachment.node = 5;
    attachment.hasOffset = true;
    attachment.offset.value = QVVector(0.0f, 10.0f, 0.0f);
    model.change.attachments = {attachment};
    // Sets the highest and lowest of the 64 bits, so losing either half would show.
    model.change.hiddenPieces = 0x8000000000000001ull;

    CPacketWriter writer;
    reprec::WriteObjectCreation(writer, true, model);
    // Taken before BytesOf, which takes the bits out of the writer. The exact count matters
    // because the record need not end on a byte boundary.
    const std::uint32_t bits = writer.GetBitCount();
    const std::vector<std::uint8_t> bytes = BytesOf(writer);
    reprec::ObjectCreationRecord read;
    // The flag must match the one given to the writer.
    ExpectWholeAndCut(bytes, bits, [&](CPacketReader& r) { return reprec::DecodeObjectCreation(r, true, read); });
    // The model sets only type 1; the remaining 0x40 is added in writing.
    EXPECT_EQ(read.typeByte, 0x41u);
    EXPECT_EQ(read.sfxBits, 12u);
    EXPECT_EQ(read.sfxMessage, model.sfxMessage);
    EXPECT_EQ(read.modelFiles.childModels, model.modelFiles.childModels);
    // The same record went through each failed decode first, so a count of 2 also shows that lists
    // are replaced, not appended to.
    ASSERT_EQ(read.change.trackers.size(), 2u);
    EXPECT_EQ(read.change.trackers[0].timeUnits, 500u);
    EXPECT_EQ(read.change.trackers[1].animIndex, 300u);
    EXPECT_FALSE(read.change.trackers[1].playing);
    EXPECT_EQ(read.change.trackers[1].weightSet, 200u);
    EXPECT_EQ(read.change.trackers[1].rate, 2.0f);
    EXPECT_EQ(read.change.position.value, model.change.position.value);
    ASSERT_EQ(read.change.attachments.size(), 1u);
    EXPECT_EQ(read.change.attachments[0].offset.value, attachment.offset.value);
    EXPECT_EQ(read.change.hiddenPieces, model.change.hiddenPieces);
}

}  // namespace
