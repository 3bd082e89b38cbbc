/*
 * Keeps a send budget in bits and measures raw throughput, both on the caller's millisecond clock.
 * Update credits the time gone by before it charges new bits: they fill the window first and the
 * rest becomes owed, and Blocked weighs the sum against two windows. The rate ring works apart
 * from this, gathering bits into timed samples that Rate averages.
 */
#include "net/udp/udp_flow.h"

namespace {

// Periods shorter than this earn nothing yet, so rounding does not eat them.
constexpr std::uint32_t kMinPeriodMs = 16;

}  // namespace

void CUdpFlow::Reset() {
    // Widened first, since the default target times 200 overflows 32 bits. A target of 1,000,000
    // gives a window of 200,000 bits.
    window_ = static_cast<std::int64_t>(target_) * kUdpFlowPeriodMs / 1000;
    if (spent_ > window_) spent_ = window_;
    if (owed_ > window_) owed_ = window_;
}

void CUdpFlow::Update(std::uint64_t bits, std::uint32_t now) {
    if (!initialised_) {
        initialised_ = true;
        Reset();
        period_ = now;
    } else {
        const std::uint32_t elapsed = now - period_;
        if (elapsed > kMinPeriodMs) {
            const std::int64_t earned = static_cast<std::int64_t>(elapsed) * target_ / 1000;
            // Debt is paid first; spent shrinks only when the credit exceeds what is owed.
            if (owed_ >= earned) {
                owed_ -= earned;
            } else {
                owed_ = 0;
                spent_ = spent_ > earned ? spent_ - earned : 0;
            }
            period_ = now;
        }
    }
    if (bits == 0) return;
    const auto amount = static_cast<std::int64_t>(bits);
    if (spent_ < window_) {
        const std::int64_t room = window_ - spent_;
        const std::int64_t taken = amount < room ? amount : room;
        spent_ += taken;
        owed_ += amount - taken;
    } else {
        owed_ += amount;
    }
}

bool CUdpFlow::Blocked(std::uint64_t cost, std::uint32_t now) {
    Update(0, now);
    // Exactly two windows still passes: with a window of 200,000, spent 200,000 and owed 150,000,
    // a cost of 50,000 goes and 50,001 is blocked.
    return 2 * window_ < spent_ + owed_ + static_cast<std::int64_t>(cost);
}

void CUdpRateRing::Add(std::uint32_t bits, std::uint32_t now) {
    // A sample closes only when a later Add arrives, so a quiet gap lengthens its duration and
    // lowers the rate.
    if (open_ && now - start_ >= kSampleMs) {
        closed_[next_] = {openBits_, now - start_};
        next_ = (next_ + 1) % kSamples;
        if (closedCount_ < kSamples) ++closedCount_;
        open_ = false;
    }
    if (!open_) {
        open_ = true;
        start_ = now;
        openBits_ = 0;
    }
    openBits_ += bits;
}

std::uint32_t CUdpRateRing::Rate(std::uint32_t now) const {
    std::uint64_t bits = 0;
    std::uint64_t time = 0;
    for (std::uint32_t i = 0; i < closedCount_; ++i) {
        bits += closed_[i].bits;
        time += closed_[i].duration;
    }
    if (open_) {
        bits += openBits_;
        time += now - start_;
    }
    if (time == 0) return 0;
    const std::uint64_t rate = bits * 1000 / time;
    return rate > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(rate);
}
