// Inside the seam only: the world behind a KitWorld handle.
#pragma once

#include <vector>

#include "platform/physics/kit_bullet.h"

// Asks the pair filter about every candidate pair of the broad phase.
class KitPairFilterCallback final : public btOverlapFilterCallback {
public:
    explicit KitPairFilterCallback(const IKitPairFilter* filter) : filter_(filter) {}
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;

private:
    const IKitPairFilter* filter_;
};

// The solver with the point where a later step looks at the rows' impulses
// before the library writes them back.
class KitSolver final : public btSequentialImpulseConstraintSolver {
public:
    KitWorld* owner = nullptr;
    IKitStepHooks* hooks = nullptr;
    btScalar solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int numBodies,
                                           const btContactSolverInfo& infoGlobal) override;
};

class KitDynamicsWorld final : public btDiscreteDynamicsWorld {
public:
    KitDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                     btCollisionConfiguration* configuration)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration) {}

    KitWorld* owner = nullptr;
    struct KitWorldState* state = nullptr;
    IKitStepHooks* hooks = nullptr;

protected:
    // Runs right after the narrow phase made this substep's contact points.
    void calculateSimulationIslands() override;
    void internalSingleStepSimulation(btScalar timeStep) override;
};

// Calls an engine action from the library's action pass.
class KitActionAdapter final : public btActionInterface {
public:
    explicit KitActionAdapter(IKitAction* action) : action(action) {}
    void updateAction(btCollisionWorld*, btScalar timeStep) override {
        if (action) action->OnKitStep(timeStep);
    }
    void debugDraw(btIDebugDraw*) override {}
    IKitAction* action;  // null once removed
    bool inLibrary = false;
};

struct KitConstraintState {
    std::unique_ptr<btTypedConstraint> joint;
    KitBodyRef bodyA;
    KitBodyRef bodyB;
    KitWorld* world = nullptr;  // as asked for, queued edits included
    struct KitWorldState* libraryWorld = nullptr;
    float rowImpulseSquares = 0.0f;
    KitJoint kind = KitJoint::BallAndSocket;
    // A wheel's frame in A before steering.
    btTransform unsteeredFrameA = btTransform::getIdentity();
};

struct KitWorldState {
    struct Edit {
        enum Kind { kAdd, kRemove, kMotion, kRefilter, kRefilterAll, kAddConstraint, kRemoveConstraint };
        Kind kind;
        KitBodyRef body;
        KitConstraintRef constraint;
    };

    std::unique_ptr<btDefaultCollisionConfiguration> configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<KitSolver> solver;
    std::unique_ptr<KitPairFilterCallback> filterCallback;
    std::unique_ptr<KitDynamicsWorld> world;

    std::vector<KitBodyRef> bodies;  // every body asked into the world
    std::vector<KitConstraintRef> constraints;  // every constraint asked in
    std::vector<Edit> pending;
    std::vector<std::unique_ptr<KitActionAdapter>> actions;
    bool actionsPending = false;
    std::vector<KitBody*> active;
    bool stepping = false;
    // This substep's penetrating points of phantom children, found as the
    // narrow phase makes them.
    struct ChildPhantomHit {
        KitShape* volume;
        KitBody* owner;
        KitBody* other;
    };
    std::vector<ChildPhantomHit> childHits;
    bool childPointsMarked = false;

    // Applies the edit now, or when the substep ends while stepping.
    void Queue(Edit::Kind kind, KitBodyRef body);
    void Queue(Edit::Kind kind, KitConstraintRef constraint);
    void Apply(const Edit& edit);
    // A joint is in the library exactly while it is asked in and both its
    // bodies are there.
    void SyncJoint(KitConstraintState& joint);
    void SyncJointsOf(const KitBody& body);
    void Flush();
    // Brings the library's action list in line with `actions`.
    void SyncActions();
    // The library's contact-added hook (one for the process): marks the
    // points of phantom children and notes the penetrating ones.
    static bool OnContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int partId0, int index0,
                               const btCollisionObjectWrapper* wrap1, int partId1, int index1);
    // Before the solver: the points of phantom children go.
    void RemoveChildPhantomPoints();
    // After each substep: enter and leave reports of the phantom volumes.
    void UpdatePhantoms();
    // The body is in this world as asked (not on its way out).
    bool Holds(const KitBody& body) const;
    // The body is leaving the world: every volume it is in, and (a volume
    // itself) every body in it, reports a leave.
    void LeavePhantoms(KitBody& body);
};
