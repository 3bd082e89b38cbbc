// The entry points of the server game module.
#include "qv_object_dll.h"
#include "qv_registry.h"

QV_EXPORT_SET_MASTER_DATABASE()

// The game has no object classes yet.
QV_MODULE_EXPORT ClassDef** ObjectDLLSetup(std::uint32_t* classCount, IQVServer*, std::uint32_t* unused) {
    if (classCount) *classCount = 0;
    if (unused) *unused = 0;
    return nullptr;
}
