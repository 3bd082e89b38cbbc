/*
 * Carries attached objects along with their parent and hands out the client's physics interface.
 * For each attachment the walk asks the common interface where the child belongs, tells the game
 * shell, places the child and then repeats itself on that child, so a move runs down the whole
 * tree.
 */
#include "client/interface/client_object_slots.h"

#include <cmath>

#include "client/manager/client_mgr.h"
#include "objects/base/object_mgr.h"
#include "objects/base/qv_object.h"
#include "qv_client_shell.h"
#include "qv_common.h"
#include "qv_physics.h"

namespace {

QV_HOLDER(IQVPhysics, g_pClientPhysics, kQVPhysicsClientName, kQVPhysicsVersion);
QV_HOLDER(IQVCommon, g_pClientCommon, kQVCommonClientName, kQVCommonVersion);
QV_HOLDER(IClientShell, g_pGameShell, kClientShellName, kClientShellVersion);

constexpr float kScaleFollowed = 0.01f;

}  // namespace

IQVPhysics* cl_GetPhysics() { return g_pClientPhysics; }

QVResult cl_ProcessAttachments(CQVObject* object) {
    // A stale handle's attachments are freed memory: nothing to move.
    if (!object || !g_pClientMgr || !g_pClientMgr->GetObjectMgr().IsLive(object)) return QV_OK;
    for (CAttachment* attachment = object->attachments; attachment; attachment = attachment->next) {
        CQVObject* const child = g_pClientMgr->FindObject(attachment->childId);
        // Skips only this attachment; its siblings are still handled.
        if (!child || !g_pClientCommon) continue;
        QVTransform placed;
        if (g_pClientCommon->GetAttachmentTransform(attachment, &placed, true) != QV_OK) continue;
        const bool moved = placed.pos != child->pos;
        const bool turned = placed.rot != child->rotation;
        if (moved && g_pGameShell) g_pGameShell->OnObjectMove(child, false, &placed.pos);
        if (turned && g_pGameShell) g_pGameShell->OnObjectRotate(child, false, &placed.rot);
        if (moved || turned) {
            // Position and rotation are set together even if only one differs, and the physics
            // side is synced afterwards from the new values.
            child->SetPosRot(QVRigidTransform(placed.pos, placed.rot));
            child->SyncPhysicsToObject();
        }
        if (std::fabs(placed.scale - child->scale) > kScaleFollowed) g_pClientMgr->SetObjectScale(child, placed.scale);
        // The child must be in place first, as its own attachments follow it. This runs even when
        // the child did not move.
        cl_ProcessAttachments(child);
    }
    return QV_OK;
}
