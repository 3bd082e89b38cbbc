/*
 * Turns positions, rotations, angles and object or timer references into fixed bit layouts and
 * back. Each writer has a reader that takes the same fields in the same order and widths, so a
 * change to one side needs the same change to the other. References go through hook tables passed
 * in by the caller, and timers through the family's timer side. When a value cannot be named or
 * resolved, the fields are still written or consumed in full, which keeps the rest of the message
 * aligned.
 */
#include "net/messages/message_packing.h"

#include <bit>
#include <cmath>

#include "core/timers/timer_side.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "net/replication/object_id_code.h"

namespace {

// The single-precision constants the angle fields are defined with.
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kInvTwoPi = 0.15915494f;
constexpr float kInvPi = 0.31830987f;
// The two widths add up to 24 bits. The step counts in the angle code, 8191 and 2047 for writing
// and 8192 and 2048 for reading, belong to these widths and must change with them.
constexpr std::uint32_t kAngleABits = 13;
constexpr std::uint32_t kAngleBBits = 11;

bool IsFinite(const QVRotation& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z) && std::isfinite(r.w);
}

// NaN goes to the low end; the field can never pass its top value.
float Clamp(float value, float low, float high) {
    // Written as a negated test because a comparison with NaN is false, so NaN takes this return
    // too.
    if (!(value > low)) return low;
    return value < high ? value : high;
}

// Shifts the value to start at 0, scales it to 0..1, then to steps, and rounds to nearest by
// adding 0.5. For the 13-bit angle, 0 gives 0.5 * 8191 + 0.5 = 4096, and pi gives 8191.5, cut to
// 8191. The value must already be clamped, since converting a negative float to unsigned is
// undefined.
std::uint32_t AngleField(float value, float offset, float inverseRange, float steps, std::uint32_t top) {
    const auto field = static_cast<std::uint32_t>((value + offset) * inverseRange * steps + 0.5f);
    return field < top ? field : top;
}

}  // namespace

void WriteCompressedPosition(CPacketWriter& writer, const QVVector& position, const ICompress& compress) {
    QVCompressedVector packed;
    compress.CompressVector(packed, position);
    // The float's raw bits are sent, so the major component arrives exactly as it was packed.
    writer.WriteBits(std::bit_cast<std::uint32_t>(packed.major), 32);
    writer.WriteBits(packed.minor1, 16);
    writer.WriteBits(packed.minor2, 16);
    writer.WriteBits(packed.flags, 8);
}

QVVector ReadCompressedPosition(CPacketReader& reader, const ICompress& compress) {
    QVCompressedVector packed;
    packed.major = std::bit_cast<float>(reader.ReadBits(32));
    packed.minor1 = reader.ReadBits(16);
    packed.minor2 = reader.ReadBits(16);
    packed.flags = static_cast<std::uint8_t>(reader.ReadBits(8));
    // Checked before unpacking so that the arithmetic starts from a finite number; the test after
    // it catches a result that still overflowed.
    if (!std::isfinite(packed.major)) packed.major = 0.0f;
    QVVector position;
    compress.UncompressVector(position, packed);
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) return {};
    return position;
}

void WriteCompressedRotation(CPacketWriter& writer, const QVRotation& rotation, const ICompress& compress) {
    QVCompressedRotation packed;
    compress.CompressRotation(rotation, packed);
    // The sign of byte 0 selects the short form, and the reader makes the same test on the same
    // byte. A first byte of 0x80 is -128 as a signed value, so 3 bytes go out; 0x10 is positive,
    // so 6 do.
    const int count = packed.bytes[0] < 0 ? 3 : 6;
    for (int i = 0; i < count; ++i) writer.WriteBits(static_cast<std::uint8_t>(packed.bytes[i]), 8);
}

QVRotation ReadCompressedRotation(CPacketReader& reader, const ICompress& compress) {
    QVCompressedRotation packed;
    // These three must come first, because the sign of byte 0 tells whether three more follow.
    for (int i = 0; i < 3; ++i) packed.bytes[i] = static_cast<std::int8_t>(reader.ReadBits(8));
    if (packed.bytes[0] >= 0) {
        for (int i = 3; i < 6; ++i) packed.bytes[i] = static_cast<std::int8_t>(reader.ReadBits(8));
    }
    QVRotation rotation(0.0f, 0.0f, 0.0f, 1.0f);
    compress.UncompressRotation(packed, rotation);
    return IsFinite(rotation) ? rotation : QVRotation::Identity();
}

void WritePackedWorldPos(CPacketWriter& writer, const QVVector& position, const MessageWorldHooks& world) {
    QVCompressedPosition packed;
    // The three fields below are written with or without a hook, so the record is 48 bits either
    // way.
    if (world.pack) world.pack(world.context, position, packed);
    writer.WriteBits(packed.x, 16);
    writer.WriteBits(packed.y, 16);
    writer.WriteBits(packed.z, 16);
}

QVVector ReadPackedWorldPos(CPacketReader& reader, const MessageWorldHooks& world) {
    QVCompressedPosition packed;
    packed.x = static_cast<std::uint16_t>(reader.ReadBits(16));
    packed.y = static_cast<std::uint16_t>(reader.ReadBits(16));
    packed.z = static_cast<std::uint16_t>(reader.ReadBits(16));
    // The wire has no field for this one, so it is set here before the hook sees the struct.
    packed.extra = 0;
    QVVector position;
    if (world.unpack) world.unpack(world.context, packed, position);
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) return {};
    return position;
}

