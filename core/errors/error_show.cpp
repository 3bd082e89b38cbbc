/*
 * Turns a UTF-16 error text into UTF-8 for the console, then asks a replaceable set of function
 * pointers whether a message box is wanted too. The set starts out filled with the defaults
 * defined here. sys_SetShowErrorBackend never stores a null in it, so sys_ShowError calls its
 * entries without checking them.
 */
#include "core/errors/error_show.h"

#include <cstdio>
#include <string>

#include "core/console/console_print.h"
#include "core/base/wide_text.h"

namespace {

void StandardErrorMessageBox(const char16_t* text, const char* caption) {
    const std::string narrow = WideToUtf8(text ? std::u16string_view(text) : std::u16string_view());
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", narrow.c_str());
}

bool RendererAlwaysDown() { return false; }
const char* ProductTitle() { return "Drossvale"; }

ShowErrorBackend g_backend = {StandardErrorMessageBox, RendererAlwaysDown, ProductTitle};

}  // namespace

ShowErrorBackend sys_SetShowErrorBackend(const ShowErrorBackend& backend) {
    const ShowErrorBackend previous = g_backend;
    // Each null member falls back on its own, so a caller may replace a single function and leave
    // the others null.
    g_backend.messageBox = backend.messageBox ? backend.messageBox : StandardErrorMessageBox;
    g_backend.isRendererInitialised = backend.isRendererInitialised ? backend.isRendererInitialised : RendererAlwaysDown;
    g_backend.windowTitle = backend.windowTitle ? backend.windowTitle : ProductTitle;
    return previous;
}

void sys_ShowError(const char16_t* text) {
    const std::string narrow = WideToUtf8(text ? std::u16string_view(text) : std::u16string_view());
    con_Print(0xFFFFFFFFu, 0, narrow.c_str());
    if (!g_backend.isRendererInitialised()) g_backend.messageBox(text ? text : u"", g_backend.windowTitle());
}
