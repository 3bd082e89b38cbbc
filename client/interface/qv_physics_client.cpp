// "IQVPhysics.Client": the client's physics interface, the shared bodies with
// the client's dims changes, velocities, moves, pushes and movement step
// over the client world and the client manager's move settings.
#include <cmath>

#include "client/interface/client_side_checks.h"
#include "client/interface/client_world_slots.h"
#include "client/manager/client_mgr.h"
#include "core/errors/error_report.h"
#include "objects/base/object_types.h"
#include "objects/base/qv_object.h"
#include "world/interfaces/qv_base_shared.h"
#include "world/interfaces/qv_physics_shared.h"
#include "world/move/move_context.h"
#include "world/move/move_flags.h"
#include "world/move/move_object.h"
#include "world/move/move_state.h"
#include "world/move/reshape_object.h"

namespace {

// The move code's mode words of the pushing moves.
constexpr std::uint32_t kPushMoveMode = 0x15;

// The code defaults to QV_INVALIDPARAMS; callers pass QV_NOTINITIALIZED when the arguments were
// fine but the client manager or its world is not there.
QVResult Refuse(const char* operation, std::int32_t level = kReportFailure, QVResult code = QV_INVALIDPARAMS) {
    return sys_ReportError(level, code, operation, " ");
}

// Containers count as world models here: both types are refused new dims and both may turn as
// pushers.
bool IsWorldModelType(const CQVObject& object) {
    return object.GetType() == OBJTYPE_WORLDMODEL || object.GetType() == OBJTYPE_CONTAINER;
}

// Every entry a live client object.
bool LivePushList(CQVObject* const* list, std::uint32_t count) {
    // A null list is refused even with a count of 0, while an empty list behind a valid pointer
    // passes. One dead entry refuses the whole push, so nothing is moved for part of a list.
    if (!list) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!cl_LiveObject(list[i])) return false;
    }
    return true;
}

// The member pointer picks which vector is written, so velocity and acceleration share the same
// checks and the same flag. UpdateMovement returns early for an object without that flag.
QVResult SetMotionVector(CQVObject* object, const QVVector& value, QVVector CQVObject::*field, const char* name) {
    CQVObject* const live = cl_LiveObject(object);
    if (!live || !base_IsFinite(value)) return Refuse(name);
    live->*field = value;
    // The client has no change threshold: the step always runs next.
    live->internalFlags |= kInternalMovePending;
    return QV_OK;
}

// The pusher's move context with the push list, or the code that refuses
// the push: bad arguments, no world, and (for turns) a pusher that is no
// world model.
QVResult PushContext(CQVObject* object, CQVObject** pushList, std::uint32_t pushCount, bool finite, bool turns,
                     const char* name, MoveContext& context) {
    // The arguments are tested before the world is looked at, so a bad argument gives
    // QV_INVALIDPARAMS even with no world loaded. The caller passes its finite test in as a bool
    // because moves carry a vector and turns a rotation.
    CQVObject* const live = cl_LiveObject(object);
    if (!live || !LivePushList(pushList, pushCount) || !finite) return Refuse(name);
    if (!cl_MakeMoveContext(*live, context)) return Refuse(name, kReportArgument, QV_NOTINITIALIZED);
    // The context has already been filled when this refuses, so callers may use it only after
    // QV_OK.
    if (turns && !IsWorldModelType(*live)) return Refuse(name, kReportArgument);
    // CClientMoveCallbacks::CanPush answers false while the context has no push list, so these two
    // fields are what makes the move a pushing one. The list stays the caller's and must remain
    // valid until the move is done.
    context.pushList = pushList;
    context.pushCount = pushCount;
    return QV_OK;
}

// Vectors, rotations and time steps from the caller are tested for being finite before they are
// stored or handed to the move code, so a NaN is refused at this boundary instead of spreading
// through an object's position or velocity.
class CQVPhysicsClient final : public CQVPhysicsClientShared {
public:
    const char* GetClassName() const override { return "CQVPhysicsClient"; }

    // The dims pointer works both ways: it brings the wanted size, and when the change does not go
    // through it is overwritten with the size the object really has. After a success or an early
    // refusal the caller's value is left as it was.
    QVResult SetObjectDims(CQVObject* object, QVVector* dims, std::uint32_t flags) override {
        CQVObject* const live = cl_LiveObject(object);
        if (!live || !dims || !base_IsFinite(*dims)) return Refuse("SPhysicsQV::SetObjectDims");
        MoveContext context;
        if (!cl_MakeMoveContext(*live, context)) return Refuse("CQVPhysicsClient::SetObjectDims", kReportAlways);
        // This refusal gives only the code and makes no report, unlike the two above.
        if (IsWorldModelType(*live)) return QV_INVALIDPARAMS;
        // The resize gets a copy, so whatever it does to the vector does not show in the caller's.
        QVVector wanted = *dims;
        // Only bit 0 of the flags counts here: flags 3 passes true, flags 2 passes false.
        if (DoSetObjectDims(context, wanted, (flags & 1) != 0, true)) return QV_OK;
        *dims = live->dims;
        return QV_ERROR;
    }

