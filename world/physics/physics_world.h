// One simulated world: the kit world, its collision filter and the body of
// the level's static geometry. The client and the server each step their own
// once per frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/memory/owned.h"
#include "platform/physics/phys_kit.h"
#include "qv_math_vector.h"
#include "qv_stream.h"
#include "world/physics/collision_filter.h"
#include "world/physics/contact_listener.h"

class CPhysicsActionCallback;
class CPhysicsConstraintInstance;
class CPhysicsRigidBody;
class IPhysicsBodyOwner;

// Frames shorter than this do not step at all.
inline constexpr float kPhysicsMinStepTime = 0.00001f;
inline constexpr int kPhysicsDefaultUpdateRate = 45;
inline constexpr std::uint32_t kPhysicsDefaultMaxSteps = 2;

// 1 when time is at most one fixed step; else the count from 2 up to the
// maximum whose total comes nearest to time, ties to the smaller.
std::uint32_t CalcPhysicsSubsteps(float time, float fixedStep, std::uint32_t maxSteps);
// The fixed step of an update rate setting, the rate clamped to 1..60.
float PhysicsFixedStep(int updateRate);

class CPhysicsWorld {
public:
    CPhysicsWorld() = default;
    ~CPhysicsWorld();
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    // The box is the level's extent in engine units. False when the kit
    // world cannot be made (the world is then empty).
    bool Create(const QVVector& boxMin, const QVVector& boxMax);
    // The box the world was made with (engine units).
    const QVVector& GetBoxMin() const { return boxMin_; }
    const QVVector& GetBoxMax() const { return boxMax_; }
    // Releases the world body, the kit world and the filter.
    void Term();

    // n equal substeps of time / n; the whole time is simulated. After the
    // last one every owner whose dynamic body was awake is updated once.
    void Step(float time, float fixedStep, std::uint32_t maxSteps);
    bool IsStepping() const { return kitWorld_ && kitWorld_->IsStepping(); }

    // Keeps one reference to the body (null allowed).
    void SetWorldBody(CPhysicsRigidBody* body);
    CPhysicsRigidBody* GetWorldBody() const { return worldBody_; }

    bool SaveFilter(IOutStream& stream) const;
    bool RestoreFilter(IInStream& stream);
    // Looks at every pair again (after the game changed the table).
    void RefilterAll();

    CPhysicsCollisionFilter* GetFilter() { return filter_.get(); }
    KitWorld* GetKitWorld() { return kitWorld_.get(); }
    // Extra entry points inside a substep, run after the world's own.
    void SetStepHooks(IKitStepHooks* hooks);

    // The world's own contact listener, for every body's new points (null
    // stops it).
    void SetCollisionCallback(PhysicsContactCallback callback, void* user);
    const CPhysicsContactListener& GetWorldListener() const { return worldListener_; }

    // Made and destroyed by actions.
    void AddAction(CPhysicsActionCallback& action);
    void RemoveAction(CPhysicsActionCallback& action);
    // Made and destroyed by breakable constraint instances.
    void AddBreakable(CPhysicsConstraintInstance& instance);
    void RemoveBreakable(CPhysicsConstraintInstance& instance);

private:
    // The glue's work inside a substep.
    class StepGlue final : public IKitStepHooks, public IKitContactVisitor {
    public:
        explicit StepGlue(CPhysicsWorld& world) : world_(world) {}
        void OnNewContactPoints(KitWorld& world) override;
        void OnRowImpulses(KitWorld& world) override;
        void OnSubstepEnd(KitWorld& world) override;
        bool OnNewContactPoint(const KitContactPoint& point) override;
        IKitStepHooks* extra = nullptr;

    private:
        CPhysicsWorld& world_;
    };

    void WalkActiveBodies();
    void UpdateOwners();
    void ApplyBreaks();

    StepGlue glue_{*this};
    CPhysicsContactListener worldListener_;
    std::vector<CPhysicsActionCallback*> actions_;
    std::vector<CPhysicsConstraintInstance*> breakables_;

    QVOwned<CPhysicsCollisionFilter> filter_;
    std::unique_ptr<KitWorld> kitWorld_;
    CPhysicsRigidBody* worldBody_ = nullptr;
    QVVector boxMin_;
    QVVector boxMax_;
    // The step's update list, circular through the owners' link fields.
    IPhysicsBodyOwner* firstOwner_ = nullptr;
    IPhysicsBodyOwner* lastOwner_ = nullptr;
};
