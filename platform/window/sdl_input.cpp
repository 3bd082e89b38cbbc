/*
 * Turns SDL events and joystick readings into the state values and buffered changes of keyboard,
 * mouse and controller devices. The backend registers itself as the window backend's event sink;
 * window events make it recheck the focus of acquired devices, and other events go to every
 * device, which picks out its own. Keyboard and mouse state is built up from events alone, while a
 * joystick's state is read from SDL on demand. The backend lists its devices by plain pointer: a
 * dying device takes itself off the list, and a dying backend detaches the devices still on it.
 * Start must come before devices are listed or created.
 */
#include "platform/window/sdl_input.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <limits>

#include "platform/window/input_device_base.h"
#include "platform/window/input_objects.h"
#include "platform/window/sdl_input_keys.h"

namespace {

// Must equal the wheel granularity given in the mouse's object list.
constexpr std::int32_t kWheelNotch = 120;
// The full range of the signed 16-bit value SDL reports for a joystick axis.
constexpr std::int32_t kAxisMinimum = -32768;
constexpr std::int32_t kAxisMaximum = 32767;

std::uint32_t ButtonState(bool down) { return down ? kInputButtonDown : 0; }

// Limits the value to 32 signed bits, then passes the bit pattern on as unsigned. 3000000000
// becomes 2147483647, and -1 becomes 0xFFFFFFFF.
std::uint32_t Clamp32(std::int64_t value) {
    const std::int64_t low = std::numeric_limits<std::int32_t>::min();
    const std::int64_t high = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::clamp(value, low, high)));
}

// Hundredths of degrees clockwise from north; centred is its own value.
std::uint32_t HatAngle(Uint8 hat) {
    // SDL gives a diagonal as the two direction bits combined, so it needs a case of its own. The
    // centred position and any other combination fall to the default.
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return kInputPovCentred;
    }
}

// SDL numbers the middle button before the right one.
int MouseButtonIndex(Uint8 button) {
    // The results follow the button order of the mouse's object list. A further button gives -1,
    // which the caller must check before using it as an index.
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
    }
}

}  // namespace

// What the three SDL devices share: the link to the backend, which answers the focus question and
// must hear of the device's end. The link is null once the backend has gone, so each use tests it
// first.
class SdlInputDevice : public InputDeviceBase {
public:
    SdlInputDevice(SdlInputBackend* backend, std::string name, std::string product,
                   std::vector<InputNativeObject> objects)
        : InputDeviceBase(std::move(name), std::move(product), std::move(objects)), backend_(backend) {}

    virtual void OnEvent(const SDL_Event& event) = 0;
    virtual bool IsRelativeMouse() const { return false; }
    // The input system closes: the device reads nothing from now on.
    virtual void Close() { Lose(); }
    // The backend goes before the device.
    void Detach() {
        // Close is virtual, so a joystick is closed here as well. Clearing the link afterwards
        // keeps the destructor from calling a backend that no longer exists.
        Close();
        backend_ = nullptr;
    }

protected:
    ~SdlInputDevice() override {
        // Without this the backend would go on sending events to a destroyed device.
        if (backend_) backend_->Forget(this);
    }
    bool CanAcquire() override { return backend_ && backend_->HasInputFocus(GetWindow()); }

private:
    SdlInputBackend* backend_;
};

namespace {

// Holds one state per key, updated by events while acquired; reading the device only copies those
// states.
class SdlKeyboard final : public SdlInputDevice {
public:
    explicit SdlKeyboard(SdlInputBackend* backend)
        : SdlInputDevice(backend, "Keyboard", "Keyboard", plat_KeyboardObjects()), states_(Objects().size(), 0) {
        // Marks every code as having no key; the loop below then fills in the real ones.
        index_.fill(-1);
        for (std::size_t i = 0; i < Objects().size(); ++i) {
            // Maps scan code to object index, which differ once the codes have gaps: F11 has code
            // 0x57, or 87, but stands at index 84.
            index_[plat_InputTypeInstance(Objects()[i].typeId) & 0xFF] = static_cast<std::int32_t>(i);
        }
    }

