// The little-endian field codec of the engine's binary records, over its
// streams. A failed read gives zeros and every later field fails too (the
// streams' error flag is sticky); a failed write stops all later writes,
// since some output streams report failures only by their result.
#pragma once

#include <cstdint>
#include <cstring>

#include "qv_stream.h"

// Fields of a record already in memory (batched readers decode these).
inline std::uint16_t le_DecodeU16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t le_DecodeU32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline float le_DecodeF32(const unsigned char* p) {
    const std::uint32_t bits = le_DecodeU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

class CLEFieldReader {
public:
    explicit CLEFieldReader(IInStream& stream) : stream_(stream) {}

    std::uint8_t U8();
    std::uint16_t U16() {
        const std::uint8_t low = U8();
        return static_cast<std::uint16_t>(low | (U8() << 8));
    }
    std::uint32_t U32();
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    float F32();
    double F64();

    bool Failed() const { return failed_; }
    // For a record that cannot be read to its end (a count the stream cannot
    // hold, an unknown kind): every later field fails, so nothing after it
    // is read from the wrong place.
    void Fail() { failed_ = true; }
    // Bytes left when the stream knows its length, else UINT64_MAX. A length
    // of 0 is taken as unknown: chunk streams cannot tell theirs.
    std::uint64_t Remaining();
    // Consumes `length` bytes; false (and failed) when they are not there.
    bool Skip(std::uint64_t length);

private:
    void Bytes(unsigned char* out, std::uint32_t length);

    IInStream& stream_;
    bool failed_ = false;
};

class CLEFieldWriter {
public:
    explicit CLEFieldWriter(IOutStream& stream) : stream_(stream) {}

    void U8(std::uint8_t value);
    void U16(std::uint16_t value) {
        U8(static_cast<std::uint8_t>(value & 0xFF));
        U8(static_cast<std::uint8_t>(value >> 8));
    }
    void U32(std::uint32_t value);
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void F32(float value);
    void F64(double value);

    bool Failed() const { return failed_; }

private:
    void Bytes(const unsigned char* bytes, std::uint32_t length);

    IOutStream& stream_;
    bool failed_ = false;
};
