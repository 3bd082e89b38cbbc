/*
 * Reads and writes a chunk list as one run of bytes. Each stream keeps a cursor for the copying
 * and a separate byte position for GetPos, and the two must move together. ChunkSeek turns a
 * position into a cursor by walking from the first chunk. The streams borrow the list: releasing
 * one frees no chunks, so the list's owner does that with FreeChunkList once no stream uses it.
 */
#include "files/streams/chunk_streams.h"

#include <cstring>

#include "files/streams/stream_pool.h"
#include "files/streams/stream_string.h"
#include "files/streams/streams.h"

bool ChunkSeek(ChunkHeader* first, std::uint64_t position, ChunkCursor* cursor) {
    std::uint64_t rest = position;
    for (ChunkHeader* chunk = first; chunk; chunk = chunk->next) {
        const std::uint32_t size = ChunkDataSize(chunk);
        // A position on a boundary belongs to the next chunk, except at the end of the list. With
        // two chunks of 100 data bytes, 100 gives offset 0 of the second, 200 gives its offset
        // 100, and 201 fails.
        if (rest < size || (rest == size && !chunk->next)) {
            cursor->Place(chunk, static_cast<std::uint32_t>(rest));
            return true;
        }
        rest -= size;
    }
    return false;
}

// --- CChunkInStream -----------------------------------------------------

void CChunkInStream::Release() { CStreamPool<CChunkInStream>::Get().Destroy(this); }

QVResult CChunkInStream::Read(void* buffer, std::uint32_t length) {
    unsigned char* out = static_cast<unsigned char*>(buffer);
    // An empty read succeeds even with a null buffer, but not once the error flag is set.
    if (length == 0 && !error_) return QV_OK;
    if (!error_ && out) {
        // Works on a copy, so a read that runs out of chunks leaves the stream's cursor and
        // position where they were.
        ChunkCursor cursor = cursor_;
        std::uint32_t done = 0;
        while (done < length) {
            if (cursor.Room() == 0) {
                if (!cursor.chunk->next) break;
                cursor.chunk = cursor.chunk->next;
                cursor.current = ChunkData(cursor.chunk);
                continue;
            }
            const std::uint32_t want = length - done;
            const std::uint32_t step = want < cursor.Room() ? want : cursor.Room();
            std::memcpy(out + done, cursor.current, step);
            cursor.current += step;
            done += step;
        }
        if (done == length) {
            cursor_ = cursor;
            position_ += length;
            return QV_OK;
        }
    }
    // Also wipes the bytes copied before the list ran out, so the caller gets no partial data.
    if (out) std::memset(out, 0, length);
    error_ = true;
    return QV_ERROR;
}

QVResult CChunkInStream::ReadString(char* buffer, std::uint32_t size) { return StreamReadString(this, buffer, size); }

QVResult CChunkInStream::SeekTo(std::uint64_t position) {
    // A failed seek leaves the cursor untouched. A successful one does not clear an earlier read
    // error, so reads go on failing.
    if (!ChunkSeek(first_, position, &cursor_)) return QV_ERROR;
    position_ = position;
    return QV_OK;
}

IInStream* CreateChunkInStream(ChunkHeader* first) {
    if (!first) return nullptr;
    return CStreamPool<CChunkInStream>::Get().Make(first);
}

// --- CChunkOutStream ----------------------------------------------------

void CChunkOutStream::Release() { CStreamPool<CChunkOutStream>::Get().Destroy(this); }

QVResult CChunkOutStream::Write(const void* buffer, std::uint32_t length) {
    const unsigned char* in = static_cast<const unsigned char*>(buffer);
    if (!in) return QV_ERROR;
    std::uint32_t done = 0;
    while (done < length) {
        if (cursor_.Room() == 0) {
            ChunkHeader* next = cursor_.chunk->next;
            // After a seek backwards the following chunks already exist and are overwritten in
            // place; only the end of the list grows.
            if (!next) {
                next = AllocChunk(kChunkOutputClass);
                if (!next) {
                    // What was copied stays; the position counts it.
                    position_ += done;
                    return QV_ERROR;
                }
                next->prev = cursor_.chunk;
                cursor_.chunk->next = next;
            }
            cursor_.chunk = next;
            cursor_.current = ChunkData(next);
            continue;
        }
        const std::uint32_t want = length - done;
        const std::uint32_t step = want < cursor_.Room() ? want : cursor_.Room();
        std::memcpy(cursor_.current, in + done, step);
        cursor_.current += step;
        done += step;
    }
    position_ += length;
    return QV_OK;
}

QVResult CChunkOutStream::WriteString(const char* text) { return StreamWriteString(this, text); }

QVResult CChunkOutStream::SeekTo(std::uint64_t position) {
    if (!ChunkSeek(first_, position, &cursor_)) return QV_ERROR;
    position_ = position;
    return QV_OK;
}

IOutStream* CreateChunkOutStream(ChunkHeader** list) {
    if (!list) return nullptr;
    ChunkHeader* first = *list;
    // Remembers whether the first chunk was made here, so that a failure frees only that chunk and
    // never the caller's list.
    bool made = false;
    if (!first) {
        first = AllocChunk(kChunkOutputClass);
        if (!first) return nullptr;
        made = true;
    }
    CChunkOutStream* stream = CStreamPool<CChunkOutStream>::Get().Make(first);
    if (!stream) {
        if (made) FreeChunkList(first);
        return nullptr;
    }
    // Set only once the stream exists, so on failure the caller's pointer is unchanged.
    if (made) *list = first;
    return stream;
}
