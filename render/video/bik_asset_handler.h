// The asset handler of the "bik" extension: world asset lists and resource
// lists load videos into the video file cache through it.
#pragma once

#include <cstdint>

#include "files/resources/extension_registry.h"

class BikAssetHandler final : public IAssetHandler {
public:
    static BikAssetHandler& Instance();

    bool LoadAsset(const char* name) override;
    bool IsAssetLoaded(const char* name) override;
    void UnloadAsset(const char* name) override;
    bool GetAssetMemory(const char* name, std::uint32_t* bytes) override;
};

// Registers the handler for "bik" (renderer start-up); false when the
// extension is taken.
bool video_RegisterAssetHandler();
void video_UnregisterAssetHandler();
