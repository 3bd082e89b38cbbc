#include "net/udp/udp_answer_limit.h"

#include <algorithm>
#include <cstdint>

#include "core/os/os_time.h"

namespace {

constexpr std::uint32_t kWindowMs = 1000;

std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

CUdpAnswerLimit::CUdpAnswerLimit()
    // Unknown to a remote sender, so it cannot aim its forged sources at the
    // slots of an address it wants to silence.
    : key_(Mix(os_GetPerfCounter() ^ reinterpret_cast<std::uintptr_t>(this))) {}

void CUdpAnswerLimit::SetLimits(std::uint32_t perSecond, std::uint32_t slots) {
    perSecond_ = perSecond;
    slots_ = slots;
    answered_.assign(std::size_t{slots} * 2, 0);
    started_ = false;
}

bool CUdpAnswerLimit::Allow(const std::uint8_t address[4], std::uint32_t now) {
    if (perSecond_ == 0 || slots_ == 0) return false;
    if (!started_ || now - windowStart_ >= kWindowMs) {
        started_ = true;
        windowStart_ = now;
        std::fill(answered_.begin(), answered_.end(), 0u);
    }
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | address[i];
    const std::uint64_t hash = Mix(key_ ^ value);
    std::uint32_t& first = answered_[static_cast<std::uint32_t>(hash) % slots_];
    std::uint32_t& second = answered_[slots_ + static_cast<std::uint32_t>(hash >> 32) % slots_];
    // The smaller count is the address's own unless both slots are shared.
    const std::uint32_t count = std::min(first, second);
    if (count >= perSecond_) return false;
    first = std::max(first, count + 1);
    second = std::max(second, count + 1);
    return true;
}
