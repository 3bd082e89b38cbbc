// Streams over chunk lists (files/chunk_list.h).
#pragma once

#include <cstdint>

#include "files/streams/chunk_list.h"
#include "qv_stream.h"

class CChunkInStream final : public IInStream {
public:
    explicit CChunkInStream(ChunkHeader* first) : first_(first) { cursor_.Place(first, 0); }

    void Release() override;
    // Past the last chunk a read fails, zero-filled, and sets the error flag.
    QVResult Read(void* buffer, std::uint32_t length) override;
    QVResult ReadString(char* buffer, std::uint32_t size) override;
    bool ErrorStatus() override { return error_; }
    bool CanSeek() override { return true; }
    // Fails, without the error flag, beyond the last chunk.
    QVResult SeekTo(std::uint64_t position) override;
    std::uint64_t GetPos() override { return position_; }
    // The list carries no fill count.
    std::uint64_t GetLen() override { return 0; }
    std::uint64_t GetFileTime() override { return 0; }

private:
    ChunkCursor cursor_;
    ChunkHeader* first_;
    std::uint64_t position_ = 0;
    bool error_ = false;
};

class CChunkOutStream final : public IOutStream {
public:
    explicit CChunkOutStream(ChunkHeader* first) : first_(first) { cursor_.Place(first, 0); }

    void Release() override;
    // Fills the current chunk, then the following one, appending new
    // class-4 chunks at the end of the list.
    QVResult Write(const void* buffer, std::uint32_t length) override;
    QVResult WriteString(const char* text) override;
    bool ErrorStatus() override { return false; }
    bool CanSeek() override { return true; }
    // Anywhere within the existing chunks, forwards or backwards.
    QVResult SeekTo(std::uint64_t position) override;
    std::uint64_t GetPos() override { return position_; }

private:
    ChunkCursor cursor_;
    ChunkHeader* first_;
    std::uint64_t position_ = 0;
};

// Places the cursor on byte `position` of the list, counting from `first`.
// The end of the last chunk counts as inside it. False when the list ends first.
bool ChunkSeek(ChunkHeader* first, std::uint64_t position, ChunkCursor* cursor);
