// The input manager over the SDL devices on SDL's dummy video driver, fed by
// events pushed through SDL's queue and pumped by the window backend: keys,
// relative mouse motion, buttons and the wheel, a virtual joystick, the
// focus, and the same keys reaching the window procedure's key queues.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <limits>

#include "client/input/input_accessibility.h"
#include "client/input/input_mgr.h"
#include "core/startup/client_globals.h"
#include "core/startup/main_window.h"
#include "core/startup/startup_hooks.h"
#include "platform/window/sdl_input.h"
#include "platform/window/sdl_input_keys.h"
#include "platform/window/input_objects.h"
#include "qv_key_codes.h"

namespace {

// Device indices as the manager numbers them: the keyboard and mouse come first, so the virtual
// joystick attached by the later fixture is expected at 2.
constexpr std::uint32_t kKeyboard = 0;
constexpr std::uint32_t kMouse = 1;
constexpr std::uint32_t kJoystick = 2;

// Fixture that drives the real manager over the SDL backends. SetUp only prepares the window and
// the focus; each test calls Start itself, which lets a derived fixture attach hardware before the
// manager looks for devices.
class SdlInput : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(window_.IsHeadless());
        WindowCreateInfo info;
        info.title = "Drossvale";
        info.width = 320;
        info.height = 200;
        sys_ClearClientGlobals();
        input_ForgetAccessibilityKeys();
        g_ClientGlobals.mainWindow = window_.CreateMainWindow(info);
        ASSERT_NE(g_ClientGlobals.mainWindow, 0u);
        // The push helpers stamp this id on window, key and button events, so that they count as
        // events of the main window.
        windowId_ = SDL_GetWindowID(static_cast<SDL_Window*>(window_.GetNativeWindow(g_ClientGlobals.mainWindow)));
        // The dummy driver has no user to focus the window, so a focus event is pushed and drained
        // before any manager exists; the devices are only usable while the window has the focus.
        PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
        Drain();
    }
    void TearDown() override {
        // Null when a test failed before Start created the manager. It has to go here, while
        // input_ and window_, which it works on, are still alive.
        if (manager_) {
            manager_->Term();
            manager_->Destroy();
        }
        sys_ClearClientGlobals();
    }

    // The asserts only leave this helper, not the test, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void Start() {
        manager_ = CreateInputMgr(&input_);
        ASSERT_TRUE(manager_->Init());
        manager_->Update();
    }

    // SDL ends each round of polling at a mark: look twice before calling it empty.
    void Drain() {
        WindowMessage message;
        // The second call runs only when the first finds nothing, so the loop ends after two empty
        // looks in a row. With events on both sides of a mark, the first look stops at the mark
        // and the second fetches the next event.
        while (window_.PeekMessage(&message) || window_.PeekMessage(&message)) {
        }
    }

    // SDL copies the event into its queue, so the local may die on return. A result of 1 means
    // queued; 0 means filtered out and a negative value is an error.
    void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    void PushWindowEvent(SDL_WindowEventID id) {
        SDL_Event event = {};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = windowId_;
        event.window.event = static_cast<Uint8>(id);
        Push(event);
    }

    // Only the scancode names the key; keysym.sym stays 0, so the 'A' expected in the key queues
    // has to be derived from the scancode.
    void PushKey(Uint32 type, SDL_Scancode scancode) {
        SDL_Event event = {};
        event.type = type;
        event.key.windowID = windowId_;
        event.key.keysym.scancode = scancode;
        event.key.keysym.mod = KMOD_NUM;
        Push(event);
    }

    void PushButton(Uint32 type, Uint8 button) {
        SDL_Event event = {};
        event.type = type;
        event.button.windowID = windowId_;
        event.button.button = button;
        Push(event);
    }

    std::uint32_t Find(std::uint32_t device, const char16_t* name) {
        std::uint32_t object = 0;
        // A failed lookup is recorded but returns 0, which is also a valid object number; the test
        // is marked failed and goes on.
        EXPECT_EQ(manager_->FindObject(device, name, &object), QV_OK);
        return object;
    }

    float Value(std::uint32_t device, std::uint32_t object) {
        float value = 0;
        // NaN equals nothing, so a failed read fails each EXPECT_FLOAT_EQ, even one that expects 0
        // for a released key.
        if (manager_->GetObjectValue(device, object, &value) != QV_OK) return std::numeric_limits<float>::quiet_NaN();
        return value;
    }

    // A frame: the pump, then the devices.
    void Frame() {
        // The pump must run first: it hands the events to the devices, and Update then reads them.
        // Swapped, each input would show a frame late.
        Drain();
        manager_->Update();
    }

    // Declared before input_, which is built from it and must be destroyed first.
    SdlWindowBackend window_;
    SdlInputBackend input_{window_};
    Uint32 windowId_ = 0;
    CInputMgr* manager_ = nullptr;
};

