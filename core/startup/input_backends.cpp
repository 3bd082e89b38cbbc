/*
 * Keeps the two backend pointers as given; the getters can return null, so RunMainLoop tests the
 * input backend before using it.
 */
#include "core/startup/input_backends.h"

namespace {

IPlatformInput* g_inputBackend = nullptr;
IPlatformCursor* g_cursorBackend = nullptr;

}  // namespace

void sys_SetInputBackend(IPlatformInput* backend) { g_inputBackend = backend; }
IPlatformInput* sys_GetInputBackend() { return g_inputBackend; }

void sys_SetCursorBackend(IPlatformCursor* backend) { g_cursorBackend = backend; }
IPlatformCursor* sys_GetCursorBackend() { return g_cursorBackend; }
