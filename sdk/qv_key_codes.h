// The engine's key codes: the virtual-key numbers of the system the engine
// was written for. The key queues, the key-state and key-translation queries,
// the console and the game's client shell all speak these numbers; the
// platform layer maps its own key identifiers onto them.
#pragma once

#include <cstdint>

using QVKeyCode = std::uint32_t;

// Mouse buttons (key-state queries only).
inline constexpr QVKeyCode QV_KEY_MOUSE_LEFT = 0x01;
inline constexpr QVKeyCode QV_KEY_MOUSE_RIGHT = 0x02;
inline constexpr QVKeyCode QV_KEY_CANCEL = 0x03;
inline constexpr QVKeyCode QV_KEY_MOUSE_MIDDLE = 0x04;
inline constexpr QVKeyCode QV_KEY_MOUSE_X1 = 0x05;
inline constexpr QVKeyCode QV_KEY_MOUSE_X2 = 0x06;

inline constexpr QVKeyCode QV_KEY_BACKSPACE = 0x08;
inline constexpr QVKeyCode QV_KEY_TAB = 0x09;
inline constexpr QVKeyCode QV_KEY_CLEAR = 0x0C;
inline constexpr QVKeyCode QV_KEY_RETURN = 0x0D;
// Either side; the key queues carry these for the modifier keys.
inline constexpr QVKeyCode QV_KEY_SHIFT = 0x10;
inline constexpr QVKeyCode QV_KEY_CONTROL = 0x11;
inline constexpr QVKeyCode QV_KEY_ALT = 0x12;
inline constexpr QVKeyCode QV_KEY_PAUSE = 0x13;
inline constexpr QVKeyCode QV_KEY_CAPSLOCK = 0x14;
inline constexpr QVKeyCode QV_KEY_HANGUL = 0x15;
inline constexpr QVKeyCode QV_KEY_HANJA = 0x19;
inline constexpr QVKeyCode QV_KEY_ESCAPE = 0x1B;
inline constexpr QVKeyCode QV_KEY_SPACE = 0x20;
inline constexpr QVKeyCode QV_KEY_PAGEUP = 0x21;
inline constexpr QVKeyCode QV_KEY_PAGEDOWN = 0x22;
inline constexpr QVKeyCode QV_KEY_END = 0x23;
inline constexpr QVKeyCode QV_KEY_HOME = 0x24;
inline constexpr QVKeyCode QV_KEY_LEFT = 0x25;
inline constexpr QVKeyCode QV_KEY_UP = 0x26;
inline constexpr QVKeyCode QV_KEY_RIGHT = 0x27;
inline constexpr QVKeyCode QV_KEY_DOWN = 0x28;
inline constexpr QVKeyCode QV_KEY_SELECT = 0x29;
inline constexpr QVKeyCode QV_KEY_EXECUTE = 0x2B;
inline constexpr QVKeyCode QV_KEY_PRINTSCREEN = 0x2C;
inline constexpr QVKeyCode QV_KEY_INSERT = 0x2D;
inline constexpr QVKeyCode QV_KEY_DELETE = 0x2E;
inline constexpr QVKeyCode QV_KEY_HELP = 0x2F;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A.
inline constexpr QVKeyCode QV_KEY_0 = 0x30;
inline constexpr QVKeyCode QV_KEY_A = 0x41;
inline constexpr QVKeyCode QV_KEY_LEFTSYSTEM = 0x5B;
inline constexpr QVKeyCode QV_KEY_RIGHTSYSTEM = 0x5C;
inline constexpr QVKeyCode QV_KEY_APPLICATION = 0x5D;
inline constexpr QVKeyCode QV_KEY_SLEEP = 0x5F;
// Keypad 0..9 are 0x60..0x69.
inline constexpr QVKeyCode QV_KEY_KEYPAD_0 = 0x60;
inline constexpr QVKeyCode QV_KEY_KEYPAD_MULTIPLY = 0x6A;
inline constexpr QVKeyCode QV_KEY_KEYPAD_ADD = 0x6B;
inline constexpr QVKeyCode QV_KEY_KEYPAD_SEPARATOR = 0x6C;
inline constexpr QVKeyCode QV_KEY_KEYPAD_SUBTRACT = 0x6D;
inline constexpr QVKeyCode QV_KEY_KEYPAD_DECIMAL = 0x6E;
inline constexpr QVKeyCode QV_KEY_KEYPAD_DIVIDE = 0x6F;
// F1..F24 are 0x70..0x87.
inline constexpr QVKeyCode QV_KEY_F1 = 0x70;
inline constexpr QVKeyCode QV_KEY_F4 = 0x73;
inline constexpr QVKeyCode QV_KEY_F10 = 0x79;
inline constexpr QVKeyCode QV_KEY_F13 = 0x7C;
inline constexpr QVKeyCode QV_KEY_NUMLOCK = 0x90;
inline constexpr QVKeyCode QV_KEY_SCROLLLOCK = 0x91;
// One side only (key-state queries).
inline constexpr QVKeyCode QV_KEY_LEFTSHIFT = 0xA0;
inline constexpr QVKeyCode QV_KEY_RIGHTSHIFT = 0xA1;
inline constexpr QVKeyCode QV_KEY_LEFTCONTROL = 0xA2;
inline constexpr QVKeyCode QV_KEY_RIGHTCONTROL = 0xA3;
inline constexpr QVKeyCode QV_KEY_LEFTALT = 0xA4;
inline constexpr QVKeyCode QV_KEY_RIGHTALT = 0xA5;
inline constexpr QVKeyCode QV_KEY_BROWSER_BACK = 0xA6;
inline constexpr QVKeyCode QV_KEY_BROWSER_FORWARD = 0xA7;
inline constexpr QVKeyCode QV_KEY_BROWSER_REFRESH = 0xA8;
inline constexpr QVKeyCode QV_KEY_BROWSER_STOP = 0xA9;
inline constexpr QVKeyCode QV_KEY_BROWSER_SEARCH = 0xAA;
inline constexpr QVKeyCode QV_KEY_BROWSER_FAVOURITES = 0xAB;
inline constexpr QVKeyCode QV_KEY_BROWSER_HOME = 0xAC;
inline constexpr QVKeyCode QV_KEY_VOLUME_MUTE = 0xAD;
inline constexpr QVKeyCode QV_KEY_VOLUME_DOWN = 0xAE;
inline constexpr QVKeyCode QV_KEY_VOLUME_UP = 0xAF;
inline constexpr QVKeyCode QV_KEY_MEDIA_NEXT = 0xB0;
inline constexpr QVKeyCode QV_KEY_MEDIA_PREVIOUS = 0xB1;
inline constexpr QVKeyCode QV_KEY_MEDIA_STOP = 0xB2;
inline constexpr QVKeyCode QV_KEY_MEDIA_PLAY = 0xB3;
inline constexpr QVKeyCode QV_KEY_LAUNCH_MAIL = 0xB4;
inline constexpr QVKeyCode QV_KEY_LAUNCH_MEDIA = 0xB5;
inline constexpr QVKeyCode QV_KEY_LAUNCH_APP1 = 0xB6;
inline constexpr QVKeyCode QV_KEY_LAUNCH_APP2 = 0xB7;
// The punctuation keys, named by what they give on a US layout.
inline constexpr QVKeyCode QV_KEY_SEMICOLON = 0xBA;
inline constexpr QVKeyCode QV_KEY_EQUALS = 0xBB;
inline constexpr QVKeyCode QV_KEY_COMMA = 0xBC;
inline constexpr QVKeyCode QV_KEY_MINUS = 0xBD;
inline constexpr QVKeyCode QV_KEY_PERIOD = 0xBE;
inline constexpr QVKeyCode QV_KEY_SLASH = 0xBF;
inline constexpr QVKeyCode QV_KEY_GRAVE = 0xC0;
inline constexpr QVKeyCode QV_KEY_LEFTBRACKET = 0xDB;
inline constexpr QVKeyCode QV_KEY_BACKSLASH = 0xDC;
inline constexpr QVKeyCode QV_KEY_RIGHTBRACKET = 0xDD;
inline constexpr QVKeyCode QV_KEY_APOSTROPHE = 0xDE;
// The extra key beside the left shift on ISO keyboards.
inline constexpr QVKeyCode QV_KEY_EXTRA_BACKSLASH = 0xE2;
