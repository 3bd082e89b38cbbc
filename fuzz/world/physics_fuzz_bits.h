// The physics bit streams over plain bytes, bits least significant first,
// for the network-record fuzzer and its seed writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/physics/physics_bits.h"

// Reads and writes bit streams held as bytes in memory, starting at bit 0 of byte 0. Both
// directions are built on a private one-bit step that advances a position, so fields may start
// anywhere within a byte. Values come back intact when they are read with the same sequence of
// widths they were written with. The reader only borrows its bytes, which must outlive it, while
// the writer owns its buffer.
class FuzzBitReader final : public IPhysicsBitReader {
public:
    FuzzBitReader(const std::uint8_t* data, std::size_t size) : data_(data), bits_(size * 8) {}
    std::uint32_t ReadBits(std::uint32_t n) override {
        std::uint32_t value = 0;
        // A width above 32 consumes just 32 bits. From the byte 0x0D, a width of 3 takes bits 1,
        // 0, 1 and gives 5.
        for (std::uint32_t i = 0; i < n && i < 32; ++i) value |= Bit() << i;
        return value;
    }
    void ReadData(void* buffer, std::uint32_t n) override {
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        // For n = 12 this fills bytes[0] with 8 bits and the low half of bytes[1] with 4, so the
        // buffer needs n / 8 bytes, rounded up.
        for (std::uint32_t i = 0; i < n; i += 8) bytes[i / 8] = static_cast<std::uint8_t>(ReadBits(n - i < 8 ? n - i : 8));
    }
    std::uint32_t GetBitsLeft() const override { return static_cast<std::uint32_t>(bits_ - position_); }

private:
    std::uint32_t Bit() {
        // Past the end the position stays put and zeros are returned, which keeps GetBitsLeft from
        // wrapping below zero.
        if (position_ >= bits_) return 0;
        const std::uint32_t bit = (data_[position_ / 8] >> (position_ % 8)) & 1u;
        ++position_;
        return bit;
    }
    const std::uint8_t* data_;
    std::size_t bits_;
    std::size_t position_ = 0;
};

class FuzzBitWriter final : public IPhysicsBitWriter {
public:
    void WriteBits(std::uint32_t value, std::uint32_t n) override {
        for (std::uint32_t i = 0; i < n && i < 32; ++i) Bit((value >> i) & 1u);
    }
    void WriteData(const void* buffer, std::uint32_t n) override {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        for (std::uint32_t i = 0; i < n; i += 8) WriteBits(bytes[i / 8], n - i < 8 ? n - i : 8);
    }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    void Bit(std::uint32_t bit) {
        // Each eighth bit opens a zeroed byte, so unused high bits of the last byte stay 0.
        if (count_ % 8 == 0) bytes_.push_back(0);
        bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (bit << (count_ % 8)));
        ++count_;
    }
    std::vector<std::uint8_t> bytes_;
    std::size_t count_ = 0;
};
