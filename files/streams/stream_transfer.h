// One record layout for both directions of a saved game: the same code
// reads the fields when loading and writes them when saving. Values are
// little-endian. After the first failure every later transfer fails too,
// so a record can be passed field by field and checked once at the end.
#pragma once

#include <cstdint>

#include "qv_stream.h"

class CStreamTransfer {
public:
    explicit CStreamTransfer(IInStream& in) : in_(&in) {}
    explicit CStreamTransfer(IOutStream& out) : out_(&out) {}

    bool IsLoading() const { return in_ != nullptr; }
    bool Failed() const { return failed_; }

    bool U8(std::uint8_t& value);
    bool U16(std::uint16_t& value);
    bool I16(std::int16_t& value);
    bool U32(std::uint32_t& value);
    bool I32(std::int32_t& value);
    bool F32(float& value);

private:
    // bytes holds the little-endian form of the value on both sides.
    bool Bytes(std::uint8_t* bytes, std::uint32_t length);

    IInStream* in_ = nullptr;
    IOutStream* out_ = nullptr;
    bool failed_ = false;
};
