// Reads a bit range of a packet. Readers share their packet data (a counted
// reference), never change it, and are used by one thread at a time.
//
// Reading past the end of the range is not an error: a request is cut to the
// bits that remain, the missing bits read as zero and the position stays at
// the length. Every parser built on this is memory-safe by construction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/packets/packet_data.h"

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
        std::uint64_t bits = bits_;
        std::uint32_t buffered = buffered_;
        if (buffered < n) {
            if (next_ >= wholeEnd_) return ReadBitsSlow(n);
            bits |= std::uint64_t{*next_++} << buffered;
            buffered += 32;
            filled_ += 32;
        }
        // Working on copies lets the compiler keep the buffer in a register
        // across a run of reads.
        const auto result = static_cast<std::uint32_t>(bits & kPacketBitMasks[n]);
        bits_ = bits >> n;
        buffered_ = buffered - n;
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
    std::uint32_t GetPosition() const { return filled_ - buffered_; }
    std::uint32_t GetBitsLeft() const { return length_ - GetPosition(); }
    bool IsAtEnd() const { return GetPosition() >= length_; }
    // Moves to min(position, length).
    void SetPosition(std::uint32_t position) { Seek(position < length_ ? position : length_); }
    const CPacketData* GetData() const { return data_; }

private:
    friend class CPacketWriter;

    // Appends the word at the cursor to the buffered bits (fewer than 32 of
    // them). Only for words that lie wholly inside the range.
    void LoadWord() {
        bits_ |= std::uint64_t{*next_++} << buffered_;
        buffered_ += 32;
        filled_ += 32;
    }
    // Hands out n buffered bits (n <= buffered_).
    std::uint32_t TakeBits(std::uint32_t n) {
        const auto result = static_cast<std::uint32_t>(bits_ & kPacketBitMasks[n]);
        bits_ >>= n;
        buffered_ -= n;
        return result;
    }
    // ReadBits when the buffer is short and no whole word follows in the
    // current chunk: a chunk change, the range's last word, or the end.
    std::uint32_t ReadBitsSlow(std::uint32_t n);
    // Buffers the next stored bits of the range when no whole word of the
    // current chunk is left: moves to the next chunk, or takes the range's
    // partial last word. Past the stored words the range reads as zeros.
    // Needs fewer than 32 bits buffered; adds none at the end of the range.
    void Refill();
    // Moves the cursor to the next chunk when it stands at the end of a full
    // one that has a successor.
    bool StepChunk();
    // Points the cursor at the stored word that holds bit start + filled_.
    void SetChunk(const CPacketChunk* chunk, std::uint32_t firstWord, std::uint32_t index);
    // Rebuilds the buffer and the cursor for a position (at most length).
    void Seek(std::uint32_t position);
    void Clear();
    void CopyState(const CPacketReader& other);
    void SetData(CPacketData* data);
    template <std::uint32_t Bits, typename Unit>
    std::uint32_t ReadTerminated(Unit* buffer, std::uint32_t size);
    // Moves forward by up to `bits`, stopping at the end.
    void Skip(std::uint64_t bits);
    // Data up to this many whole words is read a word at a time.
    static constexpr std::uint32_t kShortRunWords = 4;

    CPacketData* data_ = nullptr;
    std::uint32_t start_ = 0;
    std::uint32_t length_ = 0;
    // The bits of the range from the position on, least significant first,
    // taken ahead from the stored words: `buffered_` (0-63) of them, with
    // zeros above. Only bits inside the range are ever buffered, so a read
    // past the end needs no masking.
    std::uint64_t bits_ = 0;
    std::uint32_t buffered_ = 0;
    // The position just past the buffered bits; the position is
    // filled_ - buffered_. Past the first word, start + filled_ is a word
    // boundary until the range's last word is taken.
    std::uint32_t filled_ = 0;
    // Cursor: the next stored word to buffer, in `chunk_`, whose words[0] is
    // word `chunkFirst_` of the packet. Words from next_ up to wholeEnd_ lie
    // wholly inside the range and in this chunk, so loading them needs no
    // further check. Both null without a chunk.
    const std::uint32_t* next_ = nullptr;
    const std::uint32_t* wholeEnd_ = nullptr;
    const CPacketChunk* chunk_ = nullptr;
    std::uint32_t chunkFirst_ = 0;
    // The packet word that holds the range's end, (start + length) / 32.
    std::uint32_t endWord_ = 0;
};
