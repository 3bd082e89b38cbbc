// The process's one copy of each blocker set, which the world file loads and
// the movement code and the particle code reach through the registry.
#include "world/blockers/blocker_data.h"
#include "world/blockers/particle_blocker_data.h"

namespace {

CWorldBlockerData g_worldBlockerData;
QV_REGISTER_IMPL(g_worldBlockerData, kWorldBlockerDataName, kWorldBlockerDataVersion);

CWorldParticleBlockerData g_worldParticleBlockerData;
QV_REGISTER_IMPL(g_worldParticleBlockerData, kWorldParticleBlockerDataName, kWorldParticleBlockerDataVersion);

}  // namespace