    void OnEvent(const SDL_Event& event) override {
        // Auto-repeat is dropped, so a held key counts as a single press.
        if ((event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) || event.key.repeat || !IsAcquired()) return;
        const std::uint32_t code = plat_ScancodeToSetOne(event.key.keysym.scancode);
        // A code of 0 stands for a key without a set-1 code. It is turned into -1 here, like a
        // code missing from the table.
        const std::int32_t index = code ? index_[code & 0xFF] : -1;
        if (index < 0) return;
        const std::uint32_t state = ButtonState(event.type == SDL_KEYDOWN);
        // Only real changes are recorded. The release of a key that was already held at
        // acquisition ends here, since its state already reads as up.
        if (states_[static_cast<std::size_t>(index)] == state) return;
        states_[static_cast<std::size_t>(index)] = state;
        RecordChange(static_cast<std::size_t>(index), state);
    }

private:
    ~SdlKeyboard() override = default;
    void ReadNativeStates(std::uint32_t* states, bool) override { std::copy(states_.begin(), states_.end(), states); }
    // Keys held before the device was acquired read as up until pressed again.
    void OnAcquired() override { std::fill(states_.begin(), states_.end(), 0u); }
    // The release of a key still held now would be ignored by OnEvent, so its down state must not
    // be kept.
    void OnUnacquired() override { std::fill(states_.begin(), states_.end(), 0u); }

    std::array<std::int32_t, 256> index_{};
    std::vector<std::uint32_t> states_;
};

// Adds up motion in 64-bit totals and remembers where the last read stood, so one set of counters
// serves both relative and absolute reading.
class SdlMouse final : public SdlInputDevice {
public:
    explicit SdlMouse(SdlInputBackend* backend) : SdlInputDevice(backend, "Mouse", "Mouse", plat_MouseObjects()) {}

    bool IsRelativeMouse() const override { return IsAcquired(); }

    void OnEvent(const SDL_Event& event) override {
        if (!IsAcquired()) return;
        switch (event.type) {
        case SDL_MOUSEMOTION:
            Add(0, event.motion.xrel);
            Add(1, event.motion.yrel);
            break;
        case SDL_MOUSEWHEEL: {
            const std::int32_t direction = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            // A flipped wheel reports the opposite sign, which is undone here: y = 1 flipped gives
            // -120. Widening first keeps the product from overflowing 32 bits.
            Add(2, static_cast<std::int64_t>(event.wheel.y) * kWheelNotch * direction);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const int button = MouseButtonIndex(event.button.button);
            if (button < 0) break;
            const std::uint32_t state = ButtonState(event.type == SDL_MOUSEBUTTONDOWN);
            buttons_[static_cast<std::size_t>(button)] = state;
            // Buttons follow the three axes, so the right button, number 1, is object 4.
            RecordChange(kAxes + static_cast<std::size_t>(button), state);
            break;
        }
        default: break;
        }
    }

private:
    static constexpr std::size_t kAxes = 3;

    ~SdlMouse() override = default;

    // The buffered change carries this one movement, not the running total. A zero movement is no
    // change, so a purely horizontal motion records nothing for Y.
    void Add(std::size_t axis, std::int64_t delta) {
        if (delta == 0) return;
        position_[axis] += delta;
        RecordChange(axis, Clamp32(delta));
    }

    void ReadNativeStates(std::uint32_t* states, bool relativeAxes) override {
        for (std::size_t axis = 0; axis < kAxes; ++axis) {
            // With a total of 50 and a last read at 30, a relative read gives 20, and a second
            // read without motion gives 0. The mark moves on in absolute mode too.
            states[axis] = Clamp32(relativeAxes ? position_[axis] - lastRead_[axis] : position_[axis]);
            lastRead_[axis] = position_[axis];
        }
        for (std::size_t i = 0; i < kMouseButtonCount; ++i) states[kAxes + i] = buttons_[i];
    }

    void OnAcquired() override {
        // Buttons held before acquisition read as up until they are pressed again.
        buttons_.fill(0);
        // Without support (no display) the motion still comes as deltas.
        SDL_SetRelativeMouseMode(SDL_TRUE);
    }
    // Leaving relative mode gives the user the normal cursor back.
    void OnUnacquired() override {
        buttons_.fill(0);
        SDL_SetRelativeMouseMode(SDL_FALSE);
    }

    std::array<std::int64_t, kAxes> position_{};
    std::array<std::int64_t, kAxes> lastRead_{};
    std::array<std::uint32_t, kMouseButtonCount> buttons_{};
};

// Owns the open SDL joystick. The three counts are fixed at creation and must match the object
// list, since they bound the accepted events and the number of states written.
class SdlJoystickDevice final : public SdlInputDevice {
public:
    // SDL may give a null name; the empty string stands in, because a std::string cannot be built
    // from null. The instance id is stored because events carry that id, not the index used for
    // opening.
    SdlJoystickDevice(SdlInputBackend* backend, SDL_Joystick* joystick, const char* name, std::uint32_t axes,
                      std::uint32_t buttons, std::uint32_t hats)
        : SdlInputDevice(backend, name ? name : "", name ? name : "", plat_ControllerObjects(axes, buttons, hats)),
          joystick_(joystick), id_(SDL_JoystickInstanceID(joystick)), axes_(axes), buttons_(buttons), hats_(hats) {
        if (!name) SetDescribes(false);
    }