TEST_F(SdlInput, KeysReadAsScanCodeButtonsAndATapShowsForOneFrame) {
    ASSERT_NO_FATAL_FAILURE(Start());
    std::uint32_t count = 0;
    ASSERT_EQ(manager_->GetNumDevices(&count), QV_OK);
    // A lower bound, because the machine running the test may have joysticks of its own.
    EXPECT_GE(count, 2u);
    const std::uint32_t a = Find(kKeyboard, u"A");
    InputObjectInfo info;
    ASSERT_EQ(manager_->GetObjectInfo(kKeyboard, a, &info), QV_OK);
    EXPECT_EQ(info.instance, 0x1Eu);

    PushKey(SDL_KEYDOWN, SDL_SCANCODE_A);
    Frame();
    EXPECT_FLOAT_EQ(Value(kKeyboard, a), 128.0f);
    // Auto-repeat changes nothing; the release does.
    SDL_Event repeat = {};
    repeat.type = SDL_KEYDOWN;
    repeat.key.repeat = 1;
    repeat.key.keysym.scancode = SDL_SCANCODE_A;
    Push(repeat);
    PushKey(SDL_KEYUP, SDL_SCANCODE_A);
    Frame();
    EXPECT_FLOAT_EQ(Value(kKeyboard, a), 0.0f);

    const std::uint32_t up = Find(kKeyboard, u"Up");
    // Press and release fall into one frame here, so the key still reads 128 once and drops to 0
    // in the next. A's release above came in a later frame than its press and showed at once.
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_UP);
    PushKey(SDL_KEYUP, SDL_SCANCODE_UP);
    Frame();
    EXPECT_FLOAT_EQ(Value(kKeyboard, up), 128.0f);
    Frame();
    EXPECT_FLOAT_EQ(Value(kKeyboard, up), 0.0f);
}

TEST_F(SdlInput, TheMouseReadsRelativeMotionTheWheelAndButtonsInTheirOrder) {
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(input_.IsMouseRelative());
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 10;
    motion.motion.yrel = -4;
    Push(motion);
    Push(motion);
    SDL_Event wheel = {};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    Push(wheel);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT);
    PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE);
    PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE);
    Frame();
    // Motion within a frame adds up around a centre of 256 in 512: 256 + 2 * 10 = 276 for X and
    // 256 - 2 * 4 = 248 for Y. One wheel notch counts 120, giving 376.
    EXPECT_FLOAT_EQ(Value(kMouse, Find(kMouse, u"X Axis")), 276.0f / 512.0f);
    EXPECT_FLOAT_EQ(Value(kMouse, Find(kMouse, u"Y Axis")), 248.0f / 512.0f);
    EXPECT_FLOAT_EQ(Value(kMouse, Find(kMouse, u"Wheel")), 376.0f / 512.0f);
    // SDL numbers the buttons left, middle, right; the objects run left, right, middle. So the
    // right button is Button 1 and the middle one Button 2.
    EXPECT_FLOAT_EQ(Value(kMouse, Find(kMouse, u"Button 0")), 0.0f);
    EXPECT_FLOAT_EQ(Value(kMouse, Find(kMouse, u"Button 1")), 128.0f);
    EXPECT_FLOAT_EQ(Value(kMouse, Find(kMouse, u"Button 2")), 128.0f);
    Frame();
    // Motion lasts one frame and the axis returns to 256 / 512, while the right button, never
    // released, stays at 128.
    EXPECT_FLOAT_EQ(Value(kMouse, Find(kMouse, u"X Axis")), 0.5f);
    EXPECT_FLOAT_EQ(Value(kMouse, Find(kMouse, u"Button 1")), 128.0f);
    EXPECT_FLOAT_EQ(Value(kMouse, Find(kMouse, u"Button 2")), 0.0f);
}

