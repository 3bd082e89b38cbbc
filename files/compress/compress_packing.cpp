// The vector, position and rotation records. Their bits must match what
// every peer and game module computes, so the float operations keep the
// order they have always had.
#include <cfloat>
#include <cmath>

#include "core/math/rotation_axes.h"
#include "files/compress/compress.h"

namespace {

constexpr float kMinorScale = 262143.0f;            // 2^18 - 1
constexpr float kMinorUnscale = 1.0f / 262144.0f;   // 2^-18
constexpr std::uint32_t kMinorLowMask = 0xFFFF;     // what messages carry of a minor
constexpr float kGridX = 524287.0f;                 // 2^19 - 1
constexpr float kGridY = 262143.0f;                 // 2^18 - 1
constexpr float kGridZ = 524287.0f;
constexpr float kUngridX = 1.0f / 524288.0f;
constexpr float kUngridY = 1.0f / 262144.0f;
constexpr float kUngridZ = 1.0f / 524288.0f;
constexpr float kRotationHalfScale = 63.9f;
constexpr float kRotationScale = 127.9f;
constexpr float kRotationUnscale = 127.0f;
constexpr float kUpHintLift = 50.0f;
constexpr float kUpHintMinSqr = 0.1f;
constexpr float kUpHintMatch = 0.999f;
constexpr float kDegenerateSqr = 1e-12f;

// NaN as 0, infinities as the largest finite values: nothing non-finite
// reaches a record or comes out of one.
float Finite(float value) {
    if (std::isnan(value)) return 0.0f;
    if (value > FLT_MAX) return FLT_MAX;
    if (value < -FLT_MAX) return -FLT_MAX;
    return value;
}

float Clamp(float value, float low, float high) {
    if (!(value >= low)) return low;  // NaN as well
    return value > high ? high : value;
}

std::uint32_t PackMinor(float component, float majorMagnitude) {
    const float ratio = Clamp(std::fabs(component) / majorMagnitude, 0.0f, 1.0f);
    return static_cast<std::uint32_t>(ratio * kMinorScale);
}

bool Negative(float value) { return value < 0.0f; }

// The grid coordinate of one axis, clamped to the grid and rounded.
std::uint32_t GridCoordinate(float offset, float scale, float top) {
    const float q = Clamp(offset * scale * top, 0.0f, top);
    return static_cast<std::uint32_t>(q + 0.5f);
}

// The forward axis as the unpacker rebuilds it from bytes 0-2.
QVVector ForwardFromBytes(int b0, int b1, int b2) {
    return {(static_cast<float>(b1) / kRotationUnscale - 0.5f) * 2.0f,
            (static_cast<float>(b0) / kRotationUnscale - 0.5f) * 2.0f, static_cast<float>(b2) / kRotationUnscale};
}

// The up axis nearest to world up that is square to the forward axis (not
// normalised).
QVVector UpHint(const QVVector& forward) {
    const QVVector lifted = forward + QVVector(0.0f, kUpHintLift, 0.0f);
    return lifted - forward * (lifted.Dot(forward) / forward.Dot(forward));
}

std::int8_t Mark(std::int8_t byte) { return byte == 0 ? static_cast<std::int8_t>(-1) : static_cast<std::int8_t>(-byte); }

std::int8_t RotationByte(float value, float scale) { return static_cast<std::int8_t>(value * scale); }

}  // namespace

void CCompress::CompressVector(QVCompressedVector& out, const QVVector& vector) const {
    const QVVector v{Finite(vector.x), Finite(vector.y), Finite(vector.z)};
    float major = v.x;
    std::uint8_t flags = 0;
    float minor1 = v.y;
    float minor2 = v.z;
    if (std::fabs(v.y) > std::fabs(major)) {
        major = v.y;
        flags = kCompressedMajorY;
        minor1 = v.x;
        minor2 = v.z;
    }
    if (std::fabs(v.z) > std::fabs(major)) {
        major = v.z;
        flags = kCompressedMajorZ;
        minor1 = v.x;
        minor2 = v.y;
    }
    out.major = major;
    out.minor1 = 0;
    out.minor2 = 0;
    out.flags = flags;
    const float magnitude = std::fabs(major);
    if (magnitude == 0.0f) return;
    out.minor1 = PackMinor(minor1, magnitude);
    out.minor2 = PackMinor(minor2, magnitude);
    out.flags |= static_cast<std::uint8_t>(((out.minor1 >> 16) & 3) << 3);
    out.flags |= static_cast<std::uint8_t>((out.minor2 >> 16) & 3);
    if (Negative(minor1) != Negative(major)) out.flags |= kCompressedMinor1Negated;
    if (Negative(minor2) != Negative(major)) out.flags |= kCompressedMinor2Negated;
}

void CCompress::UncompressVector(QVVector& out, const QVCompressedVector& packed) const {
    // Only the low 16 bits of a minor are its own: the top bits come from the
    // flags, so a record fresh from the packer and one cut to 16 bits by a
    // message unpack alike.
    const std::uint32_t m1 = (packed.minor1 & kMinorLowMask) | ((packed.flags & kCompressedMinor1High) << 13);
    const std::uint32_t m2 = (packed.minor2 & kMinorLowMask) | ((packed.flags & kCompressedMinor2High) << 16);
    const float major = Finite(packed.major);
    float a = Finite(major * static_cast<float>(m1) * kMinorUnscale);
    float b = Finite(major * static_cast<float>(m2) * kMinorUnscale);
    if (packed.flags & kCompressedMinor1Negated) a = -a;
    if (packed.flags & kCompressedMinor2Negated) b = -b;
    const bool majorY = (packed.flags & kCompressedMajorY) != 0;
    const bool majorZ = (packed.flags & kCompressedMajorZ) != 0;
    if (majorY && !majorZ) {
        out = {a, major, b};
    } else if (majorZ && !majorY) {
        out = {a, b, major};
    } else {
        out = {major, a, b};
    }
}

