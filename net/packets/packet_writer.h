// Builds a packet bit by bit, least significant bit first, into 32-bit words.
// A writer owns its packet data until a reader takes it over, so it appends
// without locking; it is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/packets/packet_data.h"

class CPacketReader;

class CPacketWriter {
public:
    CPacketWriter() = default;
    ~CPacketWriter() { Reset(); }
    // Two writers appending to one chain would interleave their words, so a
    // writer moves but does not copy.
    CPacketWriter(const CPacketWriter&) = delete;
    CPacketWriter& operator=(const CPacketWriter&) = delete;
    CPacketWriter(CPacketWriter&& other) noexcept { TakeFrom(other); }
    CPacketWriter& operator=(CPacketWriter&& other) noexcept {
        if (this != &other) {
            Reset();
            TakeFrom(other);
        }
        return *this;
    }

    // Appends the low n bits (0-32; more counts as 32) of the value.
    void WriteBits(std::uint32_t value, std::uint32_t n) {
        if (n > 32) n = 32;
        // Working on copies lets the compiler keep the pending bits in
        // registers across a run of writes.
        std::uint64_t pending = pending_ | ((value & kPacketBitMasks[n]) << pendingCount_);
        std::uint64_t count = pendingCount_ + n;
        if (count >= 32) {
            PutWord(static_cast<std::uint32_t>(pending));
            pending >>= 32;
            count -= 32;
        }
        pending_ = pending;
        pendingCount_ = count;
    }
    // The low word with min(n, 32) bits, then the high word with n - 32.
    void WriteBits64(std::uint64_t value, std::uint32_t n) {
        if (n > 64) n = 64;
        WriteBits(static_cast<std::uint32_t>(value), n < 32 ? n : 32);
        if (n > 32) WriteBits(static_cast<std::uint32_t>(value >> 32), n - 32);
    }
    // Appends n bits from the buffer: little-endian 32-bit words first, then
    // the remaining bits from the following bytes. A null buffer writes zeros.
    void WriteData(const void* buffer, std::uint32_t n);
    // Each character as 8 (16) bits, then a zero unit; null writes only the zero.
    void WriteString(const char* text);
    void WriteWString(const char16_t* text);
    // Appends every bit of the reader's range, whatever its position.
    void WritePacket(const CPacketReader& reader);

    // Moves the pending bits into the packet data. Writing may go on after
    // it: the partly filled last word is completed in place.
    void Flush();
    bool IsEmpty() const { return GetBitCount() == 0; }
    // Bits in the packet data plus the pending bits.
    std::uint32_t GetBitCount() const {
        const auto pending = static_cast<std::uint32_t>(pendingCount_);
        if (!data_) return pending;
        return data_->length_ + 32 * UnsyncedWords() - flushedBits_ + pending;
    }
    // Drops everything written so far.
    void Reset();

    // The packet data as written so far (null before the first whole word).
    const CPacketData* GetData() const {
        SyncTail();
        return data_;
    }
    // Bits not yet stored in the packet data (0-31).
    std::uint32_t GetPendingCount() const { return static_cast<std::uint32_t>(pendingCount_) - flushedBits_; }

private:
    friend class CPacketReader;

    void TakeFrom(CPacketWriter& other);
    void StartData();
    // Stores one whole word behind everything written so far. The fast path
    // only needs a free slot that is not the chunk's last one.
    void PutWord(std::uint32_t word) {
        if (cursor_ != lastSlot_) {
            *cursor_++ = word;
            return;
        }
        PutWordSlow(word);
    }
    void PutWordSlow(std::uint32_t word);
    // Data up to this many whole words goes a word at a time.
    static constexpr std::uint32_t kShortRunWords = 4;
    // Appends `count` little-endian words read from `bytes`.
    void PutWords(const unsigned char* bytes, std::size_t count);
    // Points the cursor at the tail chunk's first free slot.
    void AttachCursor();
    // Words stored through the cursor that the tail's used count and the
    // packet length do not show yet.
    std::uint32_t UnsyncedWords() const {
        return cursor_ ? static_cast<std::uint32_t>(cursor_ - (data_->tail_->words + data_->tail_->used)) : 0;
    }
    // Brings the tail's used count and the packet length up to the cursor.
    void SyncTail() const;
    // Hands the packet data (with its reference) to the caller and empties
    // the writer.
    CPacketData* Detach();

    CPacketData* data_ = nullptr;
    std::uint64_t pending_ = 0;       // bits not yet forming a whole word
    // 0-31. Wider than the stored words on purpose: a word store through
    // the cursor cannot alias it, so it stays in a register while writing.
    std::uint64_t pendingCount_ = 0;
    // The next free slot of the tail chunk and the chunk's last slot; both
    // null while there is no storage or a flushed partial word is open.
    std::uint32_t* cursor_ = nullptr;
    std::uint32_t* lastSlot_ = nullptr;
    // After a Flush that stored a partial word: where it lies and how many
    // of the pending bits it already holds (0 when none).
    CPacketChunk* flushedChunk_ = nullptr;
    std::uint32_t flushedIndex_ = 0;
    std::uint32_t flushedBits_ = 0;
};