TEST_F(SdlInput, LosingTheFocusTakesTheDevicesUntilItComesBack) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::uint32_t a = Find(kKeyboard, u"A");
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_A);
    Frame();
    ASSERT_FLOAT_EQ(Value(kKeyboard, a), 128.0f);

    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    // Only the pump runs here, which shows that the mouse is let go as soon as the focus event is
    // handled, before the manager updates.
    Drain();
    EXPECT_FALSE(input_.IsMouseRelative());
    // The next frame finds the devices gone.
    manager_->Update();
    float value = 0;
    EXPECT_EQ(manager_->GetObjectValue(kKeyboard, a, &value), QV_NOTACQUIRED);
    // Keys pressed meanwhile belong to whoever has the focus.
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_B);
    Frame();
    EXPECT_EQ(manager_->GetObjectValue(kKeyboard, a, &value), QV_NOTACQUIRED);

    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Frame();
    // B went down without the focus and was never released, yet it reads 0: the press was dropped,
    // not kept for later.
    EXPECT_FLOAT_EQ(Value(kKeyboard, Find(kKeyboard, u"B")), 0.0f);
    EXPECT_TRUE(input_.IsMouseRelative());
}

TEST_F(SdlInput, KeyPressesAlsoReachTheKeyQueues) {
    ASSERT_NO_FATAL_FAILURE(Start());
    sys_SetWindowBackend(&window_);
    // Only the address matters, as a non-null client manager; nothing may be read through it.
    int token = 0;
    sys_SetClientMgr(reinterpret_cast<CClientMgr*>(&token));
    g_ClientGlobals.running = 1;
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_A);
    PushKey(SDL_KEYUP, SDL_SCANCODE_A);
    std::int32_t exitCode = 0;
    // Pumped twice for the same reason Drain looks twice: one round may end at SDL's mark with
    // events still waiting.
    EXPECT_FALSE(sys_PumpMessages(&exitCode));
    EXPECT_FALSE(sys_PumpMessages(&exitCode));
    // No Frame here, since sys_PumpMessages has already taken the events; the tap must reach both
    // the queues and the device from that single pass.
    manager_->Update();
    EXPECT_EQ(sys_GetKeyDownCount(), 1u);
    EXPECT_EQ(sys_GetKeyDown(0), static_cast<std::uint32_t>('A'));
    EXPECT_EQ(sys_GetKeyUpCount(), 1u);
    EXPECT_FLOAT_EQ(Value(kKeyboard, Find(kKeyboard, u"A")), 128.0f);
    // These globals outlive the test and would point at a dead window and a dead local. The checks
    // above are EXPECTs so that a failure still gets here.
    g_ClientGlobals.running = 0;
    sys_SetClientMgr(nullptr);
    sys_SetWindowBackend(nullptr);
}

TEST_F(SdlInput, FlushedKeyMessagesStillReachTheDevices) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::uint32_t a = Find(kKeyboard, u"A");
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_A);
    Frame();
    ASSERT_FLOAT_EQ(Value(kKeyboard, a), 128.0f);
    // The release is flushed with the key messages: the key must not stick.
    PushKey(SDL_KEYUP, SDL_SCANCODE_A);
    window_.FlushKeyMessages(500);
    Frame();
    EXPECT_FLOAT_EQ(Value(kKeyboard, a), 0.0f);
}

