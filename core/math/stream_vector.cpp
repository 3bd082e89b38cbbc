/*
 * Moves vectors between memory and byte streams. Each float's bits are split into or joined from
 * single bytes by shifts, so the stored order does not depend on the machine's own. Both
 * directions go through a 12-byte local buffer, which makes one stream call per vector.
 */
#include "core/math/stream_vector.h"

#include <bit>
#include <cstdint>

namespace {

constexpr std::uint32_t kVectorBytes = 12;

float FloatAt(const std::uint8_t* bytes) {
    // Bytes 00 00 80 3F join to 0x3F800000, which is 1.0f. The casts come before the shifts to
    // keep them unsigned.
    const std::uint32_t bits = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                               (static_cast<std::uint32_t>(bytes[2]) << 16) |
                               (static_cast<std::uint32_t>(bytes[3]) << 24);
    return std::bit_cast<float>(bits);
}

void PutFloat(std::uint8_t* bytes, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    bytes[0] = static_cast<std::uint8_t>(bits);
    bytes[1] = static_cast<std::uint8_t>(bits >> 8);
    bytes[2] = static_cast<std::uint8_t>(bits >> 16);
    bytes[3] = static_cast<std::uint8_t>(bits >> 24);
}

}  // namespace

IInStream& StreamReadVector(IInStream& stream, QVVector& vector) {
    std::uint8_t bytes[kVectorBytes];
    if (stream.Read(bytes, kVectorBytes) != QV_OK) return stream;
    vector = QVVector(FloatAt(bytes), FloatAt(bytes + 4), FloatAt(bytes + 8));
    return stream;
}

QVResult StreamWriteVector(IOutStream& stream, const QVVector& vector) {
    std::uint8_t bytes[kVectorBytes];
    PutFloat(bytes, vector.x);
    PutFloat(bytes + 4, vector.y);
    PutFloat(bytes + 8, vector.z);
    return stream.Write(bytes, kVectorBytes);
}
