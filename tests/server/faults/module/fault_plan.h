// What the fault memory module is told to refuse, read and set by the tests
// through its export "GetFaultPlan". A size of 0 matches nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct FaultPlan {
    // Takes from pools of this element size (and, when not 0, this count
    // per block) fail this many times.
    std::atomic<std::uint32_t> takeSize;
    std::atomic<std::uint32_t> takePerBlock;
    std::atomic<int> takeFailures;
    // Allocations of exactly this size: the first allocSkips succeed, then
    // allocFailures fail.
    std::atomic<std::size_t> allocSize;
    std::atomic<int> allocSkips;
    std::atomic<int> allocFailures;
};

using GetFaultPlanFn = FaultPlan* (*)();
inline constexpr const char* kFaultPlanExport = "GetFaultPlan";
