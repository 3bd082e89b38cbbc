/*
 * Writes typed values to an output stream in a fixed byte layout. Integers are split into bytes,
 * floats go through the 32-bit integer path, and vectors, rotations and transforms are sequences
 * of floats, so everything but plain strings ends in Write. The first failing write ends a
 * sequence and its result is returned; values written before it stay in the stream.
 */
#include "render/capture/stream_writer.h"

#include <cstring>

namespace {

// Shifting the value, rather than copying its memory, gives the same bytes on any processor. The
// 16-bit value 0x1234 becomes 0x34, 0x12. The bytes go out in a single write.
template <class Unsigned>
QVResult WriteLittleEndian(IOutStream& stream, Unsigned value) {
    std::uint8_t bytes[sizeof(Unsigned)];
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return stream.Write(bytes, sizeof(bytes));
}

}  // namespace

QVResult CStreamWriter::Write(const void* buffer, std::uint32_t length) { return stream_->Write(buffer, length); }

QVResult CStreamWriter::WriteString(const char* text) { return stream_->WriteString(text); }

QVResult CStreamWriter::WriteU8(std::uint8_t value) { return Write(&value, 1); }
QVResult CStreamWriter::WriteU16(std::uint16_t value) { return WriteLittleEndian(*this, value); }
QVResult CStreamWriter::WriteU32(std::uint32_t value) { return WriteLittleEndian(*this, value); }
QVResult CStreamWriter::WriteU64(std::uint64_t value) { return WriteLittleEndian(*this, value); }

QVResult CStreamWriter::WriteFloats(const float* values, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t bits = 0;
        // Copies the bit pattern without converting the number, so 1.0f is 0x3F800000 and is
        // written as 00 00 80 3F. A count of 0 writes nothing and succeeds.
        std::memcpy(&bits, &values[i], sizeof(bits));
        const QVResult result = WriteU32(bits);
        if (result != QV_OK) return result;
    }
    return QV_OK;
}

QVResult CStreamWriter::WriteVector2(float x, float y) {
    const float values[] = {x, y};
    return WriteFloats(values, 2);
}

QVResult CStreamWriter::WriteVector(const QVVector& vector) {
    const float values[] = {vector.x, vector.y, vector.z};
    return WriteFloats(values, 3);
}

QVResult CStreamWriter::WriteVector4(float x, float y, float z, float w) {
    const float values[] = {x, y, z, w};
    return WriteFloats(values, 4);
}

// The order x, y, z, w is part of the layout, and a reader has to match it.
QVResult CStreamWriter::WriteRotation(const QVRotation& rotation) {
    return WriteVector4(rotation.x, rotation.y, rotation.z, rotation.w);
}

// Same 16 bytes as a four-part vector, with the extra value in the last place.
QVResult CStreamWriter::WriteVectorAndFloat(const QVVector& vector, float value) {
    return WriteVector4(vector.x, vector.y, vector.z, value);
}

// Position, then rotation: 12 + 16 = 28 bytes. The rotation is skipped when the position fails.
QVResult CStreamWriter::WriteRigidTransform(const QVRigidTransform& transform) {
    const QVResult result = WriteVector(transform.pos);
    return result != QV_OK ? result : WriteRotation(transform.rot);
}

// The rigid layout followed by the scale, 32 bytes in all. Each part is written only if the one
// before it succeeded.
QVResult CStreamWriter::WriteTransform(const QVTransform& transform) {
    QVResult result = WriteVector(transform.pos);
    if (result == QV_OK) result = WriteRotation(transform.rot);
    return result != QV_OK ? result : WriteFloats(&transform.scale, 1);
}
