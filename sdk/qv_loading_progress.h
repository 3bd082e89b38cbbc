// Loading progress as the engine reports it to the game: a stage number
// (0 world models, 2 world assets) and a fraction from 0 to 1. Shared by the
// engine and the game modules; the declaration order is the slot order.
#pragma once

#include <cstdint>

#include "qv_registry.h"

inline constexpr const char* kQVLoadingProgressName = "IQVLoadingProgress.Default";
inline constexpr std::uint32_t kQVLoadingProgressVersion = 0;

using QVLoadingProgressFn = void (*)(std::uint32_t stage, float fraction, void* user);

class IQVLoadingProgress : public IQVInterface {
public:
    // A null function stops the reports.
    virtual void SetCallback(QVLoadingProgressFn function, void* user) = 0;  // 2
    // The fraction reaches the callback clamped to 0..1.
    virtual void Report(std::uint32_t stage, float fraction) = 0;  // 3

protected:
    ~IQVLoadingProgress() = default;
};
