// Builds a packet bit by bit, least significant bit first, into 32-bit words.
// A writer owns its packet data until a reader takes it over, so it appends
// without locking; it is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/packet_data.h"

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
        if (n >= 32) {
            n = 32;
        } else {
            value &= (std::uint32_t{1} << n) - 1;
        }
        pending_ |= std::uint64_t{value} << pendingCount_;
        pendingCount_ += n;
        if (pendingCount_ >= 32) {
            PutWord(static_cast<std::uint32_t>(pending_));
            pending_ >>= 32;
            pendingCount_ -= 32;
        }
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
        return (data_ ? data_->length_ : 0) - flushedBits_ + pendingCount_;
    }
    // Drops everything written so far.
    void Reset();

    const CPacketData* GetData() const { return data_; }
    // Bits not yet stored in the packet data (0-31).
    std::uint32_t GetPendingCount() const { return pendingCount_ - flushedBits_; }

private:
    friend class CPacketReader;

    void TakeFrom(CPacketWriter& other);
    void StartData();
    // Stores one whole word behind everything written so far.
    void PutWord(std::uint32_t word) {
        if (flushedBits_ || !data_) {
            PutWordSlow(word);
            return;
        }
        CPacketChunk* tail = data_->tail_;
        tail->words[tail->used] = word;
        data_->length_ += 32;
        if (++tail->used == kPacketChunkWords) data_->GrowTail();
    }
    void PutWordSlow(std::uint32_t word);
    // Appends `count` little-endian words read from `bytes`.
    void PutWords(const unsigned char* bytes, std::size_t count);
    // Hands the packet data (with its reference) to the caller and empties
    // the writer.
    CPacketData* Detach();

    CPacketData* data_ = nullptr;
    std::uint64_t pending_ = 0;      // bits not yet forming a whole word
    std::uint32_t pendingCount_ = 0;  // 0-31
    // After a Flush that stored a partial word: where it lies and how many
    // of the pending bits it already holds (0 when none).
    CPacketChunk* flushedChunk_ = nullptr;
    std::uint32_t flushedIndex_ = 0;
    std::uint32_t flushedBits_ = 0;
};
