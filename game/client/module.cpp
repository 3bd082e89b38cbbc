// The entry points of the client game module.
#include "game/client/game_client.h"
#include "qv_registry.h"

QV_EXPORT_SET_MASTER_DATABASE()
