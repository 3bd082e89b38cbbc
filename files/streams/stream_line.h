// Text lines read from a stream, as the resource lists read them.
#pragma once

#include <cstdint>

#include "qv_stream.h"

// Reads up to and including the next line feed, or to the end of the
// stream. Keeps at most `length` characters of the line (the buffer holds
// length + 1), consumes the rest, and terminates the text; a line feed is not
// kept. True while the stream had bytes left or the text is not empty, so a
// last line without a line feed still counts; false at the end.
bool ReadStreamLine(IInStream* stream, char* buffer, std::uint32_t length);
