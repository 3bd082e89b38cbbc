// Server objects entering and leaving the world.
#include "core/base/record_array.h"
#include "core/errors/error_report.h"
#include "core/memory/object_pool.h"
#include "qv_game_object.h"
#include "server/manager/server_mgr.h"
#include "server/manager/server_services.h"
#include "server/objects/game_objects.h"
#include "server/objects/interlinks.h"
#include "server/objects/object_snapshot.h"
#include "server/objects/server_moves.h"
#include "server/objects/server_object_owner.h"
#include "server/objects/type_hooks.h"

namespace {

// Made on first use and shared by all the removal queue's functions here; a node must come from
// this pool and go back to it.
CObjectPool<PendingRemoval>& PendingPool() {
    static CObjectPool<PendingRemoval> pool(kPendingRemovalsPerBlock);
    return pool;
}

}  // namespace

// Owns the game object until AddObjectToWorld succeeds, and so frees it on a refused pre-create or
// a failed add. After a success the object's server record owns it.
CGameObject* CServerMgr::CreateObject(ClassData* cls, ObjectCreateInfo& info, float creationKind) {
    CGameObject* const game = sm_AllocGameObject(cls);
    if (!game) return nullptr;
    info.classRecord = cls->def;
    CQVObject* object = nullptr;
    if (!game->OnPreCreate(&info, creationKind) ||
        AddObjectToWorld(game, cls, info, kAnyObjectId, creationKind, &object) != QV_OK) {
        sm_FreeGameObject(cls, game);
        return nullptr;
    }
    // Null when the game removed the object again while it was told of it.
    CObjectRef alive;
    alive.SetObject(object);
    // The game object went back to its pool along with the engine object, so it must not be
    // touched or freed here.
    if (!alive.GetObject()) return nullptr;
    game->OnFirstUpdate();
    return alive.GetObject() ? game : nullptr;
}

// Builds the engine object, its server record, its type set-up and its id in that order, and
// undoes them in reverse when a step fails. On failure the caller still owns gameObject. QV_OK
// with a null out means the object was made and then removed by the game during OnCreated.
QVResult CServerMgr::AddObjectToWorld(CGameObject* gameObject, ClassData* cls, ObjectCreateInfo& info,
                                      std::uint16_t requestedId, float creationKind, CQVObject** out) {
    if (out) *out = nullptr;
    if (!gameObject || !cls) {
        return sys_ReportError(kReportArgument, QV_INVALIDPARAMS, "CServerMgr::AddObjectToWorld", " ");
    }
    if (!worldLoaded_) return sys_ReportError(kReportFailure, QV_NOTINWORLD, "CServerMgr::AddObjectToWorld", " ");
    CQVObject* object = nullptr;
    QVResult result = om_CreateObject(objectMgr_, &sm_GetServerObjectOwner(), info, &object);
    if (result != QV_OK) return result;
    gameObject->engineObject = object;
    CServerObjData* data = nullptr;
    result = sm_CreateServerData(info, cls, *object, &data);
    if (result != QV_OK) {
        // No record exists yet, so only the engine object has to go.
        om_DestroyObject(objectMgr_, object);
        gameObject->engineObject = nullptr;
        return result;
    }
    // Must come before any call to sm_FreeServerData, which finds the record through this link.
    object->SetServerData(data);
    gameObject->OnActivated();

    result = sm_RunTypeInit(*object, info);
    ObjectIdRecord* id = nullptr;
    if (result == QV_OK) {
        result = ids_.AllocateID(&id, requestedId);
        // Type set-up succeeded but no id was had, so the set-up is undone here; when the set-up
        // itself failed, this is not run.
        if (result != QV_OK) sm_RunTypeTerm(*object);
    }
    if (result != QV_OK) {
        // data->gameObject is still null at this point, so this leaves the game object alone and
        // the caller can free it once.
        sm_FreeServerData(*object);
        om_DestroyObject(objectMgr_, object);
        gameObject->engineObject = nullptr;
        return result;
    }

    object->internalFlags |= kServerMovesByVelocity | kServerInWorld;
    data->idRecord = id;
    object->objectId = id->Id();
    ids_.SetEntry(id->Id(), kObjectIdObject, object);
    // From here on sm_FreeServerData frees the game object too. It is set only now, when no later
    // step can fail.
    data->gameObject = gameObject;

    // The game may remove the object while it is told of it.
    CObjectRef alive;
    alive.SetObject(object);
    gameObject->OnCreated(&info.props, creationKind);
    // Still QV_OK: an error would make the caller free a game object that the removal has already
    // freed.
    if (!alive.GetObject()) return QV_OK;
    // A move to the place it already has, which runs the move code for the newcomer once the game
    // has finished setting it up.
    sm_MoveObject(*object, object->pos, kEnterWorldMove);
    if (out) *out = alive.GetObject();
    return QV_OK;
}

