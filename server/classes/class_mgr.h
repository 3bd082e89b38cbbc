// The server's class manager: the server game module, the class definitions
// its "ObjectDLLSetup" export hands over, and the class bank built from them
// (one record per class with the pool of its game objects, found by exact
// name).
//
// A class manager writes its bank records into one of the two engine slots
// of every definition, so that two managers can share a module that stays
// loaded; it clears its slot again when it ends. Main thread only.
#pragma once

#include <cstdint>

#include "core/memory/node_pool.h"
#include "qv_object_dll.h"
#include "qv_result.h"

struct HashTable;
struct LoadedModule;

// Most classes a module may define: a class is known by a 16-bit index.
inline constexpr std::uint32_t kMaxObjectClasses = 0xFFFF;
inline constexpr std::uint32_t kClassNameBuckets = 50;
inline constexpr std::uint32_t kClassEngineSlots = 2;

// One class of the bank.
struct ClassData {
    // The class's game objects; it grows one element at a time.
    NodePool pool;
    ClassDef* def;
    // The class's position in the bank.
    std::uint16_t index;
};

class CClassMgr {
public:
    CClassMgr() = default;
    ~CClassMgr() { Term(); }
    CClassMgr(const CClassMgr&) = delete;
    CClassMgr& operator=(const CClassMgr&) = delete;

    // Ends what the manager holds (Term), then loads the module at the path
    // (an extracted copy is deleted with the module when deleteOnUnload is
    // set), joins its registry and takes its class definitions, handing it
    // the "IQVServer.Default" registered. False, with the module freed
    // again, when it does not load, lacks "ObjectDLLSetup", or gives a list
    // that cannot be walked: more than kMaxObjectClasses classes, a count
    // without an array, a missing definition or name, an object smaller
    // than CGameObject, or a parent chain that comes back on itself.
    bool LoadObjectDLL(const char* path, bool deleteOnUnload);

    // Builds the bank of the loaded definitions in the first engine slot
    // that the first definition has free, then gives every class without
    // its own construct or destruct function its nearest ancestor's. No
    // definitions give an empty bank. QV_ERROR, with the server's error
    // stored, the failure reported and no bank left, when the slot is taken
    // (in the first definition or any other) or a name cannot be added to
    // the lookup.
    QVResult BuildBank();

    // Exact, case-sensitive lookup; null for a name not in the bank.
    ClassData* FindClass(const char* name) const;
    // The bank record of one of the loaded definitions; null for any other.
    ClassData* GetClassData(const ClassDef* def) const;
    // The per-class table of game-object pools, through the debug print.
    void ShowObjectMem() const;
    // Frees the bank (clearing this manager's slot in each definition that
    // still points at its record) and every pool's blocks, then the module.
    void Term();

    LoadedModule* GetModule() const { return module_; }
    ClassDef** GetClasses() const { return classes_; }
    std::uint32_t GetClassCount() const { return classCount_; }
    std::uint32_t GetBankCount() const { return bankCount_; }
    ClassData* GetBank() const { return bank_; }
    // 0 or 1: the engine slot of the bank.
    std::uint32_t GetSlot() const { return slot_; }

private:
    void FreeBank();
    QVResult RefuseBank(const char* why);

    LoadedModule* module_ = nullptr;
    ClassDef** classes_ = nullptr;
    std::uint32_t classCount_ = 0;
    ClassData* bank_ = nullptr;
    std::uint32_t bankCount_ = 0;
    HashTable* names_ = nullptr;
    std::uint32_t slot_ = 0;
};

// Loads the server game module into the class manager and builds its bank:
// LoadServerObjects (its result returned as it stands), the server shell
// ("IServerShell.Default"), its OnServerInitialized, the bank. QV_ERROR with
// QV_CANTCREATESERVERSHELL stored when the module registered no shell; the
// shell's own non-zero code when it refuses, stored and reported; BuildBank's
// QV_ERROR. Every failure after the load leaves the manager empty, the
// module freed.
QVResult LoadServerBinaries(CClassMgr& classes);