    QVResult SetVelocity(CQVObject* object, const QVVector& velocity) override {
        return SetMotionVector(object, velocity, &CQVObject::velocity, "CQVPhysicsClient::SetVelocity");
    }

    QVResult SetAcceleration(CQVObject* object, const QVVector& acceleration) override {
        return SetMotionVector(object, acceleration, &CQVObject::acceleration, "CQVPhysicsClient::SetAcceleration");
    }

    QVResult MoveObject(CQVObject* object, const QVVector& target, std::uint32_t flags) override {
        // Only the object and the target are checked here; the flags go on untouched.
        if (!cl_LiveObject(object) || !base_IsFinite(target)) return Refuse("CQVPhysicsClient::MoveObject");
        return cl_PhysicsMoveObject(object, target, flags);
    }

    QVResult GetGlobalForce(QVVector* force) override {
        if (!force) return Refuse("CQVPhysicsClient::GetGlobalForce");
        // A missing manager is reported apart from a bad pointer, and the caller's vector is not
        // written.
        if (!g_pClientMgr) return Refuse("CQVPhysicsClient::GetGlobalForce", kReportFailure, QV_NOTINITIALIZED);
        *force = g_pClientMgr->GetMoveState().globalForce;
        return QV_OK;
    }

    QVResult SetGlobalForce(const QVVector& force) override {
        // The value is tested before the manager, so a force that is not finite gives
        // QV_INVALIDPARAMS whether or not a manager exists.
        if (!base_IsFinite(force)) return Refuse("CQVPhysicsClient::SetGlobalForce");
        if (!g_pClientMgr) return Refuse("CQVPhysicsClient::SetGlobalForce", kReportFailure, QV_NOTINITIALIZED);
        g_pClientMgr->GetMoveState().SetGlobalForce(force);
        return QV_OK;
    }

    QVResult UpdateMovement(QVMoveInfo* info) override {
        constexpr const char* kName = "CQVPhysicsClient::UpdateMovement";
        // A null info becomes a null object, and the test below then stops before it reads
        // info->timeStep.
        CQVObject* const live = info ? cl_LiveObject(info->object) : nullptr;
        if (!live || !std::isfinite(info->timeStep)) return Refuse(kName);
        // An object with nothing pending is a success, not an error, and info->offset is left as
        // the caller had it. The setters of velocity and acceleration raise this flag, which is
        // how a resting object gets its next step.
        if (!(live->internalFlags & kInternalMovePending)) return QV_OK;
        if (!g_pClientMgr) return Refuse(kName, kReportFailure, QV_NOTINITIALIZED);
        // The step works on copies of both vectors, which are stored back on the object once it
        // has returned. Gravity is passed as a plain bool taken from the object's flags.
        QVVector velocity = live->velocity;
        QVVector acceleration = live->acceleration;
        DoUpdateMovement(g_pClientMgr->GetMoveState(), *live, info->offset, velocity, acceleration,
                         (live->flags & kFlagGravity) != 0, info->timeStep);
        live->velocity = velocity;
        live->acceleration = acceleration;
        return QV_OK;
    }

    // Any type of live object may push by moving, hence the false for turns. The result of the
    // move itself is not passed on: QV_OK means that the move was carried out, not that the target
    // was reached.
    QVResult MovePushObjects(CQVObject* object, const QVVector& target, CQVObject** pushList,
                             std::uint32_t pushCount) override {
        MoveContext context;
        const QVResult ready = PushContext(object, pushList, pushCount, base_IsFinite(target), false,
                                           "CQVPhysicsClient::MovePushObjects", context);
        if (ready != QV_OK) return ready;
        DoMoveObject(context, target, kPushMoveMode);
        return QV_OK;
    }

    QVResult RotatePushObjects(CQVObject* object, const QVRotation& rotation, CQVObject** pushList,
                               std::uint32_t pushCount) override {
        MoveContext context;
        // The true asks PushContext to refuse a pusher that is neither a world model nor a
        // container. As with moves, QV_OK says nothing about how far the turn got.
        const QVResult ready = PushContext(object, pushList, pushCount, base_IsFinite(rotation), true,
                                           "CQVPhysicsClient::RotatePushObjects", context);
        if (ready != QV_OK) return ready;
        DoRotateObject(context, rotation);
        return QV_OK;
    }

private:
    bool HoldsObject(const CQVObject* object) const override { return cl_IsLiveObject(object); }
};

CQVPhysicsClient g_physicsClient;

}  // namespace

QV_REGISTER_IMPL(g_physicsClient, kQVPhysicsClientName, kQVPhysicsVersion);
