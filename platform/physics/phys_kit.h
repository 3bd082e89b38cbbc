// The physics kit seam: everything the engine's physics wrappers need from
// the rigid-body library, in the library's units (metres, kilograms,
// seconds) and in plain types, so no header here pulls the library in.
//
// The library's body origin is the centre of mass and its inertia is
// diagonal; this seam hides that: bodies are created and read in their own
// frame (the shape's frame), and the seam places the shape at the principal
// frame of its inertia itself.
//
// Shapes, bodies and worlds are shared handles. A world keeps the bodies it
// holds alive; edits of a world's structure asked for while it steps are
// queued and applied when the substep ends.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct KitVec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct KitQuat {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

struct KitTransform {
    KitVec3 position;
    KitQuat rotation;
};

// Row-major 3x3.
struct KitMatrix3 {
    float m[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
};

// ---- Shapes -------------------------------------------------------------

class KitShape;
using KitShapeRef = std::shared_ptr<KitShape>;

struct KitChildShape {
    KitShapeRef shape;
    KitTransform transform;
};

// Null when a size is not finite or the library refuses. Radii and half
// extents are taken as given; the engine applies its own minimums.
KitShapeRef kit_CreateSphere(float radius);
// The box's collision surface lies convexRadius outside the half extents.
KitShapeRef kit_CreateBox(const KitVec3& halfExtents, float convexRadius);
KitShapeRef kit_CreateCapsule(const KitVec3& first, const KitVec3& second, float radius);
KitShapeRef kit_CreateConvexHull(const std::vector<KitVec3>& vertices, float convexRadius);
// Children under their transforms. An empty list gives a shape without
// children (it collides with nothing).
KitShapeRef kit_CreateCompound(const std::vector<KitChildShape>& children);
// A triangle mesh over vertex and index buffers the shape keeps; every index
// must be below the vertex count (the caller checks).
KitShapeRef kit_CreateMesh(std::vector<KitVec3> vertices, std::vector<std::uint32_t> indices, float convexRadius);

class KitBody;

// Told which bodies come into and go out of a phantom volume.
class IKitPhantom {
public:
    virtual void OnKitBodyEnter(KitBody& body) = 0;
    virtual void OnKitBodyLeave(KitBody& body) = 0;

protected:
    ~IKitPhantom() = default;
};

// The sensing part of a phantom volume; it collides with nothing alone.
KitShapeRef kit_CreatePhantom(IKitPhantom* phantom);
// The phantom is going: never told anything again.
void kit_DetachPhantom(const KitShapeRef& phantom);
// A body with this shape senses the bodies with points inside `bounding`
// after each substep, and pushes nothing. Null when `phantom` is not one.
KitShapeRef kit_CreatePhantomVolume(const KitShapeRef& bounding, const KitShapeRef& phantom);

// ---- Bodies -------------------------------------------------------------

// The motion types, numbered as the engine saves them.
enum class KitMotion : std::uint32_t {
    DynamicSphere = 3,  // one moment for every axis
    DynamicBox = 5,     // the principal moments
    Keyframed = 6,      // moved by its transform or its velocities only
    Fixed = 7,
};

constexpr bool kit_IsMotionType(std::uint32_t value) {
    return value == 3 || value == 5 || value == 6 || value == 7;
}

struct KitBodyDesc {
    KitShapeRef shape;
    float mass = 0.0f;
    KitVec3 centreOfMass;        // in the body's frame
    KitMatrix3 inertia;          // about the centre of mass, body axes
    KitTransform transform;      // the body's frame in the world
    KitMotion motion = KitMotion::Fixed;
    float friction = 0.5f;
    float restitution = 0.4f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    std::uint32_t filterInfo = 0;
    void* user = nullptr;        // handed back by the active-body walk
};

class KitWorld;
struct KitBodyState;

class KitBody : public std::enable_shared_from_this<KitBody> {
public:
    // Null when the description has no shape or the library refuses.
    static std::shared_ptr<KitBody> Create(const KitBodyDesc& desc);
    ~KitBody();
    KitBody(const KitBody&) = delete;
    KitBody& operator=(const KitBody&) = delete;

