// The per-module registry root and the module-level registry functions.
// Both are plain zero-initialised globals, so registrations made by static
// initialisers of any file find them in a defined state.
#include "core/registry/registry_root.h"

#include "core/registry/interface_database.h"
#include "core/registry/registry_alloc.h"

namespace {

struct InterfaceRegistryRoot {
    DatabaseRef local;   // the database this module made itself
    DatabaseRef master;  // the database given by SetMasterDatabase
    DatabaseRef inUse;   // where registrations go
};

InterfaceRegistryRoot* g_root = nullptr;
std::int32_t g_moduleRefs = 0;

InterfaceRegistryRoot* EnsureRoot() {
    if (!g_root) g_root = ireg_New<InterfaceRegistryRoot>();
    return g_root;
}

// The database in use, creating a local one when there is none.
CInterfaceDatabase* EnsureDatabaseInUse(InterfaceRegistryRoot* root) {
    if (!root->inUse.database) {
        CInterfaceDatabase* database = ireg_CreateDatabase();
        root->local.PointAt(database);
        root->inUse.PointAt(database);
    }
    return root->inUse.database;
}

void FreeRoot() {
    InterfaceRegistryRoot* root = g_root;
    g_root = nullptr;
    CInterfaceDatabase* local = root->local.database;
    root->local.Detach();
    root->master.Detach();
    root->inUse.Detach();
    // A local database that never held a registration (one made by a
    // database request) has nobody else to free it.
    if (local && local->IsEmpty()) local->Destroy();
    ireg_Delete(root);
}

void DestroyInUseIfEmpty() {
    CInterfaceDatabase* database = g_root->inUse.database;
    if (database && database->IsEmpty()) {
        g_root->inUse.Detach();
        database->Destroy();
    }
}

// At exit, after the last registration of this file's neighbours is gone:
// a root made only by a database request has no reference to release it.
struct RootReleaseAtExit {
    ~RootReleaseAtExit() {
        if (g_root && g_moduleRefs <= 0) FreeRoot();
    }
} g_rootReleaseAtExit;

}  // namespace

void ireg_AddModuleRef() {
    ++g_moduleRefs;
    EnsureRoot();
}

void ireg_ReleaseModuleRef() {
    --g_moduleRefs;
    if (g_moduleRefs < 1 && g_root) FreeRoot();
}

void ireg_RegisterImplementation(IQVInterface* object, const char* name, std::uint32_t version) {
    if (!object || !g_root) return;
    EnsureDatabaseInUse(g_root)->AddImplementation(object, name, version);
}

void ireg_RegisterHolder(CInterfaceHolder* holder) {
    if (!holder || !g_root) return;
    EnsureDatabaseInUse(g_root)->AddHolder(holder);
}

void ireg_UnregisterImplementation(IQVInterface* object, const char* name) {
    if (!object || !g_root || !g_root->inUse.database) return;
    g_root->inUse.database->RemoveImplementation(object, name);
    DestroyInUseIfEmpty();
}

void ireg_UnregisterHolder(CInterfaceHolder* holder) {
    if (!holder || !g_root || !g_root->inUse.database) return;
    g_root->inUse.database->RemoveHolder(holder);
    DestroyInUseIfEmpty();
}

CInterfaceDatabase* ireg_GetDatabase() {
    InterfaceRegistryRoot* root = EnsureRoot();
    if (root->master.database) return root->master.database;
    if (!root->local.database) {
        CInterfaceDatabase* database = ireg_CreateDatabase();
        root->local.PointAt(database);
        root->inUse.PointAt(database);
    }
    return root->local.database;
}

CInterfaceDatabase* ireg_SetMasterDatabase(CInterfaceDatabase* database) {
    if (!database) return nullptr;
    InterfaceRegistryRoot* root = EnsureRoot();
    if (database == root->local.database) return root->inUse.database;
    if (root->master.database) return root->master.database;
    root->master.PointAt(database);
    if (CInterfaceDatabase* local = root->local.database) {
        database->Merge(local);
        local->Destroy();  // clears every link to it, the local one included
        root->local.Detach();
    }
    root->inUse.PointAt(root->master.database);
    return root->master.database;
}

bool ireg_HasRoot() { return g_root != nullptr; }
std::int32_t ireg_GetModuleRefCount() { return g_moduleRefs; }
CInterfaceDatabase* ireg_GetLocalDatabase() { return g_root ? g_root->local.database : nullptr; }
CInterfaceDatabase* ireg_GetMasterDatabase() { return g_root ? g_root->master.database : nullptr; }
CInterfaceDatabase* ireg_GetDatabaseInUse() { return g_root ? g_root->inUse.database : nullptr; }
