/*
 * Keeps a count of living objects for each world part and turns the zero counts into one console
 * line. A Present member raises its part's count when built and lowers it when destroyed, so the
 * report is right only once the world's objects exist.
 */
#include "game/server/world_inventory.h"

#include "qv_server.h"

namespace game {

namespace {

constexpr auto kPartCount = static_cast<std::size_t>(WorldPart::kCount);
// In the order of WorldPart, whose values index it.
constexpr const char* kPartNames[kPartCount] = {"PlayerStart", "Light", "Door", "Lift", "Pickup", "AmbientSound"};
std::uint32_t g_live[kPartCount] = {};

}  // namespace

Present::Present(WorldPart part) : part_(part) { ++g_live[static_cast<std::size_t>(part_)]; }

Present::~Present() { --g_live[static_cast<std::size_t>(part_)]; }

std::string MissingWorldParts() {
    std::string missing;
    for (std::size_t i = 0; i < kPartCount; ++i) {
        if (g_live[i] != 0) continue;
        if (!missing.empty()) missing += ", ";
        missing += kPartNames[i];
    }
    return missing;
}

void ReportMissingWorldParts(IQVServer& server) {
    const std::string missing = MissingWorldParts();
    if (missing.empty()) return;
    const bool noStart = g_live[static_cast<std::size_t>(WorldPart::kPlayerStart)] == 0;
    server.ConsolePrintf("The world lacks %s%s", missing.c_str(), noStart ? "; players start at the origin" : "");
}

}  // namespace game