void CCompress::CompressPosition(QVCompressedPosition& out, const QVVector& position, const QVVector& minimum,
                                 const QVVector& scale, bool extended) const {
    const std::uint32_t x = GridCoordinate(position.x - minimum.x, scale.x, kGridX);
    const std::uint32_t y = GridCoordinate(position.y - minimum.y, scale.y, kGridY);
    const std::uint32_t z = GridCoordinate(position.z - minimum.z, scale.z, kGridZ);
    out.x = static_cast<std::uint16_t>(x >> 3);
    out.y = static_cast<std::uint16_t>(y >> 2);
    out.z = static_cast<std::uint16_t>(z >> 3);
    out.extra = extended ? static_cast<std::uint8_t>((x & 7) | (y & 3) << 3 | (z & 7) << 5) : 0;
}

void CCompress::UncompressPosition(QVVector& out, const QVCompressedPosition& packed, const QVVector& minimum,
                                   const QVVector& maximum, bool extended) const {
    std::uint32_t x = std::uint32_t{packed.x} << 3;
    std::uint32_t y = std::uint32_t{packed.y} << 2;
    std::uint32_t z = std::uint32_t{packed.z} << 3;
    float gx = 0.0f;
    float gy = 0.0f;
    float gz = 0.0f;
    if (extended) {
        x |= packed.extra & 7;
        y |= (packed.extra >> 3) & 3;
        z |= (packed.extra >> 5) & 7;
        gx = static_cast<float>(x) + 0.5f;
        gy = static_cast<float>(y) + 0.5f;
        gz = static_cast<float>(z) + 0.5f;
    } else {
        // The middle of the range the short form dropped.
        gx = static_cast<float>(x) + 4.0f;
        gy = static_cast<float>(y) + 2.0f;
        gz = static_cast<float>(z) + 4.0f;
    }
    out.x = minimum.x + gx * kUngridX * (maximum.x - minimum.x);
    out.y = minimum.y + gy * kUngridY * (maximum.y - minimum.y);
    out.z = minimum.z + gz * kUngridZ * (maximum.z - minimum.z);
}

void CCompress::CompressRotation(const QVRotation& rotation, QVCompressedRotation& out) const {
    QVMatrix m;
    rotation.ConvertToMatrix(m);
    // A rotation that is not one (zero or non-finite) still packs to bytes.
    const auto entry = [&m](int row, int col) { return Clamp(m.At(row, col), -1.0f, 1.0f); };
    std::int8_t* const b = out.bytes;
    b[0] = RotationByte(entry(1, 2) + 1.0f, kRotationHalfScale);
    b[1] = RotationByte(entry(0, 2) + 1.0f, kRotationHalfScale);
    b[2] = RotationByte(entry(2, 2), kRotationScale);
    b[3] = RotationByte(entry(0, 1), kRotationScale);
    b[4] = RotationByte(entry(1, 1), kRotationScale);
    b[5] = RotationByte(entry(2, 1), kRotationScale);

    const QVVector hint = UpHint(ForwardFromBytes(b[0], b[1], b[2]));
    const float hintSqr = hint.MagSqr();
    if (!(hintSqr > kUpHintMinSqr)) return;
    const QVVector up{entry(0, 1), entry(1, 1), entry(2, 1)};
    const float c = (hint * (1.0f / std::sqrt(hintSqr))).Dot(up);
    if (c > kUpHintMatch) {
        b[0] = Mark(b[0]);
    } else if (c < -kUpHintMatch) {
        b[1] = Mark(b[1]);
        b[0] = Mark(b[0]);
    }
}

void CCompress::UncompressRotation(const QVCompressedRotation& packed, QVRotation& out) const {
    // Works on a copy: the caller's record stays as it was, so decoding it
    // twice gives the same rotation.
    int b[6];
    for (int i = 0; i < 6; ++i) b[i] = packed.bytes[i];
    QVVector forward;
    QVVector up;
    if (b[0] >= 0) {
        forward = ForwardFromBytes(b[0], b[1], b[2]);
        up = {static_cast<float>(b[3]) / kRotationUnscale, static_cast<float>(b[4]) / kRotationUnscale,
              static_cast<float>(b[5]) / kRotationUnscale};
    } else {
        b[0] = -b[0];
        const bool reversed = b[1] < 0;
        if (reversed) b[1] = -b[1];
        forward = ForwardFromBytes(b[0], b[1], b[2]);
        up = UpHint(forward).Normalize();
        forward.Normalize();
        if (reversed) up = -up;
    }
    QVVector right = CrossRightHanded(up, forward);
    if (!(right.MagSqr() > kDegenerateSqr)) {
        out = QVRotation::Identity();
        return;
    }
    right.Normalize();
    forward = CrossRightHanded(right, up);
    if (!(forward.MagSqr() > kDegenerateSqr)) {
        out = QVRotation::Identity();
        return;
    }
    forward.Normalize();
    up = CrossRightHanded(forward, right);
    out = RotationFromAxes(right, up, forward);
}