// The cast truncates toward zero instead of rounding. A forward axis along +x gives atan2 =
// 1.5708, times 40.425 is about 63.5, so the byte is 63 and reads back as about 1.558 radians.
std::int8_t YawByteOf(const QVRotation& rotation) {
    const QVVector forward = quat_GetForward(rotation);
    const float steps = std::atan2(forward.x, forward.z) * kYawByteStepsPerRadian;
    // atan2 stays within +-pi, so only a non-finite rotation can leave the
    // byte's range.
    if (!std::isfinite(steps)) return 0;
    return static_cast<std::int8_t>(static_cast<std::int32_t>(steps));
}

void WriteYawByte(CPacketWriter& writer, const QVRotation& rotation) {
    // The cast to an unsigned byte keeps a negative step from spreading its sign over 32 bits: -63
    // is passed on as 0xC1, and the reader's cast to int8 makes it -63 again.
    writer.WriteBits(static_cast<std::uint8_t>(YawByteOf(rotation)), 8);
}

// Only the heading survives the trip; the other two Euler angles come back as 0.
QVRotation ReadYawByte(CPacketReader& reader) {
    const auto steps = static_cast<std::int8_t>(reader.ReadBits(8));
    return quat_FromEuler(0.0f, steps * kYawByteRadiansPerStep, 0.0f);
}

// A NaN input ends up at the low end of its range and so gives field 0.
void CompressedAngleFields(float a, float b, std::uint32_t* fieldA, std::uint32_t* fieldB) {
    // Past the ends the top field would wrap to 0 and a negative float would
    // not convert to an unsigned field at all.
    a = Clamp(a, -kPi, kPi);
    b = Clamp(b, -kHalfPi, kHalfPi);
    *fieldA = AngleField(a, kPi, kInvTwoPi, 8191.0f, (1u << kAngleABits) - 1);
    *fieldB = AngleField(b, kHalfPi, kInvPi, 2047.0f, (1u << kAngleBBits) - 1);
}

void WriteCompressedAngles(CPacketWriter& writer, float a, float b) {
    std::uint32_t fieldA = 0;
    std::uint32_t fieldB = 0;
    CompressedAngleFields(a, b, &fieldA, &fieldB);
    writer.WriteBits(fieldA, kAngleABits);
    writer.WriteBits(fieldB, kAngleBBits);
}

void ReadCompressedAngles(CPacketReader& reader, float* a, float* b) {
    const std::uint32_t fieldA = reader.ReadBits(kAngleABits);
    const std::uint32_t fieldB = reader.ReadBits(kAngleBBits);
    // Dividing by 8192 makes the middle field exact: 4096 reads as 0.5 * 2pi - pi = 0. The top
    // field, 8191, reads one step short of pi.
    const float valueA = static_cast<float>(fieldA) * (1.0f / 8192.0f) * (2.0f * kPi) - kPi;
    const float valueB = static_cast<float>(fieldB) * (1.0f / 2048.0f) * kPi - kHalfPi;
    // Either output may be null; both fields have been read by then, so the reader moves 24 bits
    // regardless.
    if (a) *a = valueA;
    if (b) *b = valueB;
}

void WritePooledObjectRef(CPacketWriter& writer, CQVObject* object, const MessageObjectHooks& hooks) {
    std::uint32_t id = 0;
    // The order matters: the id is compared with the limit only after getId has filled it.
    // Whichever test fails, the reference shrinks to a single 0 bit.
    if (!object || !hooks.getId || !hooks.getId(hooks.context, object, &id) || id >= kReplicationIdLimit) {
        writer.WriteBits(0, 1);
        return;
    }
    writer.WriteBits(1, 1);
    WriteReplicationId(writer, id);
}

CQVObject* ReadPooledObjectRef(CPacketReader& reader, const MessageObjectHooks& hooks) {
    if (!reader.ReadBits(1)) return nullptr;
    // The whole code is read either way, so what follows stays aligned.
    const std::uint32_t id = ReadReplicationId(reader);
    if (id == kReplicationBadId || !hooks.find) return nullptr;
    return hooks.find(hooks.context, id);
}

void WriteSavedObjectRef(CPacketWriter& writer, CQVObject* object, const MessageSavedObjectHooks& hooks) {
    std::uint32_t type = kSavedRefNoType;
    std::uint32_t id = kSavedRefNoId;
    // A hook may have filled one of the two before failing, so both are reset below. Null
    // therefore takes the same 20 bits as a real reference.
    if (!object || !hooks.getTypeAndId || !hooks.getTypeAndId(hooks.context, object, &type, &id) ||
        type >= kSavedRefTypeCount || id >= kSavedRefNoId) {
        type = kSavedRefNoType;
        id = kSavedRefNoId;
    }
    writer.WriteBits(type, 4);
    writer.WriteBits(id, 16);
}

CQVObject* ReadSavedObjectRef(CPacketReader& reader, const MessageSavedObjectHooks& hooks) {
    const std::uint32_t type = reader.ReadBits(4);
    const std::uint32_t id = reader.ReadBits(16);
    // Four bits can hold types up to 15, so 7 to 15 are turned away before the hook is asked.
    if (id == kSavedRefNoId || type >= kSavedRefTypeCount || !hooks.find) return nullptr;
    return hooks.find(hooks.context, type, id);
}

void WriteTimerRef(CPacketWriter& writer, const CTimerNode* timer) {
    // The signed index is sent as its 32-bit pattern. An index of -1 would equal kMessageNoTimer
    // and read back as null.
    writer.WriteBits(timer ? static_cast<std::uint32_t>(timer->GetSavedIndex()) : kMessageNoTimer, 32);
}

CTimerNode* ReadTimerRef(CPacketReader& reader, MessageFamily family) {
    const std::uint32_t index = reader.ReadBits(32);
    if (index == kMessageNoTimer) return nullptr;
    const CTimerSide* side = msg_GetTimerSide(family);
    return side ? side->List().FindBySavedIndex(static_cast<std::int32_t>(index)) : nullptr;
}
