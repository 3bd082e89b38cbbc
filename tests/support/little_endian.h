// Little-endian fields in byte buffers, built by hand so that tests check a
// format's codec against something other than itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using LeBytes = std::vector<std::uint8_t>;

// The low `size` bytes of the value, lowest first, at `at` (which must fit).
inline void le_Put(LeBytes& bytes, std::size_t at, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline void le_Append(LeBytes& bytes, std::uint64_t value, int size) {
    bytes.resize(bytes.size() + static_cast<std::size_t>(size));
    le_Put(bytes, bytes.size() - static_cast<std::size_t>(size), value, size);
}
inline std::uint64_t le_Get(const LeBytes& bytes, std::size_t at, int size) {
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) value |= std::uint64_t{bytes[at + static_cast<std::size_t>(i)]} << (8 * i);
    return value;
}

inline void le_PutU16(LeBytes& bytes, std::size_t at, std::uint16_t value) { le_Put(bytes, at, value, 2); }
inline void le_PutU32(LeBytes& bytes, std::size_t at, std::uint32_t value) { le_Put(bytes, at, value, 4); }
inline void le_PutU64(LeBytes& bytes, std::size_t at, std::uint64_t value) { le_Put(bytes, at, value, 8); }
inline std::uint16_t le_GetU16(const LeBytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(le_Get(bytes, at, 2));
}
inline std::uint32_t le_GetU32(const LeBytes& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(le_Get(bytes, at, 4));
}
inline std::uint64_t le_GetU64(const LeBytes& bytes, std::size_t at) { return le_Get(bytes, at, 8); }
