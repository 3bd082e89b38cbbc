/*
 * Appends bits to a chain of word chunks. Bits collect in a pending value, and each full word is
 * stored at a cursor in the tail chunk. Words stored that way are missing from the chunk's and the
 * packet's counts until SyncTail adds them, so it must run before the tail changes or the data is
 * handed on. Flush also stores an unfinished word and remembers its place, so that later bits
 * complete it there. Detach ends the work by passing the data to a reader.
 */
#include "net/packet_writer.h"

#include <bit>
#include <cstring>

#include "net/packet_reader.h"

static_assert(std::endian::native == std::endian::little,
              "packet words are copied to and from little-endian byte buffers as they lie in memory");

// Overwrites the data pointer without releasing it, so this writer must be empty beforehand. The
// cursor points into the chunks, not into the writer, and stays valid after the move.
void CPacketWriter::TakeFrom(CPacketWriter& other) {
    data_ = other.data_;
    pending_ = other.pending_;
    pendingCount_ = other.pendingCount_;
    cursor_ = other.cursor_;
    lastSlot_ = other.lastSlot_;
    flushedChunk_ = other.flushedChunk_;
    flushedIndex_ = other.flushedIndex_;
    flushedBits_ = other.flushedBits_;
    other.data_ = nullptr;
    other.Reset();
}

void CPacketWriter::Reset() {
    if (data_) {
        SyncTail();
        data_->Release();
    }
    data_ = nullptr;
    pending_ = 0;
    pendingCount_ = 0;
    cursor_ = lastSlot_ = nullptr;
    flushedChunk_ = nullptr;
    flushedIndex_ = 0;
    flushedBits_ = 0;
}

// The reference added here is the writer's own; Reset releases it or Detach passes it on.
void CPacketWriter::StartData() {
    data_ = packet_AllocData();
    data_->AddRef();
}

// Needs a tail with at least one free slot. The last slot is inclusive: a cursor equal to it still
// has room for one word.
void CPacketWriter::AttachCursor() {
    CPacketChunk* tail = data_->tail_;
    cursor_ = tail->words + tail->used;
    lastSlot_ = tail->words + (kPacketChunkWords - 1);
}

void CPacketWriter::SyncTail() const {
    if (!cursor_) return;
    const std::uint32_t words = UnsyncedWords();
    data_->tail_->used += words;
    data_->length_ += 32 * words;
}

// Handles the words that need more than a plain store: completing a flushed word, starting the
// storage, and filling the last slot of a chunk.
void CPacketWriter::PutWordSlow(std::uint32_t word) {
    if (flushedBits_) {
        // The flushed partial word is now whole: complete it where it lies.
        flushedChunk_->words[flushedIndex_] = word;
        // The flush already counted part of this word: after 10 flushed bits only 22 are added.
        data_->length_ += 32 - flushedBits_;
        flushedChunk_ = nullptr;
        flushedBits_ = 0;
        AttachCursor();
        return;
    }
    if (!cursor_) {
        if (!data_) StartData();
        if (!data_->tail_) data_->GrowTail();
        AttachCursor();
        if (cursor_ != lastSlot_) {
            *cursor_++ = word;
            return;
        }
    }
    // This word fills the tail: a new chunk is linked at once, so the tail
    // always has room.
    *cursor_++ = word;
    // The order matters: SyncTail adds to the current tail, so it has to run before GrowTail puts
    // another chunk there, and the cursor must then follow to the new tail.
    SyncTail();
    data_->GrowTail();
    AttachCursor();
}

void CPacketWriter::PutWords(const unsigned char* bytes, std::size_t count) {
    if (pendingCount_ != 0) {
        // Every word straddles two packet words: shift it in.
        std::uint64_t pending = pending_;
        // The pending count stays the same throughout, since each round takes in 32 bits and
        // stores 32. With 8 bits pending, a word gives its low 24 bits to the stored word and
        // leaves its top 8 pending.
        const std::uint32_t shift = pendingCount_;
        for (std::size_t i = 0; i < count; ++i, bytes += 4) {
            std::uint32_t word;
            std::memcpy(&word, bytes, 4);
            pending |= std::uint64_t{word} << shift;
            PutWord(static_cast<std::uint32_t>(pending));
            pending >>= 32;
        }
        pending_ = pending;
        return;
    }
    // Word-aligned: copy straight into the chunks, a chunk at a time.
    while (count) {
        // Without a cursor one word goes the slow way, which sets up the storage and the cursor
        // for the bulk copy of the rest.
        if (!cursor_ || flushedBits_) {
            std::uint32_t word;
            std::memcpy(&word, bytes, 4);
            PutWordSlow(word);
            bytes += 4;
            --count;
            continue;
        }
        std::size_t take = static_cast<std::size_t>(lastSlot_ - cursor_) + 1;
        if (take > count) take = count;
        std::memcpy(cursor_, bytes, take * 4);
        cursor_ += take;
        bytes += take * 4;
        count -= take;
        if (cursor_ > lastSlot_) {
            // The tail is full: link the next chunk at once.
            SyncTail();
            data_->GrowTail();
            AttachCursor();
        }
    }
}

