/*
 * Sorts the claims in place by request, then shares the target out in one pass that keeps the
 * remainder current.
 */
#include "server/manager/bandwidth_share.h"

#include <algorithm>

void sm_ShareBandwidth(std::uint32_t target, BandwidthClaim* claims, std::uint32_t count) {
    bool hasLocal = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t smallest = i;
        for (std::uint32_t j = i + 1; j < count; ++j) {
            if (claims[j].requested < claims[smallest].requested) smallest = j;
        }
        std::rotate(claims + i, claims + smallest, claims + smallest + 1);
        hasLocal = hasLocal || claims[i].local;
    }
    std::uint32_t shareCount = count - (hasLocal ? 1 : 0);
    std::uint32_t remaining = target;
    for (std::uint32_t i = 0; i < count; ++i) {
        BandwidthClaim& claim = claims[i];
        claim.given = 0;
        if (claim.local || shareCount == 0) continue;
        // With a target of 900 and requests of 0, 100 and 600, the shares are 300, 300 and 500,
        // and the rates given are 300, 100 and 500.
        const std::uint32_t share = remaining / shareCount;
        claim.given = claim.requested == 0 ? share : std::min(claim.requested, share);
        --shareCount;
        remaining -= claim.given;
    }
}
