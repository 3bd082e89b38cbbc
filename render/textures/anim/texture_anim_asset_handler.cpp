/*
 * Connects the asset lists to the animation manager. A load opens the animation and keeps the use
 * that Open added, noting it in AssetUses; an unload gives back one such use and leaves freeing
 * the record to the manager.
 */
#include "render/textures/anim/texture_anim_asset_handler.h"

#include "render/textures/anim/texture_anim_mgr.h"

TxAnmAssetHandler& TxAnmAssetHandler::Instance() {
    static TxAnmAssetHandler handler;
    return handler;
}

bool TxAnmAssetHandler::LoadAsset(const char* name) {
    CTextureAnim* animation = nullptr;
    if (!CTextureAnimMgr::Instance().Open(name, &animation)) return false;
    // The holder's use becomes the lists'.
    ++animation->AssetUses();
    return true;
}

bool TxAnmAssetHandler::IsAssetLoaded(const char* name) {
    const CTextureAnim* const animation = CTextureAnimMgr::Instance().FindLoaded(name);
    // An unused animation stays findable until the manager frees it, so being found is not enough.
    return animation && animation->GetUseCount() != 0;
}

// Counting the lists' uses keeps an unload of a name never loaded from
// taking a use some texture reference holds.
void TxAnmAssetHandler::UnloadAsset(const char* name) {
    CTextureAnim* const animation = CTextureAnimMgr::Instance().FindLoaded(name);
    if (!animation || animation->AssetUses() == 0) return;
    --animation->AssetUses();
    animation->Release();
}

bool TxAnmAssetHandler::GetAssetMemory(const char* name, std::uint32_t* bytes) {
    const CTextureAnim* const animation = CTextureAnimMgr::Instance().FindLoaded(name);
    // An animation of 3 frames reports 20 + 12 = 32 bytes, without the textures themselves.
    if (bytes) *bytes = animation ? animation->GetMemorySize() : 0;
    return animation != nullptr;
}

bool r_RegisterTextureAnimHandler() {
    return GetExtensionRegistry().Register(kTextureAnimExtension, &TxAnmAssetHandler::Instance());
}

void r_UnregisterTextureAnimHandler() { GetExtensionRegistry().Unregister(kTextureAnimExtension); }
