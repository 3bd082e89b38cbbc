// Build-wide settings of the memory module.
#pragma once

#include <cstddef>
#include <cstdint>

// Under AddressSanitizer every block and element goes straight to malloc and
// free, so the sanitizer sees each one (overflows, use after free, leaks).
// ThreadSanitizer keeps the real allocator: there the point is to check the
// allocator's own synchronisation.
#if defined(QV_SANITIZED) && !defined(QV_TSAN)
#define QVMEM_PASSTHROUGH 1
#else
#define QVMEM_PASSTHROUGH 0
#endif

namespace qvmem {

// Largest block size the runtime heap guarantees, and the one we keep.
inline constexpr std::size_t kAlignment = 16;

// Pools refuse blocks beyond this, so element size x count cannot overflow.
inline constexpr std::uint64_t kMaxPoolBlockBytes = 1ull << 30;

inline constexpr std::size_t RoundUp(std::size_t value, std::size_t step) {
    return (value + step - 1) / step * step;
}

}  // namespace qvmem
