// The asset handler of the "Mat00" extension: the world's and the resource
// manager's asset lists load materials through it, and each asset it loaded
// keeps one use of its material until it is unloaded.
#pragma once

#include <cstdint>

#include "files/resources/extension_registry.h"

class CMaterialAssetHandler final : public IAssetHandler {
public:
    static CMaterialAssetHandler& Instance();

    bool LoadAsset(const char* name) override;
    bool IsAssetLoaded(const char* name) override;
    // Drops the use the handler holds; nothing for an asset it never loaded.
    void UnloadAsset(const char* name) override;
    // The block, four bytes per parameter and 24.
    bool GetAssetMemory(const char* name, std::uint32_t* bytes) override;
};

// Renderer start-up and shutdown; false when the extension is taken.
bool r_RegisterMaterialHandler();
void r_UnregisterMaterialHandler();
