// Client objects: adding and removing them, their setters, and the sounds
// the server asks the client to play.
#include <cmath>
#include <new>

#include "client/interface/client_object_slots.h"
#include "client/manager/client_mgr.h"
#include "client/objects/object_type_hooks.h"
#include "client/prediction/object_prediction.h"
#include "core/errors/error_report.h"
#include "files/file_tables/client_file_mgr.h"
#include "objects/base/client_obj_data.h"
#include "objects/base/object_types.h"
#include "objects/base/qv_object.h"
#include "objects/instances/model_instance.h"
#include "objects/kinds/custom_render_object.h"
#include "qv_client_shell.h"
#include "qv_renderer.h"
#include "sound/sound_mgr.h"
#include "world/sectors/sector_links.h"

namespace {

QV_HOLDER(IClientShell, g_pGameShell, kClientShellName, kClientShellVersion);
QV_HOLDER(IClientFileMgr, g_pClientFiles, kClientFileMgrName, kClientFileMgrVersion);
QV_HOLDER(IQVRenderer, g_pRenderer, kQVRendererName, kQVRendererVersion);

}  // namespace

// Builds the object in stages and undoes the finished ones when a later one fails: without a
// record block the object is destroyed, and when the init hook refuses, the record goes first and
// then the object. The id table, the transform and the sky list are touched only after the last
// step that can fail, so those exits have nothing there to undo. The caller's pointer stays null
// until the end.
QVResult CClientMgr::AddObject(std::uint16_t id, const ObjectCreateInfo& info, CQVObject** out, bool place,
                               bool rotate) {
    if (!out) return sys_ReportError(kReportArgument, QV_INVALIDPARAMS, "CClientMgr::AddObject", " ");
    *out = nullptr;
    CQVObject* object = nullptr;
    const QVResult created = om_CreateObject(objectMgr_, &cl_GetObjectOwner(), info, &object);
    if (created != QV_OK) return created;

    void* const block = clientRecordPool_ ? clientRecordPool_->Take() : nullptr;
    if (!block) {
        om_DestroyObject(objectMgr_, object);
        return sys_ReportError(kReportFailure, QV_OUTOFMEMORY, "CClientMgr::AddObject", " ");
    }
    // Placement new builds the record inside the pool's block, so FreeClientRecord has to run the
    // destructor by hand before it gives the block back.
    object->SetClientData(::new (block) CClientObjData());

    const QVResult hooked = CallObjectInitHook(*object, info);
    if (hooked != QV_OK) {
        FreeClientRecord(*object);
        om_DestroyObject(objectMgr_, object);
        return hooked;
    }

    object->objectId = id;
    // An object with kNoObjectId gets no table entry here, and RemoveObjectsOfList passes it over
    // when onlyReplicated is set.
    if (id != kNoObjectId) SetObjectID(id, {kObjectIdObject, object});

    if (place) {
        if (rotate) {
            // Position and rotation go in together, so physics and attachments follow once, below,
            // rather than once for each.
            object->SetPosRot(QVRigidTransform(info.pos, info.rotation));
        } else {
            object->SetPos(info.pos);
        }
        object->SyncPhysicsToObject();
        cl_ProcessAttachments(object);
    } else if (rotate) {
        // Here info.pos is not applied. RotateObject brings physics and attachments along itself,
        // and does nothing if the object already has this rotation.
        RotateObject(object, info.rotation, true);
    }
    if (info.scale != 1.0f) SetObjectScale(object, info.scale);
    if (object->flags2 & kFlags2Listed) AddSkyObject(object);

    GetClientRecord(*object)->creationTime = GetMainTimerTotalMS();
    *out = object;
    return QV_OK;
}

// The object lets go of its record before the record is torn down, and the prediction data is
// freed while the record that holds it is still alive. An object without a record is accepted, and
// nothing is freed for it.
void CClientMgr::FreeClientRecord(CQVObject& object) {
    CClientObjData* const record = GetClientRecord(object);
    object.SetClientData(nullptr);
    if (!record) return;
    cl_FreePrediction(*record);
    record->~CClientObjData();
    if (clientRecordPool_) clientRecordPool_->Give(record);
}

QVResult CClientMgr::RemoveObject(CQVObject* object) {
    // Out of its list before the game hears of it: a removal the game makes
    // from OnObjectRemoved (of this object again, or of every object when it
    // ends the session) neither finds it in a walk nor removes it twice.
    if (!object || !object->typeListLink.IsLinked()) return QV_OK;
    // A walk in progress may hold this link as its next stop. It must step on before Unlink, while
    // the link still leads to its neighbour in the list.
    if (animationWalkNext_ == &object->typeListLink) animationWalkNext_ = animationWalkNext_->next;
    object->typeListLink.Unlink();
    object->ClearStandingOn();
    object->DetachStandingObjects();
    const CClientObjData* const record = GetClientRecord(*object);
    // The game hears only of objects whose record carries the notify flag, and hears while the
    // record and the id entry are still in place.
    if (record && (record->clientFlags & kClientFlagNotifyRemove) && g_pGameShell) {
        g_pGameShell->OnObjectRemoved(object);
    }
    object->NotifyRefsRemoved();
    // The server may have given the id to a newer object since: its entry stays.
    if (object->objectId != kNoObjectId && FindObject(object->objectId) == object) ClearObjectID(object->objectId);
    object->RemoveFromWorldTree();
    // Has to come before FreeClientRecord, which detaches the client data tested here.
    if (object->clientData) UnlinkObjectFromSectors(*object);
    if (object->GetType() == OBJTYPE_CUSTOMRENDER) {
        auto* const custom = static_cast<CCustomRenderObject*>(object);
        if (custom->material && g_pRenderer) g_pRenderer->ReleaseMaterial(custom->material);
        custom->material = nullptr;
    }
    if (object->flags2 & kFlags2Listed) RemoveSkyObject(object);
    // The term hook runs with the record still attached, mirroring AddObject, which attaches it
    // before the init hook.
    CallObjectTermHook(*object);
    FreeClientRecord(*object);
    om_DestroyObject(objectMgr_, object);
    return QV_OK;
}

