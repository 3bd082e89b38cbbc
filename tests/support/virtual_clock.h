// The engine's clock under a test's hand: every time query of the process
// reads this clock while it exists, and it moves only when the test
// advances it. It starts at 1 s.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/os/os_time.h"

class VirtualClock {
public:
    VirtualClock() {
        Nanos() = 1'000'000'000ull;
        Reads() = 0;
        os_SetClockSource(&Read);
        os_InitTimer();
    }
    ~VirtualClock() {
        os_SetClockSource(nullptr);
        os_InitTimer();
    }
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    void AdvanceMs(std::uint64_t ms) { Nanos() += ms * 1'000'000ull; }
    // What os_GetTimeMS answers now.
    std::uint32_t NowMs() const { return static_cast<std::uint32_t>(Nanos().load() / 1'000'000ull - 1000); }
    // How often the engine read the clock.
    std::uint64_t ReadCount() const { return Reads().load(); }

private:
    static std::atomic<std::uint64_t>& Nanos() {
        static std::atomic<std::uint64_t> nanos{0};
        return nanos;
    }
    static std::atomic<std::uint64_t>& Reads() {
        static std::atomic<std::uint64_t> reads{0};
        return reads;
    }
    static std::uint64_t Read() {
        ++Reads();
        return Nanos().load();
    }
};
