/*
 * A read either fits the bytes left and goes to the source whole, or is refused whole without
 * touching the source.
 */
#include "files/bundles/window_in_stream.h"

#include <cstring>

#include "files/streams/stream_string.h"

QVResult CWindowInStream::Read(void* buffer, std::uint32_t length) {
    // position_ never passes length_, so the subtraction cannot wrap: with 8 of 10 bytes taken, a
    // read of 3 fails.
    if (error_ || length > length_ - position_) {
        error_ = true;
        if (buffer && length) std::memset(buffer, 0, length);
        return QV_ERROR;
    }
    if (length == 0) return QV_OK;
    // The source zero-fills on its own failure; only its result says so.
    const QVResult result = source_.Read(buffer, length);
    position_ += length;
    if (result != QV_OK || source_.ErrorStatus()) {
        error_ = true;
        sourceFailed_ = true;
        return QV_ERROR;
    }
    return QV_OK;
}

QVResult CWindowInStream::ReadString(char* buffer, std::uint32_t size) { return StreamReadString(this, buffer, size); }
