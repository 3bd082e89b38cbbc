/*
 * Reads bits from a shared, reference-counted chain of word chunks. A range (start, length) and a
 * position say which bits come next, while a cached cursor holds the current word, so sequential
 * reads need no search. Whoever changes the position must either step the cursor along with it or
 * call LoadCurrentWord, which finds the word again from the head of the chain. The bulk paths for
 * data and strings take whole words while these lie in the range, then hand the remainder to
 * ReadBits, which cuts at the end.
 */
#include "net/packet_reader.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "net/packet_writer.h"

CPacketReader::CPacketReader(CPacketReader&& other) noexcept
    : data_(other.data_),
      start_(other.start_),
      length_(other.length_),
      position_(other.position_),
      chunk_(other.chunk_),
      wordPtr_(other.wordPtr_),
      wordsEnd_(other.wordsEnd_),
      word_(other.word_) {
    // The reference moves along with the pointer. Clearing it first keeps the Reset below from
    // releasing the data this reader now holds.
    other.data_ = nullptr;
    other.Reset();
}

CPacketReader& CPacketReader::operator=(CPacketReader&& other) noexcept {
    // Without this test a self-move would release the data in Reset and then copy back the emptied
    // fields.
    if (this != &other) {
        Reset();
        data_ = other.data_;
        start_ = other.start_;
        length_ = other.length_;
        position_ = other.position_;
        chunk_ = other.chunk_;
        wordPtr_ = other.wordPtr_;
        wordsEnd_ = other.wordsEnd_;
        word_ = other.word_;
        other.data_ = nullptr;
        other.Reset();
    }
    return *this;
}

// The new reference is taken before the old one is given up, so setting the data already held
// cannot drop its count to zero in between.
void CPacketReader::SetData(CPacketData* data) {
    if (data) data->AddRef();
    if (data_) data_->Release();
    data_ = data;
}

void CPacketReader::Reset() {
    SetData(nullptr);
    start_ = length_ = position_ = 0;
    SetCursor(nullptr, 0);
}

// Takes the writer's reference as it is, hence no AddRef. A writer that never stored anything
// gives null, which leaves an empty range.
void CPacketReader::FromWriter(CPacketWriter& writer) {
    CPacketData* data = writer.Detach();  // its reference passes to us
    if (data_) data_->Release();
    data_ = data;
    start_ = 0;
    length_ = data ? data->length_ : 0;
    position_ = 0;
    LoadCurrentWord();
}

// The cursor is copied too, which spares the walk through the chain that LoadCurrentWord would
// make.
void CPacketReader::CopyFrom(const CPacketReader& other) {
    if (this == &other) return;
    SetData(other.data_);
    start_ = other.start_;
    length_ = other.length_;
    position_ = other.position_ < other.length_ ? other.position_ : other.length_;
    chunk_ = other.chunk_;
    wordPtr_ = other.wordPtr_;
    wordsEnd_ = other.wordsEnd_;
    word_ = other.word_;
}

// Everything is worked out in packet bits before a member changes, so the source may be this
// reader itself. Example: a source with start 100, length 50 and position 20, asked for offset 10
// and count 100, gives start 110, length 40 (cut at bit 150) and position 10, which is still
// packet bit 120.
void CPacketReader::InitSubRange(const CPacketReader& source, std::uint32_t offset, std::uint32_t count) {
    // Wide arithmetic: an offset or count near 2^32 must not wrap around.
    const std::uint64_t sourceEnd = std::uint64_t{source.start_} + source.length_;
    const std::uint64_t sourcePosition = std::uint64_t{source.start_} + source.position_;
    std::uint64_t start = std::uint64_t{source.start_} + offset;
    std::uint64_t length = count;
    if (start > sourceEnd) {
        start = sourceEnd;
        length = 0;
    }
    if (length > sourceEnd - start) length = sourceEnd - start;
    std::uint64_t position = 0;
    // A source position before the window becomes 0, one behind it becomes the window's length.
    if (sourcePosition > start) position = sourcePosition - start < length ? sourcePosition - start : length;
    SetData(source.data_);
    start_ = static_cast<std::uint32_t>(start);
    length_ = static_cast<std::uint32_t>(length);
    position_ = static_cast<std::uint32_t>(position);
    LoadCurrentWord();
}

void CPacketReader::SetCursor(const CPacketChunk* chunk, std::uint32_t index) {
    chunk_ = chunk;
    if (!chunk) {
        wordPtr_ = wordsEnd_ = kNoWords;
        word_ = 0;
        return;
    }
    wordPtr_ = chunk->words + index;
    wordsEnd_ = chunk->words + chunk->used;
    word_ = index < chunk->used ? chunk->words[index] : 0;
}

