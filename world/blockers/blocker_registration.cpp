#include "world/blockers/blocker_registration.h"

#include "world/blockers/blocker_data.h"
#include "world/blockers/particle_blocker_data.h"

namespace {

CWorldBlockerData g_blockerData;
CWorldParticleBlockerData g_particleBlockerData;

}  // namespace

QV_REGISTER_IMPL(g_blockerData, kWorldBlockerDataName, kWorldBlockerDataVersion);
QV_REGISTER_IMPL(g_particleBlockerData, kWorldParticleBlockerDataName, kWorldBlockerDataVersion);
