/*
 * Gives the world offset and moves client objects through the shared move code, using a context
 * made anew for each call.
 */
#include "client/interface/client_world_slots.h"

#include "client/interface/client_side_checks.h"
#include "client/manager/client_mgr.h"
#include "core/errors/error_report.h"
#include "objects/base/qv_object.h"
#include "world/file/world_shared_bsp.h"
#include "world/move/move_context.h"
#include "world/move/move_object.h"
#include "world/parts/world_client_bsp.h"

namespace {

QV_HOLDER(IWorldSharedBSP, g_pSharedWorld, kWorldSharedBSPName, kWorldSharedBSPVersion);

constexpr std::uint32_t kMoveMode = 1;
constexpr std::uint32_t kMoveModeFlag = 8;

}  // namespace

QVResult cl_GetWorldOffset(QVVector* out) {
    if (!out) return sys_ReportError(kReportArgument, QV_INVALIDPARAMS, "CQVClient::GetWorldOffset", " ");
    // No shared world and no stored offset both give the zero vector with QV_OK.
    const QVVector* const offset = g_pSharedWorld ? g_pSharedWorld->GetWorldOffset() : nullptr;
    *out = offset ? *offset : QVVector{};
    return QV_OK;
}

QVResult cl_PhysicsMoveObject(CQVObject* object, const QVVector& target, std::uint32_t flags) {
    if (!object) return sys_ReportError(kReportFailure, QV_INVALIDPARAMS, "MoveObject", " ");
    MoveContext context;
    if (!cl_MakeMoveContext(*object, context)) {
        return sys_ReportError(kReportArgument, QV_NOTINITIALIZED, "MoveObject", " ");
    }
    // Tested after the context is made, so a missing world is reported even for a move to the same
    // place.
    if (target == object->pos) return QV_OK;
    // Only bit 0 of the flags counts: set, the mode is 1 | 8 = 9; clear, it is 1.
    DoMoveObject(context, target, (flags & 1) ? kMoveMode | kMoveModeFlag : kMoveMode);
    return QV_OK;
}
