// The asset handler that forwards a file type to the resource manager; the
// renderer registers it for "dds" and "Mesh00p", the sound manager for "wav".
#pragma once

#include "files/resources/extension_registry.h"

class CResourceAssetHandler final : public IAssetHandler {
public:
    // GetResource, LoadResource, Release: true when a load was added,
    // whatever the load itself does (UnloadAsset balances it); false when no
    // resource can be made or its load count is full.
    bool LoadAsset(const char* name) override;
    bool IsAssetLoaded(const char* name) override;
    void UnloadAsset(const char* name) override;
    // The memory of the resource's data when it is loaded and has data.
    bool GetAssetMemory(const char* name, std::uint32_t* bytes) override;
};

CResourceAssetHandler& GetResourceAssetHandler();
