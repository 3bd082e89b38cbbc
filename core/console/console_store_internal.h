// What the line executor shares with the console store.
#pragma once

#include "core/console/console_state.h"

// The decimal number at the start of the text as a float (0 when none;
// beyond the float range, an infinity).
float con_ReadFloat(const char* text);
// Stores the text as the variable's value: interned from
// kConsoleInlineChars characters up, inline below. False (value unchanged)
// when it cannot be interned.
bool con_StoreValue(ConsoleState* state, ConsoleVar* variable, const char* text);
// Removes a variable that was just created and frees it.
void con_DiscardVar(ConsoleState* state, ConsoleVar* variable);
// The new-variable callback for a created variable, else the
// changed-variable callback when changed.
void con_NotifySet(ConsoleState* state, ConsoleVar* variable, bool created, bool changed);
