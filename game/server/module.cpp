// The entry points of the server game module.
#include "game/server/game_server.h"
#include "qv_registry.h"

CCallRecord& gs_GetCallRecord() {
    static CCallRecord record;
    return record;
}

QV_EXPORT_SET_MASTER_DATABASE()

QV_MODULE_EXPORT ClassDef** ObjectDLLSetup(std::uint32_t* classCount, IQVServer*, std::uint32_t* unused) {
    std::uint32_t count = 0;
    ClassDef** const classes = gs_GetClasses(&count);
    if (classCount) *classCount = count;
    if (unused) *unused = 0;
    gs_GetCallRecord().Add("ObjectDLLSetup %u", count);
    return classes;
}

QV_REGISTER_IMPL(gs_GetCallRecord(), kGameServerCallRecordName, kGameCallRecordVersion);