// Goes through StepCursor so that the rule for crossing into the next chunk exists only once.
// StepCursor leaves the position alone, so it is not copied back.
void CPacketReader::NextWordSlow() {
    Cursor c{position_, chunk_, wordPtr_, wordsEnd_, word_};
    StepCursor(c);
    chunk_ = c.chunk;
    wordPtr_ = c.wordPtr;
    wordsEnd_ = c.wordsEnd;
    word_ = c.word;
}

// Walks the chain from its head, so the cost grows with the number of chunks before the position.
// With 100 used words in the first chunk, word index 130 becomes index 30 in the second. At the
// end of the range the cursor stays on the sentinel.
void CPacketReader::LoadCurrentWord() {
    SetCursor(nullptr, 0);
    if (position_ >= length_ || !data_) return;
    std::uint32_t index = (start_ + position_) / 32;
    for (const CPacketChunk* chunk = data_->head_; chunk; chunk = chunk->next) {
        if (index < chunk->used) {
            SetCursor(chunk, index);
            return;
        }
        index -= chunk->used;
    }
}

void CPacketReader::ReadWordsInRange(unsigned char* bytes, std::uint32_t count) {
    // The words lie inside the range, so the cursor stands on a stored word
    // and every word it steps to is stored too.
    const std::uint32_t offset = (start_ + position_) & 31;
    // Can move ahead of the copying: the offset is already taken, whole words do not change it,
    // and nothing below looks at the position.
    position_ += count * 32;
    if (offset == 0) {
        // Aligned: copy straight out of the chunks.
        while (count) {
            std::uint32_t take = static_cast<std::uint32_t>(wordsEnd_ - wordPtr_);
            if (take > count) take = count;
            if (take == 0) {
                assert(!"cursor off the stored words inside the range");
                std::memset(bytes, 0, std::size_t{count} * 4);
                return;
            }
            std::memcpy(bytes, wordPtr_, std::size_t{take} * 4);
            bytes += std::size_t{take} * 4;
            count -= take;
            // Stops on the last word copied rather than behind it, so that NextWord makes the step
            // and crosses into the next chunk where needed.
            wordPtr_ += take - 1;
            NextWord();
        }
        return;
    }
    // Each output word is the top of the current word and the bottom of the
    // next one; run through each chunk's words without the cursor checks.
    const std::uint32_t back = 32 - offset;
    // With offset 8, low holds the top 24 bits of the current word, and the bottom 8 bits of the
    // next word are shifted up by 24 to complete the output.
    std::uint32_t low = word_ >> offset;
    while (count) {
        const std::ptrdiff_t stored = wordsEnd_ - wordPtr_ - 1;
        std::uint32_t run = stored > 0 ? static_cast<std::uint32_t>(stored) : 0;
        if (run > count) run = count;
        const std::uint32_t* next = wordPtr_ + 1;
        for (std::uint32_t i = 0; i < run; ++i, bytes += 4) {
            const std::uint32_t high = next[i];
            const std::uint32_t word = low | (high << back);
            std::memcpy(bytes, &word, 4);
            low = high >> offset;
        }
        count -= run;
        // Puts the cursor on the word whose upper part is now in low, so it agrees with the
        // position again.
        if (run) {
            wordPtr_ += run;
            word_ = *wordPtr_;
        }
        // Still short means the chunk has run out: this one output word straddles two chunks, and
        // the next round runs through the new one.
        if (count) {
            NextWord();  // into the next chunk
            const std::uint32_t word = low | (word_ << back);
            std::memcpy(bytes, &word, 4);
            bytes += 4;
            low = word_ >> offset;
            --count;
        }
    }
}

