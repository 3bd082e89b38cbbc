#include "net/packets/packet_writer.h"

#include <cstring>

#include "net/packets/packet_reader.h"
#include "net/packets/packet_words.h"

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

void CPacketWriter::StartData() { data_ = CPacketData::AllocForWriter(); }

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

void CPacketWriter::PutWordSlow(std::uint32_t word) {
    if (flushedBits_) {
        // The flushed partial word is now whole: complete it where it lies.
        flushedChunk_->words[flushedIndex_] = word;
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
    SyncTail();
    data_->GrowTail();
    AttachCursor();
}

void CPacketWriter::PutWords(const unsigned char* bytes, std::size_t count) {
    // With pending bits every word straddles two packet words: it is shifted
    // up past them and its top bits become the new pending bits.
    const auto shift = static_cast<std::uint32_t>(pendingCount_);
    while (count) {
        if (!cursor_ || flushedBits_) {
            std::uint32_t word;
            std::memcpy(&word, bytes, 4);
            if (shift) {
                const auto whole = static_cast<std::uint32_t>(pending_ | (std::uint64_t{word} << shift));
                pending_ = word >> (32 - shift);
                word = whole;
            }
            PutWordSlow(word);
            bytes += 4;
            --count;
            continue;
        }
        // A run up to and including the tail's last slot, straight into it.
        std::size_t take = static_cast<std::size_t>(lastSlot_ - cursor_) + 1;
        if (take > count) take = count;
        auto* out = reinterpret_cast<unsigned char*>(cursor_);
        if (shift) {
            pending_ = packet_ShiftWords(out, bytes, take, shift, static_cast<std::uint32_t>(pending_));
        } else {
            std::memcpy(out, bytes, take * 4);
        }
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
    if (words <= kShortRunWords) {
        // Short data (names, transforms): a word at a time costs less than
        // setting up a run. Local copies stay in registers; the byte loads
        // would otherwise make the compiler reload the members each word.
        std::uint64_t pending = pending_;
        const std::uint64_t shift = pendingCount_;
        std::uint32_t* cursor = cursor_;
        for (std::uint32_t i = 0; i < words; ++i) {
            std::uint32_t word;
            std::memcpy(&word, bytes + 4 * i, 4);
            pending |= std::uint64_t{word} << shift;
            if (cursor != lastSlot_) {
                *cursor++ = static_cast<std::uint32_t>(pending);
            } else {
                cursor_ = cursor;
                PutWordSlow(static_cast<std::uint32_t>(pending));
                cursor = cursor_;
            }
            pending >>= 32;
        }
        cursor_ = cursor;
        pending_ = pending;
    } else {
        PutWords(bytes, words);
    }
    bytes += std::size_t{words} * 4;
    const std::uint32_t rest = n % 32;
    if (rest) {
        std::uint32_t value = 0;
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
        if (left) WriteData(nullptr, left);
        return;
    }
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
    const auto bits = static_cast<std::uint32_t>(pendingCount_);
    if (flushedBits_) {
        flushedChunk_->words[flushedIndex_] = word;
        data_->length_ += bits - flushedBits_;
        flushedBits_ = bits;
        return;
    }
    // The packet being written belongs to this writer's thread, so the word
    // goes straight into the tail, as whole words do.
    if (!data_) StartData();
    SyncTail();
    if (!data_->tail_) data_->GrowTail();
    CPacketChunk* tail = data_->tail_;
    flushedChunk_ = tail;
    flushedIndex_ = tail->used;
    tail->words[tail->used++] = word;
    data_->length_ += bits;
    if (tail->used == kPacketChunkWords) data_->GrowTail();  // the tail always has room
    flushedBits_ = bits;
    // The open partial word sends the next whole word down the slow path.
    cursor_ = lastSlot_ = nullptr;
}

CPacketData* CPacketWriter::Detach() {
    Flush();
    SyncTail();
    if (data_) data_->ReturnSpares();
    CPacketData* data = data_;
    data_ = nullptr;
    Reset();
    return data;
}
