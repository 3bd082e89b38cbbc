/*
 * Reads and writes length-prefixed strings using only a stream's Read and Write, so one
 * implementation serves different stream classes.
 */
#include "files/streams/stream_string.h"

#include <cstring>

namespace {

// Reads and drops n bytes.
QVResult Skip(IInStream* stream, std::uint32_t n) {
    unsigned char sink[256];
    QVResult result = QV_OK;
    while (n > 0) {
        const std::uint32_t step = n < sizeof(sink) ? n : static_cast<std::uint32_t>(sizeof(sink));
        if (stream->Read(sink, step) != QV_OK) result = QV_ERROR;
        n -= step;
    }
    return result;
}

}  // namespace

QVResult StreamReadString(IInStream* stream, char* buffer, std::uint32_t size) {
    unsigned char count[2];
    if (stream->Read(count, sizeof(count)) != QV_OK) {
        if (buffer && size > 0) buffer[0] = '\0';
        return QV_ERROR;
    }
    // The low byte comes first: 0x2C, 0x01 means 300.
    const std::uint32_t n = static_cast<std::uint32_t>(count[0]) | (static_cast<std::uint32_t>(count[1]) << 8);
    // This must come before the size - 1 below, which would wrap for size 0.
    if (size == 0 || !buffer) {
        Skip(stream, n);
        return QV_OK;
    }
    // A count of 10 with size 8 keeps 7 bytes, puts the terminator at index 7 and skips 3, so the
    // stream stands at the next field.
    if (n > size - 1) {
        const QVResult result = stream->Read(buffer, size - 1);
        buffer[size - 1] = '\0';
        Skip(stream, n - (size - 1));
        return result;
    }
    const QVResult result = stream->Read(buffer, n);
    buffer[n] = '\0';
    return result;
}

QVResult StreamWriteString(IOutStream* stream, const char* text) {
    const std::size_t length = text ? std::strlen(text) : 0;
    if (length > kStreamMaxStringLength) return QV_ERROR;
    const unsigned char count[2] = {static_cast<unsigned char>(length & 0xFF),
                                    static_cast<unsigned char>(length >> 8)};
    // The count goes out first, so if the text then fails, the count is already in the stream.
    if (stream->Write(count, sizeof(count)) != QV_OK) return QV_ERROR;
    if (length == 0) return QV_OK;
    return stream->Write(text, static_cast<std::uint32_t>(length));
}
