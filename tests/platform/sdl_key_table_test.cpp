// SDL scancodes to the engine's key codes and back.
#include <gtest/gtest.h>

#include <SDL2/SDL_scancode.h>

#include "platform/window/sdl_key_table.h"
#include "qv_key_codes.h"

namespace {

// Checks the two directions of the key mapping, plat_ScancodeToKey and plat_KeyToScancodes. Picked
// cases pin down the forward direction, a sweep over the scancodes ties the reverse to it, and the
// last test covers sided modifiers and the limits of the output array. The functions are called
// directly, without a window or events.
struct KeyCase {
    SDL_Scancode scancode;
    // Decides what some keypad keys give: KP_7 is QV_KEY_KEYPAD_0 + 7 with it and QV_KEY_HOME
    // without.
    bool numLock;
    // 0 stands for a scancode that has no engine key.
    std::uint32_t key;
};

TEST(SdlKeyTable, MapsKeysByPosition) {
    const KeyCase cases[] = {
        {SDL_SCANCODE_A, true, 'A'},
        {SDL_SCANCODE_Z, true, 'Z'},
        {SDL_SCANCODE_0, true, '0'},
        {SDL_SCANCODE_9, true, '9'},
        {SDL_SCANCODE_RETURN, true, QV_KEY_RETURN},
        {SDL_SCANCODE_KP_ENTER, true, QV_KEY_RETURN},
        {SDL_SCANCODE_ESCAPE, true, QV_KEY_ESCAPE},
        {SDL_SCANCODE_BACKSPACE, true, QV_KEY_BACKSPACE},
        {SDL_SCANCODE_TAB, true, QV_KEY_TAB},
        {SDL_SCANCODE_GRAVE, true, QV_KEY_GRAVE},
        {SDL_SCANCODE_PAGEUP, true, QV_KEY_PAGEUP},
        {SDL_SCANCODE_F1, true, QV_KEY_F1},
        {SDL_SCANCODE_F12, true, QV_KEY_F1 + 11},
        {SDL_SCANCODE_F24, true, QV_KEY_F13 + 11},
        {SDL_SCANCODE_LSHIFT, true, QV_KEY_SHIFT},
        {SDL_SCANCODE_RSHIFT, true, QV_KEY_SHIFT},
        {SDL_SCANCODE_RCTRL, true, QV_KEY_CONTROL},
        {SDL_SCANCODE_LALT, true, QV_KEY_ALT},
        {SDL_SCANCODE_LGUI, true, QV_KEY_LEFTSYSTEM},
        {SDL_SCANCODE_NONUSBACKSLASH, true, QV_KEY_EXTRA_BACKSLASH},
        {SDL_SCANCODE_KP_7, true, QV_KEY_KEYPAD_0 + 7},
        {SDL_SCANCODE_KP_7, false, QV_KEY_HOME},
        {SDL_SCANCODE_KP_PERIOD, true, QV_KEY_KEYPAD_DECIMAL},
        {SDL_SCANCODE_KP_PERIOD, false, QV_KEY_DELETE},
        {SDL_SCANCODE_KP_PLUS, false, QV_KEY_KEYPAD_ADD},  // not a navigation key
        {SDL_SCANCODE_UNKNOWN, true, 0},
        {SDL_SCANCODE_KP_HEXADECIMAL, true, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.scancode));
        EXPECT_EQ(plat_ScancodeToKey(c.scancode, c.numLock), c.key);
    }
    // One below the first scancode and one past the last: both must give 0 like an unknown key.
    EXPECT_EQ(plat_ScancodeToKey(-1, true), 0u);
    EXPECT_EQ(plat_ScancodeToKey(SDL_NUM_SCANCODES, true), 0u);
}

TEST(SdlKeyTable, EveryKeyCodeLeadsBackToAScancodeThatGivesIt) {
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        const std::uint32_t key = plat_ScancodeToKey(scancode, true);
        if (key == 0) continue;
        int back[8];
        // Several scancodes can share a key: RETURN and KP_ENTER both give QV_KEY_RETURN, so both
        // have to be in its list. A key with more than eight scancodes would need a larger array
        // here.
        const std::size_t count = plat_KeyToScancodes(key, back, 8);
        ASSERT_GT(count, 0u) << scancode;
        bool found = false;
        for (std::size_t i = 0; i < count; ++i) {
            // Num lock is on in both directions; with it off, KP_7 would come back as QV_KEY_HOME
            // and not match.
            EXPECT_EQ(plat_ScancodeToKey(back[i], true), key);
            found = found || back[i] == scancode;
        }
        EXPECT_TRUE(found) << "scancode " << scancode << " key " << key;
    }
}

TEST(SdlKeyTable, SidedModifiersAskForOneSideEitherForBoth) {
    int scancodes[4];
    // The reverse is narrower than the forward mapping, where the left Shift scancode gives the
    // unsided QV_KEY_SHIFT.
    ASSERT_EQ(plat_KeyToScancodes(QV_KEY_LEFTSHIFT, scancodes, 4), 1u);
    EXPECT_EQ(scancodes[0], SDL_SCANCODE_LSHIFT);
    ASSERT_EQ(plat_KeyToScancodes(QV_KEY_RIGHTALT, scancodes, 4), 1u);
    EXPECT_EQ(scancodes[0], SDL_SCANCODE_RALT);
    ASSERT_EQ(plat_KeyToScancodes(QV_KEY_CONTROL, scancodes, 4), 2u);
    EXPECT_EQ(plat_KeyToScancodes(QV_KEY_CONTROL, scancodes, 1), 1u);  // bounded by the output
    EXPECT_EQ(plat_KeyToScancodes(QV_KEY_MOUSE_LEFT, scancodes, 4), 0u);
    // A null output gives 0 even though the stated room is 4.
    EXPECT_EQ(plat_KeyToScancodes(QV_KEY_A, nullptr, 4), 0u);
}

}  // namespace
