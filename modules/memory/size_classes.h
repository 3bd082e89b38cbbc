// Size classes of the small-block heap. A block is a 16-byte header followed
// by the caller's bytes; the class is chosen by the whole block size, in steps
// of at most a quarter of the size, so at most 20% of a block is padding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qvmem {

inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kMaxClassBytes = 16384;
inline constexpr std::size_t kMaxSmallRequest = kMaxClassBytes - kHeaderSize;

// 32..256 by 16, 320..1024 by 64, 1280..4096 by 256, 5120..16384 by 1024.
inline constexpr std::uint32_t kClassCount = 15 + 12 + 12 + 12;

constexpr std::uint32_t ClassBytes(std::uint32_t sizeClass) {
    if (sizeClass < 15) return 32 + 16 * sizeClass;
    if (sizeClass < 27) return 256 + 64 * (sizeClass - 14);
    if (sizeClass < 39) return 1024 + 256 * (sizeClass - 26);
    return 4096 + 1024 * (sizeClass - 38);
}
static_assert(ClassBytes(0) == 32 && ClassBytes(14) == 256 && ClassBytes(26) == 1024);
static_assert(ClassBytes(38) == 4096 && ClassBytes(kClassCount - 1) == kMaxClassBytes);

namespace detail {

// Smallest class whose blocks hold `bytes`.
constexpr std::uint8_t FirstClassHolding(std::size_t bytes) {
    std::uint32_t c = 0;
    while (ClassBytes(c) < bytes) ++c;
    return static_cast<std::uint8_t>(c);
}

// Class boundaries up to 1 KiB are multiples of 16, above it of 256: one table
// entry per step answers every size in that step.
template <std::size_t Step, std::size_t Limit>
constexpr std::array<std::uint8_t, Limit / Step + 1> MakeClassTable() {
    std::array<std::uint8_t, Limit / Step + 1> table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = FirstClassHolding(i * Step);
    return table;
}

inline constexpr auto kFineClasses = MakeClassTable<16, 1024>();
inline constexpr auto kCoarseClasses = MakeClassTable<256, kMaxClassBytes>();

}  // namespace detail

// The class of a block of `blockBytes` (header included), 1..kMaxClassBytes.
inline std::uint32_t ClassOf(std::size_t blockBytes) {
    if (blockBytes <= 1024) return detail::kFineClasses[(blockBytes + 15) >> 4];
    return detail::kCoarseClasses[(blockBytes + 255) >> 8];
}

}  // namespace qvmem
