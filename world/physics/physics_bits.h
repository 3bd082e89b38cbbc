// The bit streams a rigid body's network record goes through. The server and
// client adapt their packet writers and readers to these.
#pragma once

#include <cstdint>

class IPhysicsBitWriter {
public:
    // The low n bits (at most 32), least significant first.
    virtual void WriteBits(std::uint32_t value, std::uint32_t n) = 0;
    // n bits of the buffer, as the packet writer's WriteData lays them out.
    virtual void WriteData(const void* buffer, std::uint32_t n) = 0;

protected:
    ~IPhysicsBitWriter() = default;
};

class IPhysicsBitReader {
public:
    virtual std::uint32_t ReadBits(std::uint32_t n) = 0;
    virtual void ReadData(void* buffer, std::uint32_t n) = 0;
    virtual std::uint32_t GetBitsLeft() const = 0;

protected:
    ~IPhysicsBitReader() = default;
};
