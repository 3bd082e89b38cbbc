#include <cmath>

#include "platform/physics/kit_bullet.h"

namespace {

bool Finite(float value) { return std::isfinite(value); }
bool Finite(const KitVec3& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }
bool Finite(const KitQuat& q) { return Finite(q.x) && Finite(q.y) && Finite(q.z) && Finite(q.w); }

KitShapeRef Wrap(std::unique_ptr<btCollisionShape> shape, float margin) {
    auto kit = std::make_shared<KitShape>();
    kit->shape = std::move(shape);
    kit->margin = margin;
    return kit;
}

}  // namespace

KitMatrix3 kit_FromBt(const btMatrix3x3& m) {
    KitMatrix3 out;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) out.m[row * 3 + col] = m[row][col];
    }
    return out;
}

btCollisionShape* KitShape::ForMotion(bool dynamic) {
    // A static tree mesh cannot move; a dynamic body gets a mesh shape that
    // refits its bounds as it goes.
    if (!dynamic || !mesh) return shape.get();
    if (!dynamicMesh) {
        dynamicMesh = std::make_unique<btGImpactMeshShape>(mesh.get());
        dynamicMesh->setMargin(margin);
        dynamicMesh->updateBound();
    }
    return dynamicMesh.get();
}

KitShapeRef kit_CreateSphere(float radius) {
    if (!Finite(radius) || radius <= 0.0f) return nullptr;
    return Wrap(std::make_unique<btSphereShape>(radius), radius);
}

KitShapeRef kit_CreateBox(const KitVec3& halfExtents, float convexRadius) {
    if (!Finite(halfExtents) || !Finite(convexRadius) || convexRadius < 0.0f) return nullptr;
    // The library's margin lies inside its extents: grow them by the radius
    // and set the margin to it (its default would swallow small boxes).
    const btVector3 outer = kit_ToBt(halfExtents) + btVector3(convexRadius, convexRadius, convexRadius);
    auto box = std::make_unique<btBoxShape>(outer);
    box->setMargin(convexRadius);
    return Wrap(std::move(box), convexRadius);
}

KitShapeRef kit_CreateCapsule(const KitVec3& first, const KitVec3& second, float radius) {
    if (!Finite(first) || !Finite(second) || !Finite(radius) || radius <= 0.0f) return nullptr;
    // Two equal spheres: their hull is exactly the capsule, whatever its axis.
    const btVector3 centres[2] = {kit_ToBt(first), kit_ToBt(second)};
    const btScalar radii[2] = {radius, radius};
    auto capsule = std::make_unique<btMultiSphereShape>(centres, radii, 2);
    // The library takes its margin off the radii: with its default margin a
    // thin capsule's inner shape turns inside out. With the radius as the
    // margin the inner shape is the segment between the end points.
    capsule->setMargin(radius);
    return Wrap(std::move(capsule), radius);
}

KitShapeRef kit_CreateConvexHull(const std::vector<KitVec3>& vertices, float convexRadius) {
    if (vertices.empty() || !Finite(convexRadius) || convexRadius < 0.0f) return nullptr;
    auto hull = std::make_unique<btConvexHullShape>();
    for (const KitVec3& v : vertices) {
        if (!Finite(v)) return nullptr;
        hull->addPoint(kit_ToBt(v), false);
    }
    hull->recalcLocalAabb();
    hull->setMargin(convexRadius);
    return Wrap(std::move(hull), convexRadius);
}

KitShapeRef kit_CreateCompound(const std::vector<KitChildShape>& children) {
    auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(children.size()));
    std::vector<KitShapeRef> kept;
    kept.reserve(children.size());
    for (const KitChildShape& child : children) {
        if (!child.shape || !child.shape->shape) return nullptr;
        if (!Finite(child.transform.position) || !Finite(child.transform.rotation)) return nullptr;
        // Mesh children keep their static tree form: a moving list of meshes
        // meets convex shapes but not other meshes.
        compound->addChildShape(kit_ToBt(child.transform), child.shape->shape.get());
        kept.push_back(child.shape);
    }
    KitShapeRef kit = Wrap(std::move(compound), 0.0f);
    for (const KitShapeRef& child : kept) {
        if (child->phantomPart || child->holdsPhantomChild) kit->holdsPhantomChild = true;
    }
    kit->children = std::move(kept);
    return kit;
}

KitShapeRef kit_CreateMesh(std::vector<KitVec3> vertices, std::vector<std::uint32_t> indices, float convexRadius) {
    const std::size_t triangles = indices.size() / 3;
    if (triangles == 0 || vertices.empty() || !Finite(convexRadius) || convexRadius < 0.0f) return nullptr;
    if (vertices.size() > 0x7FFFFFFFu || triangles > 0x7FFFFFFFu) return nullptr;
    for (const KitVec3& v : vertices) {
        if (!Finite(v)) return nullptr;
    }
    for (std::size_t i = 0; i < triangles * 3; ++i) {
        if (indices[i] >= vertices.size()) return nullptr;
    }
    auto kit = std::make_shared<KitShape>();
    kit->vertices = std::move(vertices);
    kit->indices = std::move(indices);
    kit->margin = convexRadius;
    kit->mesh = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(triangles), reinterpret_cast<int*>(kit->indices.data()), 3 * static_cast<int>(sizeof(std::uint32_t)),
        static_cast<int>(kit->vertices.size()), reinterpret_cast<btScalar*>(kit->vertices.data()),
        static_cast<int>(sizeof(KitVec3)));
    auto tree = std::make_unique<btBvhTriangleMeshShape>(kit->mesh.get(), true);
    tree->setMargin(convexRadius);
    kit->shape = std::move(tree);
    return kit;
}

KitShapeRef kit_CreatePhantom(IKitPhantom* phantom) {
    auto kit = Wrap(std::make_unique<btCompoundShape>(false, 0), 0.0f);
    kit->phantom = phantom;
    return kit;
}

void kit_DetachPhantom(const KitShapeRef& phantom) {
    if (phantom) phantom->phantom = nullptr;
}

KitShapeRef kit_CreatePhantomVolume(const KitShapeRef& bounding, const KitShapeRef& phantom) {
    if (!bounding || !bounding->shape || !phantom || !phantom->phantom) return nullptr;
    auto compound = std::make_unique<btCompoundShape>(false, 1);
    compound->addChildShape(btTransform::getIdentity(), bounding->shape.get());
    KitShapeRef kit = Wrap(std::move(compound), bounding->margin);
    kit->children.push_back(bounding);
    kit->phantomPart = phantom;
    // How a contact point inside a compound body finds the volume it met.
    kit->shape->setUserPointer(kit.get());
    return kit;
}
