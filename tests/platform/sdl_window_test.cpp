// The SDL backend on SDL's dummy video driver: the messages its events
// become, Close, key characters and message boxes without a display.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <SDL2/SDL.h>

#include <optional>
#include <string>

#include "platform/window/sdl_window.h"
#include "qv_key_codes.h"

namespace {

// Feeds hand-made SDL events to SdlWindowBackend and checks the messages that come out, their
// order and their values. SetUp opens a window on the dummy driver and empties the queue, the Push
// helpers address events to that window, and Next takes one message at a time. Where a message
// needs the default handling, the test passes it to DefaultProcess itself and then reads what that
// added. The modifiers in a pushed key event are separate from SDL's global modifier state, which
// tests set with SDL_SetModState. A separate test checks the choice of headless video from
// environment variables alone.
class SdlWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before the backend is asked or makes a window. It replaces a value left in
        // the process, such as the one SdlHeadless ends with.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(backend_.IsHeadless());
        WindowCreateInfo info;
        info.className = "Drossvale";
        info.title = "Drossvale";
        info.x = 352;
        info.y = 284;
        info.width = 320;
        info.height = 200;
        window_ = backend_.CreateMainWindow(info);
        ASSERT_NE(window_, 0u);
        // SDL events name their window by SDL's own id, not by the engine's handle, so the Push
        // helpers need this one.
        windowId_ = SDL_GetWindowID(static_cast<SDL_Window*>(backend_.GetNativeWindow(window_)));
        // Messages left from making the window would otherwise be taken for the first ones of the
        // test.
        Drain();
    }

    // SDL ends each round of polling at a mark, so that events pushed while
    // polling wait for the next round: look twice before calling it empty.
    bool Poll(WindowMessage* message) { return backend_.PeekMessage(message) || backend_.PeekMessage(message); }

    void Drain() {
        WindowMessage message;
        while (Poll(&message)) {
        }
    }

    // An empty result means that nothing is pending, which the tests use to show that no further
    // message came.
    std::optional<WindowMessage> Next() {
        WindowMessage message;
        if (!Poll(&message)) return std::nullopt;
        return message;
    }

    void PushWindowEvent(SDL_WindowEventID id) {
        SDL_Event event = {};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = windowId_;
        event.window.event = static_cast<Uint8>(id);
        SDL_PushEvent(&event);
    }

    // Only scancode and modifiers are filled in; the keycode stays 0, so the expected keys have to
    // come from the scancode. Num lock is on unless a test passes other modifiers.
    void PushKey(Uint32 type, SDL_Scancode scancode, Uint16 modifiers = KMOD_NUM) {
        SDL_Event event = {};
        event.type = type;
        event.key.windowID = windowId_;
        event.key.keysym.scancode = scancode;
        event.key.keysym.mod = modifiers;
        SDL_PushEvent(&event);
    }

    void PushText(const char* text) {
        SDL_Event event = {};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = windowId_;
        // Cuts text that does not fit the event's fixed array and always ends it with a zero.
        SDL_strlcpy(event.text.text, text, sizeof(event.text.text));
        SDL_PushEvent(&event);
    }

    SdlWindowBackend backend_;
    PlatformWindowHandle window_ = 0;
    Uint32 windowId_ = 0;
};

TEST_F(SdlWindow, FocusAndCloseBecomeTheEnginesMessages) {
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);  // no second activation
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    auto message = Next();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, WindowMessageKind::ActivateApp);
    EXPECT_EQ(message->first, 1u);
    EXPECT_EQ(message->window, window_);
    message = Next();
    ASSERT_TRUE(message);
    // The close event is only a request: the window exists until the message goes through
    // DefaultProcess.
    ASSERT_EQ(message->kind, WindowMessageKind::SysCommand);
    EXPECT_EQ(message->first, static_cast<std::uintptr_t>(SysCommandId::Close));

    // Closing deactivates, then destroys, and the window is gone for the engine.
    backend_.DefaultProcess(*message);
    EXPECT_FALSE(backend_.IsWindow(window_));
    message = Next();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, WindowMessageKind::ActivateApp);
    EXPECT_EQ(message->first, 0u);
    message = Next();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, WindowMessageKind::Destroy);
    EXPECT_FALSE(Next());

    // Further events of the closed window are not the engine's business.
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_FALSE(Next());
    // Destroying a window that is already gone, even twice, must do no harm, and its handle must
    // no longer lead to an SDL window.
    backend_.DestroyWindow(window_);
    backend_.DestroyWindow(window_);
    EXPECT_EQ(backend_.GetNativeWindow(window_), nullptr);
}