    // Runs from Stop, Detach and the destructor, so it may run more than once; the null pointer
    // makes sure SDL closes the joystick a single time.
    void Close() override {
        SdlInputDevice::Close();
        if (joystick_) SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
    }

    // A joystick may be unplugged between two reads. The device is then given up at once instead
    // of returning stale values.
    bool GetState(std::uint32_t* values, std::uint32_t count) override {
        if (!Attached()) {
            Lose();
            return false;
        }
        return SdlInputDevice::GetState(values, count);
    }

    void OnEvent(const SDL_Event& event) override {
        if (!IsAcquired()) return;
        switch (event.type) {
        case SDL_JOYAXISMOTION:
            // Each joystick device sees the events of all joysticks, hence the id test. The bound
            // test keeps an unexpected axis number from landing on a button's index.
            if (event.jaxis.which == id_ && event.jaxis.axis < axes_) {
                // Widening through a signed type keeps the sign: -1 is stored as 0xFFFFFFFF, not
                // 0x0000FFFF.
                RecordChange(event.jaxis.axis, static_cast<std::uint32_t>(static_cast<std::int32_t>(event.jaxis.value)));
            }
            break;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            if (event.jbutton.which == id_ && event.jbutton.button < buttons_) {
                RecordChange(axes_ + event.jbutton.button, ButtonState(event.type == SDL_JOYBUTTONDOWN));
            }
            break;
        case SDL_JOYHATMOTION:
            if (event.jhat.which == id_ && event.jhat.hat < hats_) {
                // Hats come after axes and buttons: with 6 axes and 10 buttons, hat 0 is object
                // 16.
                RecordChange(axes_ + buttons_ + event.jhat.hat, HatAngle(event.jhat.value));
            }
            break;
        default: break;
        }
    }

private:
    // Closes the joystick when the device ends before the backend stops. The base destructor then
    // takes the device off the backend's list.
    ~SdlJoystickDevice() override { Close(); }

    bool Attached() const { return joystick_ && SDL_JoystickGetAttached(joystick_); }
    bool CanAcquire() override { return Attached() && SdlInputDevice::CanAcquire(); }

    bool GetAxisRange(std::size_t, std::int32_t* minimum, std::int32_t* maximum) override {
        *minimum = kAxisMinimum;
        *maximum = kAxisMaximum;
        return true;
    }

    // Writes axes, buttons and hats in object order, the same indices OnEvent uses. After Close
    // the array is left untouched.
    void ReadNativeStates(std::uint32_t* states, bool) override {
        if (!joystick_) return;
        std::size_t next = 0;
        for (std::uint32_t i = 0; i < axes_; ++i) {
            states[next++] = static_cast<std::uint32_t>(static_cast<std::int32_t>(SDL_JoystickGetAxis(joystick_, static_cast<int>(i))));
        }
        for (std::uint32_t i = 0; i < buttons_; ++i) {
            states[next++] = ButtonState(SDL_JoystickGetButton(joystick_, static_cast<int>(i)) != 0);
        }
        for (std::uint32_t i = 0; i < hats_; ++i) states[next++] = HatAngle(SDL_JoystickGetHat(joystick_, static_cast<int>(i)));
    }

    SDL_Joystick* joystick_;
    SDL_JoystickID id_;
    std::uint32_t axes_;
    std::uint32_t buttons_;
    std::uint32_t hats_;
};

// SDL reports a failed count as a negative number; cast directly, that would become a huge
// unsigned one.
std::uint32_t CountOf(int count) { return count > 0 ? static_cast<std::uint32_t>(count) : 0; }

// The remainder keeps the index within 0 to 2, even for a value outside the enumeration.
std::size_t FeatureIndex(AccessibilityFeature feature) { return static_cast<std::size_t>(feature) % 3; }

}  // namespace

// The window backend must outlive this object, which keeps a reference and uses it again in its
// destructor.
SdlInputBackend::SdlInputBackend(SdlWindowBackend& window) : window_(window) {
    for (AccessibilitySetting& setting : accessibility_) {
        // Each feature starts switched off with its hotkey active and confirmed: 0x4 | 0x8 = 0xC,
        // without the on bit.
        setting.flags = kAccessibilityHotkeyActive | kAccessibilityConfirmHotkey;
    }
    window_.SetEventSink(this);
}

SdlInputBackend::~SdlInputBackend() {
    // Cut the event supply first, so that no event reaches a backend being taken apart.
    window_.SetEventSink(nullptr);
    Stop();
    // Devices may outlive the backend through references held elsewhere. Stop does nothing when
    // the system was not started, so Detach closes each device itself. The loop runs over a copy,
    // which stays intact if the list changes meanwhile.
    for (SdlInputDevice* device : std::vector<SdlInputDevice*>(devices_)) device->Detach();
    devices_.clear();
}

