// The two registered simulation interfaces: each differs only in whose
// physics world it drives.
#include "world/interfaces/qv_physics_sim_shared.h"
#include "world/parts/world_client_bsp.h"
#include "world/parts/world_server_bsp.h"

// Either holder can be null, so the getters below test it on each call and return null while no
// world is registered. The physics world is fetched anew each time and not cached.
QV_HOLDER(IWorldClientBSP, g_pSimClientWorld, kWorldClientBSPName, kWorldClientBSPVersion);
QV_HOLDER(IWorldServerBSP, g_pSimServerWorld, kWorldServerBSPName, kWorldServerBSPVersion);

namespace {

class CQVPhysicsSimClient final : public CQVPhysicsSimShared {
public:
    const char* GetClassName() const override { return "CQVPhysicsSimClient"; }
    CPhysicsWorld* GetPhysicsWorld() override { return g_pSimClientWorld ? g_pSimClientWorld->GetPhysicsWorld() : nullptr; }
};

class CQVPhysicsSimServer final : public CQVPhysicsSimShared {
public:
    const char* GetClassName() const override { return "CQVPhysicsSimServer"; }
    CPhysicsWorld* GetPhysicsWorld() override { return g_pSimServerWorld ? g_pSimServerWorld->GetPhysicsWorld() : nullptr; }
};

CQVPhysicsSimClient g_physicsSimClient;
CQVPhysicsSimServer g_physicsSimServer;

}  // namespace

QV_REGISTER_IMPL(g_physicsSimClient, kQVPhysicsSimClientName, kQVPhysicsSimVersion);
QV_REGISTER_IMPL(g_physicsSimServer, kQVPhysicsSimServerName, kQVPhysicsSimVersion);

// Both accessors return the same static objects that are registered above, so code that calls
// these functions and code that goes through the registered name drive one instance per side.
IQVPhysicsSim& world_GetClientPhysicsSim() { return g_physicsSimClient; }
IQVPhysicsSim& world_GetServerPhysicsSim() { return g_physicsSimServer; }
