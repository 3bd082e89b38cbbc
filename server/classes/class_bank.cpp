// The class bank: one record per loaded definition, in the definitions' order.
#include <cstring>
#include <new>

#include "core/base/hash_table.h"
#include "core/errors/error_report.h"
#include "core/memory/mem.h"
#include "server/classes/class_mgr.h"
#include "server/manager/server_error.h"

namespace {

// Gives the class, and each ancestor on the way, the function of its nearest
// ancestor that has one (null when none has).
template <class Fn>
void Inherit(ClassDef* def, Fn ClassDef::*function) {
    ClassDef* owner = def;
    while (owner && !(owner->*function)) owner = owner->parent;
    const Fn inherited = owner ? owner->*function : nullptr;
    for (ClassDef* walk = def; walk != owner; walk = walk->parent) walk->*function = inherited;
}

}  // namespace

QVResult CClassMgr::RefuseBank(const char* why) {
    FreeBank();
    sm_SetError(QV_ERROR, {why});
    return sys_ReportError(kReportFailure, QV_ERROR, "LoadServerBinaries", why);
}

QVResult CClassMgr::BuildBank() {
    FreeBank();
    if (classCount_ == 0) return QV_OK;

    const ClassDef* const first = classes_[0];
    if (first->engineSlots[0] && first->engineSlots[1]) return RefuseBank("both engine slots of the classes are taken");
    slot_ = first->engineSlots[0] ? 1 : 0;

    names_ = ht_Create(kClassNameBuckets, kHashKeyBytes);
    bank_ = static_cast<ClassData*>(mem_Alloc(sizeof(ClassData) * classCount_));
    if (!names_ || !bank_) return RefuseBank("no memory for the class bank");

    for (std::uint32_t i = 0; i < classCount_; ++i) {
        ClassDef* const def = classes_[i];
        // Writing over another manager's record would break its bank.
        if (def->engineSlots[slot_]) return RefuseBank(def->name);
        ClassData* const data = ::new (&bank_[i]) ClassData{};
        PoolInit(&data->pool, def->objectSize, 1);
        data->def = def;
        data->index = static_cast<std::uint16_t>(i);
        def->engineSlots[slot_] = data;
        bankCount_ = i + 1;
        HashEntry* const entry = ht_Add(names_, def->name, static_cast<std::uint32_t>(std::strlen(def->name)));
        if (!entry) return RefuseBank("a class name is too long to look up");
        ht_SetData(entry, data);
    }

    for (std::uint32_t i = 0; i < classCount_; ++i) {
        Inherit(classes_[i], &ClassDef::construct);
        Inherit(classes_[i], &ClassDef::destruct);
    }
    return QV_OK;
}
