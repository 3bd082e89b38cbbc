// Inside the seam only: the library's headers and the state behind the
// seam's handles. Never included from outside platform/physics.
#pragma once

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/Gimpact/btGImpactShape.h>

#include <memory>
#include <vector>

#include "platform/physics/phys_kit.h"

inline btVector3 kit_ToBt(const KitVec3& v) { return {v.x, v.y, v.z}; }
inline btQuaternion kit_ToBt(const KitQuat& q) { return {q.x, q.y, q.z, q.w}; }
inline btTransform kit_ToBt(const KitTransform& t) { return btTransform(kit_ToBt(t.rotation), kit_ToBt(t.position)); }
inline KitVec3 kit_FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline KitQuat kit_FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline KitTransform kit_FromBt(const btTransform& t) { return {kit_FromBt(t.getOrigin()), kit_FromBt(t.getRotation())}; }
KitMatrix3 kit_FromBt(const btMatrix3x3& m);

class KitShape {
public:
    std::unique_ptr<btCollisionShape> shape;
    // Compound children, kept alive as long as the compound.
    std::vector<KitShapeRef> children;
    // Triangle meshes: the buffers, the library's view of them, and the
    // variant a dynamic body needs (made on first use).
    std::vector<KitVec3> vertices;
    std::vector<std::uint32_t> indices;
    std::unique_ptr<btTriangleIndexVertexArray> mesh;
    std::unique_ptr<btGImpactMeshShape> dynamicMesh;
    float margin = 0.0f;
    // A phantom's sensing part: who hears of entering and leaving bodies.
    IKitPhantom* phantom = nullptr;
    // A phantom volume: the sensing part it reports to.
    KitShapeRef phantomPart;
    // A compound with a phantom volume among its descendants.
    bool holdsPhantomChild = false;

    // The library shape to use for a body of this motion.
    btCollisionShape* ForMotion(bool dynamic);
};

struct KitBodyState {
    KitShapeRef shape;
    // The shape placed at the principal frame, when that is not the body's.
    std::unique_ptr<btCompoundShape> principal;
    btCollisionShape* principalChild = nullptr;
    btTransform comFrame = btTransform::getIdentity();  // principal frame in the body frame
    bool offCentre = false;
    float mass = 0.0f;
    btVector3 moments{0, 0, 0};
    KitMotion motion = KitMotion::Fixed;
    std::unique_ptr<btRigidBody> body;
    void* user = nullptr;
    KitWorld* world = nullptr;  // as asked for, queued edits included
    struct KitWorldState* libraryWorld = nullptr;  // the one the library has it in
    std::size_t slot = 0;       // place in the world's body list
    // A phantom volume's bodies with points inside, oldest first.
    std::vector<KitBody*> inside;
    // The phantom volumes inside the body's compound shape, each with the
    // bodies inside it; their points push nothing.
    struct ChildPhantom {
        KitShape* volume = nullptr;
        std::vector<KitBody*> inside;
    };
    std::vector<ChildPhantom> childPhantoms;

    bool IsPhantom() const { return shape && shape->phantomPart; }
    IKitPhantom* Phantom() const { return IsPhantom() ? shape->phantomPart->phantom : nullptr; }

    void ApplyMotion();
};
