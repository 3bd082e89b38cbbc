// SDL scancodes to the PS/2 set-1 scan codes the keyboard device names its
// keys by (0x80 added for the keys sent after E0). Keys map by position.
#pragma once

#include <cstdint>

// 0 for a scancode the keyboard device has no key for.
std::uint32_t plat_ScancodeToSetOne(int scancode);
