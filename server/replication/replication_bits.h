// What of a server object travels to the clients: the change bits of its
// replication entries, its network flags and the object flags the records
// look at.
#pragma once

#include <cstdint>

// Change bits. The low 16 travel in the guaranteed object record; 16-19
// mark what the unguaranteed update still owes the client.
inline constexpr std::uint32_t kRepNew = 0x0001;
inline constexpr std::uint32_t kRepPosition = 0x0002;
inline constexpr std::uint32_t kRepRotation = 0x0004;
inline constexpr std::uint32_t kRepFlags = 0x0008;
inline constexpr std::uint32_t kRepScale = 0x0010;
inline constexpr std::uint32_t kRepAnimation = 0x0020;
inline constexpr std::uint32_t kRepColour = 0x0040;
// Never a change: the record's header uses it to announce its second byte.
inline constexpr std::uint32_t kRepSecondByte = 0x0080;
inline constexpr std::uint32_t kRepAttachments = 0x0100;
inline constexpr std::uint32_t kRepPositionJump = 0x0200;
inline constexpr std::uint32_t kRepRotationJump = 0x0400;
inline constexpr std::uint32_t kRepModelFiles = 0x0800;
inline constexpr std::uint32_t kRepAnimRestart = 0x1000;
inline constexpr std::uint32_t kRepSettle = 0x2000;
inline constexpr std::uint32_t kRepDims = 0x4000;
inline constexpr std::uint32_t kRepUnguaranteedData = 0x8000;
inline constexpr std::uint32_t kRepRecordBits = 0xFFFF;

inline constexpr std::uint32_t kRepAnyPosition = kRepPosition | kRepPositionJump;
inline constexpr std::uint32_t kRepAnyRotation = kRepRotation | kRepRotationJump;
inline constexpr std::uint32_t kRepAnyAnimation = kRepAnimation | kRepModelFiles | kRepAnimRestart;
// Any of these needs the header's second byte.
inline constexpr std::uint32_t kRepHighByteBits =
    kRepAttachments | kRepPositionJump | kRepRotationJump | kRepModelFiles | kRepDims | kRepUnguaranteedData;

// Pending marks of the unguaranteed update.
inline constexpr std::uint32_t kRepPendingPosition = 0x10000;
inline constexpr std::uint32_t kRepPendingRotation = 0x20000;
inline constexpr std::uint32_t kRepPendingAnimation = 0x40000;
inline constexpr std::uint32_t kRepPendingData = 0x80000;

// Network flags of a server object (its server data).
inline constexpr std::uint16_t kNetAnimUnguaranteed = 0x01;
inline constexpr std::uint16_t kNetPosUnguaranteed = 0x02;
inline constexpr std::uint16_t kNetRotUnguaranteed = 0x04;
inline constexpr std::uint16_t kNetNoPosition = 0x08;
inline constexpr std::uint16_t kNetNoRotation = 0x10;
// Set by the server: the position went out unguaranteed since the object
// last stood still.
inline constexpr std::uint16_t kNetSettleMarker = 0x20;

// Object flags the replication reads.
inline constexpr std::uint32_t kObjVisible = 0x01;
inline constexpr std::uint32_t kObjFullPrecision = 0x0002;
inline constexpr std::uint32_t kObjYawOnly = 0x0008;
inline constexpr std::uint32_t kObjShadow = 0x10;
inline constexpr std::uint32_t kObjSolidFlag = 0x20;
inline constexpr std::uint32_t kObjSentFlags = 0x1FFF;
inline constexpr std::uint32_t kObjHasPhysicsBody = 0x800000;
inline constexpr std::uint32_t kObjRemoveOutsideWorld = 0x1000000;
// flags2
inline constexpr std::uint16_t kFlags2DimsReplicated = 0x0010;

// Widths the records cut their values to.
inline constexpr std::uint32_t kAttachmentNodeBits = 7;
inline constexpr std::uint32_t kMaxAttachmentNode = 127;
inline constexpr std::uint32_t kChildModelCountBits = 3;
inline constexpr std::uint32_t kMaxSentChildModels = 7;
inline constexpr std::uint32_t kMaterialCountBits = 4;
inline constexpr std::uint32_t kMaxSentMaterials = 15;
inline constexpr std::uint32_t kMaxSFXMessageBits = 0xFFFF;
inline constexpr std::uint32_t kShortSFXMessageBits = 256;
inline constexpr std::uint8_t kTypeByteHasSFX = 0x40;
inline constexpr std::uint8_t kTypeByteLongSFX = 0x80;
inline constexpr std::uint16_t kNoModelFileId = 0xFFFF;
