// The object lists the server interface hands the game, from the server's
// two pools; the lists handed out are remembered so that a list the game
// passes back is checked before it is walked.
#include "core/base/hash_table.h"
#include "server/manager/server_mgr.h"

namespace {

constexpr std::uint32_t kHandedListBuckets = 61;

}  // namespace

ServerObjectList* CServerMgr::NewObjectList() {
    if (!handedLists_) handedLists_ = ht_Create(kHandedListBuckets, kHashKeyBytes);
    if (!handedLists_) return nullptr;
    ServerObjectList* const list = objectListHeaders_.Make();
    if (!list) return nullptr;
    const ServerObjectList* const key = list;
    if (!ht_Add(handedLists_, &key, sizeof(key))) {
        objectListHeaders_.Destroy(list);
        return nullptr;
    }
    return list;
}

ServerObjectListLink* CServerMgr::NewObjectListLink() { return objectListLinks_.Make(); }

void CServerMgr::FreeObjectListLink(ServerObjectListLink* link) { objectListLinks_.Destroy(link); }

bool CServerMgr::OwnsObjectList(const ServerObjectList* list) const {
    if (!list || !handedLists_) return false;
    return ht_Find(handedLists_, &list, sizeof(list)) != nullptr;
}

void CServerMgr::FreeObjectList(ServerObjectList* list) {
    if (!OwnsObjectList(list)) return;
    ht_Remove(handedLists_, ht_Find(handedLists_, &list, sizeof(list)));
    for (ServerObjectListLink* link = list->first; link;) {
        ServerObjectListLink* const next = link->next;
        objectListLinks_.Destroy(link);
        link = next;
    }
    objectListHeaders_.Destroy(list);
}

void CServerMgr::ForgetObjectLists() {
    ht_Destroy(handedLists_);
    handedLists_ = nullptr;
}