void CPacketWriter::WriteData(const void* buffer, std::uint32_t n) {
    if (!buffer) {
        while (n) {
            const std::uint32_t step = n < 32 ? n : 32;
            WriteBits(0, step);
            n -= step;
        }
        return;
    }
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    const std::uint32_t words = n / 32;
    PutWords(bytes, words);
    bytes += std::size_t{words} * 4;
    const std::uint32_t rest = n % 32;
    if (rest) {
        std::uint32_t value = 0;
        // Reads only the bytes that hold wanted bits: for a rest of 12 that is two, and WriteBits
        // masks off the upper 4 bits of the second.
        for (std::uint32_t i = 0; i * 8 < rest; ++i) value |= std::uint32_t{bytes[i]} << (8 * i);
        WriteBits(value, rest);
    }
}

void CPacketWriter::WriteString(const char* text) {
    if (!text) {
        WriteBits(0, 8);
        return;
    }
    // Characters and the terminator lie in memory exactly as 8-bit fields.
    const std::size_t bytes = std::strlen(text) + 1;
    WriteData(text, static_cast<std::uint32_t>(bytes * 8));
}

void CPacketWriter::WriteWString(const char16_t* text) {
    if (!text) {
        WriteBits(0, 16);
        return;
    }
    std::size_t units = 0;
    while (text[units]) ++units;
    // On a little-endian host the units lie in memory as 16-bit fields.
    WriteData(text, static_cast<std::uint32_t>((units + 1) * 16));
}

void CPacketWriter::WritePacket(const CPacketReader& reader) {
    std::uint32_t left = reader.length_;
    if (left == 0 || !reader.data_) return;
    // Only a range starting at bit 0 is sure to line up with the stored words here. For 70 bits,
    // two words are copied and 6 bits are taken from the third, which may lie in the next chunk.
    if (reader.start_ == 0) {
        // The range begins the packet: copy words straight from the chain.
        for (const CPacketChunk* chunk = reader.data_->head_; chunk && left; chunk = chunk->next) {
            const std::uint32_t words = left / 32 < chunk->used ? left / 32 : chunk->used;
            PutWords(reinterpret_cast<const unsigned char*>(chunk->words), words);
            left -= words * 32;
            if (left < 32 && words < chunk->used) {
                if (left) WriteBits(chunk->words[words], left);
                return;
            }
        }
        // The chain ended before the range did; zeros fill up the length, as a reader would return
        // them.
        if (left) WriteData(nullptr, left);
        return;
    }
    // Reads through a copy, so the caller's position does not move. Each step but the last is a
    // full buffer of whole words, which keeps both sides on their bulk paths.
    CPacketReader copy;
    copy.CopyFrom(reader);
    copy.SetPosition(0);
    std::uint32_t buffer[kPacketChunkWords];
    while (left) {
        const std::uint32_t step = left < sizeof(buffer) * 8 ? left : static_cast<std::uint32_t>(sizeof(buffer) * 8);
        copy.ReadData(buffer, step);
        WriteData(buffer, step);
        left -= step;
    }
}

void CPacketWriter::Flush() {
    if (pendingCount_ == 0) return;
    const auto word = static_cast<std::uint32_t>(pending_);
    // A repeated flush overwrites the same slot, as the pending value still holds the bits flushed
    // before. Going from 10 to 17 bits adds 7 to the length.
    if (flushedBits_) {
        flushedChunk_->words[flushedIndex_] = word;
        data_->length_ += pendingCount_ - flushedBits_;
        flushedBits_ = pendingCount_;
        return;
    }
    if (!data_) StartData();
    // Counts the words behind the cursor first, so that the partial word is appended after them
    // and the recorded index is right.
    SyncTail();
    if (data_->tail_) {
        flushedChunk_ = data_->tail_;
        flushedIndex_ = data_->tail_->used;
    }
    data_->AppendWord(word, pendingCount_);
    // There was no tail to note before the append, so the word is the first one in the packet.
    if (!flushedChunk_) {
        flushedChunk_ = data_->head_;
        flushedIndex_ = 0;
    }
    flushedBits_ = pendingCount_;
    // The open partial word sends the next whole word down the slow path.
    cursor_ = lastSlot_ = nullptr;
}

CPacketData* CPacketWriter::Detach() {
    Flush();
    // Flush returns early when no bits are pending, and whole words may then still be uncounted.
    SyncTail();
    if (data_) data_->ReturnSpares();
    CPacketData* data = data_;
    // Cleared before Reset, which would otherwise release the reference the caller is about to
    // receive.
    data_ = nullptr;
    Reset();
    return data;
}