// Takes the object out at once, in an order that lets children and link owners hear of it while
// its record and game object still exist. An object without server data only loses its queued
// nodes and is destroyed.
QVResult CServerMgr::RemoveObjectFromWorld(CQVObject* object) {
    if (!object) return sys_ReportError(kReportArgument, QV_ERROR, "CServerMgr::RemoveObjectFromWorld", " ");
    CServerObjData* const data = sm_GetServerData(*object);
    // Refused before anything changes: the object stays whole in the world.
    if (data && data->controllingClient) {
        return sys_ReportError(kReportFailure, QV_TRIEDTOREMOVECLIENTOBJECT, "CServerMgr::RemoveObjectFromWorld",
                               " ");
    }
    object->NotifyRefsRemoved();
    if (data) {
        object->internalFlags |= kServerRemoved;
        // The children are told from a copy: the game may change the
        // attachments meanwhile.
        CRecordArray<std::uint16_t> children;
        for (const CAttachment* attachment = object->attachments; attachment; attachment = attachment->next) {
            children.Append(attachment->childId);
        }
        for (std::uint32_t i = 0; i < children.Count(); ++i) {
            // Looked up by id on each pass, since one child's OnParentGone may remove the next
            // child.
            CQVObject* const child = ids_.FindObject(children[i]);
            const CServerObjData* const childData = child ? sm_GetServerData(*child) : nullptr;
            if (childData && childData->gameObject) childData->gameObject->OnParentGone(object);
        }
        sm_BreakLinksOfType(*object, kLinkObjects, true);
        if (data->idRecord) {
            ids_.FreeID(data->idRecord);
            data->idRecord = nullptr;
        }
        object->ClearStandingOn();
        object->DetachStandingObjects();
        // Read now because the record is gone after the next call.
        const std::int32_t replicationIndex = data->replicationIndex;
        sm_FreeServerData(*object);
        sm_RunTypeTerm(*object);
        // The slot is cleared only if it still holds this object, so another object's entry is not
        // removed by an old index.
        if (replication_ && replicationIndex >= 0 &&
            replication_->GetItem(static_cast<std::uint32_t>(replicationIndex)) == object) {
            replication_->RemoveItem(static_cast<std::uint32_t>(replicationIndex));
        }
    }
    // An object removed directly may also be waiting in the queue; a node left there would point
    // at a destroyed object.
    FreePendingNodes(object);
    return om_DestroyObject(objectMgr_, object);
}

// Walks a snapshot because each removal changes the object list and may remove others, whose
// entries then read null. Objects controlled by a client are refused and stay.
void CServerMgr::RemoveAllObjects() {
    ProcessPendingRemovals();
    const CObjectSnapshot snapshot(objects_);
    for (std::uint32_t i = 0; i < snapshot.Count(); ++i) {
        CQVObject* const object = snapshot.Get(i);
        if (!object) continue;
        RemoveObjectFromWorld(object);
        // Removals the game queued in answer to this one are carried out before the next object is
        // taken.
        ProcessPendingRemovals();
    }
}

void CServerMgr::QueueRemoval(CQVObject& object) {
    // The flag also marks a queued object, so asking twice adds one node.
    if (object.internalFlags & kServerRemoved) return;
    PendingRemoval* const node = PendingPool().Make();
    // Without a node the flags stay as they were, and the removal can be asked for again.
    if (!node) return;
    node->object = &object;
    pending_.PushBack(node->link);
    object.internalFlags = static_cast<std::uint16_t>((object.internalFlags & ~kServerInWorld) | kServerRemoved);
}

void CServerMgr::ProcessPendingRemovals() {
    // The queue is tested anew each time, so removals queued during a removal are handled in this
    // same call.
    while (!pending_.IsEmpty()) {
        PendingRemoval* const node = pending_.First();
        pending_.Remove(node->link);
        CQVObject* const object = node->object;
        // The object pointer is copied out first; the node is back in its pool before the removal
        // runs and can be reused by it.
        PendingPool().Destroy(node);
        if (RemoveObjectFromWorld(object) == QV_TRIEDTOREMOVECLIENTOBJECT) {
            // Not removed after all: it is in the world again and may be
            // queued anew.
            object->internalFlags =
                static_cast<std::uint16_t>((object->internalFlags & ~kServerRemoved) | kServerInWorld);
        }
    }
}

// Nodes of the object (every node for null).
void CServerMgr::FreePendingNodes(const CQVObject* object) {
    for (RingLink<PendingRemoval>* link = pending_.head.next; link != &pending_.head;) {
        // Fetched before the node can go back to the pool, when its link may no longer be read.
        RingLink<PendingRemoval>* const next = link->next;
        if (!object || link->item->object == object) {
            pending_.Remove(*link);
            PendingPool().Destroy(link->item);
        }
        link = next;
    }
}
