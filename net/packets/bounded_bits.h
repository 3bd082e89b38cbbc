// Reads of a message that stop at its end instead of making up zeros: the
// first read that does not fit marks the reading cut, and every later read
// gives 0 without moving. For bodies where a cut field must not pass for a
// value.
#pragma once

#include <bit>
#include <cstdint>

#include "net/packets/packet_reader.h"

class CBoundedBits {
public:
    explicit CBoundedBits(CPacketReader& reader) : reader_(reader) {}

    // Whether n more bits are there; marks the reading cut when not.
    bool Has(std::uint32_t n) {
        if (!cut_ && reader_.GetBitsLeft() < n) cut_ = true;
        return !cut_;
    }
    std::uint32_t Read(std::uint32_t n) { return Has(n) ? reader_.ReadBits(n) : 0; }
    bool ReadBit() { return Read(1) != 0; }
    float ReadFloat() { return std::bit_cast<float>(Read(32)); }
    // The next n bits without moving past them.
    std::uint32_t Peek(std::uint32_t n) {
        if (!Has(n)) return 0;
        const std::uint32_t at = reader_.GetPosition();
        const std::uint32_t bits = reader_.ReadBits(n);
        reader_.SetPosition(at);
        return bits;
    }
    // Marks the reading cut (a field the caller found malformed).
    void MarkCut() { cut_ = true; }
    bool IsCut() const { return cut_; }
    CPacketReader& Reader() { return reader_; }

private:
    CPacketReader& reader_;
    bool cut_ = false;
};
