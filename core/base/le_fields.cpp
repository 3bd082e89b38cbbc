/*
 * Converts integers and floating-point numbers to and from little-endian bytes by shifting, so the
 * host's byte order plays no part. In each class the field methods reach the stream through a
 * private Bytes call, which checks the failure flag first and sets it when the stream reports an
 * error. Floating-point values travel as their bit patterns, copied to or from an integer of the
 * same size.
 */
#include "core/base/le_fields.h"

#include <cstring>
#include <limits>

namespace {

std::uint64_t FromLittleEndian(const unsigned char* bytes, std::size_t size) {
    std::uint64_t value = 0;
    // Starts from the last byte, the most significant: bytes 34 12 give 0x12, then 0x1234.
    for (std::size_t i = size; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

void ToLittleEndian(std::uint64_t value, unsigned char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
}

}  // namespace

void CLEFieldReader::Bytes(unsigned char* out, std::uint32_t length) {
    if (failed_ || stream_.Read(out, length) != QV_OK || stream_.ErrorStatus()) {
        failed_ = true;
        // Also wipes what a short read may have delivered, so no field is decoded from partial
        // data.
        std::memset(out, 0, length);
    }
}

std::uint8_t CLEFieldReader::U8() {
    unsigned char byte = 0;
    Bytes(&byte, 1);
    return byte;
}

std::uint32_t CLEFieldReader::U32() {
    unsigned char bytes[4];
    Bytes(bytes, 4);
    return static_cast<std::uint32_t>(FromLittleEndian(bytes, 4));
}

float CLEFieldReader::F32() {
    const std::uint32_t bits = U32();
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

double CLEFieldReader::F64() {
    unsigned char bytes[8];
    Bytes(bytes, 8);
    const std::uint64_t bits = FromLittleEndian(bytes, 8);
    double value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

std::uint64_t CLEFieldReader::Remaining() {
    const std::uint64_t length = stream_.GetLen();
    const std::uint64_t position = stream_.GetPos();
    // A position past the end would make the unsigned subtraction wrap to a huge count.
    if (length == 0 || position > length) return std::numeric_limits<std::uint64_t>::max();
    return length - position;
}

void CLEFieldWriter::Bytes(const unsigned char* bytes, std::uint32_t length) {
    if (failed_) return;
    if (stream_.Write(bytes, length) != QV_OK || stream_.ErrorStatus()) failed_ = true;
}

void CLEFieldWriter::U8(std::uint8_t value) { Bytes(&value, 1); }

void CLEFieldWriter::U32(std::uint32_t value) {
    unsigned char bytes[4];
    ToLittleEndian(value, bytes, 4);
    Bytes(bytes, 4);
}

void CLEFieldWriter::F32(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    U32(bits);
}

void CLEFieldWriter::F64(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    unsigned char bytes[8];
    ToLittleEndian(bits, bytes, 8);
    Bytes(bytes, 8);
}

bool CLEFieldReader::Skip(std::uint64_t length) {
    if (failed_) return false;
    // An unknown length passes this check, and the reads below then find the end.
    if (length > Remaining()) {
        failed_ = true;
        return false;
    }
    unsigned char scratch[256];
    while (length > 0) {
        // A skip of 600 bytes reads 256, 256 and 88.
        const auto part = static_cast<std::uint32_t>(length < sizeof(scratch) ? length : sizeof(scratch));
        Bytes(scratch, part);
        if (failed_) return false;
        length -= part;
    }
    return true;
}
