/*
 * Joins implementations to holders by name and version, in whichever order the two register.
 * AddImplementation makes the new object current and hands it to the holders already in the
 * record; AddHolder hands the current object to a holder that comes later. Removing the current
 * object picks a replacement or clears the holders, and a record goes once both its lists are
 * empty. Merge replays another database's entries through the same two add methods. The database
 * frees its records and their name copies, but not the objects and holders they point to.
 */
#include "core/registry/interface_database.h"

#include <cstring>

#include "core/registry/registry_alloc.h"

namespace {

const char* RecordName(const void* item) { return static_cast<const CInterfaceRecord*>(item)->GetName(); }
const char* ClassName(const void* item) { return static_cast<const IQVInterface*>(item)->GetClassName(); }

// A null name is stored as an empty string, which the lookups treat as equal to null. The record's
// destructor frees the copy.
char* CopyName(const char* name) {
    const std::size_t length = std::strlen(name ? name : "");
    char* copy = static_cast<char*>(ireg_Alloc(length + 1));
    std::memcpy(copy, name ? name : "", length + 1);
    return copy;
}

}  // namespace

CInterfaceRecord::CInterfaceRecord(const char* name, std::uint32_t version) : name_(CopyName(name)), version_(version) {}

CInterfaceRecord::~CInterfaceRecord() { ireg_Free(name_); }

void CInterfaceRecord::SetAllHolders() const {
    for (std::uint32_t i = holders_.GetCount(); i > 0; --i) GetHolder(i - 1)->Set(current_);
}

void CInterfaceRecord::ClearAllHolders() const {
    for (std::uint32_t i = holders_.GetCount(); i > 0; --i) GetHolder(i - 1)->Clear();
}

void DatabaseRef::PointAt(CInterfaceDatabase* target) {
    if (database == target) return;
    if (database) {
        // Out of the old ring; the database keeps another link as its head.
        if (database->refs_ == this) database->refs_ = (next == this) ? nullptr : next;
        previous->next = next;
        next->previous = previous;
        next = previous = this;
    }
    database = target;
    if (target) {
        // The link goes in just before the head, the ring's last place: with head A and then B,
        // adding C gives A, B, C and back to A.
        if (DatabaseRef* head = target->refs_) {
            next = head;
            previous = head->previous;
            head->previous->next = this;
            head->previous = this;
        } else {
            target->refs_ = this;
        }
    }
}

// Each Detach moves refs_ to the next link, or to null after the last, so the loop ends with no
// link left pointing at freed memory.
CInterfaceDatabase::~CInterfaceDatabase() {
    while (refs_) refs_->Detach();
    for (std::uint32_t i = 0; i < records_.GetCount(); ++i) {
        ireg_Delete(static_cast<CInterfaceRecord*>(records_.Get(i)));
    }
}

// The destructor is called by hand because the memory came from ireg_Alloc, not plain new; the
// pointer is dead on return.
void CInterfaceDatabase::Destroy() {
    this->CInterfaceDatabase::~CInterfaceDatabase();
    ireg_Free(this);
}

CInterfaceRecord* CInterfaceDatabase::Find(const char* name) const {
    const std::int32_t index = ireg_FindOrdered(records_, name, RecordName);
    return index < 0 ? nullptr : static_cast<CInterfaceRecord*>(records_.Get(static_cast<std::uint32_t>(index)));
}

const CInterfaceRecord* CInterfaceDatabase::FindRecord(const char* name) const { return Find(name); }

// The version counts only for a new record; an existing one keeps its own, so callers compare
// before adding.
CInterfaceRecord* CInterfaceDatabase::FindOrCreate(const char* name, std::uint32_t version) {
    if (CInterfaceRecord* record = Find(name)) return record;
    CInterfaceRecord* record = ireg_New<CInterfaceRecord>(name, version);
    records_.InsertAt(ireg_FindInsertPlace(records_, name, RecordName), record);
    return record;
}

