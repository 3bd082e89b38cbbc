// Showing an error to the player: a white console line and, while the
// renderer is not up, a message box under the window title.
#pragma once

// The backends sys_ShowError reaches. Until the window layer provides them
// the message box prints to standard error, the renderer counts as down and
// the caption is the product name.
struct ShowErrorBackend {
    void (*messageBox)(const char16_t* text, const char* caption);
    bool (*isRendererInitialised)();
    const char* (*windowTitle)();
};

// Replaces the backend; null members keep the defaults. Returns the old one.
ShowErrorBackend sys_SetShowErrorBackend(const ShowErrorBackend& backend);

void sys_ShowError(const char16_t* text);
