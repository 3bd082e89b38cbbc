/*
 * Passes fixed-width values between variables and a stream in either direction. Multi-byte values
 * are encoded into a local array, handed to Bytes, then decoded again: loading has replaced the
 * array by then, while saving gets the same value back. Signed and float values travel through the
 * unsigned method of their width.
 */
#include "files/streams/stream_transfer.h"

#include <cstring>

namespace {

// T only sets the byte count; as a 16-bit value, 0x1234 becomes 0x34, 0x12.
template <typename T>
void ToLittle(std::uint64_t value, std::uint8_t* bytes) {
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <typename T>
std::uint64_t FromLittle(const std::uint8_t* bytes) {
    std::uint64_t value = 0;
    // Widening before the shift keeps a high byte out of int's sign bit.
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return value;
}

}  // namespace

bool CStreamTransfer::Bytes(std::uint8_t* bytes, std::uint32_t length) {
    if (failed_) return false;
    // The constructors set exactly one of in_ and out_, so in_ alone picks the direction.
    const QVResult result = in_ ? in_->Read(bytes, length) : out_->Write(bytes, length);
    if (result != QV_OK) failed_ = true;
    return !failed_;
}

// The stream works on the caller's byte directly here, whereas the wider methods change value only
// after success.
bool CStreamTransfer::U8(std::uint8_t& value) { return Bytes(&value, 1); }

bool CStreamTransfer::U16(std::uint16_t& value) {
    std::uint8_t bytes[2];
    ToLittle<std::uint16_t>(value, bytes);
    if (!Bytes(bytes, sizeof(bytes))) return false;
    value = static_cast<std::uint16_t>(FromLittle<std::uint16_t>(bytes));
    return true;
}

bool CStreamTransfer::I16(std::int16_t& value) {
    std::uint16_t bits = static_cast<std::uint16_t>(value);
    if (!U16(bits)) return false;
    value = static_cast<std::int16_t>(bits);
    return true;
}

bool CStreamTransfer::U32(std::uint32_t& value) {
    std::uint8_t bytes[4];
    ToLittle<std::uint32_t>(value, bytes);
    if (!Bytes(bytes, sizeof(bytes))) return false;
    value = static_cast<std::uint32_t>(FromLittle<std::uint32_t>(bytes));
    return true;
}

bool CStreamTransfer::I32(std::int32_t& value) {
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    if (!U32(bits)) return false;
    value = static_cast<std::int32_t>(bits);
    return true;
}

bool CStreamTransfer::F32(float& value) {
    std::uint32_t bits = 0;
    static_assert(sizeof(bits) == sizeof(value));
    // Copies the bit pattern, with no numeric conversion.
    std::memcpy(&bits, &value, sizeof(bits));
    if (!U32(bits)) return false;
    std::memcpy(&value, &bits, sizeof(value));
    return true;
}
