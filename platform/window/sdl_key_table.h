// SDL scancodes to the engine's key codes, and back. Keys map by position
// (the scancode), as a US layout names them; the characters a key gives
// come from the text the window system reports, not from this table.
#pragma once

#include <cstddef>
#include <cstdint>

// The engine key code of an SDL scancode; 0 for a key the engine has no code
// for. With num lock off the keypad gives the navigation codes instead.
std::uint32_t plat_ScancodeToKey(int scancode, bool numLock);

// The scancodes that give a key code with num lock on (the modifier codes of
// either side give both sides); returns how many were written, at most max.
std::size_t plat_KeyToScancodes(std::uint32_t key, int* scancodes, std::size_t max);