TEST_F(SdlWindow, KeysCarryKeyCodesAndRememberTheirCharacter) {
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_A);
    PushText("\xC3\xA4");  // a-umlaut from a layout with dead keys
    PushKey(SDL_KEYUP, SDL_SCANCODE_A);
    auto message = Next();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, WindowMessageKind::KeyDown);
    EXPECT_EQ(message->first, static_cast<std::uintptr_t>(QV_KEY_A));
    EXPECT_EQ(message->second, 1);
    message = Next();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, WindowMessageKind::Char);
    // The two UTF-8 bytes arrive as one character: 0xC3 gives the upper bits 0xC0 and 0xA4 the
    // lower 0x24, together 0xE4.
    EXPECT_EQ(message->first, 0xE4u);
    message = Next();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, WindowMessageKind::KeyUp);
    // The key is already up again, yet the character typed with it is still the answer, ahead of
    // the layout's 'a'.
    EXPECT_EQ(backend_.TranslateKey(QV_KEY_A), u'\u00E4');

    // A press without text forgets the character of the last one.
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_NUM | KMOD_LCTRL);
    Drain();
    EXPECT_EQ(backend_.TranslateKey(QV_KEY_A), u'a');  // from the layout
    // TranslateKey takes no modifiers, so they are set in SDL's state. With Ctrl held, A gives
    // control character 1, the first letter's place in the alphabet.
    SDL_SetModState(KMOD_LCTRL);
    EXPECT_EQ(backend_.TranslateKey(QV_KEY_A), 0x01);
    SDL_SetModState(KMOD_LSHIFT);
    EXPECT_EQ(backend_.TranslateKey(QV_KEY_A), u'A');
    EXPECT_EQ(backend_.TranslateKey(QV_KEY_0 + 1), 0);  // what a shifted digit gives is the layout's
    SDL_SetModState(KMOD_NONE);
    EXPECT_EQ(backend_.TranslateKey(QV_KEY_0 + 1), u'1');
    EXPECT_EQ(backend_.TranslateKey(QV_KEY_RETURN), u'\r');
    EXPECT_EQ(backend_.TranslateKey(QV_KEY_F1), 0);
}

TEST_F(SdlWindow, TheMenuModifierMakesSystemKeysAndAltF4Closes) {
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_NUM | KMOD_LALT);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_F4, KMOD_NUM | KMOD_LALT);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_Q, KMOD_NUM | KMOD_RALT);  // AltGr types text
    auto message = Next();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, WindowMessageKind::SysKeyDown);
    EXPECT_EQ(message->first, static_cast<std::uintptr_t>(QV_KEY_ALT));
    message = Next();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, WindowMessageKind::SysKeyDown);
    EXPECT_EQ(message->first, static_cast<std::uintptr_t>(QV_KEY_F4));
    // The pushed events did not change SDL's global modifier state, so Alt is set by hand while
    // DefaultProcess handles F4 and cleared again afterwards.
    SDL_SetModState(KMOD_LALT);
    backend_.DefaultProcess(*message);
    SDL_SetModState(KMOD_NONE);
    message = Next();
    ASSERT_TRUE(message);
    // Close comes out before the Q press, although Q was pushed before DefaultProcess was called.
    EXPECT_EQ(message->kind, WindowMessageKind::SysCommand);
    EXPECT_EQ(message->first, static_cast<std::uintptr_t>(SysCommandId::Close));
    message = Next();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, WindowMessageKind::KeyDown);
    EXPECT_EQ(message->first, static_cast<std::uintptr_t>('Q'));
}

TEST_F(SdlWindow, FlushDropsPendingKeysAndTheirText) {
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_B);
    PushText("b");
    PushKey(SDL_KEYUP, SDL_SCANCODE_B);
    PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
    // The two key events and the text between them must vanish, while the expose event pushed
    // after them stays and becomes two messages, the erase first and then the paint.
    backend_.FlushKeyMessages(500);
    auto message = Next();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, WindowMessageKind::EraseBackground);
    message = Next();
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, WindowMessageKind::Paint);
    EXPECT_FALSE(Next());
}

TEST_F(SdlWindow, MessageBoxesGoToStandardErrorWithoutADisplay) {
    testing::internal::CaptureStderr();
    backend_.MessageBox(window_, "Out of memory", "Drossvale");
    // The title comes first, then the text, on one line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Drossvale: Out of memory\n");
}

// A null field means the variable is not set; "" means it is set but empty, which counts as no
// display.
struct HeadlessCase {
    const char* driver;
    const char* display;
    const char* wayland;
    bool headless;
};

TEST(SdlHeadless, FollowsTheEnvironment) {
    const HeadlessCase cases[] = {
        {nullptr, nullptr, nullptr, true},   {nullptr, ":0", nullptr, false}, {nullptr, "", "", true},
        {nullptr, nullptr, "wayland-0", false}, {"dummy", ":0", nullptr, true}, {"Offscreen", ":0", nullptr, true},
        {"x11", nullptr, nullptr, false},
    };
    // Null has to remove the variable, or a value from the case before would leak into the next
    // one.
    auto put = [](const char* name, const char* value) {
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    };
    for (const HeadlessCase& c : cases) {
        put("SDL_VIDEODRIVER", c.driver);
        put("DISPLAY", c.display);
        put("WAYLAND_DISPLAY", c.wayland);
        // A named driver outweighs the displays: "dummy" is headless even with DISPLAY at ":0",
        // and "x11" is not headless even with no display. "Offscreen" shows that a capital letter
        // does not matter.
        EXPECT_EQ(plat_WantsHeadlessVideo(), c.headless)
            << (c.driver ? c.driver : "-") << " " << (c.display ? c.display : "-") << " "
            << (c.wayland ? c.wayland : "-");
    }
}

}  // namespace
