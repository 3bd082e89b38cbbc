/*
 * Turns handles passed in by the game into objects that may be used, or into null or false. The
 * object checks build on one another, from live to live model, while attachments are checked
 * against the object manager and their parent's own list.
 */
#include "client/interface/client_side_checks.h"

#include "client/interface/client_interface.h"
#include "client/manager/client_mgr.h"
#include "objects/base/object_mgr.h"
#include "objects/instances/model_instance.h"
#include "world/interfaces/qv_base_shared.h"
#include "world/move/move_context.h"
#include "world/parts/world_client_bsp.h"

bool cl_IsLiveObject(const CQVObject* object) { return base_IsLive(cl_ClientSide(), object); }

CQVObject* cl_LiveObject(CQVObject* object) { return cl_IsLiveObject(object) ? object : nullptr; }

CModelInstance* cl_LiveModel(CQVObject* object) {
    CQVObject* const live = cl_LiveObject(object);
    // The type is tested before the cast, and the cast still gives null if the object is not a
    // CModelInstance.
    return live && live->GetType() == OBJTYPE_MODEL ? dynamic_cast<CModelInstance*>(live) : nullptr;
}

bool cl_AttachmentObjects(const CAttachment* attachment, CQVObject** parent, CQVObject** child) {
    *parent = nullptr;
    *child = nullptr;
    // Must come before the ids are read, since a dead record may be freed memory.
    if (!attachment || !g_pClientMgr || !g_pClientMgr->GetObjectMgr().IsLiveAttachment(attachment)) return false;
    // A live record counts only while the parent its ids name still lists it.
    CQVObject* const holder = g_pClientMgr->FindObject(attachment->parentId);
    if (!holder) return false;
    bool held = false;
    for (const CAttachment* a = holder->attachments; a && !held; a = a->next) held = a == attachment;
    if (!held) return false;
    // Outputs are written only once both ends are found, so false leaves both null.
    CQVObject* const attached = g_pClientMgr->FindObject(attachment->childId);
    if (!attached) return false;
    *parent = holder;
    *child = attached;
    return true;
}

bool cl_MakeMoveContext(CQVObject& object, MoveContext& context) {
    CWorldTree* const tree = world_GetClientBSP().GetWorldTree();
    if (!tree || !g_pClientMgr) return false;
    // Clears whatever the caller's record held before the fields below are set.
    context = MoveContext{};
    context.worldTree = tree;
    context.callbacks = &g_pClientMgr->GetMoveCallbacks();
    context.object = &object;
    context.pushPriority = object.movementByte;
    return true;
}
