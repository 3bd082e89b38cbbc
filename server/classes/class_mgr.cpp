#include "server/classes/class_mgr.h"

#include <cstdint>
#include <cstring>

#include "core/base/hash_table.h"
#include "core/memory/mem.h"
#include "core/modules/bm_module.h"
#include "qv_game_object.h"
#include "qv_server.h"

namespace {

QV_HOLDER(IQVServer, g_pServer, kQVServerName, kQVServerVersion);

// Floyd's walk: a chain that comes back on itself would make every walk up
// it (inherited functions, flags, properties) endless.
bool ParentChainEnds(const ClassDef* def) {
    const ClassDef* slow = def;
    const ClassDef* fast = def;
    for (;;) {
        fast = fast->parent;
        if (!fast) return true;
        fast = fast->parent;
        if (!fast) return true;
        slow = slow->parent;
        if (slow == fast) return false;
    }
}

bool ClassListCanBeWalked(ClassDef* const* classes, std::uint32_t count) {
    if (count > kMaxObjectClasses || (count > 0 && !classes)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const ClassDef* const def = classes[i];
        // The engine writes the CGameObject part of every new object.
        if (!def || !def->name || def->objectSize < sizeof(CGameObject)) return false;
        if (!ParentChainEnds(def)) return false;
    }
    return true;
}

}  // namespace

bool CClassMgr::LoadObjectDLL(const char* path, bool deleteOnUnload) {
    Term();
    LoadedModule* module = nullptr;
    if (!bm_LoadModule(path, deleteOnUnload, &module)) return false;
    auto setup = reinterpret_cast<ObjectDllSetupFn>(bm_GetProcAddress(module, kObjectDllSetupExport));
    std::uint32_t count = 0;
    std::uint32_t unused = 0;
    ClassDef** const classes = setup ? setup(&count, g_pServer, &unused) : nullptr;
    if (!setup || !ClassListCanBeWalked(classes, count)) {
        bm_FreeModule(module);
        return false;
    }
    module_ = module;
    classes_ = classes;
    classCount_ = count;
    return true;
}

ClassData* CClassMgr::FindClass(const char* name) const {
    if (!name || !names_) return nullptr;
    HashEntry* const entry = ht_Find(names_, name, static_cast<std::uint32_t>(std::strlen(name)));
    return static_cast<ClassData*>(ht_GetData(entry));
}

ClassData* CClassMgr::GetClassData(const ClassDef* def) const {
    if (!def || !bank_) return nullptr;
    // Only a record of this bank: another manager's, or anything a
    // definition from elsewhere holds, is not ours to use.
    const auto record = reinterpret_cast<std::uintptr_t>(def->engineSlots[slot_]);
    const auto first = reinterpret_cast<std::uintptr_t>(bank_);
    if (record < first || record >= first + sizeof(ClassData) * bankCount_) return nullptr;
    if ((record - first) % sizeof(ClassData) != 0) return nullptr;
    ClassData* const data = bank_ + (record - first) / sizeof(ClassData);
    return data->def == def ? data : nullptr;
}

void CClassMgr::FreeBank() {
    for (std::uint32_t i = 0; i < bankCount_; ++i) {
        ClassData& data = bank_[i];
        // The definitions outlive this bank while another manager keeps the
        // module loaded; a slot left set would be taken for good.
        if (data.def->engineSlots[slot_] == &data) data.def->engineSlots[slot_] = nullptr;
        PoolTerm(&data.pool);
    }
    mem_Free(bank_);
    bank_ = nullptr;
    bankCount_ = 0;
    ht_Destroy(names_);
    names_ = nullptr;
}

void CClassMgr::Term() {
    FreeBank();
    classes_ = nullptr;
    classCount_ = 0;
    slot_ = 0;
    LoadedModule* const module = module_;
    module_ = nullptr;
    bm_FreeModule(module);
}
