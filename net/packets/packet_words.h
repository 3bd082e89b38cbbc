// Word runs moved between packet chunks and byte buffers, for the writer's
// and the reader's bulk paths. Packet words are little-endian and so are the
// buffers, so whole words move as they lie in memory.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "packet words are copied to and from little-endian byte buffers as they lie in memory");

// Writes `count` words to `out`, each the next input word shifted up by
// `shift` (1-31) with the bits pushed out of the previous word below it; the
// first word gets `carry` (the low `shift` bits) below it instead. Returns
// the top `shift` bits of the last input word, moved down: the next carry.
// The buffers must not overlap.
inline std::uint32_t packet_ShiftWords(unsigned char* out, const unsigned char* in, std::size_t count,
                                       std::uint32_t shift, std::uint32_t carry) {
    if (count == 0) return carry;
    const std::uint32_t back = 32 - shift;
    std::uint32_t word;
    std::memcpy(&word, in, 4);
    const std::uint32_t first = carry | (word << shift);
    std::memcpy(out, &first, 4);
    std::size_t i = 1;
    // Four words at a time: each output word needs only its own input word
    // and the one before, so the vector loads overlap by three words.
    using Words4 = std::uint32_t __attribute__((vector_size(16)));
    for (; i + 4 <= count; i += 4) {
        Words4 current, previous;
        std::memcpy(&current, in + 4 * i, 16);
        std::memcpy(&previous, in + 4 * (i - 1), 16);
        const Words4 result = (current << shift) | (previous >> back);
        std::memcpy(out + 4 * i, &result, 16);
    }
    for (; i < count; ++i) {
        std::uint32_t current, previous;
        std::memcpy(&current, in + 4 * i, 4);
        std::memcpy(&previous, in + 4 * (i - 1), 4);
        const std::uint32_t result = (current << shift) | (previous >> back);
        std::memcpy(out + 4 * i, &result, 4);
    }
    std::memcpy(&word, in + 4 * (count - 1), 4);
    return word >> back;
}
