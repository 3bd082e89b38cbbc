// Vectors in streams: x, y and z as three little-endian 32-bit floats.
#pragma once

#include "qv_math_vector.h"
#include "qv_stream.h"

// Reads one vector and returns the stream for chaining. The 12 bytes are
// read at once: when that fails, the vector is left as it was and the
// stream's error status tells.
IInStream& StreamReadVector(IInStream& stream, QVVector& vector);
// Writes one vector (12 bytes at once) and returns the write's result: not
// every output stream keeps a failed write in its status.
QVResult StreamWriteVector(IOutStream& stream, const QVVector& vector);