// May delete the record, so callers must not touch it afterwards.
void CInterfaceDatabase::RemoveRecordIfEmpty(CInterfaceRecord* record) {
    if (!record->IsEmpty()) return;
    const std::int32_t index = records_.IndexOf(record);
    if (index >= 0) records_.RemoveAt(static_cast<std::uint32_t>(index));
    ireg_Delete(record);
}

bool CInterfaceDatabase::IsEmpty() const { return records_.GetCount() == 0; }

void CInterfaceDatabase::AddImplementation(IQVInterface* object, const char* name, std::uint32_t version) {
    if (!object) return;
    CInterfaceRecord* record = FindOrCreate(name, version);
    if (record->version_ != version) return;
    // Behind every implementation of the same class name: the newest of
    // equal names sits last.
    record->implementations_.InsertAt(
        ireg_FindInsertPlace(record->implementations_, object->GetClassName(), ClassName), object);
    // The newest object becomes current wherever its class name sorts: adding B and then A leaves
    // A current at index 0.
    if (record->current_ != object) {
        record->current_ = object;
        record->SetAllHolders();
    }
}

void CInterfaceDatabase::AddHolder(CInterfaceHolder* holder) {
    if (!holder) return;
    CInterfaceRecord* record = FindOrCreate(holder->GetName(), holder->GetVersion());
    if (record->version_ != holder->GetVersion()) return;
    if (record->current_) holder->Set(record->current_);
    record->holders_.Append(holder);
}

void CInterfaceDatabase::RemoveImplementation(IQVInterface* object, const char* name) {
    if (!object) return;
    CInterfaceRecord* record = Find(name);
    if (!record) return;
    const std::int32_t index = record->implementations_.IndexOf(object);
    if (index < 0) return;
    record->implementations_.RemoveAt(static_cast<std::uint32_t>(index));
    if (record->current_ == object) {
        if (record->implementations_.GetCount() > 0) {
            // The replacement is the first by class name, not the latest added: after B, A and C
            // are added, removing C gives the holders A.
            record->current_ = record->GetImplementation(0);
            record->SetAllHolders();
        } else {
            record->current_ = nullptr;
            record->ClearAllHolders();
        }
    }
    RemoveRecordIfEmpty(record);
}

void CInterfaceDatabase::RemoveHolder(CInterfaceHolder* holder) {
    if (!holder) return;
    CInterfaceRecord* record = Find(holder->GetName());
    if (!record) return;
    const std::int32_t index = record->holders_.IndexOf(holder);
    if (index < 0) return;
    record->holders_.RemoveAtUnordered(static_cast<std::uint32_t>(index));
    RemoveRecordIfEmpty(record);
}

void CInterfaceDatabase::Merge(CInterfaceDatabase* other) {
    if (!other || other == this) return;
    // The other database belongs to another module: its records are emptied
    // here but freed only by that module when it destroys its database.
    for (std::uint32_t r = other->records_.GetCount(); r > 0; --r) {
        CInterfaceRecord* from = static_cast<CInterfaceRecord*>(other->records_.Get(r - 1));
        if (from->IsEmpty()) continue;
        CInterfaceRecord* into = FindOrCreate(from->name_, from->version_);
        if (into->version_ != from->version_) continue;
        // Holders move first, so each implementation added below reaches them through
        // SetAllHolders. Taking the last entry each time keeps the lower indexes valid.
        for (std::uint32_t h = from->holders_.GetCount(); h > 0; --h) {
            CInterfaceHolder* holder = from->GetHolder(h - 1);
            from->holders_.RemoveAtUnordered(h - 1);
            AddHolder(holder);
        }
        // Each object added becomes current, so going down to index 0 leaves the first of the old
        // list current.
        for (std::uint32_t i = from->implementations_.GetCount(); i > 0; --i) {
            IQVInterface* object = from->GetImplementation(i - 1);
            from->implementations_.RemoveAt(i - 1);
            AddImplementation(object, into->name_, into->version_);
        }
        from->current_ = nullptr;
    }
}

CInterfaceDatabase* ireg_CreateDatabase() { return ireg_New<CInterfaceDatabase>(); }
