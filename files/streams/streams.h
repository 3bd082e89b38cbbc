// Stream factories. Every stream object comes from a fixed-size pool; a
// failed creation returns null and leaves nothing open.
#pragma once

#include <cstdint>

#include "files/streams/chunk_list.h"
#include "qv_stream.h"

// A disk file (a trusted engine path) for reading; regular files only.
IInStream* OpenFileInStream(const char* path);
// A memory block; with `copy` the stream reads a private copy of it. Null
// for a null block of non-zero size.
IInStream* CreateMemInStream(const void* data, std::uint32_t size, bool copy);
// The chunks of a list; null for a missing first chunk. Its length reads
// as 0: a chunk list carries no fill count.
IInStream* CreateChunkInStream(ChunkHeader* first);

// Creates (or, with `append`, extends) a disk file.
IOutStream* CreateFileOutStream(const char* path, bool append);
// A caller's buffer of fixed size; writes beyond it fail.
IOutStream* CreateMemOutStream(void* buffer, std::uint64_t size);
// Writes into the chunk list that *list names from its first byte on, or
// into a new list stored into *list when it names none.
IOutStream* CreateChunkOutStream(ChunkHeader** list);
