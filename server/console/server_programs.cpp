/*
 * Implements the console programs that print the server's variables, used files and objects. The
 * table here is what the console store is given; each printing program first checks for a running
 * server, then walks a live hash table or ring and changes nothing in it. The object report makes
 * two passes: it gathers one row per class in a temporary array, then prints the rows and their
 * totals.
 */
#include "server/console/server_programs.h"

#include <cstring>

#include "core/base/hash_table.h"
#include "core/base/strings.h"
#include "core/memory/mem.h"
#include "core/errors/error_report.h"
#include "files/file_tables/server_file_mgr.h"
#include "qv_object_dll.h"
#include "server/classes/class_mgr.h"
#include "server/console/server_console_state.h"
#include "server/manager/server_mgr.h"
#include "server/manager/server_services.h"
#include "server/objects/server_obj_data.h"

namespace {

// The array's size is kServerProgramCount, the same count the store is given, so a new program
// needs both changed together.
constexpr ConsoleCommandDecl kPrograms[kServerProgramCount] = {
    {"ShowGameVars", sm_ShowGameVars, 0},
    {"ShowUsedFiles", sm_ShowUsedFiles, 0},
    {"objectinfo", sm_ShowObjectInfo, 0},
    {"ExhaustMemory", sm_ExhaustMemory, 0},
};

// Bounds the temporary array, which is allocated once and never grows.
constexpr std::uint32_t kMaxInfoClasses = 500;
// Names are cut to this length before they are compared, so classes that share their first 31
// characters are counted in one row.
constexpr std::uint32_t kInfoNameChars = 31;
// A minimum width for the printed name, not a limit: a 31-character name pushes the rest of its
// row one column right.
constexpr int kInfoNameColumns = 30;
constexpr const char* kInfoRule = "---------------------------------------------------------------------------------";

struct ClassInfo {
    char name[kInfoNameChars + 1];
    int objects;
    int active;
    int size;
};

// An object without a class, definition or name gets the empty string, so all such objects share
// one row.
const char* ClassNameOf(const CServerObjData& data) {
    return data.cls && data.cls->def && data.cls->def->name ? data.cls->def->name : "";
}

int ClassSizeOf(const CServerObjData& data) {
    return data.cls && data.cls->def ? static_cast<int>(data.cls->def->objectSize) : 0;
}

}  // namespace

const ConsoleCommandDecl* sm_GetServerProgramDecls() { return kPrograms; }

void sm_ShowGameVars(int, char**) {
    IServerConsoleState* const console = g_pServerMgr ? sm_GetServerConsole() : nullptr;
    if (!console) return;
    ConsoleState* const state = console->GetConsoleState();
    sys_DebugPrint("Game vars --------------------");
    if (!state->varTable) return;
    // ht_GetNext moves the position on and returns the entry it was at, so the loop ends when the
    // position becomes null.
    for (HashPos pos = ht_GetFirst(state->varTable); pos;) {
        con_PrintVar(state, static_cast<ConsoleVar*>(ht_GetData(ht_GetNext(&pos))));
    }
}

void sm_ShowUsedFiles(int, char**) {
    IServerFileMgr* const files = g_pServerMgr ? sm_GetServerFileMgr() : nullptr;
    if (!files || !files->GetTable()) return;
    for (HashPos pos = ht_GetFirst(files->GetTable()); pos;) {
        const auto* const file = static_cast<const UsedFile*>(ht_GetData(ht_GetNext(&pos)));
        sys_DebugPrint("Used file: %s", file->GetName());
    }
}

void sm_ShowObjectInfo(int, char**) {
    if (!g_pServerMgr) return;
    const CountedRing<CServerObjData>& objects = g_pServerMgr->GetObjectList();
    ClassInfo* const classes = static_cast<ClassInfo*>(mem_Alloc(sizeof(ClassInfo) * kMaxInfoClasses));
    if (!classes) return;
    std::uint32_t classCount = 0;
    int activeTotal = 0;
    // The list is a ring: the walk ends on coming back to the head, which carries no object.
    for (const RingLink<CServerObjData>* link = objects.head.next; link != &objects.head; link = link->next) {
        const CServerObjData& data = *link->item;
        char name[kInfoNameChars + 1];
        SafeStrcpy(name, ClassNameOf(data), sizeof(name));
        ClassInfo* info = nullptr;
        for (std::uint32_t i = 0; i < classCount && !info; ++i) {
            if (std::strcmp(classes[i].name, name) == 0) info = &classes[i];
        }
        if (!info) {
            // With all rows taken, an object of a class not yet listed is skipped, while those of
            // listed classes are still counted.
            if (classCount == kMaxInfoClasses) continue;
            info = &classes[classCount++];
            std::memcpy(info->name, name, sizeof(name));
            info->objects = info->active = 0;
            // The size comes from the first object met of the class and stands for the whole row.
            info->size = ClassSizeOf(data);
        }
        ++info->objects;
        // An object with no engine object counts in the row's total but not as active.
        if (data.engineObject && !(data.engineObject->internalFlags & kServerDeactivated)) {
            ++info->active;
            ++activeTotal;
        }
    }

    sys_DebugPrint("------------------------- Object Information ------------------------------------");
    sys_DebugPrint("Class                (OBJECTS) Total Active    (BYTES) Per Class    Total");
    sys_DebugPrint("%s", kInfoRule);
    int byteTotal = 0;
    for (std::uint32_t i = 0; i < classCount; ++i) {
        const ClassInfo& info = classes[i];
        // The product covers the objects' declared size only: 3 objects of 400 bytes show 1200.
        const int bytes = info.objects * info.size;
        byteTotal += bytes;
        sys_DebugPrint("%-*s| %3d |  %3d  |             %6d | %6d ", kInfoNameColumns, info.name, info.objects,
                       info.active, info.size, bytes);
    }
    sys_DebugPrint(" ");
    sys_DebugPrint("Totals               (OBJECTS) Total Active    (BYTES)  Total");
    // The object total is the list's own count, not a sum of the rows.
    sys_DebugPrint("                                %3d    %3d        %8d", static_cast<int>(objects.count), activeTotal,
                   byteTotal);
    sys_DebugPrint("%s", kInfoRule);
    mem_Free(classes);
}

// Kept for scripts that name it; it never did anything.
void sm_ExhaustMemory(int, char**) {}