class SdlJoystick : public SdlInput {
protected:
    void SetUp() override {
        SdlInput::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        // Two axes, three buttons and one hat, which make the six objects the test counts. The
        // returned index serves both to open and to detach the stick.
        index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 3, 1);
        ASSERT_GE(index_, 0) << SDL_GetError();
    }
    void TearDown() override {
        if (joystick_) SDL_JoystickClose(joystick_);
        // The manager is shut down while the stick still exists; only then is it detached and the
        // subsystem reference from SetUp given back.
        SdlInput::TearDown();
        SDL_JoystickDetachVirtual(index_);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

TEST_F(SdlJoystick, AxesButtonsAndTheHatReachTheirObjects) {
    ASSERT_NO_FATAL_FAILURE(Start());
    InputDeviceInfo info;
    ASSERT_EQ(manager_->GetDeviceInfo(kJoystick, &info), QV_OK);
    EXPECT_EQ(info.kind, INPUT_DEVICE_OTHER);
    EXPECT_EQ(info.objectCount, 6u);
    std::uint32_t found = 0;
    ASSERT_EQ(manager_->FindDevice(info.name, &found), QV_OK);
    EXPECT_EQ(found, kJoystick);
    const char16_t* const names[] = {u"X Axis", u"Y Axis", u"Button 0", u"Button 1", u"Button 2", u"Hat 0"};
    // Objects are numbered axes first, then buttons, then the hat; the literal numbers in the
    // reads below rely on this order.
    for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(Find(kJoystick, names[i]), i);

    joystick_ = SDL_JoystickOpen(index_);
    ASSERT_NE(joystick_, nullptr);
    SDL_JoystickSetVirtualAxis(joystick_, 0, 32767);
    SDL_JoystickSetVirtualAxis(joystick_, 1, -32768);
    SDL_JoystickSetVirtualButton(joystick_, 1, 1);
    SDL_JoystickSetVirtualHat(joystick_, 0, SDL_HAT_RIGHT);
    Frame();
    // An axis is shifted by 32768 and divided by 65536: 32767 gives 65535 / 65536, -32768 gives 0,
    // and the centre gives 0.5.
    EXPECT_FLOAT_EQ(Value(kJoystick, 0), 65535.0f / 65536.0f);
    EXPECT_FLOAT_EQ(Value(kJoystick, 1), 0.0f);
    EXPECT_FLOAT_EQ(Value(kJoystick, 2), 0.0f);
    EXPECT_FLOAT_EQ(Value(kJoystick, 3), 128.0f);
    EXPECT_FLOAT_EQ(Value(kJoystick, 5), 0.625f);

    // A press between two frames, and the hat back in the middle.
    SDL_JoystickSetVirtualButton(joystick_, 2, 1);
    Drain();
    // The setters only change the stick's state, which SDL turns into events when it is polled.
    // Without the Drain in between, the release would overwrite the press unseen. The manager has
    // not updated since, so both fall into one frame.
    SDL_JoystickSetVirtualButton(joystick_, 2, 0);
    SDL_JoystickSetVirtualAxis(joystick_, 0, 0);
    SDL_JoystickSetVirtualHat(joystick_, 0, SDL_HAT_CENTERED);
    Frame();
    EXPECT_FLOAT_EQ(Value(kJoystick, 4), 128.0f);
    EXPECT_FLOAT_EQ(Value(kJoystick, 0), 0.5f);
    EXPECT_FLOAT_EQ(Value(kJoystick, 5), 0.0f);
    Frame();
    EXPECT_FLOAT_EQ(Value(kJoystick, 4), 0.0f);
}

TEST(SdlInputKeys, EveryScancodeGivesAKeyTheKeyboardHas) {
    int mapped = 0;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        const std::uint32_t code = plat_ScancodeToSetOne(scancode);
        if (code == 0) continue;
        ++mapped;
        EXPECT_NE(plat_InputKeyName(code), nullptr) << SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
    }
    // Keeps the loop from passing on an empty table, where every scancode would be skipped.
    EXPECT_GT(mapped, 100);
    // Extended keys carry the set-one code with 0x80 added: Up is 0x48 + 0x80 = 0xC8, and Right
    // Ctrl is 0x1D + 0x80 = 0x9D.
    const struct {
        SDL_Scancode scancode;
        std::uint32_t code;
        const char* name;
    } spots[] = {{SDL_SCANCODE_ESCAPE, 0x01, "Esc"},     {SDL_SCANCODE_A, 0x1E, "A"},
                 {SDL_SCANCODE_LSHIFT, 0x2A, "Left Shift"}, {SDL_SCANCODE_KP_ENTER, 0x9C, "Num Enter"},
                 {SDL_SCANCODE_RCTRL, 0x9D, "Right Ctrl"}, {SDL_SCANCODE_UP, 0xC8, "Up"},
                 {SDL_SCANCODE_LGUI, 0xDB, "Left Windows"}, {SDL_SCANCODE_F12, 0x58, "F12"}};
    for (const auto& spot : spots) {
        EXPECT_EQ(plat_ScancodeToSetOne(spot.scancode), spot.code) << spot.name;
        EXPECT_STREQ(plat_InputKeyName(spot.code), spot.name);
    }
    // Just outside the range on either side, the answer is 0, the same as for a scancode without a
    // key.
    EXPECT_EQ(plat_ScancodeToSetOne(-1), 0u);
    EXPECT_EQ(plat_ScancodeToSetOne(SDL_NUM_SCANCODES), 0u);
}

}  // namespace
