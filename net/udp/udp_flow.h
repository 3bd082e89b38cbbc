// The arithmetic of a UDP connection's flow control and its measurements:
// the bit budget per 200 ms, the raw rate rings and the small sample rings.
// Bandwidths start at 2^31 - 1, so everything is computed in 64 bits.
// Times are u32 milliseconds that wrap; differences are taken unsigned.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kUdpUnlimitedBandwidth = 2147483647u;
inline constexpr std::uint32_t kUdpFlowPeriodMs = 200;

// Signed distance from `then` to `now`: negative when `then` lies ahead
// (a last-send time set into the future), correct across the wrap.
inline std::int32_t udp_Elapsed(std::uint32_t now, std::uint32_t then) {
    return static_cast<std::int32_t>(now - then);
}

class CUdpFlow {
public:
    explicit CUdpFlow(std::uint32_t target = kUdpUnlimitedBandwidth) : target_(target) { Reset(); }

    // A new target (bits per second) and a reset.
    void SetTarget(std::uint32_t target) {
        target_ = target;
        Reset();
    }
    std::uint32_t GetTarget() const { return target_; }
    // The window follows the target; spent and owed are cut to it.
    void Reset();
    // Closes the period when more than 16 ms passed, then spends the bits.
    void Update(std::uint64_t bits, std::uint32_t now);
    // After Update(0): whether the cost would take spent and owed past two
    // windows.
    bool Blocked(std::uint64_t cost, std::uint32_t now);

    std::int64_t GetWindow() const { return window_; }
    std::int64_t GetSpent() const { return spent_; }
    std::int64_t GetOwed() const { return owed_; }
    std::uint32_t GetPeriod() const { return period_; }
    bool IsInitialised() const { return initialised_; }

private:
    std::uint32_t target_;
    bool initialised_ = false;
    std::int64_t window_ = 0;
    std::int64_t spent_ = 0;
    std::int64_t owed_ = 0;
    std::uint32_t period_ = 0;
};

// Raw bits per second: samples of up to 100 ms, the last 15 kept.
class CUdpRateRing {
public:
    static constexpr std::uint32_t kSamples = 15;
    static constexpr std::uint32_t kSampleMs = 100;

    void Add(std::uint32_t bits, std::uint32_t now);
    // The ring's bits over the time its samples cover, per second; 0 while
    // they cover no time.
    std::uint32_t Rate(std::uint32_t now) const;
    // When the open sample started (the time of its first cost).
    std::uint32_t GetSampleStart() const { return start_; }
    bool HasSample() const { return open_; }

private:
    struct Sample {
        std::uint64_t bits = 0;
        std::uint32_t duration = 0;
    };
    Sample closed_[kSamples];
    std::uint32_t closedCount_ = 0;
    std::uint32_t next_ = 0;
    bool open_ = false;
    std::uint32_t start_ = 0;
    std::uint64_t openBits_ = 0;
};

// A fixed ring of the last N values.
template <typename T, std::uint32_t N>
class CUdpRing {
public:
    void Push(T value) {
        values_[next_] = value;
        next_ = (next_ + 1) % N;
        if (count_ < N) ++count_;
    }
    std::uint32_t GetCount() const { return count_; }
    T Get(std::uint32_t i) const { return values_[i]; }

private:
    T values_[N] = {};
    std::uint32_t count_ = 0;
    std::uint32_t next_ = 0;
};