// Splits the request at the end of the range. With 72 bits asked and 40 left, one word is copied
// in bulk, ReadBits(32) returns the last 8 bits with zeros above them, and the final byte is zero.
void CPacketReader::ReadData(void* buffer, std::uint32_t n) {
    if (!buffer) {
        Skip(n);
        return;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    const std::uint32_t words = n / 32;
    const std::uint32_t wordsLeft = (length_ - position_) / 32;
    const std::uint32_t inRange = words < wordsLeft ? words : wordsLeft;
    ReadWordsInRange(bytes, inRange);
    bytes += std::size_t{inRange} * 4;
    for (std::uint32_t i = inRange; i < words; ++i, bytes += 4) {
        const std::uint32_t word = ReadBits(32);
        std::memcpy(bytes, &word, 4);
    }
    for (std::uint32_t rest = n % 32; rest;) {
        const std::uint32_t step = rest < 8 ? rest : 8;
        *bytes++ = static_cast<unsigned char>(ReadBits(step));
        rest -= step;
    }
}

// Whole words are taken at a time while they lie in the range. The loop
// runs on a local copy of the cursor: stores through a character pointer
// would otherwise force the cursor out of registers after every unit.
template <std::uint32_t Bits, typename Unit>
std::uint32_t CPacketReader::ReadTerminated(Unit* buffer, std::uint32_t size) {
    constexpr std::uint32_t kUnits = 32 / Bits;
    constexpr std::uint32_t kUnitMask = (std::uint32_t{1} << Bits) - 1;
    constexpr std::uint32_t kLows = Bits == 8 ? 0x01010101u : 0x00010001u;
    constexpr std::uint32_t kHighs = kLows << (Bits - 1);
    // One unit is kept back for the terminator. Room 0 turns every store into pure counting, which
    // also covers a null buffer.
    const std::uint32_t room = buffer && size ? size - 1 : 0;
    std::uint32_t count = 0;
    auto store = [&](std::uint32_t unit) {
        if (count < room) buffer[count] = static_cast<Unit>(unit);
        ++count;
    };

    Cursor c{position_, chunk_, wordPtr_, wordsEnd_, word_};
    const std::uint32_t offset = (start_ + position_) & 31;  // fixed: whole words are taken
    std::uint32_t terminatorAt = kUnits;                     // none found yet
    // Having 32 bits left guarantees that the current word is stored. With an offset those bits
    // reach into the following word, so that one is stored too, and chunk->next can be followed
    // without a test.
    while (length_ - c.position >= 32) {
        std::uint32_t word = c.word;
        if (offset) {
            const std::uint32_t next = c.wordPtr + 1 < c.wordsEnd ? c.wordPtr[1] : c.chunk->next->words[0];
            word = (word >> offset) | (next << (32 - offset));
        }
        // Flags the high bit of a zero unit. The bytes 41 42 00 43 form 0x43004241, which gives
        // 0x00800000; its lowest set bit is 23, and 23 / 8 is unit 2. Borrows travel only upwards,
        // so a false flag can appear only above a real zero.
        const std::uint32_t zeros = (word - kLows) & ~word & kHighs;
        if (zeros) {
            // The lowest flagged unit is exactly the first zero unit.
            terminatorAt = static_cast<std::uint32_t>(std::countr_zero(zeros)) / Bits;
            for (std::uint32_t i = 0; i < terminatorAt; ++i) store((word >> (i * Bits)) & kUnitMask);
            break;
        }
        if (count + kUnits <= room) {
            std::memcpy(buffer + count, &word, 4);  // little-endian units
            count += kUnits;
        } else {
            for (std::uint32_t i = 0; i < kUnits; ++i) store((word >> (i * Bits)) & kUnitMask);
        }
        c.position += 32;
        StepCursor(c);
    }
    // ReadBits works on the members, so the local cursor has to be written back first. After a
    // find it still stands at the start of the word with the terminator.
    position_ = c.position;
    chunk_ = c.chunk;
    wordPtr_ = c.wordPtr;
    wordsEnd_ = c.wordsEnd;
    word_ = c.word;

    if (terminatorAt < kUnits) {
        // Consumes the units before the terminator and the terminator itself, leaving the position
        // on the first bit behind the string.
        ReadBits((terminatorAt + 1) * Bits);
    } else {
        // Near the end: past it ReadBits gives zeros, so the loop always ends.
        while (const std::uint32_t unit = ReadBits(Bits)) store(unit);
    }
    // For "hello" and size 4, room is 3: "hel" is stored, the zero goes to index 3 and the result
    // is 5. A result of size or more therefore means the text was cut.
    if (buffer && size) buffer[count < room ? count : room] = 0;
    return count;
}

// Steps by reading, which keeps the cursor in line without searching the chain from its head.
void CPacketReader::Skip(std::uint64_t bits) {
    const std::uint32_t left = length_ - position_;
    std::uint32_t n = bits < left ? static_cast<std::uint32_t>(bits) : left;
    for (; n >= 32; n -= 32) ReadBits(32);
    ReadBits(n);
}

std::uint32_t CPacketReader::ReadString(char* buffer, std::uint32_t size) {
    return ReadTerminated<8>(buffer, size);
}

// The size counts 16-bit units, not bytes.
std::uint32_t CPacketReader::ReadWString(char16_t* buffer, std::uint32_t size) {
    return ReadTerminated<16>(buffer, size);
}

// Works on a copy, so this reader's position stays put. A range of 44 bits enters as four bytes of
// one word, lowest first, then 8 bits, then 4. An empty range gives 0.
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
