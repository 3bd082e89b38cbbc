#include "net/packets/packet_reader.h"

#include <bit>
#include <cstring>

#include "net/packets/packet_words.h"
#include "net/packets/packet_writer.h"

CPacketReader::CPacketReader(CPacketReader&& other) noexcept
    : data_(other.data_), start_(other.start_), length_(other.length_) {
    CopyState(other);
    other.data_ = nullptr;
    other.Reset();
}

CPacketReader& CPacketReader::operator=(CPacketReader&& other) noexcept {
    if (this != &other) {
        Reset();
        data_ = other.data_;
        start_ = other.start_;
        length_ = other.length_;
        CopyState(other);
        other.data_ = nullptr;
        other.Reset();
    }
    return *this;
}

void CPacketReader::CopyState(const CPacketReader& other) {
    bits_ = other.bits_;
    buffered_ = other.buffered_;
    filled_ = other.filled_;
    next_ = other.next_;
    wholeEnd_ = other.wholeEnd_;
    chunk_ = other.chunk_;
    chunkFirst_ = other.chunkFirst_;
    endWord_ = other.endWord_;
}

void CPacketReader::Clear() {
    bits_ = 0;
    buffered_ = 0;
    filled_ = 0;
    next_ = wholeEnd_ = nullptr;
    chunk_ = nullptr;
    chunkFirst_ = 0;
    endWord_ = 0;
}

void CPacketReader::SetData(CPacketData* data) {
    if (data) data->AddRef();
    if (data_) data_->Release();
    data_ = data;
}

void CPacketReader::Reset() {
    SetData(nullptr);
    start_ = length_ = 0;
    Clear();
}

void CPacketReader::FromWriter(CPacketWriter& writer) {
    CPacketData* data = writer.Detach();  // its reference passes to us
    if (data_) data_->Release();
    data_ = data;
    start_ = 0;
    length_ = data ? data->length_ : 0;
    Seek(0);
}

void CPacketReader::CopyFrom(const CPacketReader& other) {
    if (this == &other) return;
    SetData(other.data_);
    start_ = other.start_;
    length_ = other.length_;
    CopyState(other);  // the position never exceeds the length
}

void CPacketReader::InitSubRange(const CPacketReader& source, std::uint32_t offset, std::uint32_t count) {
    // Wide arithmetic: an offset or count near 2^32 must not wrap around.
    const std::uint64_t sourceEnd = std::uint64_t{source.start_} + source.length_;
    const std::uint64_t sourcePosition = std::uint64_t{source.start_} + source.GetPosition();
    std::uint64_t start = std::uint64_t{source.start_} + offset;
    std::uint64_t length = count;
    if (start > sourceEnd) {
        start = sourceEnd;
        length = 0;
    }
    if (length > sourceEnd - start) length = sourceEnd - start;
    std::uint64_t position = 0;
    if (sourcePosition > start) position = sourcePosition - start < length ? sourcePosition - start : length;
    SetData(source.data_);
    start_ = static_cast<std::uint32_t>(start);
    length_ = static_cast<std::uint32_t>(length);
    Seek(static_cast<std::uint32_t>(position));
}

void CPacketReader::LoadCurrentWord() { Seek(GetPosition()); }

inline void CPacketReader::SetChunk(const CPacketChunk* chunk, std::uint32_t firstWord, std::uint32_t index) {
    chunk_ = chunk;
    chunkFirst_ = firstWord;
    next_ = chunk->words + index;
    // Words below the one that holds the range's end lie wholly inside it.
    std::uint32_t whole = endWord_ > firstWord ? endWord_ - firstWord : 0;
    if (whole > chunk->used) whole = chunk->used;
    wholeEnd_ = chunk->words + whole;
    if (wholeEnd_ < next_) wholeEnd_ = next_;
}

inline bool CPacketReader::StepChunk() {
    // Only a full chunk continues into the next one.
    const CPacketChunk* chunk = chunk_;
    if (!chunk || chunk->used != kPacketChunkWords || next_ != chunk->words + kPacketChunkWords || !chunk->next) {
        return false;
    }
    SetChunk(chunk->next, chunkFirst_ + kPacketChunkWords, 0);
    return true;
}

