/*
 * Copies the platform's settings for three accessibility features into g_saved, turns off their
 * hotkeys, and later writes the copy back. Each disable works from g_saved, not from the platform,
 * so a repeated call cannot record already changed settings as the originals.
 */
#include "client/input/input_accessibility.h"

namespace {

constexpr AccessibilityFeature kFeatures[] = {AccessibilityFeature::StickyKeys, AccessibilityFeature::ToggleKeys,
                                              AccessibilityFeature::FilterKeys};

struct SavedSettings {
    bool saved = false;
    AccessibilitySetting settings[3];
};

SavedSettings g_saved;

}  // namespace

void input_DisableAccessibilityKeys(IPlatformInput& platform) {
    if (!g_saved.saved) {
        SavedSettings read;
        for (std::size_t i = 0; i < 3; ++i) {
            // Returns before g_saved is touched: a partial read changes nothing, and the next call
            // reads all three again.
            if (!platform.GetAccessibility(kFeatures[i], &read.settings[i])) return;
        }
        read.saved = true;
        g_saved = read;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        AccessibilitySetting setting = g_saved.settings[i];
        if (setting.flags & kAccessibilityOn) continue;
        setting.flags &= ~(kAccessibilityHotkeyActive | kAccessibilityConfirmHotkey);
        platform.SetAccessibility(kFeatures[i], setting);
    }
}

void input_RestoreAccessibilityKeys(IPlatformInput& platform) {
    if (!g_saved.saved) return;
    for (std::size_t i = 0; i < 3; ++i) platform.SetAccessibility(kFeatures[i], g_saved.settings[i]);
}

void input_ForgetAccessibilityKeys() { g_saved = SavedSettings{}; }
