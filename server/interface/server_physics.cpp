// "IQVPhysics.Server": the shared physics bodies over live server objects,
// and the server's own dims, velocity, acceleration, move and global force,
// which go through the server's move code and state.
#include "core/errors/error_report.h"
#include "objects/base/qv_object.h"
#include "server/interface/server_interface.h"
#include "server/interface/server_side_interfaces.h"
#include "server/manager/server_mgr.h"
#include "server/objects/server_moves.h"
#include "server/objects/server_obj_data.h"
#include "world/interfaces/qv_base_shared.h"
#include "world/interfaces/qv_physics_shared.h"
#include "world/move/move_state.h"
#include "world/move/reshape_object.h"

namespace {

// Velocities and accelerations closer than this (squared) to the current
// one are not worth a change.
constexpr float kMotionChangeSqr = 0.001f;
// The move flags of the game's own moves.
constexpr std::uint32_t kGameMove = 7;
// The one bit SetObjectDims reads from its flags; other bits are ignored there.
constexpr std::uint32_t kDimsThroughMoveCode = 0x1;

// The level defaults to the argument level. SetMotion and MoveObject pass kReportFailure instead,
// so their refusals are reported at a different level from the rest.
QVResult BadArgument(const char* operation, std::int32_t level = kReportArgument) {
    return sys_ReportError(level, QV_INVALIDPARAMS, operation, " ");
}

CQVObject* Live(CQVObject* object) { return sm_CheckServerObject(object); }

// SetObjectDims refuses both of these types, so their dims cannot be changed through this
// interface.
bool IsWorldModelType(const CQVObject& object) {
    return object.GetType() == OBJTYPE_WORLDMODEL || object.GetType() == OBJTYPE_CONTAINER;
}

// Stores the motion unless it is about the same; a change runs the
// object's movement again.
QVResult SetMotion(CQVObject* object, const QVVector& value, QVVector CQVObject::*field, const char* operation) {
    CQVObject* const live = Live(object);
    if (!live || !base_IsFinite(value)) return BadArgument(operation, kReportFailure);
    // The limit is on the squared length, so the real distance is about 0.032. From zero, a new
    // value of (0.03, 0, 0) gives 0.0009 and is dropped with QV_OK; (0.04, 0, 0) gives 0.0016 and
    // is stored. The comparison is with the stored value, so a slow ramp does get through once it
    // is far enough away.
    if ((value - live->*field).MagSqr() < kMotionChangeSqr) return QV_OK;
    live->*field = value;
    // Set together with the new value, for velocity and acceleration alike. Storing the value
    // without this flag would not ask for the object's movement to be run.
    live->internalFlags |= kServerMovesByVelocity;
    return QV_OK;
}

class CQVPhysicsServer final : public CQVPhysicsShared {
public:
    const char* GetClassName() const override { return "CQVPhysicsServer"; }

    QVResult IsWorldTreeLinkedModel(CQVObject* object) override {
        return CQVPhysicsShared::IsWorldTreeLinkedModel(Live(object));
    }
    QVResult GetMass(CQVObject* object, float* mass) override { return CQVPhysicsShared::GetMass(Live(object), mass); }
    QVResult SetMass(CQVObject* object, float mass) override { return CQVPhysicsShared::SetMass(Live(object), mass); }
    QVResult GetMotionCoefficient(CQVObject* object, float* coefficient) override {
        return CQVPhysicsShared::GetMotionCoefficient(Live(object), coefficient);
    }
    QVResult SetMotionCoefficient(CQVObject* object, float coefficient) override {
        return CQVPhysicsShared::SetMotionCoefficient(Live(object), coefficient);
    }
    QVResult GetObjectDims(CQVObject* object, QVVector* dims) override {
        return CQVPhysicsShared::GetObjectDims(Live(object), dims);
    }
    QVResult GetVelocity(CQVObject* object, QVVector* velocity) override {
        return CQVPhysicsShared::GetVelocity(Live(object), velocity);
    }
    QVResult GetForceIgnoreLimit(CQVObject* object, float* limit) override {
        return CQVPhysicsShared::GetForceIgnoreLimit(Live(object), limit);
    }
    QVResult SetForceIgnoreLimit(CQVObject* object, float limit) override {
        return CQVPhysicsShared::SetForceIgnoreLimit(Live(object), limit);
    }
    QVResult GetAcceleration(CQVObject* object, QVVector* acceleration) override {
        return CQVPhysicsShared::GetAcceleration(Live(object), acceleration);
    }
    QVResult GetStandingOn(CQVObject* object, CollisionInfo* info) override {
        return CQVPhysicsShared::GetStandingOn(Live(object), info);
    }

