// The compression interface shared by the engine and the game modules,
// registered as "ICompress.Default" (version 0). It keeps no state: every
// operation may run on any thread.
//
// - Vectors pack into a major component and two 18-bit fractions of it.
//   Messages carry only the low 16 bits of each minor; the top two bits of
//   both ride in the flags.
// - Positions pack into 19/18/19-bit grid coordinates over a box (7 bytes);
//   the extended form keeps the low bits in the extra byte, the short form
//   unpacks to the middle of its grid cell.
// - Rotations pack into six signed bytes taken from the rotation matrix.
// - Buffers pack through zlib (RFC 1950 streams).
#pragma once

#include <cstdint>

#include "qv_math_rotation.h"
#include "qv_math_vector.h"
#include "qv_registry.h"

inline constexpr const char* kCompressName = "ICompress.Default";
inline constexpr std::uint32_t kCompressVersion = 0;

// Flags of a packed vector.
inline constexpr std::uint8_t kCompressedMajorY = 0x40;
inline constexpr std::uint8_t kCompressedMajorZ = 0x80;
inline constexpr std::uint8_t kCompressedMinor1Negated = 0x20;
inline constexpr std::uint8_t kCompressedMinor2Negated = 0x04;
inline constexpr std::uint8_t kCompressedMinor1High = 0x18;  // bits 16-17 of minor 1
inline constexpr std::uint8_t kCompressedMinor2High = 0x03;  // bits 16-17 of minor 2

struct QVCompressedVector {
    float major = 0.0f;          // the component of largest magnitude, signed
    std::uint32_t minor1 = 0;    // 18-bit fraction of |major|
    std::uint32_t minor2 = 0;
    std::uint8_t flags = 0;
};

struct QVCompressedPosition {
    std::uint16_t x = 0;  // grid x >> 3
    std::uint16_t y = 0;  // grid y >> 2
    std::uint16_t z = 0;  // grid z >> 3
    std::uint8_t extra = 0;  // extended form: x & 7 | (y & 3) << 3 | (z & 7) << 5
};

// Bytes 0-2 hold the forward axis, 3-5 the up axis. A negative byte 0 marks
// an up axis rebuilt from the forward one (bytes 3-5 are then not needed);
// a negative byte 1 as well marks it reversed.
struct QVCompressedRotation {
    std::int8_t bytes[6] = {};
};

class ICompress : public IQVInterface {
public:
    // Slot 0 is the class name, "CCompress".
    virtual void CompressVector(QVCompressedVector& out, const QVVector& vector) const = 0;      // 1
    virtual void UncompressVector(QVVector& out, const QVCompressedVector& packed) const = 0;    // 2
    // `scale` is the reciprocal box extent, 1 / (maximum - minimum) per axis.
    // Points outside the box pack as their clamped value.
    virtual void CompressPosition(QVCompressedPosition& out, const QVVector& position, const QVVector& minimum,
                                  const QVVector& scale, bool extended) const = 0;               // 3
    virtual void UncompressPosition(QVVector& out, const QVCompressedPosition& packed, const QVVector& minimum,
                                    const QVVector& maximum, bool extended) const = 0;           // 4
    virtual void CompressRotation(const QVRotation& rotation, QVCompressedRotation& out) const = 0;    // 5
    // Leaves the packed bytes as they were; a degenerate record gives the identity.
    virtual void UncompressRotation(const QVCompressedRotation& packed, QVRotation& out) const = 0;    // 6
    // The largest packed size of `length` bytes: length + length/4096 + length/16384 + 11.
    virtual bool CompressBound(std::uint32_t length, std::uint32_t* bound) const = 0;            // 7
    // True on success, when `*written` receives the packed length; on any
    // failure (a target too small included) `*written` keeps its value.
    virtual bool CompressBuffer(const void* source, std::uint32_t sourceLength, void* target,
                                std::uint32_t targetCapacity, std::uint32_t* written) const = 0;  // 8
    virtual bool UncompressBuffer(const void* source, std::uint32_t sourceLength, void* target,
                                  std::uint32_t targetCapacity, std::uint32_t* written) const = 0;  // 9

protected:
    ~ICompress() = default;
};
