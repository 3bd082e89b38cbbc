// The entry points of the server game module.
#include "game/server/game_rules.h"
#include "game/server/world_objects.h"
#include "qv_object_dll.h"
#include "qv_registry.h"

QV_EXPORT_SET_MASTER_DATABASE()

namespace game {

namespace {
IQVServer* g_server = nullptr;
}  // namespace

IQVServer* Server() { return g_server; }
void SetServer(IQVServer* server) { g_server = server; }

}  // namespace game

QV_MODULE_EXPORT ClassDef** ObjectDLLSetup(std::uint32_t* classCount, IQVServer* server, std::uint32_t* unused) {
    if (unused) *unused = 0;
    // Stored before the classes are gathered, since the game objects reach the engine only through
    // Server().
    game::SetServer(server);
    // A local takes the count, so GameClasses has somewhere to write even when the caller passes a
    // null classCount.
    std::uint32_t count = 0;
    ClassDef** const classes = game::GameClasses(&count);
    if (classCount) *classCount = count;
    return classes;
}
