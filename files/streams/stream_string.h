// The 16-bit-length string form shared by every stream: a u16 byte count,
// then that many bytes, no terminator.
#pragma once

#include <cstdint>

#include "qv_stream.h"

// Reads the count, keeps at most size - 1 bytes terminated in the buffer and
// skips the rest (size 0 skips the whole string and leaves the buffer as it
// is). A failed read of the count fails and leaves an empty buffer.
QVResult StreamReadString(IInStream* stream, char* buffer, std::uint32_t size);
// A null text writes the count 0; a text over 65,535 bytes writes nothing
// and fails, since its count could not say how long it is.
QVResult StreamWriteString(IOutStream* stream, const char* text);
