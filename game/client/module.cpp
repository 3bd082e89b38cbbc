// The entry points of the client game module.
#include "game/client/game_client.h"
#include "qv_registry.h"

CCallRecord& gc_GetCallRecord() {
    static CCallRecord record;
    return record;
}

QV_EXPORT_SET_MASTER_DATABASE()

QV_REGISTER_IMPL(gc_GetCallRecord(), kGameClientCallRecordName, kGameCallRecordVersion);
