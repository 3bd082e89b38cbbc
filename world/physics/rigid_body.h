// The engine's handle on one kit rigid body: units, the collision layer and
// flags, the tie to the owning object, saved-game and network records, and
// the change reports for the server's replication.
#pragma once

#include <cstdint>

#include "platform/physics/phys_kit.h"
#include "qv_math_rotation.h"
#include "qv_math_vector.h"
#include "qv_stream.h"
#include "world/physics/physics_shape.h"

class CPhysicsContactListener;
class CPhysicsWorld;
class IPhysicsBodyOwner;
class IPhysicsBitReader;
class IPhysicsBitWriter;

struct RigidBodyCreateInfo {
    IPhysicsBodyOwner* owner = nullptr;
    std::uint16_t nodeIndex = 0;
    CPhysicsShape* shape = nullptr;
    QVVector position;  // engine units
    QVRotation rotation;
    std::uint8_t collisionsEnabled = 0;
    std::uint8_t keyframed = 0;
    std::uint8_t fixed = 0;
    std::int32_t layer = 1;
    std::int32_t group = 0;
    CPhysicsWorld* world = nullptr;
    float friction = 0.5f;
    float restitution = 0.4f;
};

// Flags of a body.
inline constexpr std::uint8_t kBodyFlagCollisions = 0x01;
inline constexpr std::uint8_t kBodyFlagTransformReplicated = 0x02;
inline constexpr std::uint8_t kBodyFlagCollideWithStatic = 0x04;

inline constexpr float kBodyLinearDamping = 0.4f;
inline constexpr float kBodyAngularDamping = 0.5f;
// Kit units: smaller transform changes are not made.
inline constexpr float kBodyTransformDeadBand = 0.0001f;
inline constexpr std::uint32_t kBodySaveSize = 118;
inline constexpr float kBodyDefaultFriction = 0.5f;
inline constexpr float kBodyDefaultRestitution = 0.4f;

class CPhysicsRigidBody {
public:
    // From the body pool; null when the pool is exhausted.
    static CPhysicsRigidBody* Alloc();

    // A kit body in the info's world; false for a missing or invalid shape,
    // a missing world, or a position, rotation, friction or restitution that
    // is not finite (or a rotation without length); the body is then empty.
    bool Create(const RigidBodyCreateInfo& info);
    void AddRef() { ++refCount_; }
    // The last reference gives the body back to the pool.
    void Release();
    void ReleaseKitBody();
    void Destroy();

    // The setters below ignore a value that is not finite (and a rotation
    // without length): the body keeps what it had.
    void GetTransform(QVVector& position, QVRotation& rotation) const;
    void SetTransform(const QVVector& position, const QVRotation& rotation);
    void KeyframeToTransform(const QVVector& position, const QVRotation& rotation, float inverseTime);
    QVVector GetLinearVelocity() const;
    void SetLinearVelocity(const QVVector& velocity);
    QVVector GetAngularVelocity() const;
    void SetAngularVelocity(const QVVector& velocity);
    void ApplyImpulse(const QVVector& impulse, const QVVector& point);
    void ApplyAngularImpulse(const QVVector& impulse);
    QVVector GetCenterOfMass() const;
    void GetInertiaTensor(QVMatrix& out) const;
    void GetInverseInertiaTensor(QVMatrix& out) const;
    bool IsActive() const;
    bool IsKeyframedOrFixed() const;
    void SetKeyframed(bool keyframed);

    void SetCollisionLayer(std::uint32_t layer);
    void SetSystemGroup(std::uint32_t group);
    void EnableCollisions(bool enable);
    void SetCollideWithStatic(bool collide);
    std::uint32_t GetSystemGroup() const;
    void ApplyFilterInfo(bool noCollide, std::uint32_t layer, std::uint32_t group);
    void RemoveFromWorld();

    float GetFriction() const;
    void SetFriction(float friction);
    float GetRestitution() const;
    void SetRestitution(float restitution);

    void SetTransformReplicated(bool replicated);
    bool RegisterReplication();
    void UnregisterReplication();
    void MarkTransformChanged();

    void WriteNetState(std::uint32_t changes, IPhysicsBitWriter& writer) const;
    // A cut record, a non-finite value or a rotation without length applies
    // nothing and gives false, as SkipRigidBodyNetState does. The elapsed
    // time is taken and not used.
    bool ReadNetUpdate(IPhysicsBitReader& reader, std::uint32_t elapsedMs);
    bool ReadNetInitial(IPhysicsBitReader& reader);

    bool Save(IOutStream& stream) const;
    // False, with the body unchanged, for a cut record, a non-finite value,
    // a transform that is not a rotation, or an unknown motion type.
    bool Load(IInStream& stream);
    // Reads one saved record and says whether Load would take it.
    static bool IsValidSavedRecord(IInStream& stream);

    std::uint8_t GetLayer() const { return layer_; }
    std::uint8_t GetFlags() const { return flags_; }
    std::uint16_t GetNodeIndex() const { return nodeIndex_; }
    CPhysicsShape* GetShape() const { return shape_.Get(); }
    IPhysicsBodyOwner* GetOwner() const { return owner_; }
    std::uint32_t GetRefCount() const { return refCount_; }
    std::int32_t GetReplicationIndex() const { return replicationIndex_; }
    bool HasKitBody() const { return kitBody_ != nullptr; }
    bool IsInWorld() const { return kitBody_ && kitBody_->GetWorld(); }
    std::uint32_t GetFilterInfo() const { return kitBody_ ? kitBody_->GetFilterInfo() : 0; }
    // 3, 5, 6 or 7; 0 without a kit body.
    std::uint32_t GetMotionType() const;
    KitBody* GetKitBody() const { return kitBody_.get(); }
    bool HasListeners() const { return firstListener_ != nullptr; }

    CPhysicsRigidBody() = default;
    ~CPhysicsRigidBody();
    CPhysicsRigidBody(const CPhysicsRigidBody&) = delete;
    CPhysicsRigidBody& operator=(const CPhysicsRigidBody&) = delete;

private:
    friend class CPhysicsContactListener;
    void ReportChange(std::uint32_t changes) const;
    void RecomputeFilter();
    bool WithinDeadBand(const QVVector& position, const QVRotation& rotation) const;
    KitMotion DynamicMotion() const;

    std::uint8_t layer_ = 0;
    std::uint8_t flags_ = kBodyFlagCollisions | kBodyFlagTransformReplicated;
    std::uint16_t nodeIndex_ = 0;
    PhysicsShapeRef shape_;
    IPhysicsBodyOwner* owner_ = nullptr;
    std::uint32_t refCount_ = 1;
    KitBodyRef kitBody_;
    std::int32_t replicationIndex_ = -1;
    CPhysicsContactListener* firstListener_ = nullptr;
};

// Reads one network record and drops it; false for a record that
// ReadNetUpdate would refuse (cut, or holding a value it cannot apply).
bool SkipRigidBodyNetState(IPhysicsBitReader& reader);
