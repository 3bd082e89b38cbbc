// How many pixels per second the device fills with a material: batches of
// 256 full-target quads into a 256 x 256 target, timed on the GPU between
// two event queries, trial after trial until two results agree.
#pragma once

#include <cstdint>
#include <functional>

#include "qv_draw_prim.h"

class CMaterial;

inline constexpr std::uint32_t kFillQuads = 256;
inline constexpr std::uint32_t kFillTargetSide = 256;
inline constexpr double kFillPixelsPerBatch = 16777216.0;  // 256 quads of 256 x 256

// The material draws of the test, inside Start3D and End3D. The quads are 4
// vertices each.
class IFillQuadDrawer {
public:
    virtual void Begin() = 0;
    virtual void DrawQuads(const QVDrawPrimMaterialVertex* quads, std::uint32_t count, CMaterial* material) = 0;
    virtual void End() = 0;

protected:
    ~IFillQuadDrawer() = default;
};
// Null puts back the drawer over the renderer's "IQVDrawPrim.Default"
// material block.
void r_SetFillQuadDrawer(IFillQuadDrawer* drawer);

// The counter readings and the seconds between two of them; tests put in
// their own (null members: the performance counter).
struct FillRateClock {
    std::function<std::uint64_t()> read;
    std::function<double(std::uint64_t, std::uint64_t)> seconds;
    // Up to this many trials (tests cap it; 0: the full 32).
    std::uint32_t maxTrials = 0;
};
void r_SetFillRateClock(const FillRateClock& clock);

// The trials over one timing function: each gets the batch count and
// answers the seconds it took, below 10^-6 (or negative) when the timing
// was invalid. 0 when no timing was ever valid.
double r_ConvergeFillRate(const std::function<double(std::uint32_t)>& time, std::uint32_t maxTrials = 32);

// The measurement on the renderer's device; 0 without event queries.
double r_MeasureFillRateWith(CMaterial* material);