    KitTransform GetTransform() const;
    // Also the transform the library derives keyframed velocities from, so a
    // placement never reads as motion.
    void SetTransform(const KitTransform& transform);
    // Of the centre of mass.
    KitVec3 GetLinearVelocity() const;
    void SetLinearVelocity(const KitVec3& velocity);
    KitVec3 GetAngularVelocity() const;
    void SetAngularVelocity(const KitVec3& velocity);
    void ApplyImpulse(const KitVec3& impulse, const KitVec3& worldPoint);
    void ApplyAngularImpulse(const KitVec3& impulse);
    // The velocities that bring the body to the target in `seconds`.
    void KeyframeTo(const KitTransform& target, float seconds);
    KitVec3 GetCenterOfMassWorld() const;
    // World axes; zero for fixed and keyframed bodies.
    KitMatrix3 GetInertiaWorld() const;
    KitMatrix3 GetInverseInertiaWorld() const;

    bool IsActive() const;
    void Activate();
    KitMotion GetMotion() const;
    // Re-adds the body when it is in a world (later, when the world steps).
    void SetMotion(KitMotion motion);
    std::uint32_t GetFilterInfo() const;
    // Has the world look at the body's pairs again (later, when it steps).
    void SetFilterInfo(std::uint32_t info);
    float GetFriction() const;
    void SetFriction(float friction);
    float GetRestitution() const;
    void SetRestitution(float restitution);
    void* GetUser() const;
    // The owner is going: the body may still sit in a world until the
    // current substep ends, but nothing must reach the owner through it.
    void ClearUser();
    // The world the body belongs to, counting edits still queued.
    KitWorld* GetWorld() const;

    // Made by Create; the state type is the seam's own.
    explicit KitBody(std::unique_ptr<KitBodyState> state);

private:
    friend class KitWorld;
    friend class KitConstraint;
    friend struct KitWorldState;
    std::unique_ptr<KitBodyState> state_;
};

using KitBodyRef = std::shared_ptr<KitBody>;

// ---- Worlds -------------------------------------------------------------

// Decides whether two bodies may collide, from their filter infos.
class IKitPairFilter {
public:
    virtual bool ShouldCollide(std::uint32_t infoA, std::uint32_t infoB) const = 0;

protected:
    ~IKitPairFilter() = default;
};

// Points inside a substep where the later physics glue (contact listeners,
// breakable constraints, phantoms) comes in. All run while the world steps.
class IKitStepHooks {
public:
    virtual void OnNewContactPoints(KitWorld& /*world*/) {}
    virtual void OnRowImpulses(KitWorld& /*world*/) {}
    virtual void OnSubstepEnd(KitWorld& /*world*/) {}

protected:
    ~IKitStepHooks() = default;
};

// A contact point the narrow phase made this substep, in kit units. The
// normal points from B towards A; the speed is the bodies' relative velocity
// along it at the point (negative while they approach).
struct KitContactPoint {
    KitBody* bodyA = nullptr;
    KitBody* bodyB = nullptr;
    KitVec3 position;
    KitVec3 normal;
    float speed = 0.0f;
};

// Asked once about each new point; true rejects it (it is removed before the
// solver sees it, and asked about again when the narrow phase makes it anew).
class IKitContactVisitor {
public:
    virtual bool OnNewContactPoint(const KitContactPoint& point) = 0;

protected:
    ~IKitContactVisitor() = default;
};

// Code of the engine's run once per substep.
class IKitAction {
public:
    virtual void OnKitStep(float seconds) = 0;

protected:
    ~IKitAction() = default;
};

// ---- Constraints ---------------------------------------------------------

enum class KitJoint : std::uint32_t {
    BallAndSocket,
    StiffSpring,   // values: rest length
    Hinge,         // axes: A, B
    LimitedHinge,  // axes: axle A, axle B, perpendicular A, perpendicular B; values: min, max angle, friction
    Ragdoll,       // axes: twist A, twist B, plane A, plane B; values: three (min, max) pairs, friction
    Wheel,         // axes: axle A, axle B, suspension; values: lower, upper, strength, damping (0..1)
    Prismatic,     // axes: axis A, axis B, perpendicular A, perpendicular B; values: lower, upper, friction
};

// Pivots and axes in the bodies' own frames, kit units. The mapping onto the
// library clamps what its joints cannot take and never makes a non-finite
// number from finite input.
struct KitJointDesc {
    KitJoint joint = KitJoint::BallAndSocket;
    KitVec3 pivotA;
    KitVec3 pivotB;
    KitVec3 axes[4];
    float values[7] = {};
};

struct KitConstraintState;

class KitConstraint {
public:
    // Null when a body is missing, both are the same, or a value is not
    // finite. Keeps both bodies alive.
    static std::shared_ptr<KitConstraint> Create(const KitJointDesc& desc, KitBody* bodyA, KitBody* bodyB);
    ~KitConstraint();
    KitConstraint(const KitConstraint&) = delete;
    KitConstraint& operator=(const KitConstraint&) = delete;