void CPacketReader::Seek(std::uint32_t position) {
    Clear();
    filled_ = position;
    if (position >= length_ || !data_) return;
    endWord_ = static_cast<std::uint32_t>((std::uint64_t{start_} + length_) / 32);
    const std::uint64_t bit = std::uint64_t{start_} + position;
    const auto index = static_cast<std::uint32_t>(bit / 32);
    std::uint32_t first = 0;
    for (const CPacketChunk* chunk = data_->head_; chunk; chunk = chunk->next) {
        if (index - first < chunk->used) {
            SetChunk(chunk, first, index - first);
            break;
        }
        first += chunk->used;
    }
    // A chain that ends first leaves no chunk: the range reads as zeros.
    const auto offset = static_cast<std::uint32_t>(bit & 31);
    if (!chunk_ || offset == 0) return;
    // Start inside a word: buffer the rest of it, up to the end of the range.
    const std::uint32_t left = length_ - position;
    const std::uint32_t take = 32 - offset < left ? 32 - offset : left;
    bits_ = (*next_++ >> offset) & ((std::uint32_t{1} << take) - 1);
    buffered_ = take;
    filled_ += take;
    if (wholeEnd_ < next_) wholeEnd_ = next_;
}

void CPacketReader::Refill() {
    const std::uint32_t left = length_ - filled_;
    if (left == 0) return;
    StepChunk();
    if (next_ < wholeEnd_) {
        LoadWord();
        return;
    }
    if (chunk_ && next_ < chunk_->words + chunk_->used && left < 32) {
        // The range's last word, cut at the range's end.
        bits_ |= std::uint64_t{*next_++ & ((std::uint32_t{1} << left) - 1)} << buffered_;
        buffered_ += left;
        filled_ += left;
        wholeEnd_ = next_;
        return;
    }
    // The stored words ran out inside the range: the rest reads as zeros.
    const std::uint32_t take = left < 32 ? left : 32;
    buffered_ += take;
    filled_ += take;
    chunk_ = nullptr;
    next_ = wholeEnd_ = nullptr;
}

std::uint32_t CPacketReader::ReadBitsSlow(std::uint32_t n) {
    Refill();
    if (n > buffered_) n = buffered_;  // cut at the end of the range
    return TakeBits(n);
}

