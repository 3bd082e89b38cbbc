/*
 * Builds move contexts for server objects and carries attached children along with their parent.
 * sm_MoveAttachments first works out a target for each child, then looks the children up again by
 * id and runs each through DoMoveObject, with a turn after it. Every context is filled by
 * sm_MakeMoveContext from the running server, so nothing is kept between calls.
 */
#include "server/objects/server_moves.h"

#include "core/base/record_array.h"
#include "objects/base/object_mgr.h"
#include "objects/base/object_types.h"
#include "objects/instances/model_instance.h"
#include "qv_model.h"
#include "server/manager/server_mgr.h"
#include "server/manager/server_services.h"
#include "world/move/move_object.h"
#include "world/move/reshape_object.h"
#include "world/parts/world_server_bsp.h"

namespace {

// Holds the child's id rather than a pointer: an earlier child's move can make the game remove a
// later one, and the second loop must find that out.
struct PlacedChild {
    std::uint16_t childId;
    QVTransform target;
};

// Where the attachment puts its child; false when a named socket or node
// cannot be placed.
bool AttachmentTarget(CQVObject& parent, const CAttachment& attachment, QVTransform& out) {
    // The parent's own transform is the fallback. The node id counts only under a Model parent;
    // under any other type it is ignored.
    QVTransform base(parent.pos, parent.rotation, parent.scale);
    if (parent.type == OBJTYPE_MODEL && attachment.nodeId != kInvalidModelHandle &&
        !static_cast<CModelInstance&>(parent).GetSocketTransform(attachment.nodeId, base, true)) {
        return false;
    }
    out.ComposeRigid(base, attachment.offset);
    return true;
}

bool TurnsByMoveCode(const CQVObject& object) {
    return object.type == OBJTYPE_WORLDMODEL || object.type == OBJTYPE_CONTAINER;
}

}  // namespace

// 13 and 15 differ only in bit 0x2, the one that has the move reported.
std::uint32_t sm_AttachmentMoveFlags(const CQVObject& parent) {
    return parent.type == OBJTYPE_MODEL ? kModelAttachmentMove : kAttachmentMove;
}

MoveContext sm_MakeMoveContext(CQVObject& object) {
    MoveContext context;
    IWorldServerBSP* const world = sm_GetServerWorld();
    context.worldTree = world ? world->GetWorldTree() : nullptr;
    context.callbacks = g_pServerMgr ? &g_pServerMgr->GetMoveCallbacks() : nullptr;
    context.object = &object;
    // Taken when the context is made; a later change of movementByte does not reach a context
    // already built.
    context.pushPriority = object.movementByte;
    return context;
}

void sm_MoveObject(CQVObject& object, const QVVector& target, std::uint32_t moveFlags) {
    if (!g_pServerMgr || !sm_GetServerWorld()) return;
    MoveContext context = sm_MakeMoveContext(object);
    DoMoveObject(context, target, moveFlags);
}

void sm_MoveAttachments(CQVObject& parent) {
    CServerMgr* const server = g_pServerMgr;
    if (!server || !parent.attachments) return;
    // Worked out before any child moves: the moves call back into the game,
    // which may change the attachments meanwhile.
    CRecordArray<PlacedChild> children(8);
    for (const CAttachment* attachment = parent.attachments; attachment; attachment = attachment->next) {
        PlacedChild placed{attachment->childId, {}};
        // A child whose socket cannot be placed is left out and stays where it is.
        if (AttachmentTarget(parent, *attachment, placed.target)) children.Append(placed);
    }
    const std::uint32_t moveFlags = sm_AttachmentMoveFlags(parent);
    for (std::uint32_t i = 0; i < children.Count(); ++i) {
        CQVObject* const child = server->FindObject(children[i].childId);
        if (!child) continue;
        MoveContext context = sm_MakeMoveContext(*child);
        DoMoveObject(context, children[i].target.pos, moveFlags);
        if (TurnsByMoveCode(*child)) {
            // The turn gets a context of its own, so nothing the move left in the first one
            // carries over.
            MoveContext turn = sm_MakeMoveContext(*child);
            DoRotateObject(turn, children[i].target.rot);
        } else {
            child->SetRotationNoNotify(children[i].target.rot);
        }
    }
}
