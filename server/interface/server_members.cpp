// The server interface's function-pointer members: object lists, clients,
// attachments, activation, worlds and classes.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/base/hash_table.h"
#include "core/base/wide_text.h"
#include "core/console/tokenizer.h"
#include "core/errors/error_report.h"
#include "net/manager/net_conn.h"
#include "objects/base/object_mgr.h"
#include "objects/base/qv_object.h"
#include "objects/instances/model_instance.h"
#include "objects/models/model.h"
#include "qv_model.h"
#include "qv_object_create_info.h"
#include "qv_server.h"
#include "server/clients/client_states.h"
#include "server/interface/server_interface.h"
#include "server/interface/server_side_interfaces.h"
#include "server/manager/server_mgr.h"
#include "server/manager/server_services.h"
#include "server/objects/game_objects.h"
#include "server/objects/interlinks.h"
#include "server/objects/object_props.h"
#include "server/objects/server_moves.h"
#include "server/objects/server_obj_data.h"
#include "server/save/save_objects.h"
#include "server/clients/saved_clients.h"
#include "world/interfaces/qv_base_shared.h"
#include "world/parts/world_server_bsp.h"
#include "world/tree/world_tree.h"

namespace {

QVResult Report(std::int32_t level, QVResult code, const char* operation, const char* detail = " ") {
    return sys_ReportError(level, code, operation, detail);
}

CQVObject* Live(CQVObject* object) { return sm_CheckServerObject(object); }

// Membership in the server's client list is tested before callers read a field, so a pointer kept
// after its client left turns into null.
CServerClient* LiveClient(CServerClient* client) {
    return client && g_pServerMgr && sm_IsServerClient(*g_pServerMgr, client) ? client : nullptr;
}

// Cuts the text to fit and always terminates it: "abcdef" into 4 bytes gives "abc". A size of 0
// must leave first, because size - 1 would wrap to a huge number. The text itself must not be
// null.
void CopyText(const char* text, char* buffer, std::uint32_t size) {
    if (!buffer || size == 0) return;
    const std::size_t length = std::strlen(text);
    const std::size_t kept = length < size - 1 ? length : size - 1;
    std::memcpy(buffer, text, kept);
    buffer[kept] = '\0';
}

// --- object lists: links and headers from the server's pools -------------------------

ObjectList* NewList() {
    if (!g_pServerMgr) return nullptr;
    // Lists come from the server's pool and are handed out under the interface's type, so
    // ObjectList and ServerObjectList must keep the same layout. The same holds for the two link
    // types.
    return reinterpret_cast<ObjectList*>(g_pServerMgr->NewObjectList());
}

// Adds at the head, so a list reads back in the reverse of the order it was filled. It uses
// g_pServerMgr unchecked: callers must already hold a list the running server gave or owns.
ObjectLink* PushFront(ObjectList* list, CQVObject* object) {
    ObjectLink* const link = reinterpret_cast<ObjectLink*>(g_pServerMgr->NewObjectListLink());
    // With no link to be had the list and its count stay as they were.
    if (!link) return nullptr;
    link->object = object;
    link->next = list->first;
    list->first = link;
    ++list->count;
    return link;
}

// Hands a list back to the server's pool. Ownership is checked first, so a list the server does
// not own gets QV_ERROR and is not freed.
QVResult RelinquishList(ObjectList* list) {
    if (!list || !g_pServerMgr || !g_pServerMgr->OwnsObjectList(reinterpret_cast<ServerObjectList*>(list))) {
        return QV_ERROR;
    }
    g_pServerMgr->FreeObjectList(reinterpret_cast<ServerObjectList*>(list));
    return QV_OK;
}

ObjectList* CreateObjectList() { return NewList(); }

// Returns the new link, or null when the list is not the server's or no link could be made.
// Duplicates are not looked for: an object added twice has two links and counts twice.
ObjectLink* AddObjectToList(ObjectList* list, CQVObject* object) {
    if (!list || !g_pServerMgr || !g_pServerMgr->OwnsObjectList(reinterpret_cast<ServerObjectList*>(list))) {
        return nullptr;
    }
    return PushFront(list, object);
}

// Takes out only the first link that holds the object; one added twice needs two calls. QV_ERROR
// also means that the object was not on the list.
QVResult RemoveObjectFromList(ObjectList* list, CQVObject* object) {
    if (!list || !g_pServerMgr || !g_pServerMgr->OwnsObjectList(reinterpret_cast<ServerObjectList*>(list))) {
        return QV_ERROR;
    }
    // The slot is the pointer that leads to the current link, either the list's first or the
    // previous link's next, so removing the head needs no case of its own.
    for (ObjectLink** slot = &list->first; *slot; slot = &(*slot)->next) {
        ObjectLink* const link = *slot;
        if (link->object != object) continue;
        *slot = link->next;
        --list->count;
        // Freed only after the slot has been pointed past it, so the list never leads to a
        // returned link.
        g_pServerMgr->FreeObjectListLink(reinterpret_cast<ServerObjectListLink*>(link));
        return QV_OK;
    }
    return QV_ERROR;
}

ObjectLink* GetNextObjectLink(ObjectLink* link) { return link ? link->next : nullptr; }

// Null means bad corners or no list to be had; with no loaded world the answer is an empty list.
// The caller gives the list back through RelinquishList.
ObjectList* FindObjectsInBox(const QVVector* minimum, const QVVector* maximum) {
    if (!minimum || !maximum || !base_IsFinite(*minimum) || !base_IsFinite(*maximum)) return nullptr;
    ObjectList* const list = NewList();
    IWorldServerBSP* const world = list ? sm_GetServerWorld() : nullptr;
    CWorldTree* const tree = world && world->IsLoaded() ? world->GetWorldTree() : nullptr;
    if (!tree) return list;
    // The tree calls back for each object it finds, and the list travels through the user pointer
    // because a plain function pointer can hold no captures.
    tree->FindObjectsInBox(
        *minimum, *maximum, [](CQVObject& object, void* user) { PushFront(static_cast<ObjectList*>(user), &object); },
        list);
    return list;
}

ObjectList* FindObjectsTouchingSphere(const QVVector* centre, float radius) {
    // Written as !(radius >= 0) so that NaN is refused along with negative values; infinity needs
    // its own test. A radius of 0 is allowed.
    if (!centre || !base_IsFinite(*centre) || !(radius >= 0.0f) || !std::isfinite(radius)) return nullptr;
    ObjectList* const list = NewList();
    IWorldServerBSP* const world = list ? sm_GetServerWorld() : nullptr;
    CWorldTree* const tree = world && world->IsLoaded() ? world->GetWorldTree() : nullptr;
    if (!tree) return list;
    // Carries what the callback needs through its one user pointer. It lives on the stack, which
    // is enough because the search uses it only during the call.
    struct Sphere {
        ObjectList* list;
        QVVector centre;
        float radius;
    } sphere{list, *centre, radius};
    // The tree can only search boxes, so the smallest box around the sphere picks the candidates
    // and the callback drops those in its corners.
    const QVVector reach(radius, radius, radius);
    tree->FindObjectsInBox(
        *centre - reach, *centre + reach,
        [](CQVObject& object, void* user) {
            const Sphere& s = *static_cast<Sphere*>(user);
            // Each object counts as a sphere of its own radius. With radius 10 and an object
            // radius of 2 the limit is 12: a squared distance under 144 is a hit, while exactly
            // 144 is not. Comparing squares avoids a square root.
            const float limit = s.radius + object.radius;
            if ((object.pos - s.centre).MagSqr() < limit * limit) PushFront(s.list, &object);
        },
        &sphere);
    return list;
}

// --- moves, collisions ---------------------------------------------------------------

QVResult SetObjectRotationQuiet(CQVObject* object, const QVRotation* rotation) {
    if (!g_pServerMgr) return QV_NOTINITIALIZED;
    if (!Live(object) || !rotation || !base_IsFinite(*rotation)) {
        return Report(kReportArgument, QV_INVALIDPARAMS, "IQVServer::SetObjectRotationQuiet");
    }
    // The last argument turns the notification off, which is what sets this call apart as the
    // quiet one.
    sm_SetObjectRotation(*object, *rotation, false);
    return QV_OK;
}

QVResult GetLastCollision(CollisionInfo* record) {
    if (!g_pServerMgr || !record) return QV_ERROR;
    const CollisionRecord* const last = g_pServerMgr->GetMoveCallbacks().GetTouchRecord();
    // Without a touch on record the caller's structure is left untouched, so its fields may be
    // read only after QV_OK.
    if (!last) return QV_ERROR;
    record->plane = last->plane;
    record->object = last->other;
    record->poly = last->polyHandle;
    record->extra[0] = last->touchVector.x;
    record->extra[1] = last->touchVector.y;
    record->extra[2] = last->touchVector.z;
    return QV_OK;
}

// --- clients --------------------------------------------------------------------------

CServerClient* GetNextClient(CServerClient* client) {
    if (!g_pServerMgr) return nullptr;
    CountedRing<CServerClient>& clients = g_pServerMgr->GetClients();
    // Null starts the walk, and each client returned is passed in to get the next. Null comes back
    // at the end of the ring and also for a client that is no longer listed, so a walk that drops
    // clients should fetch the next one first.
    if (!client) return clients.IsEmpty() ? nullptr : clients.First();
    if (!LiveClient(client)) return nullptr;
    RingLink<CServerClient>* const next = client->link.next;
    // The ring's head closes the circle and belongs to no client.
    return next == &clients.head ? nullptr : next->item;
}

// The saved-client records of the last restore; a record handed back by
// the game is looked up on the list before it is read.
const ServerSavedClient* SavedRecord(SavedClientRecord* record) {
    if (!record || !g_pServerMgr) return nullptr;
    const CountedRing<ServerSavedClient>& saved = g_pServerMgr->GetSavedClients();
    for (const RingLink<ServerSavedClient>* link = saved.head.next; link != &saved.head; link = link->next) {
        if (link->item == reinterpret_cast<const ServerSavedClient*>(record)) return link->item;
    }
    return nullptr;
}

SavedClientRecord* GetNextSavedClient(SavedClientRecord* record) {
    if (!g_pServerMgr) return nullptr;
    const CountedRing<ServerSavedClient>& saved = g_pServerMgr->GetSavedClients();
    const RingLink<ServerSavedClient>* next = saved.head.next;
    // An unknown record ends the walk with null; it does not start again from the first, which
    // could make a caller loop forever.
    if (record) {
        const ServerSavedClient* const found = SavedRecord(record);
        if (!found) return nullptr;
        next = found->link.next;
    }
    // Covers an empty list as well as the end, since an empty ring's head links to itself.
    if (next == &saved.head) return nullptr;
    return reinterpret_cast<SavedClientRecord*>(next->item);
}

// A record that is not on the list answers false, the same as a remote client.
bool IsSavedClientLocal(SavedClientRecord* record) {
    const ServerSavedClient* const found = SavedRecord(record);
    return found && (found->clientFlags & kClientFlagLocal) != 0;
}

bool GetSavedClientName(SavedClientRecord* record, char* buffer, std::uint32_t size) {
    const ServerSavedClient* const found = SavedRecord(record);
    if (!found || !buffer || size == 0) return false;
    // A client saved without a name gives an empty text and still counts as success, and CopyText
    // could not take the null.
    CopyText(found->name ? found->name : "", buffer, size);
    return true;
}

CQVObject* GetSavedClientObject(SavedClientRecord* record) {
    const ServerSavedClient* const found = SavedRecord(record);
    // A record is found only while a server runs, so g_pServerMgr needs no check of its own here.
    return found ? g_pServerMgr->FindObject(found->objectId) : nullptr;
}

CServerClient* GetClientByID(std::uint32_t id) {
    // Ids are 16 bits wide. Without the range test the cast below would cut 0x10005 to 5 and
    // return the wrong client.
    if (!g_pServerMgr || id > 0xFFFF) return nullptr;
    return sm_FindClientByID(*g_pServerMgr, static_cast<std::uint16_t>(id));
}

// -1 stands for a client that is not on the server's list.
std::int32_t GetClientID(CServerClient* client) { return LiveClient(client) ? client->id : -1; }

QVResult GetClientName(CServerClient* client, char* buffer, std::uint32_t size) {
    if (!LiveClient(client) || !buffer || size == 0) {
        return Report(kReportArgument, QV_INVALIDPARAMS, "IQVServer::GetClientName");
    }
    CopyText(client->GetName(), buffer, size);
    return QV_OK;
}

QVResult SetClientName(CServerClient* client, const char* name, std::uint32_t length) {
    if (!LiveClient(client) || !name) return Report(kReportArgument, QV_INVALIDPARAMS, "IQVServer::SetClientName");
    // The length counts the terminator; 0 or 1 leaves an empty name.
    const std::uint32_t chars = length > 1 ? length - 1 : 0;
    return client->SetName(name, chars) ? QV_OK : QV_OUTOFMEMORY;
}

QVResult SetClientInfoFlags(CServerClient* client, std::uint32_t flags) {
    if (!LiveClient(client)) return Report(kReportArgument, QV_INVALIDPARAMS, "IQVServer::SetClientInfoFlags");
    // The game may change just these two bits; others in the request, such as the local or kick
    // marks, are dropped, and the client's own are kept.
    const std::uint32_t bits = kClientFlagInfo4 | kClientFlagInfo8;
    client->flags = (client->flags & ~bits) | (flags & bits);
    return QV_OK;
}

// Translates the client's internal bits one by one into the interface's own values, so the two
// sets may be numbered differently. Bits without a line here, such as the kick mark, are not told
// to the game, and an unlisted client gives 0.
std::uint32_t GetClientInfoFlags(CServerClient* client) {
    if (!LiveClient(client)) return 0;
    std::uint32_t out = 0;
    if (client->flags & kClientFlagLocal) out |= kClientInfoLocal;
    if (client->flags & 0x20) out |= kClientInfoHost;
    if (client->flags & kClientFlagInfo4) out |= kClientInfo4;
    if (client->flags & kClientFlagInfo8) out |= kClientInfo8;
    return out;
}

QVResult SetClientUserData(CServerClient* client, void* data) {
    if (!LiveClient(client)) return Report(kReportArgument, QV_INVALIDPARAMS, "IQVServer::SetClientUserData");
    client->userData = data;
    return QV_OK;
}

void* GetClientUserData(CServerClient* client) { return LiveClient(client) ? client->userData : nullptr; }

QVResult KickClient(CServerClient* client) {
    if (!LiveClient(client)) return Report(kReportFailure, QV_INVALIDPARAMS, "IQVServer::KickClient");
    // The local client is the host and cannot be removed this way; the caller gets QV_ERROR,
    // unlike the QV_INVALIDPARAMS for an unlisted client.
    if (client->IsLocal()) return Report(kReportFailure, QV_ERROR, "IQVServer::KickClient", "Cannot kick host.");
    // Only marks the client. It is still on the list when the call returns, so a GetNextClient
    // walk can go on from it.
    client->flags |= kClientFlagKick;
    return QV_OK;
}

QVResult SetClientViewPos(CServerClient* client, const QVVector* position) {
    if (!LiveClient(client) || !position || !base_IsFinite(*position)) {
        return Report(kReportArgument, QV_INVALIDPARAMS, "IQVServer::SetClientViewPos");
    }
    client->viewPosition = *position;
    return QV_OK;
}

// --- objects --------------------------------------------------------------------------

CGameObject* HandleToGameObject(CQVObject* object) {
    // Server data is fetched only for a live object; a dead object or one without server data
    // gives null.
    const CServerObjData* const data = Live(object) ? sm_GetServerData(*object) : nullptr;
    return data ? data->gameObject : nullptr;
}

QVResult CreateInterObjectLink(CQVObject* owner, CQVObject* other) {
    if (!Live(owner) || !Live(other)) {
        return Report(kReportFailure, QV_INVALIDPARAMS, "IQVPhysics::CreateInterObjectLink");
    }
    return sm_CreateLink(*owner, other, kLinkObjects);
}

QVResult CreateAttachment(CQVObject* parent, CQVObject* child, const char* nodeName, const QVVector* offsetPosition,
                          const QVRotation* offsetRotation, CAttachment** attachment) {
    if (!g_pServerMgr) return QV_NOTINITIALIZED;
    if (!Live(parent) || !Live(child) || !offsetPosition || !offsetRotation || !attachment ||
        !base_IsFinite(*offsetPosition) || !base_IsFinite(*offsetRotation)) {
        return Report(kReportArgument, QV_INVALIDPARAMS, "IQVServer::CreateAttachment");
    }
    *attachment = nullptr;
    // Stays the "no node" value when the name is null or empty, and also when the parent is not a
    // model, where any name given is ignored.
    std::uint32_t nodeId = kInvalidModelHandle;
    if (parent->GetType() == OBJTYPE_MODEL && nodeName && nodeName[0]) {
        CModelInstance& model = static_cast<CModelInstance&>(*parent);
        const CModel* const file = model.GetModel();
        // A named node cannot be resolved without a model, and nothing has been attached yet at
        // this point.
        if (!file) return QV_INVALIDDATA;
        std::int32_t socket = -1;
        std::int32_t node = -1;
        // Sockets are tried first, so a socket hides a node of the same name. The handle uses the
        // numbering that the server's model change later remaps: with 4 sockets, socket 1 is 1 and
        // node 2 is 6.
        if (file->FindSocket(nodeName, &socket) && socket >= 0) {
            nodeId = static_cast<std::uint32_t>(socket);
        } else if (file->FindNode(nodeName, &node) && node >= 0) {
            // Node handles follow the sockets.
            nodeId = file->socketCount + static_cast<std::uint32_t>(node);
        } else {
            return QV_NODENOTFOUND;
        }
    }
    const QVRigidTransform offset(*offsetPosition, *offsetRotation);
    // The child is recorded by id and not by pointer, which is why FindAttachment compares ids and
    // removal looks the child up again.
    const QVResult made = om_CreateAttachment(g_pServerMgr->GetObjectMgr(), parent, child->objectId, nodeId, offset,
                                              attachment);
    // Leaves before either object is marked, so a refused attachment has no side effects on their
    // flags here.
    if (made != QV_OK) return made;
    // From here on the child counts as carried; RemoveAttachment clears the same bit.
    child->internalFlags |= kServerCarriedByParent;
    g_pServerMgr->SetChangeFlags(*parent, kChangeAttachments);
    // Runs last, when the new record already hangs on the parent.
    sm_MoveAttachments(*parent);
    return QV_OK;
}

QVResult RemoveAttachment(CAttachment* attachment) {
    if (!g_pServerMgr) return QV_NOTINITIALIZED;
    if (!attachment) return Report(kReportArgument, QV_INVALIDPARAMS, "CQVServer::RemoveAttachment");
    // Only records still on a live parent are touched: a freed one is gone.
    CQVObject* const parent = sm_FindAttachmentParent(attachment);
    if (!parent) return QV_NOTFOUND;
    // Copied out now because the record may no longer be readable once RemoveAttachment has run.
    const std::uint16_t childId = attachment->childId;
    const QVResult removed = g_pServerMgr->GetObjectMgr().RemoveAttachment(*parent, childId);
    if (removed != QV_OK) return removed;
    g_pServerMgr->SetChangeFlags(*parent, kChangeAttachments);
    // The child may be gone already, while the parent still had to lose its record and be marked
    // as changed.
    if (CQVObject* const child = g_pServerMgr->FindObject(childId)) {
        // The complement is computed as an int, so the cast brings it back to the 16 bits of the
        // flag word.
        child->internalFlags &= static_cast<std::uint16_t>(~kServerCarriedByParent);
        g_pServerMgr->SetChangeFlags(*child, kChangePosRot);
    }
    return QV_OK;
}

QVResult FindAttachment(CQVObject* parent, CQVObject* child, CAttachment** attachment) {
    if (!Live(parent) || !Live(child) || !attachment) {
        return Report(kReportArgument, QV_INVALIDPARAMS, "IQVServer::FindAttachment");
    }
    // Returns the first record for the child's id. When there is none the output is set to null,
    // but a call with bad arguments leaves it as it was.
    for (CAttachment* a = parent->attachments; a; a = a->next) {
        if (a->childId == child->objectId) {
            *attachment = a;
            return QV_OK;
        }
    }
    *attachment = nullptr;
    return QV_NOTFOUND;
}

bool IsDeactivated(const CQVObject& object) { return (object.internalFlags & kServerDeactivated) != 0; }

// Walks the object ring forward from its front, starting with null, and stops at the first
// deactivated object without skipping it. This relies on active objects standing before the
// deactivated ones; GetNextInactiveObject takes the same ring from the other end.
CQVObject* GetNextObject(CQVObject* object) {
    if (!g_pServerMgr) return nullptr;
    const CountedRing<CServerObjData>& list = g_pServerMgr->GetObjectList();
    const RingLink<CServerObjData>* next = list.head.next;
    if (object) {
        const CServerObjData* const data = Live(object) ? sm_GetServerData(*object) : nullptr;
        // An object that is not live ends the walk, as its link cannot be followed.
        if (!data) return nullptr;
        next = data->objectListLink.next;
    }
    if (next == &list.head) return nullptr;
    CQVObject* const found = next->item->engineObject;
    return found && !IsDeactivated(*found) ? found : nullptr;
}

// The mirror of GetNextObject: it goes backwards from the ring's end and stops at the first object
// that is still active. Changing an object's activation during either walk can therefore change
// where the walk ends.
CQVObject* GetNextInactiveObject(CQVObject* object) {
    if (!g_pServerMgr) return nullptr;
    const CountedRing<CServerObjData>& list = g_pServerMgr->GetObjectList();
    const RingLink<CServerObjData>* prev = list.head.prev;
    if (object) {
        const CServerObjData* const data = Live(object) ? sm_GetServerData(*object) : nullptr;
        if (!data) return nullptr;
        prev = data->objectListLink.prev;
    }
    if (prev == &list.head) return nullptr;
    CQVObject* const found = prev->item->engineObject;
    return found && IsDeactivated(*found) ? found : nullptr;
}

QVResult SetNextUpdate(CQVObject* object, float seconds) {
    CServerObjData* const data = Live(object) ? sm_GetServerData(*object) : nullptr;
    // NaN and infinity are refused; any finite number, zero and negatives included, is stored as
    // given.
    if (!data || !std::isfinite(seconds)) return Report(kReportArgument, QV_INVALIDPARAMS, "IQVServer::SetNextUpdate");
    data->nextUpdate = seconds;
    return QV_OK;
}

QVResult SetObjectDeactivation(CQVObject* object, std::uint32_t state) {
    if (!Live(object)) return Report(kReportArgument, QV_INVALIDPARAMS, "IQVServer::SetObjectDeactivation");
    // Turns the interface's state into the internal flag bits that GetObjectDeactivation reads
    // back. Any state other than the two named ones passes 0.
    const std::uint16_t bits = state == kObjectInactive ? 0x08 : state == kObjectInactiveUntilTouched ? 0x10 : 0;
    sm_SetActivation(*object, bits);
    return QV_OK;
}

std::uint32_t GetObjectDeactivation(CQVObject* object) {
    // An object that is not live also answers inactive, so this call cannot tell the two apart.
    if (!Live(object)) return kObjectInactive;
    // Tested before 0x10, so full inactivity wins should both bits be set.
    if (object->internalFlags & 0x08) return kObjectInactive;
    if (object->internalFlags & 0x10) return kObjectInactiveUntilTouched;
    return kObjectActive;
}

QVResult SetBlockingPriority(CQVObject* object, std::uint8_t priority) {
    if (!Live(object)) return Report(kReportArgument, QV_INVALIDPARAMS, "IQVServer::SetBlockingPriority");
    // Stored as given, with no change flag set; GetBlockingPriority reads the same byte.
    object->movementByte = priority;
    return QV_OK;
}

QVResult GetBlockingPriority(CQVObject* object, std::uint8_t* priority) {
    if (!Live(object) || !priority) return Report(kReportArgument, QV_INVALIDPARAMS, "IQVServer::GetBlockingPriority");
    *priority = object->movementByte;
    return QV_OK;
}

QVResult SetModelPlaying(CQVObject* object, bool playing) {
    if (!Live(object) || object->GetType() != OBJTYPE_MODEL) {
        return Report(kReportArgument, QV_INVALIDPARAMS, "IQVServer::SetModelPlaying");
    }
    CAnimTracker& tracker = static_cast<CModelInstance&>(*object).mainTracker;
    // Asking for the state the tracker already has marks no animation change. Only the main
    // tracker is looked at.
    if (tracker.IsPlaying() == playing) return QV_OK;
    tracker.SetPlaying(playing);
    g_pServerMgr->SetChangeFlags(*object, kChangeAnimation);
    return QV_OK;
}

// --- network ---------------------------------------------------------------------------

QVResult GetTcpIpAddress(char* buffer, std::uint32_t size, std::uint16_t* port) {
    if (!g_pServerMgr) return QV_NOTINITIALIZED;
    if (!buffer || size == 0 || !port) return Report(kReportArgument, QV_INVALIDPARAMS, "IQVServer::GetTcpIpAddress");
    // The net manager fills a 32-bit port, while the interface has 16 bits, so it goes through
    // this variable. Starting at 0 gives the caller port 0 if nothing is written.
    std::uint32_t wide = 0;
    const QVResult result = g_pServerMgr->GetNetMgr().GetTcpIpAddress(buffer, size, &wide);
    *port = static_cast<std::uint16_t>(wide);
    return result;
}

QVResult DriverExtension(std::uintptr_t value) {
    if (!g_pServerMgr) return QV_NOTINITIALIZED;
    return g_pServerMgr->GetNetMgr().CallDriverSlot14(value);
}

QVResult GetSessionName(char* buffer, std::uint32_t size) {
    if (!g_pServerMgr) return QV_NOTINITIALIZED;
    if (!buffer || size == 0) return Report(kReportFailure, QV_INVALIDPARAMS, "IQVPhysics::GetSessionName");
    // The name passes from UTF-16 to UTF-8 and is then cut to the caller's size. Both buffers
    // start zeroed, so a query that writes nothing gives an empty name, and the query's own result
    // is still returned.
    char16_t wide[256] = {};
    const QVResult result = g_pServerMgr->GetNetMgr().GetSessionName(wide, 256);
    char narrow[512] = {};
    WideToUtf8(narrow, sizeof(narrow), wide);
    CopyText(narrow, buffer, size);
    return result;
}

QVResult CallPacketHook(std::uintptr_t value) {
    if (!g_pServerMgr) return QV_NOTINITIALIZED;
    const ServerPacketHook& hook = g_pServerMgr->GetUnknownPacketHook();
    if (!hook.onPacket) return QV_NOTFOUND;
    // No packet is passed: the second argument is null and the game's value travels in the third,
    // cut to 32 bits.
    hook.onPacket(hook.context, nullptr, static_cast<std::uint32_t>(value), 0);
    return QV_OK;
}

std::uint32_t GetMaxConnections() {
    std::uint32_t count = 0;
    // The call's result is not looked at; the count stays 0 without a server or when nothing is
    // written.
    if (g_pServerMgr) g_pServerMgr->GetNetMgr().GetMaxConnections(&count);
    return count;
}

// Hands out the manager's own pointer and length without copying, so the caller must not free the
// data.
QVResult GetGameInfo(const void** data, std::uint32_t* length) {
    if (!g_pServerMgr) return QV_NOTINITIALIZED;
    if (!data || !length) return Report(kReportArgument, QV_INVALIDPARAMS, "IQVServer::GetGameInfo");
    *data = g_pServerMgr->GetGameInfo();
    *length = g_pServerMgr->GetGameInfoLength();
    return QV_OK;
}

// --- saves ---------------------------------------------------------------------------------

QVResult SaveObjects(const char* fileName, ObjectList* list, std::uint32_t gameFlags, std::uint32_t engineFlags) {
    return sm_SaveObjectsToFile(fileName, list, gameFlags, engineFlags);
}
QVResult SaveObjectsToStream(IOutStream* stream, ObjectList* list, std::uint32_t gameFlags,
                             std::uint32_t engineFlags) {
    return sm_SaveObjectsToStream(stream, list, gameFlags, engineFlags);
}
QVResult RestoreObjects(const char* fileName, std::uint32_t gameFlags, std::uint32_t engineFlags) {
    return sm_RestoreObjectsFromFile(fileName, gameFlags, engineFlags);
}
QVResult RestoreObjectsFromStream(IInStream* stream, std::uint32_t gameFlags, std::uint32_t engineFlags) {
    return sm_RestoreObjectsFromStream(stream, gameFlags, engineFlags);
}

// --- worlds and classes -------------------------------------------------------------------

QVResult LoadWorld(const char* worldName, std::uint32_t loadFlags) {
    if (!g_pServerMgr) return QV_NOTINITIALIZED;
    if (!worldName) return Report(kReportArgument, QV_INVALIDPARAMS, "IQVServer::LoadWorld");
    // The server's current time goes along with the load.
    return g_pServerMgr->LoadWorldFile(worldName, loadFlags, g_pServerMgr->GetTimers().GetTime());
}

QVResult RunWorld() { return g_pServerMgr ? g_pServerMgr->DoRunWorld() : QV_NOTINITIALIZED; }

ClassData* GetClass(const char* name) {
    if (!g_pServerMgr || !name) return nullptr;
    return g_pServerMgr->GetClassMgr().FindClass(name);
}

ClassData* GetObjectClass(CQVObject* object) {
    const CServerObjData* const data = Live(object) ? sm_GetServerData(*object) : nullptr;
    if (!data) {
        // This report names no result code, only "0".
        sys_BreakOnError(QV_OK);
        if (sys_ShouldReport(kReportFailure)) sys_DebugPrint("QV ERROR: IQVPhysics::GetObjectClass returned 0 ( )");
        return nullptr;
    }
    return data->cls;
}

// True when base is the class itself or one of its ancestors, since the walk starts at the class's
// own definition. Either class missing from the server's bank gives false.
bool IsKindOf(ClassData* cls, ClassData* base) {
    if (!sm_CheckClass(cls) || !sm_CheckClass(base)) return false;
    std::uint32_t depth = 0;
    // The depth limit ends the walk even if the parent links should form a loop.
    for (const ClassDef* def = cls->def; def && depth < kMaxObjectClasses; def = def->parent, ++depth) {
        // Definitions are compared by address, not by name.
        if (def == base->def) return true;
    }
    return false;
}

CGameObject* CreateObject(ClassData* cls, ObjectCreateInfo* info) {
    if (!sm_CheckClass(cls) || !info) {
        Report(kReportArgument, QV_INVALIDPARAMS, "IQVServer::CreateObject");
        return nullptr;
    }
    // A NaN or infinite position, rotation or scale is refused here, before the manager starts on
    // an object.
    if (!base_IsFinite(info->pos) || !base_IsFinite(info->rotation) || !std::isfinite(info->scale)) {
        Report(kReportArgument, QV_INVALIDPARAMS, "IQVServer::CreateObject");
        return nullptr;
    }
    return g_pServerMgr->CreateObject(cls, *info);
}

// Gives its interface member something to call, so that a caller does not run into a null pointer.
void DoNothing() {}

}  // namespace

