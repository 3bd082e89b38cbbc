// Where rigid bodies report what changed for replication: the server manager
// installs itself; a pure client has none, and then nothing is reported.
#pragma once

#include <cstdint>

class CPhysicsRigidBody;

// Change bits of a body's replicated state.
inline constexpr std::uint32_t kBodyChangeTransform = 0x01;
inline constexpr std::uint32_t kBodyChangeLayer = 0x02;
inline constexpr std::uint32_t kBodyChangeGroup = 0x04;
inline constexpr std::uint32_t kBodyChangeInWorld = 0x08;
inline constexpr std::uint32_t kBodyChangeCollisions = 0x10;
inline constexpr std::uint32_t kBodyChangeFriction = 0x20;
inline constexpr std::uint32_t kBodyChangeRestitution = 0x40;

class IPhysicsReplicationSink {
public:
    // The body's replication index, or -1 when it is not taken in.
    virtual std::int32_t RegisterPhysicsBody(CPhysicsRigidBody& body) = 0;
    virtual void UnregisterPhysicsBody(std::int32_t index) = 0;
    virtual void MarkPhysicsBodyChanged(std::int32_t index, std::uint32_t changes) = 0;

protected:
    ~IPhysicsReplicationSink() = default;
};

// Null uninstalls.
void phys_SetReplicationSink(IPhysicsReplicationSink* sink);
IPhysicsReplicationSink* phys_GetReplicationSink();