void CPacketReader::ReadData(void* buffer, std::uint32_t n) {
    if (!buffer) {
        Skip(n);
        return;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::uint32_t words = n / 32;
    if (words <= kShortRunWords) {
        // Short data (names, transforms): a word at a time costs less than
        // setting up a run. The byte stores would make the compiler reload
        // the members after every word, so the loop runs on local copies;
        // a chunk change or the end of the range leaves it to the loop below.
        std::uint64_t bits = bits_;
        std::uint32_t buffered = buffered_;
        const std::uint32_t* next = next_;
        const std::uint32_t* const end = wholeEnd_;
        for (; words; --words, bytes += 4) {
            if (buffered < 32) {
                if (next >= end) break;
                bits |= std::uint64_t{*next++} << buffered;
                buffered += 32;
            }
            const auto word = static_cast<std::uint32_t>(bits);
            std::memcpy(bytes, &word, 4);
            bits >>= 32;
            buffered -= 32;
        }
        bits_ = bits;
        buffered_ = buffered;
        filled_ += 32 * static_cast<std::uint32_t>(next - next_);
        next_ = next;
    }
    while (words) {
        if (buffered_ >= 32) {
            const std::uint32_t word = TakeBits(32);
            std::memcpy(bytes, &word, 4);
            bytes += 4;
            --words;
            continue;
        }
        std::uint32_t run = next_ < wholeEnd_ ? static_cast<std::uint32_t>(wholeEnd_ - next_) : 0;
        if (run > words) run = words;
        if (run == 0) {
            if (StepChunk()) continue;
            // The range's partial last word, or its end.
            const std::uint32_t word = ReadBits(32);
            std::memcpy(bytes, &word, 4);
            bytes += 4;
            --words;
            continue;
        }
        // A run of whole words of this chunk, behind the buffered bits.
        const auto* in = reinterpret_cast<const unsigned char*>(next_);
        if (buffered_) {
            bits_ = packet_ShiftWords(bytes, in, run, buffered_, static_cast<std::uint32_t>(bits_));
        } else {
            std::memcpy(bytes, in, std::size_t{run} * 4);
        }
        next_ += run;
        filled_ += 32 * run;
        bytes += std::size_t{run} * 4;
        words -= run;
    }
    for (std::uint32_t rest = n % 32; rest;) {
        const std::uint32_t step = rest < 8 ? rest : 8;
        *bytes++ = static_cast<unsigned char>(ReadBits(step));
        rest -= step;
    }
}

// Whole words are taken at a time while the range holds them; a zero unit
// is found in a word with one subtraction. The loop runs on local copies of
// the buffer and cursor: stores through the character pointer would
// otherwise force them out of registers after every word.
template <std::uint32_t Bits, typename Unit>
std::uint32_t CPacketReader::ReadTerminated(Unit* buffer, std::uint32_t size) {
    constexpr std::uint32_t kUnits = 32 / Bits;
    constexpr std::uint32_t kUnitMask = (std::uint32_t{1} << Bits) - 1;
    constexpr std::uint32_t kLows = Bits == 8 ? 0x01010101u : 0x00010001u;
    constexpr std::uint32_t kHighs = kLows << (Bits - 1);
    const std::uint32_t room = buffer && size ? size - 1 : 0;
    std::uint32_t count = 0;
    auto store = [&](std::uint32_t unit) {
        if (count < room) buffer[count] = static_cast<Unit>(unit);
        ++count;
    };
    auto finish = [&] {
        if (buffer && size) buffer[count < room ? count : room] = 0;
        return count;
    };

    do {
        std::uint64_t bits = bits_;
        std::uint32_t buffered = buffered_;
        const std::uint32_t* next = next_;
        const std::uint32_t* const end = wholeEnd_;
        for (;;) {
            if (buffered < 32) {
                if (next >= end) break;  // a chunk change or the range's end
                bits |= std::uint64_t{*next++} << buffered;
                buffered += 32;
            }
            const auto word = static_cast<std::uint32_t>(bits);
            const std::uint32_t zeros = (word - kLows) & ~word & kHighs;
            if (zeros) {
                // The lowest flagged unit is exactly the first zero unit.
                const std::uint32_t at = static_cast<std::uint32_t>(std::countr_zero(zeros)) / Bits;
                if (count + at <= room) {
                    // At most three 8-bit units or one 16-bit unit come before the zero.
                    if constexpr (Bits == 8) {
                        if (at >= 2) std::memcpy(buffer + count, &word, 2);
                    }
                    if (at & 1) buffer[count + at - 1] = static_cast<Unit>((word >> ((at - 1) * Bits)) & kUnitMask);
                    count += at;
                } else {
                    for (std::uint32_t i = 0; i < at; ++i) store((word >> (i * Bits)) & kUnitMask);
                }
                const std::uint32_t used = (at + 1) * Bits;
                bits_ = bits >> used;
                buffered_ = buffered - used;
                filled_ += 32 * static_cast<std::uint32_t>(next - next_);
                next_ = next;
                return finish();
            }
            if (count + kUnits <= room) {
                std::memcpy(buffer + count, &word, 4);  // little-endian units
                count += kUnits;
            } else {
                for (std::uint32_t i = 0; i < kUnits; ++i) store((word >> (i * Bits)) & kUnitMask);
            }
            bits >>= 32;
            buffered -= 32;
        }
        bits_ = bits;
        buffered_ = buffered;
        filled_ += 32 * static_cast<std::uint32_t>(next - next_);
        next_ = next;
        Refill();
    } while (buffered_ >= 32);
    // Near the end: past it ReadBits gives zeros, so the loop always ends.
    while (const std::uint32_t unit = ReadBits(Bits)) store(unit);
    return finish();
}

void CPacketReader::Skip(std::uint64_t bits) {
    const std::uint32_t left = GetBitsLeft();
    std::uint32_t n = bits < left ? static_cast<std::uint32_t>(bits) : left;
    if (n <= buffered_) {
        TakeBits(n < 32 ? n : 32);
        if (n > 32) TakeBits(n - 32);
        return;
    }
    n -= buffered_;
    bits_ = 0;
    buffered_ = 0;
    while (n >= 32) {
        std::uint32_t run = next_ < wholeEnd_ ? static_cast<std::uint32_t>(wholeEnd_ - next_) : 0;
        if (run > n / 32) run = n / 32;
        if (run) {
            next_ += run;
            filled_ += 32 * run;
            n -= 32 * run;
        } else {
            ReadBits(32);
            n -= 32;
        }
    }
    ReadBits(n);
}

std::uint32_t CPacketReader::ReadString(char* buffer, std::uint32_t size) {
    return ReadTerminated<8>(buffer, size);
}

std::uint32_t CPacketReader::ReadWString(char16_t* buffer, std::uint32_t size) {
    return ReadTerminated<16>(buffer, size);
}

std::uint32_t CPacketReader::CalcCRC() const {
    CPacketReader copy(*this);
    copy.SetPosition(0);
    std::uint32_t crc = 0xFFFFFFFFu;
    std::uint32_t left = length_;
    for (; left >= 32; left -= 32) {
        const std::uint32_t word = copy.ReadBits(32);
        for (int i = 0; i < 4; ++i) crc = g_packetCrcTable[(crc ^ (word >> (8 * i))) & 0xFF] ^ (crc >> 8);
    }
    // A short last group enters as a byte whose missing high bits are zero.
    while (left) {
        const std::uint32_t step = left < 8 ? left : 8;
        crc = g_packetCrcTable[(crc ^ copy.ReadBits(step)) & 0xFF] ^ (crc >> 8);
        left -= step;
    }
    return ~crc;
}