// The functions above are local to their namespace, and the game reaches them only through these
// pointers. This must therefore run before the game calls any of these members. Running it again
// just writes the same values.
void sm_FillServerInterface() {
    IQVServer& s = sm_GetServerInterface();
    s.GetTcpIpAddress = &GetTcpIpAddress;
    // Set to null on purpose: this member has no function behind it and must not be called.
    s.unusedMember2 = nullptr;
    s.FindObjectsInBox = &FindObjectsInBox;
    s.FindObjectsTouchingSphere = &FindObjectsTouchingSphere;
    s.SetObjectRotationQuiet = &SetObjectRotationQuiet;
    s.GetLastCollision = &GetLastCollision;
    s.RelinquishList = &RelinquishList;
    s.CreateObjectList = &CreateObjectList;
    s.AddObjectToList = &AddObjectToList;
    s.RemoveObjectFromList = &RemoveObjectFromList;
    s.GetNextClient = &GetNextClient;
    s.GetNextSavedClient = &GetNextSavedClient;
    s.IsSavedClientLocal = &IsSavedClientLocal;
    s.GetSavedClientName = &GetSavedClientName;
    s.GetSavedClientObject = &GetSavedClientObject;
    s.GetClientByID = &GetClientByID;
    s.GetClientID = &GetClientID;
    s.GetClientName = &GetClientName;
    s.SetClientName = &SetClientName;
    s.SetClientInfoFlags = &SetClientInfoFlags;
    s.GetClientInfoFlags = &GetClientInfoFlags;
    s.SetClientUserData = &SetClientUserData;
    s.GetClientUserData = &GetClientUserData;
    s.KickClient = &KickClient;
    s.SetClientViewPos = &SetClientViewPos;
    s.GetNextObjectLink = &GetNextObjectLink;
    s.HandleToGameObject = &HandleToGameObject;
    s.CreateInterObjectLink = &CreateInterObjectLink;
    s.CreateAttachment = &CreateAttachment;
    s.RemoveAttachment = &RemoveAttachment;
    s.FindAttachment = &FindAttachment;
    s.GetNextObject = &GetNextObject;
    s.GetNextInactiveObject = &GetNextInactiveObject;
    s.SetNextUpdate = &SetNextUpdate;
    s.SetObjectDeactivation = &SetObjectDeactivation;
    s.GetObjectDeactivation = &GetObjectDeactivation;
    s.SetBlockingPriority = &SetBlockingPriority;
    s.GetBlockingPriority = &GetBlockingPriority;
    s.DriverExtension = &DriverExtension;
    s.GetSessionName = &GetSessionName;
    s.SetModelPlaying = &SetModelPlaying;
    s.SaveObjects = &SaveObjects;
    s.SaveObjectsToStream = &SaveObjectsToStream;
    s.RestoreObjects = &RestoreObjects;
    s.RestoreObjectsFromStream = &RestoreObjectsFromStream;
    s.LoadWorld = &LoadWorld;
    s.RunWorld = &RunWorld;
    s.CallPacketHook = &CallPacketHook;
    s.GetMaxConnections = &GetMaxConnections;
    s.GetGameInfo = &GetGameInfo;
    s.GetClass = &GetClass;
    s.GetObjectClass = &GetObjectClass;
    s.IsKindOf = &IsKindOf;
    s.CreateObject = &CreateObject;
    // The one member here whose function is not local to the namespace above.
    s.CreateObjectProps = &sm_CreateObjectProps;
    s.DoNothing = &DoNothing;
}
