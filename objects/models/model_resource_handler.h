// The asset handler of model files ("Model00p"): the resource manager's way
// to the model database. Main thread only.
#pragma once

#include "files/resources/extension_registry.h"

inline constexpr const char* kModelAssetType = "Model00p";

class CModelResourceHandler final : public IAssetHandler {
public:
    static CModelResourceHandler& Instance();

    // True when a model results; its reference stays with the caller.
    bool LoadAsset(const char* name) override;
    // The reference count is not changed.
    bool IsAssetLoaded(const char* name) override;
    // Drops one reference of the model; a model with none left is not
    // dropped below zero.
    void UnloadAsset(const char* name) override;
    bool GetAssetMemory(const char* name, std::uint32_t* bytes) override;

private:
    CModelResourceHandler() = default;
};

// Registers or unregisters the handler in the process's extension registry.
bool model_RegisterAssetHandler();
void model_UnregisterAssetHandler();
