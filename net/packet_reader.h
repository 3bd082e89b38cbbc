// Reads a bit range of a packet. Readers share their packet data (a counted
// reference), never change it, and are used by one thread at a time.
//
// Reading past the end of the range is not an error: a request is cut to the
// bits that remain, the missing bits read as zero and the position stays at
// the length. Every parser built on this is memory-safe by construction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/packet_data.h"

class CPacketWriter;

class CPacketReader {
public:
    CPacketReader() = default;
    ~CPacketReader() { Reset(); }
    CPacketReader(const CPacketReader& other) { CopyFrom(other); }
    CPacketReader& operator=(const CPacketReader& other) {
        Assign(other);
        return *this;
    }
    CPacketReader(CPacketReader&& other) noexcept;
    CPacketReader& operator=(CPacketReader&& other) noexcept;

    // Flushes the writer and takes over its packet data; the writer is empty
    // afterwards. Start 0, position 0, the whole packet.
    void FromWriter(CPacketWriter& writer);
    // Shares the other's packet data, range and position.
    void CopyFrom(const CPacketReader& other);
    void Assign(const CPacketReader& other) { CopyFrom(other); }
    // A reader over `count` bits from `offset` bits past the source's start,
    // cut to the source's range; keeps the source's position when it lies
    // inside the window.
    void InitSubRange(const CPacketReader& source, std::uint32_t offset, std::uint32_t count);
    // Becomes a reader of an empty packet.
    void Reset();

    // The next n bits (0-32; more counts as 32), least significant first.
    std::uint32_t ReadBits(std::uint32_t n) {
        if (n > 32) n = 32;
        const std::uint32_t left = length_ - position_;
        if (n > left) n = left;
        const std::uint32_t offset = (start_ + position_) & 31;
        const std::uint32_t mask = n == 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << n) - 1;
        std::uint32_t result = (word_ >> offset) & mask;
        position_ += n;
        const std::uint32_t room = 32 - offset;
        if (n >= room) {
            NextWord();
            if (n > room) result |= (word_ & (mask >> room)) << room;
        }
        return result;
    }
    std::uint64_t ReadBits64(std::uint32_t n) {
        if (n > 64) n = 64;
        std::uint64_t result = ReadBits(n < 32 ? n : 32);
        if (n > 32) result |= std::uint64_t{ReadBits(n - 32)} << 32;
        return result;
    }
    // n / 32 little-endian words, then the rest byte by byte (the last byte
    // holding fewer bits when n is not a multiple of 8). The buffer must hold
    // (n + 7) / 8 bytes; a null buffer skips the bits.
    void ReadData(void* buffer, std::uint32_t n);
    // Reads a zero-terminated string. At most size - 1 characters are stored
    // and the text is always terminated inside the buffer; the rest of the
    // string is still consumed. Returns the full length read. A null buffer
    // (or size 0) only skips and measures.
    std::uint32_t ReadString(char* buffer, std::uint32_t size);
    std::uint32_t ReadWString(char16_t* buffer, std::uint32_t size);
    // CRC-32 of the whole range, whatever the position.
    std::uint32_t CalcCRC() const;
    // Recomputes the cached cursor from the position.
    void LoadCurrentWord();

    std::uint32_t GetStart() const { return start_; }
    std::uint32_t GetLength() const { return length_; }
    std::uint32_t GetPosition() const { return position_; }
    std::uint32_t GetBitsLeft() const { return length_ - position_; }
    bool IsAtEnd() const { return position_ >= length_; }
    // Moves to min(position, length).
    void SetPosition(std::uint32_t position) {
        position_ = position < length_ ? position : length_;
        LoadCurrentWord();
    }
    const CPacketData* GetData() const { return data_; }

private:
    friend class CPacketWriter;

    // Steps the cursor to the word after the current one; past the last
    // stored word the cached word is zero.
    void NextWord() {
        if (wordPtr_ + 1 < wordsEnd_) {
            word_ = *++wordPtr_;
            return;
        }
        NextWordSlow();
    }
    void NextWordSlow();
    // The cursor's parts as plain values, for loops that keep them in
    // registers.
    struct Cursor {
        std::uint32_t position;
        const CPacketChunk* chunk;
        const std::uint32_t* wordPtr;
        const std::uint32_t* wordsEnd;
        std::uint32_t word;
    };
    // NextWord on a cursor copy. Only a full chunk continues into the next
    // one; anywhere else the stored words have run out and the word is zero.
    static void StepCursor(Cursor& c) {
        if (c.wordPtr + 1 < c.wordsEnd) {
            c.word = *++c.wordPtr;
            return;
        }
        if (c.chunk && c.wordPtr + 1 == c.wordsEnd && c.chunk->used == kPacketChunkWords && c.chunk->next) {
            c.chunk = c.chunk->next;
            c.wordPtr = c.chunk->words;
            c.wordsEnd = c.chunk->words + c.chunk->used;
            c.word = c.chunk->used ? c.chunk->words[0] : 0;
            return;
        }
        c.word = 0;
    }
    void SetCursor(const CPacketChunk* chunk, std::uint32_t index);
    // Reads `count` whole words that lie inside the range into `bytes`.
    void ReadWordsInRange(unsigned char* bytes, std::uint32_t count);
    void SetData(CPacketData* data);
    template <std::uint32_t Bits, typename Unit>
    std::uint32_t ReadTerminated(Unit* buffer, std::uint32_t size);
    // Moves forward by up to `bits`, stopping at the end.
    void Skip(std::uint64_t bits);

    CPacketData* data_ = nullptr;
    std::uint32_t start_ = 0;
    std::uint32_t length_ = 0;
    std::uint32_t position_ = 0;
    // Cursor: the chunk holding word (start + position) / 32, that word's
    // slot, the end of the chunk's used words, and the word itself (zero
    // past the stored words). Without a chunk both pointers rest on an empty
    // sentinel.
    const CPacketChunk* chunk_ = nullptr;
    const std::uint32_t* wordPtr_ = kNoWords;
    const std::uint32_t* wordsEnd_ = kNoWords;
    std::uint32_t word_ = 0;

    static constexpr std::uint32_t kNoWords[1] = {0};
};
