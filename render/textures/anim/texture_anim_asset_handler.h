// The asset handler of the "TxAnm00" extension: each asset the lists loaded
// keeps one use of its animation until it is unloaded.
#pragma once

#include <cstdint>

#include "files/resources/extension_registry.h"

class TxAnmAssetHandler final : public IAssetHandler {
public:
    static TxAnmAssetHandler& Instance();

    bool LoadAsset(const char* name) override;
    bool IsAssetLoaded(const char* name) override;
    // Drops one use the lists hold; nothing for an asset they never loaded.
    void UnloadAsset(const char* name) override;
    // 20 bytes and four per frame.
    bool GetAssetMemory(const char* name, std::uint32_t* bytes) override;
};

// Renderer start-up; false when the extension is taken.
bool r_RegisterTextureAnimHandler();
void r_UnregisterTextureAnimHandler();
