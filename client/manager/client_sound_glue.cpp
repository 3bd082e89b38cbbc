/*
 * Joins the sound manager to the client manager in both directions. Through a set of function
 * pointers, sounds enter and leave the object-id table, read the frame time and find the client's
 * own object; cl_InstallSoundHooks hands the set over and cl_RemoveSoundHooks replaces it with a
 * default one. The other way, cl_StartTrackerSound empties the entry under a server id, plays the
 * sound with that id as its handle and looks up the resulting instance.
 */
#include "client/manager/client_sound_glue.h"

#include "client/manager/client_mgr.h"
#include "client/session/client_shell.h"
#include "net/replication/client_id_table.h"
#include "objects/base/client_obj_data.h"
#include "objects/base/qv_object.h"
#include "sound/instances/sound_instance.h"
#include "sound/queries/sound_queries.h"
#include "sound/sound_client_hooks.h"
#include "sound/sound_mgr.h"

namespace {

bool HasClientManager() { return g_pClientMgr != nullptr; }

void SetSoundId(std::uint16_t serverId, void* instance) {
    if (g_pClientMgr) g_pClientMgr->SetObjectID(serverId, ObjectIdEntry{kObjectIdSound, instance});
}

void ClearSoundId(std::uint16_t serverId, void* instance) {
    if (!g_pClientMgr) return;
    const ObjectIdEntry* const entry = g_pClientMgr->GetObjectIDEntry(serverId);
    // A newer sound or object under the id stays.
    if (entry && entry->kind == kObjectIdSound && entry->item == instance) g_pClientMgr->ClearObjectID(serverId);
}

// The timer counts milliseconds, so a 16 ms frame gives 0.016; without a manager no time passes.
float FrameSeconds() { return g_pClientMgr ? static_cast<float>(g_pClientMgr->GetMainTimerFrameMS()) * 0.001f : 0.0f; }

// The object the server named as this client's own (STC_CLIENT_OBJECT).
bool OwnObject(QVVector* position, QVRotation* rotation) {
    if (!g_pClientShell || !g_pClientMgr) return false;
    const std::uint16_t id = g_pClientShell->GetOwnObjectId();
    // 0xFFFF stands for no object. On every false return both outputs are still as the caller left
    // them.
    if (id == 0xFFFF) return false;
    const CQVObject* const object = g_pClientMgr->FindObject(id);
    if (!object) return false;
    *position = object->pos;
    *rotation = object->rotation;
    return true;
}

}  // namespace

void cl_InstallSoundHooks() {
    SoundClientHooks hooks;
    hooks.hasClientManager = HasClientManager;
    hooks.setSoundId = SetSoundId;
    hooks.clearSoundId = ClearSoundId;
    hooks.frameSeconds = FrameSeconds;
    hooks.ownObject = OwnObject;
    snd_SetClientHooks(hooks);
}

void cl_RemoveSoundHooks() {
    snd_SetClientHooks(SoundClientHooks{});
}

namespace {

// The record's id alone is not enough: the table must also hold this very object under it. The
// caller has to check g_pClientMgr first.
bool IsReplicatedObject(CQVObject* object) {
    const CClientObjData* const record = object ? CClientMgr::GetClientRecord(*object) : nullptr;
    if (!record || record->replicationId == kNoReplicationId) return false;
    const CClientObjectIDTable& table = g_pClientMgr->GetReplicationIds();
    return table.GetKind(record->replicationId) == kReplicationObject && table.GetItem(record->replicationId) == object;
}

}  // namespace

void* cl_StartTrackerSound(std::uint16_t serverId, PlaySoundInfo& info, const char* fileName,
                           const char* alternateFileName) {
    if (!g_pClientMgr || serverId == kNoServerSoundId) return nullptr;
    if (const ObjectIdEntry* const entry = g_pClientMgr->GetObjectIDEntry(serverId)) {
        // Copied by value, since the pointer leads into the table and a removal below may change
        // the entry before its item is used.
        const ObjectIdEntry old = *entry;
        if (old.kind == kObjectIdObject) {
            // A replicated object goes only through its own removal record:
            // removed here, the replication table would keep its pointer.
            if (IsReplicatedObject(static_cast<CQVObject*>(old.item))) return nullptr;
            g_pClientMgr->RemoveObject(static_cast<CQVObject*>(old.item));
        } else if (old.kind == kObjectIdSound) {
            GetSoundMgr()->RemoveInstance(static_cast<CSoundInstance*>(old.item));
        }
        g_pClientMgr->ClearObjectID(serverId);
    }
    info.flags &= ~PLAYSOUND_CLIENT;
    // The server id becomes the handle, which is how the lookup by serverId at the end finds the
    // new instance.
    info.handle = serverId;
    if (g_pClientMgr->PlaySound(&info, fileName, alternateFileName, 0.0f) != QV_OK) return nullptr;
    return GetSoundMgr()->FindInstance(serverId, false);
}
