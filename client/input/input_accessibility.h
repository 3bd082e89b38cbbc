// The accessibility shortcut hotkeys (sticky, toggle and filter keys) the
// input manager turns off while it runs: the settings are saved once per
// process, before the first change, and put back at every Term.
#pragma once

#include "platform/window/platform_input.h"

// Saves the settings on the first call in the process; then clears the
// hotkey bits of every feature that is not switched on. A feature that is
// on is left as it is.
void input_DisableAccessibilityKeys(IPlatformInput& platform);
// Applies the saved settings again; nothing when none were saved.
void input_RestoreAccessibilityKeys(IPlatformInput& platform);
// Forgets the saved settings (tests).
void input_ForgetAccessibilityKeys();
