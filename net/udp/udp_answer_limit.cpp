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
    std::uint32_t key = 0;
    for (int i = 0; i < 4; ++i) key = key << 8 | address[i];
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