// With onlyReplicated, objects without an id stay. For a list A, B, C where B has none: A goes and
// the walk restarts, B is skipped and C goes, then a last pass finds only B and ends the loop.
void CClientMgr::RemoveObjectsOfList(std::uint32_t type, bool onlyReplicated) {
    if (type >= kObjectTypeCount) return;
    ObjectListLink& list = objectMgr_.typeLists[type];
    // The game may remove other objects from inside OnObjectRemoved, so the
    // walk starts again after every removal rather than keep a link.
    for (bool removed = true; removed;) {
        removed = false;
        for (ObjectListLink* link = list.next; link != &list; link = link->next) {
            CQVObject* const object = link->object;
            if (onlyReplicated && object->objectId == kNoObjectId) continue;
            RemoveObject(object);
            removed = true;
            break;
        }
    }
}

void CClientMgr::RemoveAllObjects() {
    for (std::uint32_t type = 0; type < kObjectTypeCount; ++type) {
        // RemoveObject unlinks its object before anything else, so the head changes on every turn
        // and the loop ends even when the game removes further objects meanwhile.
        ObjectListLink& list = objectMgr_.typeLists[type];
        while (!list.IsEmpty()) RemoveObject(list.next->object);
    }
}

// A teleport puts the physics straight at the object's new place; otherwise the physics is moved
// there over the current frame's time. Attachments follow in both cases, after the physics.
void CClientMgr::AfterMove(CQVObject& object, bool teleport) {
    if (teleport) {
        object.SyncPhysicsToObject();
    } else {
        object.MovePhysicsToObject(GetMainTimerFrameMS());
    }
    cl_ProcessAttachments(&object);
}

void CClientMgr::MoveObject(CQVObject* object, const QVVector& pos, bool teleport, bool force) {
    if (!object) return;
    // Squared lengths are compared, which spares the root. A move below the threshold is dropped
    // whole, so neither physics nor attachments are touched, unless force is set.
    if (!force && (pos - object->pos).MagSqr() < kMinMoveDistanceSqr) return;
    object->SetPos(pos);
    AfterMove(*object, teleport);
}

void CClientMgr::RotateObject(CQVObject* object, const QVRotation& rotation, bool teleport) {
    if (!object || rotation == object->rotation) return;
    object->SetRotation(rotation);
    AfterMove(*object, teleport);
}

// Unlike MoveObject and RotateObject, this has no test for an unchanged transform: each call does
// the full work.
void CClientMgr::TransformObject(CQVObject* object, const QVRigidTransform& transform, bool teleport) {
    if (!object) return;
    object->SetPosRot(transform);
    AfterMove(*object, teleport);
}

void CClientMgr::SetObjectScale(CQVObject* object, float scale) {
    // The negated comparison also turns away a scale that is not a number, since any comparison
    // with NaN is false; a plain "<=" test would let it through.
    if (!object || !(std::fabs(scale - object->scale) > kMinScaleChange)) return;
    object->SetScale(scale);
    if (object->GetType() != OBJTYPE_MODEL) return;
    auto* const instance = dynamic_cast<CModelInstance*>(object);
    // The box follows the model at its new scale, so this comes after SetScale, and only for an
    // instance that has a model.
    if (instance && instance->GetModel()) cl_FollowModelBox(*instance);
}

// Every failure comes back as QV_ERROR, whatever its cause; missing files are named in the debug
// output only from DebugLevel 2 up.
QVResult CClientMgr::PlaySound(PlaySoundInfo* info, const char* fileName, const char* alternateFileName,
                               float time) {
    CSoundMgr* const sound = GetSoundMgr();
    if (!info || !sound->IsInitialised() || !sound->IsEnabled() || !g_pClientFiles) return QV_ERROR;
    ClientFileRecord* const file = g_pClientFiles->FindOrAdd(fileName, kClientFileSoundBuffer);
    if (!file) {
        if (cv::DebugLevel >= 2) sys_DebugPrint("Missing sound file %s", fileName ? fileName : "");
        return QV_ERROR;
    }
    ClientFileRecord* alternate = nullptr;
    // The alternate name is looked up only when the flag asks for it, and then it is required:
    // without its file the main sound does not play either.
    if (info->flags & PLAYSOUND_USE_ALTERNATE) {
        alternate = g_pClientFiles->FindOrAdd(alternateFileName, kClientFileSoundBuffer);
        if (!alternate) {
            if (cv::DebugLevel >= 2) sys_DebugPrint("Missing sound file %s", alternateFileName ? alternateFileName : "");
            return QV_ERROR;
        }
    }
    // The sound manager tells the game of the sound it started.
    return sound->PlaySound(*info, file, alternate, cl_SoundStartOffsetMs(time)) == QV_OK ? QV_OK : QV_ERROR;
}
