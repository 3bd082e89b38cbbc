/*
 * Creates, attaches to lists and tears down the record that joins an engine object to its game
 * object, and keeps the object's activation state and effect message in step with it.
 * sm_CreateServerData does not set the object's server-data link: its caller does, and until then
 * the other functions here find no record. All of them reach the shared lists, name table and pool
 * through g_pServerMgr.
 */
#include "server/objects/server_obj_data.h"

#include <cstring>

#include "core/base/hash_table.h"
#include "core/errors/error_report.h"
#include "net/packets/packet_writer.h"
#include "objects/base/object_mgr.h"
#include "qv_game_object.h"
#include "server/manager/server_mgr.h"
#include "server/objects/game_objects.h"
#include "server/objects/interlinks.h"

QVResult sm_CreateServerData(const ObjectCreateInfo& info, ClassData* cls, CQVObject& object, CServerObjData** out) {
    *out = nullptr;
    CServerMgr* const server = g_pServerMgr;
    if (!server) return QV_ERROR;
    CServerObjData* const data = server->serverData_.Make();
    if (!data) return sys_ReportError(kReportFailure, QV_OUTOFMEMORY, "sm_CreateServerData", info.name);
    data->cls = cls;
    data->nextUpdate = info.nextUpdate;
    data->engineObject = &object;
    if (info.name[0] && server->objectNames_) {
        // The terminating zero is part of the key, so "door" is entered with 5 bytes; a lookup
        // must pass the same length.
        const auto length = static_cast<std::uint32_t>(std::strlen(info.name) + 1);
        data->nameEntry = ht_Add(server->objectNames_, info.name, length);
        // A failed add leaves nameEntry null and the object is still made, only without an entry
        // under its name.
        if (data->nameEntry) ht_SetData(data->nameEntry, &object);
    }
    server->objects_.PushFront(data->objectListLink);
    *out = data;
    return QV_OK;
}

void sm_FreeServerData(CQVObject& object) {
    CServerObjData* const data = sm_GetServerData(object);
    CServerMgr* const server = g_pServerMgr;
    if (!data || !server) return;
    for (const CAttachment* attachment = object.attachments; attachment; attachment = attachment->next) {
        if (CQVObject* const child = server->FindObject(attachment->childId)) {
            // The complement is worked out as an int; the cast cuts it to 0xFDFF, which clears the
            // carried bit alone.
            child->internalFlags &= static_cast<std::uint16_t>(~kServerCarriedByParent);
        }
    }
    // Null when creation failed before AddObjectToWorld stored the game object; the creator still
    // owns it then and frees it itself.
    if (data->gameObject) {
        sm_FreeGameObject(data->cls, data->gameObject);
        data->gameObject = nullptr;
    }
    if (data->nameEntry) ht_Remove(server->objectNames_, data->nameEntry);
    data->nameEntry = nullptr;
    // (Saved-client records come with the saved games.)
    sm_BreakLinksOfType(object, kLinkObjects, true);
    sm_BreakLinksOfType(object, kLinkContact, false);
    sm_BreakLinksOfType(object, kLinkSoundTracker, false);
    data->sfxMessage.Reset();
    // The list link lives inside the record, so it must leave the list before the record returns
    // to the pool.
    server->objects_.Remove(data->objectListLink);
    server->serverData_.Destroy(data);
    object.SetServerData(nullptr);
}

void sm_SetActivation(CQVObject& object, std::uint16_t state) {
    CServerObjData* const data = sm_GetServerData(object);
    CServerMgr* const server = g_pServerMgr;
    state &= kServerDeactivated;
    // The exact bits are compared, so going from 0x08 to 0x18 counts as a change even though both
    // mean deactivated.
    if (!data || !server || (object.internalFlags & kServerDeactivated) == state) return;
    object.internalFlags = static_cast<std::uint16_t>((object.internalFlags & ~kServerDeactivated) | state);
    // Active objects stay in front, where the frame's walk finds them.
    server->objects_.Remove(data->objectListLink);
    if (state) {
        server->objects_.PushBack(data->objectListLink);
    } else {
        server->objects_.PushFront(data->objectListLink);
    }
    // The game is told last, when flags and list position already show the new state.
    if (!data->gameObject) return;
    if (state) {
        data->gameObject->OnDeactivated();
    } else {
        data->gameObject->OnActivated();
    }
}

void sm_SetSFXMessage(CQVObject& object, const CPacketReader& message) {
    CServerObjData* const data = sm_GetServerData(object);
    if (!data) return;
    data->sfxMessage = message;
    // Starts the stored reader at the beginning, wherever the caller's copy had been read to.
    data->sfxMessage.SetPosition(0);
    // Whether the object is replicated follows the message once objects are
    // replicated.
}

void sm_WriteSFXMessage(const CQVObject& object, CPacketWriter& writer) {
    const CServerObjData* const data = sm_GetServerData(object);
    if (data) writer.WritePacket(data->sfxMessage);
}