    QVResult SetObjectDims(CQVObject* object, QVVector* dims, std::uint32_t flags) override {
        CQVObject* const live = Live(object);
        // The null tests must come before the reads of dims. Zero is allowed on each axis, while a
        // negative, infinite or NaN size is refused.
        if (!live || !dims || !base_IsFinite(*dims) || dims->x < 0.0f || dims->y < 0.0f || dims->z < 0.0f) {
            return BadArgument("CQVPhysicsServer::SetObjectDims");
        }
        if (IsWorldModelType(*live)) return BadArgument("SPhysicsQV::SetObjectDims");
        // A copy, not a reference, because the reshape below may alter live->dims and the old
        // value is needed afterwards.
        const QVVector before = live->dims;
        MoveContext context = sm_MakeMoveContext(*live);
        if (!DoSetObjectDims(context, *dims, (flags & kDimsThroughMoveCode) != 0, true)) return QV_ERROR;
        // Compares the old dims with what the object really ended up with, not with what was asked
        // for. If the reshape leaves them as they were, no change bit is set and the result is
        // still QV_OK.
        if (!(live->dims == before)) g_pServerMgr->SetChangeFlags(*live, kChangeDims);
        return QV_OK;
    }

    // The pointer to member tells SetMotion which field to compare and store, so velocity and
    // acceleration share one set of rules.
    QVResult SetVelocity(CQVObject* object, const QVVector& velocity) override {
        return SetMotion(object, velocity, &CQVObject::velocity, "CQVPhysicsServer::SetVelocity");
    }

    QVResult SetAcceleration(CQVObject* object, const QVVector& acceleration) override {
        return SetMotion(object, acceleration, &CQVObject::acceleration, "CQVPhysicsServer::SetAcceleration");
    }

    // The last parameter is unnamed because it is not used: whatever flags the caller gives, the
    // move runs with kGameMove. A target exactly equal to the present position returns QV_OK
    // without running the move code.
    QVResult MoveObject(CQVObject* object, const QVVector& target, std::uint32_t) override {
        CQVObject* const live = Live(object);
        if (!live || !base_IsFinite(target)) return BadArgument("CQVPhysicsServer::MoveObject", kReportFailure);
        if (!(target == live->pos)) sm_MoveObject(*live, target, kGameMove);
        return QV_OK;
    }

    QVResult GetGlobalForce(QVVector* force) override {
        if (!force) return BadArgument("CQVPhysicsServer::GetGlobalForce");
        // The global force lives in the server manager's move state, so without a manager there is
        // nothing to read and the output is left untouched.
        if (!g_pServerMgr) return QV_NOTINITIALIZED;
        *force = g_pServerMgr->GetMoveState().globalForce;
        return QV_OK;
    }

    QVResult SetGlobalForce(const QVVector& force) override {
        if (!base_IsFinite(force)) return BadArgument("CQVPhysicsServer::SetGlobalForce");
        if (!g_pServerMgr) return QV_NOTINITIALIZED;
        // Goes through the move state's own setter instead of writing the globalForce field that
        // GetGlobalForce reads.
        g_pServerMgr->GetMoveState().SetGlobalForce(force);
        return QV_OK;
    }
};

CQVPhysicsServer g_physicsServer;

}  // namespace

// Must stay below g_physicsServer so that the object is initialised before it is registered.
QV_REGISTER_IMPL(g_physicsServer, kQVPhysicsServerName, kQVPhysicsVersion);

IQVPhysics& sm_GetPhysicsInterface() { return g_physicsServer; }