    // Out of its world (later, when it steps); nothing when in none.
    void RemoveFromWorld();
    KitWorld* GetWorld() const;
    void WakeBodies();
    // A wheel's axle turned about its suspension axis by the angle (right
    // handed, from the axle as made); false for other joints.
    bool SetSteeringAngle(float radians);
    bool IsEnabled() const;
    void SetEnabled(bool enabled);
    // The number the library computed for the joint's rows in the last solve,
    // as the sum of their squares; 0 before any.
    float GetLastRowImpulseSquares() const;

    explicit KitConstraint(std::unique_ptr<KitConstraintState> state);

private:
    friend class KitWorld;
    friend struct KitWorldState;
    std::unique_ptr<KitConstraintState> state_;
};

using KitConstraintRef = std::shared_ptr<KitConstraint>;

struct KitWorldState;

class KitWorld {
public:
    // Null when the library refuses. The filter must outlive the world.
    static std::unique_ptr<KitWorld> Create(const KitVec3& gravity, const KitVec3& boxMin, const KitVec3& boxMax,
                                            const IKitPairFilter* filter);
    ~KitWorld();
    KitWorld(const KitWorld&) = delete;
    KitWorld& operator=(const KitWorld&) = delete;

    // False when the body already belongs to a world.
    bool AddBody(const KitBodyRef& body);
    // Nothing when the body is not in this world.
    void RemoveBody(const KitBodyRef& body);

    // One substep of dt seconds: keyframed bodies first move by their
    // velocities, then the library steps, then queued edits are applied.
    void StepOnce(float dt);
    bool IsStepping() const;
    // Every awake body, in the library's order (not a promised one).
    template <typename Visit>
    void ForEachActiveBody(Visit&& visit) {
        const std::size_t count = ActiveBodyCount();
        for (std::size_t i = 0; i < count; ++i) {
            if (KitBody* const body = ActiveBody(i)) visit(*body);
        }
    }
    // Bodies in the library's world now (queued edits not counted).
    std::size_t GetBodyCount() const;
    // Looks at every pair again (later, when it steps).
    void RefilterAll();
    void SetStepHooks(IKitStepHooks* hooks);

    // From the new-contact-points hook only: each point not asked about
    // before, once (a point the library refreshes or replaces is not new).
    void VisitNewContactPoints(IKitContactVisitor& visitor);
    // The same points, only marked as asked about (nobody would listen).
    void MarkNewContactPointsSeen();

    // The action is called once per substep from the next substep on (or
    // after the current one, while stepping). False when already added.
    bool AddAction(IKitAction* action);
    // Never called again from now on; the library lets go after the substep.
    void RemoveAction(IKitAction* action);

    // False when it is in a world already.
    bool AddConstraint(const KitConstraintRef& constraint);

    // The closest points of two bodies at most `tolerance` apart, through the
    // library's closest-point routine for their pair of shapes: the point on
    // B's surface nearest to A and the distance (negative while they
    // overlap). False when the pair has no routine or no point was found.
    bool GetClosestPoint(const KitBody& bodyA, const KitBody& bodyB, float tolerance, KitVec3& point,
                         float& distance) const;

    // Made by Create; the state type is the seam's own.
    explicit KitWorld(std::unique_ptr<KitWorldState> state);

private:
    friend class KitBody;
    friend class KitConstraint;
    friend struct KitWorldState;
    std::size_t ActiveBodyCount();
    KitBody* ActiveBody(std::size_t index);
    std::unique_ptr<KitWorldState> state_;
};