bool SdlInputBackend::Start() {
    // SDL counts initialisations of a subsystem; a second one here would not be matched by the
    // single quit in Stop.
    if (started_) return true;
    // The keyboard and the mouse come with video, display or none.
    window_.IsHeadless();
    // The backend decides about the focus itself; SDL's own idea of it does
    // not follow events pushed from outside.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // A failure here does not fail Start: keyboard and mouse still work, and the controller list
    // is simply empty.
    joysticksReady_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    started_ = true;
    return true;
}

void SdlInputBackend::Stop() {
    if (!started_) return;
    // Joysticks must be closed before their subsystem shuts down. The devices stay on the list,
    // since their holders still have references.
    for (SdlInputDevice* device : std::vector<SdlInputDevice*>(devices_)) device->Close();
    if (joysticksReady_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    joysticksReady_ = false;
    started_ = false;
}

bool SdlInputBackend::ListDevices(InputDeviceClass kind, std::vector<std::uint32_t>* ids) {
    if (!ids || !started_) return false;
    ids->clear();
    // Every joystick is a game controller; SDL has no other class of device.
    if (kind != InputDeviceClass::GameController || !joysticksReady_) return true;
    const int count = SDL_NumJoysticks();
    // The ids are SDL device indices, which can shift when a joystick is plugged in or removed, so
    // they suit prompt use in CreateDevice. A negative count from a failed call adds none.
    for (int i = 0; i < count; ++i) ids->push_back(static_cast<std::uint32_t>(i));
    return true;
}

IPlatformInputDevice* SdlInputBackend::CreateDevice(InputDeviceClass kind, std::uint32_t id) {
    if (!started_) return nullptr;
    SdlInputDevice* device = nullptr;
    switch (kind) {
    case InputDeviceClass::Keyboard: device = new SdlKeyboard(this); break;
    case InputDeviceClass::Mouse: device = new SdlMouse(this); break;
    case InputDeviceClass::GameController: {
        // An id above the int range would turn negative in the cast below.
        if (!joysticksReady_ || id > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) return nullptr;
        SDL_Joystick* const joystick = SDL_JoystickOpen(static_cast<int>(id));
        if (!joystick) return nullptr;
        device = new SdlJoystickDevice(this, joystick, SDL_JoystickName(joystick), CountOf(SDL_JoystickNumAxes(joystick)),
                                       CountOf(SDL_JoystickNumButtons(joystick)), CountOf(SDL_JoystickNumHats(joystick)));
        break;
    }
    case InputDeviceClass::Other: return nullptr;
    }
    // The list takes no reference of its own; the entry lasts until the device's destructor calls
    // Forget.
    devices_.push_back(device);
    return device;
}

void SdlInputBackend::Forget(SdlInputDevice* device) {
    devices_.erase(std::remove(devices_.begin(), devices_.end(), device), devices_.end());
}

void SdlInputBackend::SetKeyboardGrab(PlatformWindowHandle window, bool grab) {
    auto* const native = static_cast<SDL_Window*>(window_.GetNativeWindow(window));
    // A window that is gone has no native window, and the request is then dropped.
    if (native) SDL_SetWindowKeyboardGrab(native, grab ? SDL_TRUE : SDL_FALSE);
}

bool SdlInputBackend::IsMouseRelative() {
    for (const SdlInputDevice* device : devices_) {
        if (device->IsRelativeMouse()) return true;
    }
    return false;
}

// Returns what SetAccessibility last stored. The settings live only in this object; no system
// setting is read or changed.
bool SdlInputBackend::GetAccessibility(AccessibilityFeature feature, AccessibilitySetting* setting) {
    if (!setting) return false;
    *setting = accessibility_[FeatureIndex(feature)];
    return true;
}

bool SdlInputBackend::SetAccessibility(AccessibilityFeature feature, const AccessibilitySetting& setting) {
    accessibility_[FeatureIndex(feature)] = setting;
    return true;
}

void SdlInputBackend::OnSdlEvent(const SDL_Event& event) {
    if (event.type == SDL_WINDOWEVENT) {
        // The foreground is gone: every device with it.
        for (SdlInputDevice* device : devices_) {
            // Asks for the actual focus on any window event rather than trusting one kind of
            // event, and does so per device, as each may have its own window.
            if (device->IsAcquired() && !window_.HasInputFocus(device->GetWindow())) device->Lose();
        }
        return;
    }
    // Every device gets the event; those it does not concern ignore it.
    for (SdlInputDevice* device : devices_) device->OnEvent(event);
}
