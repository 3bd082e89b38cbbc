// The bit layouts that message objects share, over the packet writer and
// reader directly. What comes off the wire is untrusted: every reader here
// gives finite values and never reads past what it wrote.
#pragma once

#include <cstdint>

#include "net/messages/message_hooks.h"
#include "qv_math_rotation.h"
#include "qv_math_vector.h"

class CPacketReader;
class CPacketWriter;
class CQVObject;
class CTimerNode;
class ICompress;

// 32 + 16 + 16 + 8 bits: the packed vector's major component, the low 16
// bits of its two minors, and the flags that carry their top bits. A
// non-finite major component reads as 0.
void WriteCompressedPosition(CPacketWriter& writer, const QVVector& position, const ICompress& compress);
QVVector ReadCompressedPosition(CPacketReader& reader, const ICompress& compress);

// Bytes 0-2 of the packed rotation, and bytes 3-5 only when byte 0 is not
// negative (24 or 48 bits). A record that unpacks to anything non-finite
// reads as the identity.
void WriteCompressedRotation(CPacketWriter& writer, const QVRotation& rotation, const ICompress& compress);
QVRotation ReadCompressedRotation(CPacketReader& reader, const ICompress& compress);

// 3 x 16 bits packed by the side's world; zeros without one, and a read
// without one gives the origin.
void WritePackedWorldPos(CPacketWriter& writer, const QVVector& position, const MessageWorldHooks& world);
QVVector ReadPackedWorldPos(CPacketReader& reader, const MessageWorldHooks& world);

// 8 bits: atan2 of the forward axis's x and z, 254 steps per turn.
inline constexpr float kYawByteStepsPerRadian = 40.425354f;
inline constexpr float kYawByteRadiansPerStep = 0.02473695f;
void WriteYawByte(CPacketWriter& writer, const QVRotation& rotation);
QVRotation ReadYawByte(CPacketReader& reader);
// The byte a rotation writes, as a signed value.
std::int8_t YawByteOf(const QVRotation& rotation);

// 13 + 11 bits; inputs outside [-pi, pi] and [-pi/2, pi/2] are clamped.
void WriteCompressedAngles(CPacketWriter& writer, float a, float b);
void ReadCompressedAngles(CPacketReader& reader, float* a, float* b);
// The two fields written for a pair of angles.
void CompressedAngleFields(float a, float b, std::uint32_t* fieldA, std::uint32_t* fieldB);

// Object references of the pooled families: 0 for null, else 1 and the
// object's replication id in the variable-length code.
void WritePooledObjectRef(CPacketWriter& writer, CQVObject* object, const MessageObjectHooks& hooks);
CQVObject* ReadPooledObjectRef(CPacketReader& reader, const MessageObjectHooks& hooks);
// Object references of saved games: 4 bits of type, 16 of object id; type
// 7 and id 0xFFFF for null or an object being removed.
inline constexpr std::uint32_t kSavedRefNoType = 7;
inline constexpr std::uint32_t kSavedRefNoId = 0xFFFF;
inline constexpr std::uint32_t kSavedRefTypeCount = 7;
void WriteSavedObjectRef(CPacketWriter& writer, CQVObject* object, const MessageSavedObjectHooks& hooks);
CQVObject* ReadSavedObjectRef(CPacketReader& reader, const MessageSavedObjectHooks& hooks);

// 32 bits of saved index; 0xFFFFFFFF (null) never searches.
inline constexpr std::uint32_t kMessageNoTimer = 0xFFFFFFFF;
void WriteTimerRef(CPacketWriter& writer, const CTimerNode* timer);
CTimerNode* ReadTimerRef(CPacketReader& reader, MessageFamily family);
