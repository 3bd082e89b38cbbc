/*
 * Implements the physics getters and setters common to both interfaces as a template over the
 * interface class, reading and writing the object's fields directly. Each method passes its handle
 * through Holds() first; what a refused handle leads to differs, since some methods report it and
 * others quietly return QV_OK. The standing-on query is a free function that the template method
 * wraps after its checks.
 */
#include "world/interfaces/qv_physics_shared.h"

#include <cmath>

#include "core/errors/error_report.h"
#include "objects/base/qv_object.h"
#include "world/bsp/world_model_object.h"

namespace {

QVResult BadArgument(const char* name, std::int32_t level = kReportArgument) {
    return sys_ReportError(level, QV_INVALIDPARAMS, name, " ");
}

bool IsWorldModelType(const CQVObject& object) {
    return object.GetType() == OBJTYPE_WORLDMODEL || object.GetType() == OBJTYPE_CONTAINER;
}

}  // namespace

// Describes the support as an object plus a plane. The plane comes from the touched BSP polygon
// when there is one, otherwise from the top of the support's box; with no support the record stays
// at its defaults.
void world_GetStandingOn(const CQVObject& object, CollisionInfo& info) {
    info = CollisionInfo{};
    const CQVObject* const support = object.standingOn;
    if (!support) return;
    info.object = const_cast<CQVObject*>(support);
    const auto* const node = static_cast<const WorldBspNode*>(object.touchedData);
    if (node && node->poly && node->poly->normal) {
        info.plane = {*node->poly->normal, node->poly->distance};
        // A world model's polygons are in its own space.
        const auto* const model = IsWorldModelType(*support) ? dynamic_cast<const CWorldModelObject*>(support) : nullptr;
        // Only a world model with a BSP gets a polygon handle and a plane moved to world space.
        // For any other support the stored plane is returned as it is, and poly keeps its default.
        if (model && model->bsp) {
            info.poly = model->bsp->GetPolyHandle(*node);
            info.plane = MatrixTransformPlane(model->objectToWorld, info.plane);
        }
        return;
    }
    // The top of the supporting object's box.
    info.plane = {{0.0f, 1.0f, 0.0f}, support->pos.y + support->dims.y};
}

template <class I>
QVResult CQVPhysicsSharedOn<I>::IsWorldTreeLinkedModel(CQVObject* object) {
    // Binding a world model to the main BSP sets this internal bit.
    const bool main = this->Holds(object) && object->GetType() == OBJTYPE_WORLDMODEL &&
                      (object->internalFlags & kInternalMainWorldModel) != 0;
    return main ? QV_YES : QV_NO;
}

// Mass and motion coefficient are lenient: a refused handle or null output still returns QV_OK and
// leaves the output unwritten, so callers should initialise it beforehand.
template <class I>
QVResult CQVPhysicsSharedOn<I>::GetMass(CQVObject* object, float* mass) {
    if (this->Holds(object) && mass) *mass = object->mass;
    return QV_OK;
}

template <class I>
QVResult CQVPhysicsSharedOn<I>::SetMass(CQVObject* object, float mass) {
    if (this->Holds(object)) object->mass = mass;
    return QV_OK;
}

template <class I>
QVResult CQVPhysicsSharedOn<I>::GetMotionCoefficient(CQVObject* object, float* coefficient) {
    if (this->Holds(object) && coefficient) *coefficient = object->motionCoefficient;
    return QV_OK;
}

template <class I>
QVResult CQVPhysicsSharedOn<I>::SetMotionCoefficient(CQVObject* object, float coefficient) {
    if (this->Holds(object)) object->motionCoefficient = coefficient;
    return QV_OK;
}

template <class I>
QVResult CQVPhysicsSharedOn<I>::GetObjectDims(CQVObject* object, QVVector* dims) {
    if (!this->Holds(object) || !dims) return BadArgument("IQVPhysics::GetObjectDims");
    *dims = object->dims;
    return QV_OK;
}

template <class I>
QVResult CQVPhysicsSharedOn<I>::GetVelocity(CQVObject* object, QVVector* velocity) {
    if (!this->Holds(object) || !velocity) return BadArgument("CommonQV::GetVelocity", kReportFailure);
    *velocity = object->velocity;
    return QV_OK;
}

template <class I>
QVResult CQVPhysicsSharedOn<I>::GetForceIgnoreLimit(CQVObject* object, float* limit) {
    // The object stores the limit squared, so the root is taken on the way out.
    if (!this->Holds(object) || !limit) return BadArgument("IQVPhysics::GetForceIgnoreLimit");
    *limit = std::sqrt(object->forceIgnoreLimitSqr);
    return QV_OK;
}

template <class I>
QVResult CQVPhysicsSharedOn<I>::SetForceIgnoreLimit(CQVObject* object, float limit) {
    if (!this->Holds(object)) return BadArgument("IQVPhysics::SetForceIgnoreLimit");
    // Squaring loses the sign: setting -3 stores 9, and GetForceIgnoreLimit then answers 3.
    object->forceIgnoreLimitSqr = limit * limit;
    return QV_OK;
}

template <class I>
QVResult CQVPhysicsSharedOn<I>::GetAcceleration(CQVObject* object, QVVector* acceleration) {
    if (!this->Holds(object) || !acceleration) return BadArgument("CommonQV::GetAcceleration");
    *acceleration = object->acceleration;
    return QV_OK;
}

template <class I>
QVResult CQVPhysicsSharedOn<I>::GetStandingOn(CQVObject* object, CollisionInfo* info) {
    if (!this->Holds(object) || !info) return BadArgument("IQVPhysics::GetStandingOn");
    world_GetStandingOn(*object, *info);
    return QV_OK;
}

// The member bodies exist only here while the header declares these instances extern, so each
// interface used needs its line in both places or linking fails.
template class CQVPhysicsSharedOn<IQVPhysics>;
template class CQVPhysicsSharedOn<IQVPhysicsClient>;
