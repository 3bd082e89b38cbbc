#include "game/client/resource_loads.h"

#include "qv_client.h"
#include "qv_resource.h"
#include "qv_resource_mgr.h"

namespace game {

namespace {

constexpr const char* kNoLoader = "No resource loader; sounds and other loaded files are missing.\n";

}  // namespace

bool StartResourceLoads(IQVClient& client) {
    IQVResourceMgr* const resources = client.GetResourceMgr();
    IResourceAllocator* allocator = nullptr;
    if (!resources || resources->CreateAllocator(&allocator) != QV_OK || !allocator) {
        client.ConsolePrint(kNoLoader);
        return false;
    }
    // A loader started before (by an earlier session) is fine as it is.
    resources->Init(false);
    const QVResult set = resources->SetLoadContext(allocator);
    // The loader keeps its own reference.
    allocator->Release();
    if (set != QV_OK) {
        client.ConsolePrint(kNoLoader);
        return false;
    }
    return true;
}

}  // namespace game
