/*
 * Steps over one object's unguaranteed update without applying it, so that the bits end where the
 * next record begins. The section mask tells which parts are present, in the fixed order position,
 * yaw or rotation, animation, data word. A local session sends positions and full rotations raw,
 * others packed, so the widths must match the kind of session.
 */
#include "client/objects/update_readers.h"

#include "client/objects/sound_record.h"
#include "net/packets/bounded_bits.h"
#include "client/session/client_shell.h"

namespace {

constexpr std::uint32_t kSectionBits = 5;
constexpr std::uint32_t kSectionAnimation = 0x01;
constexpr std::uint32_t kSectionRotation = 0x02;
constexpr std::uint32_t kSectionPosition = 0x04;
constexpr std::uint32_t kSectionYaw = 0x08;
constexpr std::uint32_t kSectionDataWord = 0x10;
constexpr std::uint32_t kRawPositionBits = 3 * 32;
constexpr std::uint32_t kRawRotationBits = 4 * 32;
constexpr std::uint32_t kYawBits = 8;
constexpr std::uint32_t kShortRotationBits = 24;
constexpr std::uint32_t kLongRotationBits = 48;
constexpr std::uint32_t kTimeWidths[4] = {1, 6, 10, 32};
constexpr std::uint32_t kMainTrackerOnly = 1;
// The data word is 32 bits: more bytes than that are no record of ours.
constexpr std::uint32_t kDataWordBytes = 4;

// Works in reads of at most 32 bits: a 48-bit rotation goes as 32 and then 16. A cut ends the loop
// early.
void Skip(CBoundedBits& bits, std::uint32_t n) {
    while (n > 0 && !bits.IsCut()) {
        const std::uint32_t step = n < 32 ? n : 32;
        bits.Read(step);
        n -= step;
    }
}

void SkipCompressedRotation(CBoundedBits& bits) {
    // A negative first byte means the short form.
    const std::uint32_t first = bits.Peek(8);
    // The peeked byte is not consumed, so both lengths include it.
    Skip(bits, (first & 0x80) ? kShortRotationBits : kLongRotationBits);
}

}  // namespace

bool cl_SkipAnimTrackers(CBoundedBits& bits) {
    std::uint32_t entries = 0;
    while (bits.ReadBit()) {
        bits.Read(1);  // interpolate
        if (bits.ReadBit()) {
            bits.Read(14);
            bits.Read(1);
        } else {
            bits.Read(8);
        }
        bits.Read(1);  // looping
        // The two-bit code picks the width of the time: code 2 means 10 bits.
        Skip(bits, kTimeWidths[bits.Read(2)]);
        // Compares the count before the increment: the first entry, the main tracker, lacks these
        // fields, and they follow from the second entry on.
        if (entries++ >= kMainTrackerOnly) {
            bits.Read(8);
            bits.Read(bits.ReadBit() ? 8 : 3);
        }
        if (bits.ReadBit()) bits.Read(32);  // rate
        if (bits.ReadBit()) bits.Read(32);  // blend weight
    }
    return !bits.IsCut();
}

bool cl_ReadUnguaranteedObject(CClientShell& session, std::uint16_t /*objectId*/, CBoundedBits& bits,
                               double /*sendTime*/) {
    const bool local = session.IsLocal();
    const std::uint32_t sections = bits.Read(kSectionBits);
    if (sections & kSectionPosition) Skip(bits, local ? kRawPositionBits : kPackedWorldPosBits);
    // Yaw wins when both bits are set, and no rotation bits are then skipped.
    if (sections & kSectionYaw) {
        Skip(bits, kYawBits);
    } else if (sections & kSectionRotation) {
        if (local) {
            Skip(bits, kRawRotationBits);
        } else {
            SkipCompressedRotation(bits);
        }
    }
    if ((sections & kSectionAnimation) && !cl_SkipAnimTrackers(bits)) return false;
    if (sections & kSectionDataWord) {
        std::uint32_t bytes = 0;
        while (bits.ReadBit()) {
            // Four bytes pass; the fifth finds the count at 4 and fails the record.
            if (bytes++ == kDataWordBytes) bits.MarkCut();
            bits.Read(8);
        }
    }
    return !bits.IsCut();
}
