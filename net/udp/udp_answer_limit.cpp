#include "net/udp/udp_answer_limit.h"

namespace {

constexpr std::uint32_t kWindowMs = 1000;

}  // namespace

bool CUdpAnswerLimit::Allow(const std::uint8_t address[4], std::uint32_t now) {
    if (!started_ || now - windowStart_ >= kWindowMs) {
        started_ = true;
        windowStart_ = now;
        answered_.clear();
    }
    const std::uint32_t key = static_cast<std::uint32_t>(address[0]) << 24 | static_cast<std::uint32_t>(address[1]) << 16 |
                              static_cast<std::uint32_t>(address[2]) << 8 | address[3];
    const auto found = answered_.find(key);
    if (found == answered_.end()) {
        // Forged sources must not grow the table either.
        if (answered_.size() >= sources_ || perSecond_ == 0) return false;
        answered_.emplace(key, 1);
        return true;
    }
    if (found->second >= perSecond_) return false;
    ++found->second;
    return true;
}
