#include "files/streams/stream_line.h"

namespace {

// The next byte, or false at the end (or on a failed read). The read itself
// finds the end: some streams cannot tell their length.
bool NextByte(IInStream* stream, char* byte) { return stream->Read(byte, 1) == QV_OK; }

}  // namespace

bool ReadStreamLine(IInStream* stream, char* buffer, std::uint32_t length) {
    if (!buffer) return false;
    buffer[0] = '\0';
    if (!stream) return false;
    std::uint32_t kept = 0;
    bool any = false;
    char byte = 0;
    while (NextByte(stream, &byte)) {
        any = true;
        if (byte == '\n') break;
        if (kept < length) buffer[kept++] = byte;
    }
    buffer[kept] = '\0';
    return any || kept > 0;
}
