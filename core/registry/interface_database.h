// The registry's database: one record per registered name, each with its
// implementations (ordered by class name), its holders and the current
// implementation that every holder receives.
#pragma once

#include <cstdint>

#include "core/registry/interface_ptr_array.h"
#include "qv_registry.h"

class CInterfaceRecord {
public:
    CInterfaceRecord(const char* name, std::uint32_t version);
    ~CInterfaceRecord();
    CInterfaceRecord(const CInterfaceRecord&) = delete;
    CInterfaceRecord& operator=(const CInterfaceRecord&) = delete;

    const char* GetName() const { return name_; }
    std::uint32_t GetVersion() const { return version_; }
    IQVInterface* GetCurrent() const { return current_; }
    std::uint32_t GetImplementationCount() const { return implementations_.GetCount(); }
    IQVInterface* GetImplementation(std::uint32_t index) const {
        return static_cast<IQVInterface*>(implementations_.Get(index));
    }
    std::uint32_t GetHolderCount() const { return holders_.GetCount(); }
    CInterfaceHolder* GetHolder(std::uint32_t index) const {
        return static_cast<CInterfaceHolder*>(holders_.Get(index));
    }
    bool IsEmpty() const { return implementations_.GetCount() == 0 && holders_.GetCount() == 0; }

private:
    friend class CInterfaceDatabase;

    // Hands the current implementation to every holder, last to first.
    void SetAllHolders() const;
    void ClearAllHolders() const;

    char* name_;
    std::uint32_t version_;
    InterfacePtrArray implementations_;
    InterfacePtrArray holders_;
    IQVInterface* current_ = nullptr;
};

// One link of the ring of references to a database. Pointing a link at a
// database first takes it out of its old ring; a destroyed database sets
// every link of its ring to null.
struct DatabaseRef {
    CInterfaceDatabase* database = nullptr;
    DatabaseRef* next = this;
    DatabaseRef* previous = this;

    DatabaseRef() = default;
    DatabaseRef(const DatabaseRef&) = delete;
    DatabaseRef& operator=(const DatabaseRef&) = delete;

    void PointAt(CInterfaceDatabase* target);
    void Detach() { PointAt(nullptr); }
};

// The virtual operations are called by every module's copy of the registry
// on databases that another module's copy created, so each runs the code of
// the module that owns the database. The slot order is part of the ABI.
// Never final: the compiler would then call this module's copy directly on
// another module's database, and mix the two modules' heaps.
class CInterfaceDatabase {
public:
    CInterfaceDatabase() = default;
    CInterfaceDatabase(const CInterfaceDatabase&) = delete;
    CInterfaceDatabase& operator=(const CInterfaceDatabase&) = delete;

    virtual void Merge(CInterfaceDatabase* other);                                              // 0
    virtual void Destroy();                                                                     // 1: frees the database
    virtual void AddHolder(CInterfaceHolder* holder);                                           // 2
    virtual void AddImplementation(IQVInterface* object, const char* name, std::uint32_t version); // 3
    virtual void RemoveHolder(CInterfaceHolder* holder);                                        // 4
    virtual void RemoveImplementation(IQVInterface* object, const char* name);                  // 5
    virtual bool IsEmpty() const;                                                               // 6

    // Inspection (read-only; used by listings and tests).
    std::uint32_t GetRecordCount() const { return records_.GetCount(); }
    const CInterfaceRecord* GetRecord(std::uint32_t index) const {
        return static_cast<const CInterfaceRecord*>(records_.Get(index));
    }
    const CInterfaceRecord* FindRecord(const char* name) const;

private:
    friend struct DatabaseRef;

    ~CInterfaceDatabase();  // through Destroy only

    CInterfaceRecord* Find(const char* name) const;
    CInterfaceRecord* FindOrCreate(const char* name, std::uint32_t version);
    void RemoveRecordIfEmpty(CInterfaceRecord* record);

    DatabaseRef* refs_ = nullptr;  // one link of the ring pointing here
    InterfacePtrArray records_;    // ordered by registered name
};

// A new, empty database on this binary's heap.
CInterfaceDatabase* ireg_CreateDatabase();
