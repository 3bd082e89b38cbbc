#include "server/objects/game_objects.h"

#include <cstring>

#include "core/memory/node_pool.h"
#include "qv_game_object.h"
#include "server/classes/class_mgr.h"

CGameObject* sm_AllocGameObject(ClassData* cls) {
    // Without a construct function the object would have no operations to
    // call: such a class can only be a base of others.
    if (!cls || !cls->def->construct) return nullptr;
    void* const element = PoolAllocNode(&cls->pool);
    if (!element) return nullptr;
    // The engine-object pointer must read null until the engine sets it,
    // also for a class whose construct function leaves it alone.
    std::memset(element, 0, sizeof(CGameObject));
    cls->def->construct(element);
    return static_cast<CGameObject*>(element);
}

void sm_FreeGameObject(ClassData* cls, CGameObject* object) {
    if (!cls || !object) return;
    if (cls->def->destruct) cls->def->destruct(object);
    PoolFreeNode(&cls->pool, object);
}
